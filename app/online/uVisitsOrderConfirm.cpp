/*
 * Copies, clears and fills the platform's answer about one order, including the nested message and
 * the start time, which is kept as formatted text.
 */
#include "uVisitsOrderConfirm.h"

#include "StompClient.h"

void TrongMessageEntity::Assign(const TrongMessageEntity* Source)
{
    if (Source && Source != this)
        *this = *Source;
}

void TrongMessageEntity::Init()
{
    *this = TrongMessageEntity();
}

bool TVisitsOrderConfirm::SetvisitsStartTime(const QString& Value)
{
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    if (Value.isEmpty()) {
        FvisitsStartTime = QDateTime::currentDateTime().toString(format);
        return true;
    }
    try {
        // The platform's time is UTC+8: the fixed shift, never the zone of
        // this machine.
        const QDateTime utc = StompUtils::TimestampAsDateTime(Value);
        // Works from UTC, so the machine's zone has no effect: "0" gives "1970-01-01 08:00:00".
        FvisitsStartTime = utc.toUTC().addSecs(480 * 60).toString(format);
        return true;
    } catch (const EConvertError&) {
        // The conversion throws before the assignment, so the earlier start time stays.
        return false;
    }
}

void TVisitsOrderConfirm::Assign(const TVisitsOrderConfirm* Source)
{
    if (!Source || Source == this)
        return;
    // Copied field by field, unlike the nested message's whole-object copy: a new field must be
    // added here and in Init by hand.
    doctorCard = Source->doctorCard;
    interrogationAccessDuration = Source->interrogationAccessDuration;
    orderNo = Source->orderNo;
    orderStatus = Source->orderStatus;
    recordNo = Source->recordNo;
    rongMessageEntity.Assign(&Source->rongMessageEntity);
    visitsRecordId = Source->visitsRecordId;
    FvisitsStartTime = Source->FvisitsStartTime;
}

void TVisitsOrderConfirm::Init()
{
    doctorCard.clear();
    interrogationAccessDuration = 0;
    orderNo.clear();
    orderStatus = 0;
    recordNo.clear();
    rongMessageEntity.Init();
    visitsRecordId.clear();
}
