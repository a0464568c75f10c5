#pragma once
// Reading back what the code under test wrote, on the installed DataVisit.
#include <QString>
#include <QVariantList>

namespace shelltest {

// First column of the first row; "<none>" when there is no row.
QString value(const QString& sql, const QVariantList& params = {});
// Rows of the result; -1 when the query fails.
int count(const QString& sql, const QVariantList& params = {});
// Journal rows whose recorded statement mentions the table.
int journalRows(const QString& table);

} // namespace shelltest
