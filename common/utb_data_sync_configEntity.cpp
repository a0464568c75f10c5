/*
 * Copies the control row and converts it to compact JSON and back. The text carries the last
 * synchronisation time as UTC in whole seconds, and reading turns it into local time again; an
 * invalid time travels as empty text and comes back invalid.
 */
#include "utb_data_sync_configEntity.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <stdexcept>

void Ttb_data_sync_configEntity::Assign(const Ttb_data_sync_configEntity* Source)
{
    if (!Source)
        throw std::invalid_argument("Cannot assign nothing to a Ttb_data_sync_configEntity");
    *this = *Source;
}

QString Ttb_data_sync_configEntity::ToJsonString() const
{
    QJsonObject o;
    o[QStringLiteral("cfg_id")] = cfg_id;
    o[QStringLiteral("cfg_institution_id")] = cfg_institution_id;
    o[QStringLiteral("cfg_sync_flag")] = cfg_sync_flag;
    o[QStringLiteral("cfg_last_sync_time")] =
        cfg_last_sync_time.isValid() ? cfg_last_sync_time.toUTC().toString(Qt::ISODate) : QString();
    o[QStringLiteral("cfg_sync_interval")] = cfg_sync_interval;
    o[QStringLiteral("cfg_sync_days")] = cfg_sync_days;
    o[QStringLiteral("cfg_sync_progress")] = cfg_sync_progress;
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

bool Ttb_data_sync_configEntity::FromJsonString(const QString& json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (!doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    // A member that is absent or of another type gives empty text or 0 and its old value is lost,
    // so the text {} returns true and clears the row.
    cfg_id = o.value(QStringLiteral("cfg_id")).toString();
    cfg_institution_id = o.value(QStringLiteral("cfg_institution_id")).toString();
    cfg_sync_flag = o.value(QStringLiteral("cfg_sync_flag")).toString();
    QDateTime t = QDateTime::fromString(o.value(QStringLiteral("cfg_last_sync_time")).toString(), Qt::ISODate);
    // Text without a zone suffix parses as local time. Setting the zone keeps the clock reading,
    // so T08:00:00 means 08:00 UTC and becomes 16:00 in UTC+8.
    if (t.isValid() && t.timeSpec() == Qt::LocalTime)
        t.setTimeZone(QTimeZone::utc());
    cfg_last_sync_time = t.isValid() ? t.toLocalTime() : QDateTime();
    cfg_sync_interval = o.value(QStringLiteral("cfg_sync_interval")).toInt();
    cfg_sync_days = o.value(QStringLiteral("cfg_sync_days")).toInt();
    cfg_sync_progress = o.value(QStringLiteral("cfg_sync_progress")).toInt();
    return true;
}
