#pragma once
// The statements the service sends for the cloud to run: the selects of its
// pulls and the end time of a run. Values are written as MariaDB literals by
// the literal writer the change journal uses (uSqlText: quote, backslash,
// NUL, CR, LF and Ctrl-Z escaped), so no value can end its literal; date-times
// as "yyyy-MM-dd hh:mm:ss" in quotes, the zero date as "1899-12-30 00:00:00".
// A table name must be a plain name (letters, digits, "_"): anything else
// gives an empty text, which the caller treats as a failed pull.
#include <QDateTime>
#include <QString>

// The initial pull of one table: its rows of the institution created in the
// window; for tb_data_sync its journal rows of the window.
QString PullTableSelectSql(const QString& table, const QString& institutionId, const QDateTime& start,
                           const QDateTime& now);
// The journal rows that the institution's other database servers wrote in
// the window.
QString PullOtherServersJournalSql(const QString& institutionId, const QDateTime& start, const QDateTime& now,
                                   const QString& dbServerId);
// The end time the cloud keeps for this database server.
QString SyncRecordSelectSql(const QString& dbServerId);
// This database server's end time, for the cloud to store.
QString UpdateEndTimeSql(const QString& dbServerId, const QDateTime& now);

// True for a plain table name (letters, digits and "_", not empty).
bool IsPlainTableName(const QString& table);
