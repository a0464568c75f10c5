/*
 * Checks both names against an identifier pattern first, so ill-formed ones cost no query, then
 * counts the rows of information_schema.columns that hold the pair in the current database.
 */
#include "uTableColumns.h"

#include "uIDataVisit.h"

#include <QRegularExpression>

bool IsTableColumn(const QString& table, const QString& column)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,63}$"));
    if (!identifier.match(column).hasMatch() || !identifier.match(table).hasMatch())
        return false;
    const int n = DataVisit()->ShowRecordCount(
        QStringLiteral("SELECT column_name FROM information_schema.columns "
                       "WHERE table_schema = DATABASE() AND table_name = ? AND column_name = ?"),
        0, {table, column});
    return n > 0;
}
