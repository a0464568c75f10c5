#pragma once
// Connections to the local MariaDB database and what the data layer keeps
// per connection: the transaction depth (an inner transaction is a
// SAVEPOINT), whether an open transaction was lost, and the prepared
// statements it reuses. A connection belongs to the thread that opened it;
// none of these functions may be called for a connection of another thread.
#include "uSqlText.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <functional>
#include <memory>

// The six connection settings of Config.ini [ConnSet].
struct TDbSettings {
    QString DBType;   // "MySQL"
    QString Server;
    QString Port;
    QString DBName;
    QString UserName;
    QString PassWord; // never logged
};

// The session every connection runs in: strict, so a value that does not fit
// its column (a text too long, "12abc" for a number, an amount out of range)
// fails the write instead of being cut; zero dates and the system's "no
// date" are still accepted; backslash escapes stay on (the journal's
// literals rely on them).
inline constexpr const char* kSessionSqlMode = "STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION";

// Opens a connection under the given (unique) name: QMYSQL, CLIENT_FOUND_ROWS,
// character set utf8mb4, the session sql_mode above. On failure the
// connection is removed again, an invalid QSqlDatabase is returned and
// *error holds the driver's text (which never contains the password).
QSqlDatabase OpenDbConnection(const TDbSettings& settings, const QString& name, QString* error);
// Forgets the kept state, closes and removes the connection.
void CloseDbConnection(const QString& name);
// Closes and opens the connection again (the prepared statements are
// dropped first). True when it is open afterwards.
bool ReconnectDb(QSqlDatabase& db, QString* error);

// An error that means the connection is gone (server gone away, lost during
// a query, killed, server shut down).
bool IsConnectionLost(const QSqlError& e);

// Number of transactions open on the connection through this layer (0: none;
// 2: a transaction with one savepoint inside).
int DbTransactionDepth(const QSqlDatabase& db);

// Starts a transaction, or a savepoint when one is open. False (and nothing
// new open) on failure.
bool DbBegin(QSqlDatabase& db, QSqlError* error = nullptr);
// Commits the innermost level (COMMIT, or RELEASE SAVEPOINT). On failure the
// level is rolled back and closed; false. lastStatement, when given, runs
// first as part of the level, in the same round trip as the COMMIT where the
// connection allows it; it is program text only (no value from outside).
bool DbCommit(QSqlDatabase& db, QSqlError* error = nullptr, const QString& lastStatement = QString());
// Rolls the innermost level back (ROLLBACK, or ROLLBACK TO SAVEPOINT); the
// level is closed whatever the server answers.
void DbRollback(QSqlDatabase& db);

// The result of one statement of a text run by DbRunLevel: rows affected, or
// its rows (every value as text, NULL as a null QString).
struct TDbResult {
    qint64 affected = 0;
    QList<QVariantList> rows;
};

// Where a DbRunLevel call failed.
enum class TDbFailedAt {
    None,
    Begin,     // nothing was opened; *sent tells whether the text reached the server
    Statement, // a statement failed; the level was rolled back
    Unknown,   // the connection was lost after the text was sent: when the text
               // commits, it may have been committed (never run it again)
    Commit,    // the closing COMMIT / RELEASE failed; rolled back
};

// Opens a level (START TRANSACTION, or a SAVEPOINT inside an open
// transaction), runs the statements and, with commit set, closes the level
// again: all in one round trip. The statements are complete texts (values
// written as literals with SqlLiteral); results gets one entry per
// statement. Without commit the level stays open on success for the caller
// to close (DbCommit / DbRollback). With nothing open, a connection that the
// server has closed meanwhile is found before anything is sent (failedAt
// Begin, not sent). On any failure nothing stays open.
// *failedIndex (when given) gets the index of the statement that failed.
// afterCommit statements (with commit set) run after the COMMIT in the same
// text, holding no lock of the level; their results follow those of the
// statements, and one that fails leaves its result out (the level is
// committed all the same).
bool DbRunLevel(QSqlDatabase& db, const QStringList& statements, bool commit, QList<TDbResult>* results,
                QSqlError* error, TDbFailedAt* failedAt, int* failedIndex = nullptr,
                const QStringList& afterCommit = {});

// Requests this layer has sent to a server so far (texts, prepared
// executions), for benchmarks counting round trips per write.
quint64 DbRequestsSent();

// Tests: called by DbRunLevel after the text was sent and before its results
// are read (to cut the connection at that moment). Empty: none.
using TDbBatchHook = std::function<void(QSqlDatabase&)>;
void SetDbBatchHook(TDbBatchHook hook);

// Runs one statement with its values bound to its markers. Without values it
// is sent as text; with values it is prepared (and, when reuse is set, the
// prepared statement is kept for the next call with the same text). When
// target is given the statement runs on it (its rows stay there); otherwise
// *affected gets the number of matched rows. Inside a transaction that was
// lost (connection gone or deadlock victim) every statement fails until the
// transaction is closed.
bool DbExec(QSqlDatabase& db, const QString& sql, const TSqlParams& params, QSqlQuery* target, int* affected,
            QSqlError* error, bool reuse = true);

// A connection owned by its receiver (SetConnection): closed and removed when
// destroyed. Use it on the thread that opened it.
class TDbConnection {
public:
    explicit TDbConnection(QString name) : m_name(std::move(name)) {}
    ~TDbConnection() { CloseDbConnection(m_name); }
    TDbConnection(const TDbConnection&) = delete;
    TDbConnection& operator=(const TDbConnection&) = delete;
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    const QString& name() const { return m_name; }
private:
    QString m_name;
};

// A transaction on one connection: started when constructed (when no
// transaction is open and the connection turns out to be lost, it is
// reconnected and started once more), committed by Commit, rolled back when
// destroyed uncommitted. Inside an open transaction
// of the same connection it is a SAVEPOINT: rolling it back undoes only its
// own work.
class TDbTransaction {
public:
    // On the work connection of the current thread (DataVisit()).
    TDbTransaction();
    explicit TDbTransaction(QSqlDatabase db);
    ~TDbTransaction();
    TDbTransaction(const TDbTransaction&) = delete;
    TDbTransaction& operator=(const TDbTransaction&) = delete;

    // Started and not yet committed or rolled back.
    bool Active() const { return m_active; }
    // True when the work is committed (or released into the outer level).
    // lastStatement (program text) runs first as part of this level, in the
    // same round trip as the COMMIT.
    bool Commit(const QString& lastStatement = QString());
    void Rollback();
    QString ErrorText() const { return m_error.text(); }
    QSqlDatabase Connection() const { return m_db; }

private:
    QSqlDatabase m_db;
    bool m_active = false;
    int m_level = 0;
    QSqlError m_error;
};
