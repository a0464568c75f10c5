/*
 * Read-back helpers for the tests: each runs its SQL through the installed DataVisit() and boils
 * the result down to one string or number.
 */
#include "ShellTestDb.h"

#include "uIDataVisit.h"

namespace shelltest {

QString value(const QString& sql, const QVariantList& params)
{
    auto q = DataVisit()->OpenQuery(sql, 0, params);
    return q && q->next() ? q->value(0).toString() : QStringLiteral("<none>");
}

int count(const QString& sql, const QVariantList& params)
{
    return DataVisit()->ShowRecordCount(sql, 0, params);
}

int journalRows(const QString& table)
{
    // The journal keeps each statement as Base64 of its text.
    auto q = DataVisit()->OpenQuery(QStringLiteral("SELECT ds_sql FROM tb_data_sync"), 0, {});
    int n = 0;
    // A null query skips the loop, so the result is then 0.
    while (q && q->next())
        n += QString::fromUtf8(QByteArray::fromBase64(q->value(0).toByteArray())).contains(table) ? 1 : 0;
    return n;
}

} // namespace shelltest
