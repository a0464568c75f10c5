#pragma once
// What the stock tables' data-access objects share: inserts of every column
// but update_time and update_user, updates of every column but the key,
// create_time and create_user (the entity's update_time and update_user
// written as they are), deletes by key and the audit mark. Every change is
// journaled and runs in a level of its own: a transaction, or a savepoint
// inside the caller's. Results: rows matched, or -1.
#include "uVisitRow.h"

namespace pss {

template <class E>
int AddEntity(const QString& table, const E& e, const QString& logName)
{
    return visitrow::AddRow(table, e, {QStringLiteral("update_time"), QStringLiteral("update_user")}, logName, true,
                            visitrow::NoAdjust);
}

template <class E>
int UpdateEntity(const QString& table, const E& e, const QString& keyColumn, const QString& key, const QString& logName)
{
    return visitrow::UpdateRow(table, e, keyColumn, key,
                               {keyColumn, QStringLiteral("create_time"), QStringLiteral("create_user")}, logName, true,
                               visitrow::NoAdjust);
}

// keyColumn and table are program text.
int DeleteRows(const QString& table, const QString& keyColumn, const QString& key);

// <prefix>_check_status := the number as text, <prefix>_check_user and
// update_user := user, <prefix>_check_time and update_time := now, on the
// row <prefix>_id = id. prefix is "bills" or "checkbills".
int UpdateCheckStatus(const QString& table, const QString& prefix, int status, const QString& user, const QString& id);

} // namespace pss
