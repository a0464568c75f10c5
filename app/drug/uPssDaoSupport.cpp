/*
 * Builds the DELETE and the audit-mark UPDATE shared by the bill and stock-take heads: table and
 * column names are spliced into the statement text, while values travel as bound parameters.
 */
#include "uPssDaoSupport.h"

namespace pss {

int DeleteRows(const QString& table, const QString& keyColumn, const QString& key)
{
    return DataVisit()->ExecuteSQL(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table, keyColumn), true, true, {key});
}

int UpdateCheckStatus(const QString& table, const QString& prefix, int status, const QString& user, const QString& id)
{
    // Read once, so the check time and the update time of one mark are the same text.
    const QString now = visitrow::NowText();
    return DataVisit()->ExecuteSQL(
        QStringLiteral("UPDATE %1 SET %2_check_status = ?, %2_check_user = ?, update_user = ?, %2_check_time = ?, "
                       "update_time = ? WHERE %2_id = ?").arg(table, prefix),
        true, true, {QString::number(status), user, user, now, now, id});
}

} // namespace pss
