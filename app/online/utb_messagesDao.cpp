/*
 * Marks the notices of one order as read with a single UPDATE limited to the signed-in
 * institution; an exception is logged and reported as false.
 */
#include "utb_messagesDao.h"

#include "uIDataVisit.h"
#include "uILogger.h"
#include "uRunConfigEntity.h"

bool Ttb_messagesDao::updateByMsgOrderNo(const QString& OrderNo) const
{
    try {
        // Zero affected rows passes the test, so an order without notices succeeds.
        return DataVisit()->ExecuteSQL(QStringLiteral("UPDATE tb_messages SET msg_state = 1 WHERE msg_order_no = ? "
                                                      "AND institution_id = ?"),
                                       true, true, {OrderNo, RunConfig.Snapshot().InstitutionId})
            >= 0;
    } catch (const std::exception& e) {
        Logger()->Error(QStringLiteral("Ttb_messagesDao.updateByMsgOrderNo error: ") + QString::fromUtf8(e.what()));
        return false;
    }
}
