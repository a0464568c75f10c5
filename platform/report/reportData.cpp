/*
 * Copies a query result into memory and looks its values up by row number and column name. The
 * copy does not depend on the query afterwards, so rows can be read repeatedly and in any order.
 * ValueText turns a single value into report text.
 */
#include "reportData.h"

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>

namespace report {

TReportDataSet TReportDataSet::fromQuery(const QString& name, QSqlQuery& query)
{
    TReportDataSet out;
    out.name = name;
    const QSqlRecord rec = query.record();
    for (int i = 0; i < rec.count(); ++i)
        out.columns << rec.fieldName(i);
    if (!query.isActive())
        return out;
    // next() continues from the current position, so a query that was already stepped would
    // otherwise lose its earlier rows.
    if (query.at() != QSql::BeforeFirstRow)
        query.seek(QSql::BeforeFirstRow);
    while (query.next()) {
        QVector<QVariant> row(out.columns.size());
        for (int i = 0; i < out.columns.size(); ++i)
            row[i] = query.value(i);
        out.rows << row;
    }
    return out;
}

int TReportDataSet::column(const QString& columnName) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).compare(columnName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant TReportDataSet::value(int row, const QString& columnName) const
{
    const int c = column(columnName);
    // Row 0 of an empty set lands here too and gives an invalid value, which ValueText shows as
    // empty text.
    if (row < 0 || row >= rows.size() || c < 0 || c >= rows.at(row).size())
        return {};
    return rows.at(row).at(c);
}

QString ValueText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    default:
        return value.toString();
    }
}

} // namespace report
