#pragma once
#include "uIDataVisit.h"

#include <QThread>

#include <functional>

class TDataVisit final : public IDataVisit {
public:
    // Stores the settings and opens the long and the function connection;
    // a server that cannot be reached leaves them absent (logged at DEBUG).
    TDataVisit(const QString& ADBType, const QString& ADBServer, const QString& ADBPort, const QString& ADBName,
               const QString& AUserName, const QString& APassWord, const QString& APoolName);
    // The journal and OpenQuery's backslash rule follow the process's
    // foundation variant (uFoundationVariant.h) at the time of creation.
    // A stand-in without connections: every operation fails.
    TDataVisit();
    ~TDataVisit() override;
    TDataVisit(const TDataVisit&) = delete;
    TDataVisit& operator=(const TDataVisit&) = delete;

    bool CheckConnectionStatus() override;

    QString GetDBName() const override { return FDBName; }
    QString GetDBPort() const override { return FDBPort; }
    QString GetDBServer() const override { return FDBServer; }
    QString GetDBType() const override { return FDBType; }
    QSqlDatabase GetFnConnection() override { return connection(false); }
    QString GetFPoolMaximumItems() const override { return FFPoolMaximumItems; }
    QSqlDatabase GetLongConnection() override { return connection(true); }
    QString GetPassWord() const override { return FPassWord; }
    QString GetPoolName() const override { return FPoolName; }
    QString GetUserName() const override { return FUserName; }

    void SetDBName(const QString& Value) override { FDBName = Value; }
    void SetDBPort(const QString& Value) override { FDBPort = Value; }
    void SetDBServer(const QString& Value) override { FDBServer = Value; }
    void SetDBType(const QString& Value) override { FDBType = Value; }
    void SetFnConnection() override;
    void SetFPoolMaximumItems(const QString& Value) override { FFPoolMaximumItems = Value; }
    void SetLongConnection() override;
    void SetPassWord(const QString& Value) override { FPassWord = Value; }
    void SetPoolName(const QString& Value) override { FPoolName = Value; }
    void SetUserName(const QString& Value) override { FUserName = Value; }

    std::unique_ptr<TDbConnection> SetConnection() override;
    void CloseDataSet(TQuery* FQuery) override;
    std::unique_ptr<TQuery> OpenQuery(const QString& ASQL, int ShowDebugInfo = 0,
                                      const TSqlParams& AParams = {}) override;
    int ShowRecordCount(const QString& ASQL, int ShowDebugInfo = 0, const TSqlParams& AParams = {}) override;
    int InsertTb_data_sync(const QString& ASQL, bool UseTrans, const TSqlParams& AParams = {}) override;
    int ExecuteSQL(const QString& ASQL, bool UseTrans, bool isSaveSyncFlag, const TSqlParams& AParams = {}) override;
    bool ShowQuery(TQuery* AExistsFQuery, const QString& ASQL, const TSqlParams& AParams = {}) override;
    bool ExecQuery(TQuery* AExistsFQuery, const QString& ASQL, bool UseTrans, const TSqlParams& AParams = {}) override;

    // Tests: called before every attempt of an operation that follows the
    // retry rule (to kill the connection between attempts).
    void SetAttemptHook(std::function<void()> hook) { m_attemptHook = std::move(hook); }

    // The journal text ExecuteSQL and ExecQuery record for a statement: the
    // statement with its values as literals, the leading INSERT turned into
    // REPLACE, Base64 of the UTF-8 bytes. Empty when the markers and values
    // do not match.
    static QString JournalText(const QString& ASQL, const TSqlParams& AParams);
    // The complete journal insert (values as literals) for a statement, for
    // writers that send it themselves in their own text (see uDataVisit.cpp
    // for the journal's rules). Empty when the values cannot be journaled.
    static QString JournalRowSql(const QString& ASQL, const TSqlParams& AParams);
    // The journal insert as INSERT ... SELECT for writers whose statement's
    // values are decided by the server inside the same text: dsSqlExpression
    // is the SQL expression of ds_sql (Base64 of the statement, as above),
    // the row is written only where `condition` holds.
    static QString JournalRowSelect(const QString& dsSqlExpression, const QString& table, const QString& condition);

private:
    struct TChange;
    class TLazyText;
    enum class Stage { None, Begin, Statement, Journal, Commit };

    QSqlDatabase connection(bool isLong);
    // A statement and an error as log lines show them (the variant may keep
    // statement texts and the server's messages out of the log).
    QString logText(const QString& ASQL, const TSqlParams& AParams) const;
    QString logError(const QSqlError& err) const;
    QString newConnectionName(const QString& kind);
    TDbSettings settings() const;
    bool openHeld(QString* name, const QString& kind);

    bool runChange(QSqlDatabase& db, TChange& c, Stage* stage, QSqlError* err);
    template <class Attempt>
    bool withRetry(QSqlDatabase db, bool journalLines, TLazyText& logSql, Attempt attempt);

    QString FDBName;
    QString FDBPort;
    QString FDBServer;
    QString FDBType;
    QString FFPoolMaximumItems;
    QString FPassWord;
    QString FPoolName;
    QString FUserName;

    QString m_longName; // the held connections (empty when absent)
    QString m_fnName;
    QThread* m_owner = nullptr;
    quint64 m_id = 0;
    // Taken from the process's foundation variant when the object is made.
    bool m_journal = true;
    bool m_doubleBackslashes = true;
    bool m_logStatements = true;
    std::function<void()> m_attemptHook;
};

// Creates the process-wide DataVisit from the six [ConnSet] settings and
// installs it; a previous one made here is released. An unreachable server
// does not fail this step (CheckConnectionStatus tells). The program start
// (uGlobalVar) calls it.
void InitDataVisit(const QString& DBType, const QString& Server, const QString& Port, const QString& DBName,
                   const QString& UserName, const QString& PassWord,
                   const QString& PoolName = QStringLiteral("MySQL_Pooled"));
// Releases the DataVisit made by InitDataVisit (its connections close).
void FreeDataVisit();
