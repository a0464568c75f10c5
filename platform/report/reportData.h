#pragma once
// Named data sets of a report: the columns and rows of a query result, read
// once. A report refers to a column as <data set>.<column>; names are
// matched without regard to case, and where a joined result repeats a
// column name the first one counts.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QSqlQuery;

namespace report {

struct TReportDataSet {
    QString name;
    QStringList columns;
    QList<QVector<QVariant>> rows;

    // Every row of an active query, from the first (the query is read to its end).
    static TReportDataSet fromQuery(const QString& name, QSqlQuery& query);

    // Position of a column, -1 when the set has none of that name.
    int column(const QString& columnName) const;
    // The value of a row's column; invalid when either is out of range.
    QVariant value(int row, const QString& columnName) const;
};

// A value as a report shows it: dates "yyyy-MM-dd", times
// "yyyy-MM-dd hh:mm:ss", null as empty text.
QString ValueText(const QVariant& value);

} // namespace report
