#pragma once
// IDataVisit: the only road from the programs to the local database. One
// process-wide object, DataVisit(). Every operation catches its own database
// failures, logs them and returns a failure value.
//
// Values are never part of a statement's text: a statement carries "?"
// markers and the values come as the ordered list AParams (see uSqlText.h
// for the types). The change journal records the statement with each value
// written as an escaped literal.
//
// Connections: on the thread that created DataVisit there are two held
// connections, the long (display) connection and the function (work)
// connection. Any other thread that calls DataVisit gets a connection of its
// own, opened on first use and closed when the thread ends; the held
// connections never leave their thread.
#include "uDbConnection.h"
#include "uSqlText.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <memory>

// A query object: a connection (or none), the statement last run and its
// rows, read on the client side.
class TQuery {
public:
    TQuery() = default;
    explicit TQuery(const QSqlDatabase& db) : m_conn(db.connectionName()) {}

    bool HasConnection() const { return !m_conn.isEmpty(); }
    QString ConnectionName() const { return m_conn; }
    QSqlDatabase Connection() const { return QSqlDatabase::database(m_conn, false); }
    // Binds the query to another connection (closing it first).
    void SetConnection(const QSqlDatabase& db) { Close(); m_conn = db.connectionName(); }

    // The statement as the caller gave it.
    QString SQL;

    // The rows. The QSqlQuery may be moved into a QSqlQueryModel for a grid.
    QSqlQuery& Query() { return m_q; }
    const QSqlQuery& Query() const { return m_q; }
    void Close() { m_q = QSqlQuery(); }
    bool Active() const { return m_q.isActive(); }
    // Rows of the result; -1 when no result is open.
    int RecordCount() const { return m_q.isActive() && m_q.isSelect() ? m_q.size() : -1; }
    bool next() { return m_q.next(); }
    bool first() { return m_q.first(); }
    bool seek(int row) { return m_q.seek(row); }
    bool isValid() const { return m_q.isValid(); }
    QVariant value(int i) const { return m_q.value(i); }
    QVariant value(const QString& name) const { return m_q.value(name); }
    QSqlRecord record() const { return m_q.record(); }

private:
    QString m_conn;
    QSqlQuery m_q;
};

class IDataVisit {
public:
    virtual ~IDataVisit() = default;

    // True when a new connection could be opened (it is closed at once; the
    // held connections are not touched).
    virtual bool CheckConnectionStatus() = 0;

    virtual QString GetDBName() const = 0;
    virtual QString GetDBPort() const = 0;
    virtual QString GetDBServer() const = 0;
    virtual QString GetDBType() const = 0;
    // The work connection of the calling thread (invalid when absent).
    virtual QSqlDatabase GetFnConnection() = 0;
    virtual QString GetFPoolMaximumItems() const = 0;
    // The display connection of the calling thread (invalid when absent).
    virtual QSqlDatabase GetLongConnection() = 0;
    virtual QString GetPassWord() const = 0;
    virtual QString GetPoolName() const = 0;
    virtual QString GetUserName() const = 0;

    // The text setters only store their value (the connections are not
    // rebuilt). SetFnConnection and SetLongConnection open the held
    // connection when it is absent and change nothing otherwise.
    virtual void SetDBName(const QString& Value) = 0;
    virtual void SetDBPort(const QString& Value) = 0;
    virtual void SetDBServer(const QString& Value) = 0;
    virtual void SetDBType(const QString& Value) = 0;
    virtual void SetFnConnection() = 0;
    virtual void SetFPoolMaximumItems(const QString& Value) = 0;
    virtual void SetLongConnection() = 0;
    virtual void SetPassWord(const QString& Value) = 0;
    virtual void SetPoolName(const QString& Value) = 0;
    virtual void SetUserName(const QString& Value) = 0;

    // A new open connection owned by the caller (closed when released), or
    // none. Use it on the calling thread only.
    virtual std::unique_ptr<TDbConnection> SetConnection() = 0;
    // Closes a query; none is accepted.
    virtual void CloseDataSet(TQuery* FQuery) = 0;
    // A new open query on the work connection (every backslash of ASQL
    // doubled), or none. With ShowDebugInfo 1 the statement is logged.
    virtual std::unique_ptr<TQuery> OpenQuery(const QString& ASQL, int ShowDebugInfo = 0,
                                              const TSqlParams& AParams = {}) = 0;
    // Number of rows the statement returns; -1 on failure.
    virtual int ShowRecordCount(const QString& ASQL, int ShowDebugInfo = 0, const TSqlParams& AParams = {}) = 0;
    // Records ASQL in the change journal without running it; rows inserted
    // or -1.
    virtual int InsertTb_data_sync(const QString& ASQL, bool UseTrans, const TSqlParams& AParams = {}) = 0;
    // Runs a changing statement (or a batch separated by ";") on the work
    // connection; with isSaveSyncFlag its journal row is written in the same
    // transaction. Rows affected (0 is success) or -1.
    virtual int ExecuteSQL(const QString& ASQL, bool UseTrans, bool isSaveSyncFlag,
                           const TSqlParams& AParams = {}) = 0;
    // Opens ASQL on the caller's query (bound to the display connection when
    // it has none). False on failure or without a query.
    virtual bool ShowQuery(TQuery* AExistsFQuery, const QString& ASQL, const TSqlParams& AParams = {}) = 0;
    // Runs a changing statement through the caller's query on its connection
    // (the work connection when it has none) and always journals it.
    virtual bool ExecQuery(TQuery* AExistsFQuery, const QString& ASQL, bool UseTrans,
                           const TSqlParams& AParams = {}) = 0;
};

// The process-wide database access. Until a program installs one, a stand-in
// without connections answers every operation with its failure value.
IDataVisit* DataVisit();
// Installs (not owned) or, with nullptr, removes the process-wide object.
void SetDataVisit(IDataVisit* dataVisit);
