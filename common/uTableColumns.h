#pragma once
// Column names that callers pass as arguments are checked against the
// columns the table really has before they become part of a statement.
#include <QString>

// True when `column` is a plain identifier and a column of `table` (one of
// the program's own table names) in the current database.
bool IsTableColumn(const QString& table, const QString& column);
