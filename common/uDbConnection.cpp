/*
 * Opens and reopens MySQL connections by name, runs statements with bound values and nests
 * transactions through savepoints. Qt's driver owns each session; where it exposes a MYSQL handle,
 * the code calls the client library directly to save round trips. A record per connection name
 * holds the transaction depth, an aborted flag and the prepared statements, and begin, execute,
 * commit and rollback all consult it. Once a lost connection or a deadlock sets the flag, work is
 * refused until the outermost level is rolled back or the connection is reopened. TDbTransaction
 * ties one level to an object's lifetime.
 */
#include "uDbConnection.h"

#include "uIDataVisit.h"

#include <QHash>
#include <QMutex>
#include <QSqlDriver>

#include <mysql.h>

#include <atomic>
#include <cstring>

#include <poll.h>

#include <unordered_map>
#include <vector>

namespace {

// Raised just before a send, so attempts that fail are counted too; atomic because connections in
// different threads share it.
std::atomic<quint64> g_requests{0}; // DbRequestsSent

// A prepared statement kept for reuse on one connection. It is executed
// through the client library under Qt's driver: Qt resets a statement on the
// server before every execution, one round trip more per write.
struct TPrepared {
    MYSQL_STMT* stmt = nullptr;
    ~TPrepared()
    {
        if (stmt) mysql_stmt_close(stmt);
    }
};

// What the client must remember about one session. It is valid only for that session, so
// ReconnectDb resets it and OpenDbConnection and CloseDbConnection drop it.
struct TConnState {
    // 0 means nothing is open, 1 the real transaction, and each further level is a savepoint
    // inside it.
    int depth = 0;
    bool aborted = false; // the open transaction is gone (connection lost, deadlock victim)
    // Keyed by the SQL text with its markers, so calls that differ only in their values share one
    // statement.
    std::unordered_map<QString, std::unique_ptr<TPrepared>> stmts;
};

// Guards the map only, not the fields of a state; those are used without a lock by whoever works
// on the connection.
QMutex g_statesLock;
QHash<QString, std::shared_ptr<TConnState>> g_states;

// Creates the state on first use, so even asking for the depth of an unknown name adds an entry.
// The shared pointer keeps a state alive for its holder after takeState has removed it from the
// map.
std::shared_ptr<TConnState> stateOf(const QString& name)
{
    QMutexLocker l(&g_statesLock);
    auto& s = g_states[name];
    if (!s) s = std::make_shared<TConnState>();
    return s;
}

std::shared_ptr<TConnState> takeState(const QString& name)
{
    QMutexLocker l(&g_statesLock);
    return g_states.take(name);
}

// Unwraps the client library's handle from Qt's QVariant, which is typed by name. Null means
// another driver or none; execText and DbExec then go through QSqlQuery, while DbRunLevel refuses
// to run.
MYSQL* mysqlHandle(const QSqlDatabase& db)
{
    if (!db.driver()) return nullptr;
    const QVariant v = db.driver()->handle();
    if (v.isValid() && (qstrcmp(v.typeName(), "MYSQL*") == 0 || qstrcmp(v.typeName(), "st_mysql*") == 0))
        return *static_cast<MYSQL* const*>(v.constData());
    return nullptr;
}

QSqlError stmtError(MYSQL_STMT* s, const char* what)
{
    return QSqlError(QString::fromLatin1(what), QString::fromUtf8(mysql_stmt_error(s)), QSqlError::StatementError,
                     QString::number(mysql_stmt_errno(s)));
}

// Runs a kept prepared statement with the values bound: one round trip.
bool execPrepared(TConnState& st, MYSQL* m, const QString& sql, const TSqlParams& params, int* affected,
                  QSqlError* error)
{
    auto it = st.stmts.find(sql);
    if (it == st.stmts.end()) {
        // The cache is emptied as a whole rather than by age: with 128 texts kept, the next new
        // one clears them all, which bounds the statements held open on the server.
        if (int(st.stmts.size()) >= 128) st.stmts.clear();
        auto p = std::make_unique<TPrepared>();
        p->stmt = mysql_stmt_init(m);
        if (!p->stmt) {
            *error = QSqlError(QStringLiteral("Unable to create a statement"), QString::fromUtf8(mysql_error(m)),
                               QSqlError::StatementError, QString::number(mysql_errno(m)));
            return false;
        }
        const QByteArray text = sql.toUtf8();
        if (mysql_stmt_prepare(p->stmt, text.constData(), text.size())) {
            *error = stmtError(p->stmt, "Unable to prepare statement");
            return false;
        }
        // A mismatch must stop here, because the library reads one bind entry per marker and would
        // run past the end of the array. The statement is not yet in the map, so the unique_ptr
        // closes it on return.
        if (mysql_stmt_param_count(p->stmt) != static_cast<unsigned long>(params.size())) {
            *error = QSqlError(QStringLiteral("语句中的参数标记数与参数个数不一致"), QString(), QSqlError::StatementError);
            return false;
        }
        it = st.stmts.emplace(sql, std::move(p)).first;
    }
    MYSQL_STMT* s = it->second->stmt;
    const qsizetype n = params.size();
    const auto count = static_cast<size_t>(n);
    // The binds hold raw pointers into the vectors below. All are sized up front and never grow,
    // so the addresses stay valid until the execution is over.
    std::vector<MYSQL_BIND> binds(count);
    std::vector<QByteArray> bytes(count);
    std::vector<long long> ints(count);
    std::vector<double> reals(count);
    std::vector<unsigned long> lengths(count);
    for (qsizetype i = 0; i < n; ++i) {
        const QVariant v = SqlBindValue(params.at(i));
        MYSQL_BIND& b = binds[size_t(i)];
        std::memset(&b, 0, sizeof b);
        if (!v.isValid() || v.isNull()) {
            b.buffer_type = MYSQL_TYPE_NULL;
            continue;
        }
        switch (v.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::SChar:
            ints[size_t(i)] = v.toLongLong();
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &ints[size_t(i)];
            break;
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::UChar:
            // The 64 bits are kept unchanged and is_unsigned tells the server how to read them:
            // 18446744073709551615 is stored as -1 here but arrives as the original number.
            ints[size_t(i)] = static_cast<long long>(v.toULongLong());
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.is_unsigned = 1;
            b.buffer = &ints[size_t(i)];
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            reals[size_t(i)] = v.toDouble();
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &reals[size_t(i)];
            break;
        case QMetaType::QByteArray:
            bytes[size_t(i)] = v.toByteArray();
            b.buffer_type = MYSQL_TYPE_BLOB;
            break;
        // Other types travel as UTF-8 text, and the server converts them to the column's type.
        default:
            bytes[size_t(i)] = v.toString().toUtf8();
            b.buffer_type = MYSQL_TYPE_STRING;
            break;
        }
        if (b.buffer_type == MYSQL_TYPE_BLOB || b.buffer_type == MYSQL_TYPE_STRING) {
            // Must refer to the element in the vector, not to a copy, since the buffer is read
            // only at execution.
            QByteArray& data = bytes[size_t(i)];
            b.buffer = data.data();
            lengths[size_t(i)] = static_cast<unsigned long>(data.size());
            b.buffer_length = lengths[size_t(i)];
            b.length = &lengths[size_t(i)];
        }
    }
    ++g_requests;
    // The error is copied before the erase, which closes the statement it is read from. Dropping
    // the statement makes the next call with this text prepare it afresh.
    if ((n > 0 && mysql_stmt_bind_param(s, binds.data())) || mysql_stmt_execute(s)) {
        *error = stmtError(s, "Unable to execute statement");
        st.stmts.erase(it);
        return false;
    }
    // A pending result set must be fetched and freed, or the next command on this connection fails
    // as out of sync.
    if (mysql_stmt_field_count(s) > 0) {
        mysql_stmt_store_result(s);
        mysql_stmt_free_result(s);
    }
    const my_ulonglong rows = mysql_stmt_affected_rows(s);
    if (affected) *affected = rows == static_cast<my_ulonglong>(-1) ? 0 : int(rows);
    return true;
}

// Maps an empty type, MySQL and MariaDB in any letter case to Qt's QMYSQL; other values are taken
// as a Qt driver name as they stand.
QString driverName(const QString& dbType)
{
    if (dbType.isEmpty() || dbType.compare(QLatin1String("MySQL"), Qt::CaseInsensitive) == 0
        || dbType.compare(QLatin1String("MariaDB"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("QMYSQL");
    return dbType;
}

// Session settings vanish with the session, so this has to run after every successful open,
// including the one in ReconnectDb.
bool setupSession(QSqlDatabase& db, QString* error)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SET NAMES utf8mb4, SESSION sql_mode = '%1'").arg(QLatin1String(kSessionSqlMode)))) {
        if (error) *error = q.lastError().text();
        return false;
    }
    return true;
}

// Its code is not one that IsConnectionLost recognises, so a caller testing for a lost connection
// does not take this for a reason to reconnect in mid-transaction.
QSqlError abortedError()
{
    return QSqlError(QStringLiteral("事务已失效（连接中断或死锁），请回滚后重试"), QString(),
                     QSqlError::TransactionError, QStringLiteral("CLINIC-ABORTED"));
}

// True when an idle connection has something to read: the server closed it
// (killed, restarted, timed out) or sent an error before closing. A
// connection with nothing pending has nothing to read; the look costs no
// round trip.
bool idleConnectionGone(MYSQL* m)
{
    const my_socket fd = mysql_get_socket(m);
    if (fd == MARIADB_INVALID_SOCKET) return true;
    pollfd p{};
    p.fd = fd;
    p.events = POLLIN | POLLRDHUP;
    // The zero timeout makes this a look without waiting. A failure of poll itself (-1) also
    // counts as gone.
    return ::poll(&p, 1, 0) != 0;
}

QSqlError clientError(MYSQL* m, const char* what)
{
    return QSqlError(QString::fromLatin1(what), QString::fromUtf8(mysql_error(m)), QSqlError::StatementError,
                     QString::number(mysql_errno(m)));
}

// Carries the client library's own code 2006, so a loss found by the look at the socket is handled
// like one reported by the library.
QSqlError goneError()
{
    return QSqlError(QStringLiteral("Unable to execute query"), QStringLiteral("MySQL server has gone away"),
                     QSqlError::ConnectionError, QStringLiteral("2006"));
}

TDbBatchHook g_batchHook;
QMutex g_batchHookLock;

// Runs a text of one or more statements in one round trip and reads every
// result. Any failing call is a failure (the client library answers -1 or
// a positive number); the first failing statement ends the text on the
// server. *done gets the number of statements that succeeded; *sent is false
// when the text never reached the server (nothing can have taken effect).
bool runText(QSqlDatabase& db, MYSQL* m, const QByteArray& text, bool checkIdle, QList<TDbResult>* results,
             int* done, bool* sent, QSqlError* error)
{
    if (done) *done = 0;
    if (sent) *sent = false;
    // Meant for the moment when no transaction is open: nothing has been sent yet, so the caller
    // may reconnect and repeat the whole text.
    if (checkIdle && idleConnectionGone(m)) {
        if (error) *error = goneError();
        return false;
    }
    ++g_requests;
    if (mysql_send_query(m, text.constData(), static_cast<unsigned long>(text.size())) != 0) {
        if (error) *error = clientError(m, "Unable to execute query");
        return false;
    }
    if (sent) *sent = true;
    {
        // The hook runs after the text has left and before the reply is read, with the lock held.
        // It must not call SetDbBatchHook, which would wait for the same lock, nor use this
        // connection, which still owes its results.
        QMutexLocker l(&g_batchHookLock);
        if (g_batchHook) g_batchHook(db);
    }
    int status = mysql_read_query_result(m);
    int n = 0;
    while (status == 0) {
        TDbResult r;
        if (MYSQL_RES* res = mysql_store_result(m)) {
            const unsigned fields = mysql_num_fields(res);
            while (MYSQL_ROW row = mysql_fetch_row(res)) {
                // Values are taken by length, since a column may contain zero bytes; SQL NULL
                // becomes a null string, distinct from an empty one.
                const unsigned long* lengths = mysql_fetch_lengths(res);
                QVariantList values;
                for (unsigned i = 0; i < fields; ++i)
                    values << (row[i] ? QVariant(QString::fromUtf8(row[i], qsizetype(lengths[i])))
                                      : QVariant(QMetaType::fromType<QString>()));
                r.rows << values;
            }
            mysql_free_result(res);
        } else if (mysql_field_count(m) != 0) {
            break; // a result that could not be read
        } else {
            const my_ulonglong a = mysql_affected_rows(m);
            r.affected = a == static_cast<my_ulonglong>(-1) ? 0 : qint64(a);
        }
        if (results) results->append(r);
        ++n;
        if (done) *done = n;
        status = mysql_next_result(m);
    }
    // An unreadable result leaves the loop with status 0, so it falls through to the error below.
    if (status == -1) return true; // no more results
    if (error) *error = clientError(m, "Unable to execute query");
    return false;
}

// A statement without result and without values (transaction control).
bool execText(QSqlDatabase& db, const QString& sql, QSqlError* error)
{
    if (MYSQL* m = mysqlHandle(db)) return runText(db, m, sql.toUtf8(), false, nullptr, nullptr, nullptr, error);
    QSqlQuery q(db);
    if (q.exec(sql)) return true;
    if (error) *error = q.lastError();
    return false;
}

} // namespace

// Registers the connection under the name and returns an invalid QSqlDatabase on failure, with the
// name removed again.
QSqlDatabase OpenDbConnection(const TDbSettings& s, const QString& name, QString* error)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driverName(s.DBType), name);
        db.setHostName(s.Server);
        bool portOk = false;
        const int port = s.Port.trimmed().toInt(&portOk);
        // An empty, non-numeric or non-positive port is skipped, leaving the driver's default.
        if (portOk && port > 0) db.setPort(port);
        db.setDatabaseName(s.DBName);
        db.setUserName(s.UserName);
        db.setPassword(s.PassWord);
        // With CLIENT_FOUND_ROWS an UPDATE counts the rows it matched, not those it changed:
        // setting one row to the value it already has reports 1 rather than 0.
        db.setConnectOptions(QStringLiteral("CLIENT_FOUND_ROWS=1;MYSQL_OPT_CONNECT_TIMEOUT=5"));
        // DECIMAL (and DOUBLE) values arrive as the server's text, never
        // through a double.
        db.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (db.open() && setupSession(db, error)) {
            // Discards what an earlier connection of the same name left, so the new session starts
            // at depth 0 without foreign statements.
            takeState(name);
            return db;
        }
        if (error && db.lastError().isValid()) *error = db.lastError().text();
        db.close();
    }
    // Outside the block above on purpose: Qt requires every QSqlDatabase copy to be gone before
    // the name is removed.
    QSqlDatabase::removeDatabase(name);
    return QSqlDatabase();
}

void CloseDbConnection(const QString& name)
{
    // The prepared statements go after the session is closed: freeing them
    // then needs no word with the server.
    auto st = takeState(name);
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isValid()) db.close();
    }
    st.reset();
    QSqlDatabase::removeDatabase(name);
}

// Reopens under the same name and forgets any open transaction, whose work the server discards
// with the old session. Callers must therefore do this only when nothing needs to survive.
bool ReconnectDb(QSqlDatabase& db, QString* error)
{
    auto st = stateOf(db.connectionName());
    // The prepared statements go after the old session is closed.
    auto stale = std::move(st->stmts);
    st->stmts.clear();
    st->depth = 0;
    st->aborted = false;
    db.close();
    stale.clear();
    if (!db.open()) {
        if (error) *error = db.lastError().text();
        return false;
    }
    return setupSession(db, error);
}

// Deadlock (1213) is not in the list because the connection survives it; callers that must mark a
// transaction aborted test for it separately.
bool IsConnectionLost(const QSqlError& e)
{
    static const QStringList codes = {
        QStringLiteral("2006"), // server has gone away
        QStringLiteral("2013"), // lost connection during query
        QStringLiteral("2055"), // lost connection (extended)
        QStringLiteral("1927"), // connection was killed
        QStringLiteral("4031"), // disconnected by the server after inactivity
        QStringLiteral("1053"), // server shutdown in progress
        QStringLiteral("2002"), QStringLiteral("2003"), // cannot connect
    };
    return codes.contains(e.nativeErrorCode());
}

int DbTransactionDepth(const QSqlDatabase& db) { return stateOf(db.connectionName())->depth; }

// Opens one level and raises the depth only on success. The savepoint is named after the depth
// before the increase: at depth 1 it is clinic_sp1 and the depth becomes 2, which is why commit
// and rollback use depth - 1.
bool DbBegin(QSqlDatabase& db, QSqlError* error)
{
    auto st = stateOf(db.connectionName());
    if (st->depth > 0 && st->aborted) {
        if (error) *error = abortedError();
        return false;
    }
    QSqlError err;
    if (st->depth == 0) {
        st->aborted = false;
        if (!execText(db, QStringLiteral("START TRANSACTION"), &err)) {
            if (error) *error = err;
            return false;
        }
    } else if (!execText(db, QStringLiteral("SAVEPOINT clinic_sp%1").arg(st->depth), &err)) {
        if (IsConnectionLost(err)) st->aborted = true;
        if (error) *error = err;
        return false;
    }
    ++st->depth;
    return true;
}

quint64 DbRequestsSent() { return g_requests.load(); }

void SetDbBatchHook(TDbBatchHook hook)
{
    QMutexLocker l(&g_batchHookLock);
    g_batchHook = std::move(hook);
}

// Sends the opening of a level, the statements and, if wanted, its commit and the later statements
// as one text. With commit false a success leaves the level open, and the caller must end it.
// failedAt must not be null; the other output pointers may be.
bool DbRunLevel(QSqlDatabase& db, const QStringList& statements, bool commit, QList<TDbResult>* results,
                QSqlError* error, TDbFailedAt* failedAt, int* failedIndex, const QStringList& afterCommit)
{
    if (failedIndex) *failedIndex = -1;
    *failedAt = TDbFailedAt::Begin;
    auto st = stateOf(db.connectionName());
    if (st->depth > 0 && st->aborted) {
        if (error) *error = abortedError();
        return false;
    }
    MYSQL* m = mysqlHandle(db);
    // Without the multi-statement flag the server rejects a text holding several statements. The
    // refusal is reported as a lost connection.
    if (!m || !db.isOpen() || !(m->client_flag & CLIENT_MULTI_STATEMENTS)) {
        if (error) *error = goneError();
        return false;
    }
    // Only the outermost level checks for a dead idle connection, since only there can the text be
    // repeated on a new one.
    const bool outer = st->depth == 0;
    const QString sp = QStringLiteral("clinic_sp%1").arg(st->depth);
    QByteArray text = outer ? QByteArrayLiteral("START TRANSACTION") : QByteArrayLiteral("SAVEPOINT ") + sp.toLatin1();
    for (const QString& s : statements) text += ";\n" + s.toUtf8();
    if (commit) text += outer ? QByteArrayLiteral(";\nCOMMIT") : QByteArrayLiteral(";\nRELEASE SAVEPOINT ") + sp.toLatin1();
    if (commit)
        for (const QString& s : afterCommit) text += ";\n" + s.toUtf8();
    QList<TDbResult> all;
    int done = 0;
    bool sent = false;
    QSqlError err;
    const bool ok = runText(db, m, text, outer, &all, &done, &sent, &err);
    const qsizetype n = statements.size();
    // The opening counts as the first success and the commit as number n + 2. With two statements,
    // done 1 means the first statement failed, 3 that the commit failed, and 4 or more that the
    // level is committed.
    if (ok || (commit && done >= n + 2)) {
        // Committed (a statement after the commit may have failed: its
        // result is missing).
        if (results) *results = all.mid(1, n) + all.mid(n + 2);
        *failedAt = TDbFailedAt::None;
        if (!commit) ++st->depth;
        return true;
    }
    if (error) *error = err;
    // A loss after sending leaves open whether a commit took effect, so those cases are reported
    // as Unknown and a blind repeat could apply the changes twice.
    const bool lost = IsConnectionLost(err);
    if (done == 0) {
        // The level was not seen opening. Sent and lost with nothing open
        // before: a text that commits may have run to its end.
        *failedAt = sent && lost && commit && outer ? TDbFailedAt::Unknown : TDbFailedAt::Begin;
        if (!outer && lost) st->aborted = true;
        return false;
    }
    // The level was opened: undo it.
    ++st->depth;
    if (lost && commit) *failedAt = TDbFailedAt::Unknown;
    else *failedAt = done <= n ? TDbFailedAt::Statement : TDbFailedAt::Commit;
    // Subtracts the opening: done 2 means the opening and statement 0 succeeded, so index 1
    // failed.
    if (failedIndex && done <= n) *failedIndex = done - 1;
    // A deadlock victim loses its whole transaction on the server, not just this level, so the
    // outer levels must be refused as well.
    if (lost || err.nativeErrorCode() == QLatin1String("1213")) st->aborted = true;
    DbRollback(db);
    return false;
}

// Ends the innermost level whatever happens: a failure rolls it back here, so the caller must not
// roll back again. Only at depth 1 does anything become permanent; an inner level just releases
// its savepoint.
bool DbCommit(QSqlDatabase& db, QSqlError* error, const QString& lastStatement)
{
    auto st = stateOf(db.connectionName());
    if (st->depth <= 0) {
        if (error) *error = QSqlError(QStringLiteral("没有打开的事务"), QString(), QSqlError::TransactionError);
        return false;
    }
    if (st->aborted) {
        if (error) *error = abortedError();
        DbRollback(db);
        return false;
    }
    QSqlError err;
    const bool outer = st->depth == 1;
    bool ok = true;
    if (!lastStatement.isEmpty()) {
        MYSQL* m = outer ? mysqlHandle(db) : nullptr;
        // If the last statement fails, the server stops before the COMMIT, and the failure path
        // below rolls back.
        if (m && (m->client_flag & CLIENT_MULTI_STATEMENTS)) {
            // One round trip for the last statement and the commit.
            ok = execText(db, lastStatement + QStringLiteral(";\nCOMMIT"), &err);
            if (ok) {
                --st->depth;
                return true;
            }
        } else {
            ok = execText(db, lastStatement, &err);
        }
    }
    if (ok)
        ok = outer ? execText(db, QStringLiteral("COMMIT"), &err)
                   : execText(db, QStringLiteral("RELEASE SAVEPOINT clinic_sp%1").arg(st->depth - 1), &err);
    if (ok) {
        --st->depth;
        return true;
    }
    if (error) *error = err;
    if (IsConnectionLost(err) || err.nativeErrorCode() == QLatin1String("1213")) st->aborted = true;
    DbRollback(db);
    return false;
}

// Closes exactly one level and lowers the depth even when the server cannot be reached, so nested
// callers unwind evenly. In an aborted transaction inner levels send nothing, and the flag is
// cleared only when the outermost level ends.
void DbRollback(QSqlDatabase& db)
{
    auto st = stateOf(db.connectionName());
    if (st->depth <= 0) return;
    QSqlError err;
    if (st->depth == 1) {
        if (!st->aborted || db.isOpen()) execText(db, QStringLiteral("ROLLBACK"), &err);
        st->aborted = false;
    } else if (!st->aborted) {
        const QString sp = QStringLiteral("clinic_sp%1").arg(st->depth - 1);
        // Rolling back to a savepoint keeps it in place, so it is released as well. Error 1305
        // says the savepoint no longer exists.
        if (execText(db, QStringLiteral("ROLLBACK TO SAVEPOINT ") + sp, &err))
            execText(db, QStringLiteral("RELEASE SAVEPOINT ") + sp, &err);
        else if (IsConnectionLost(err) || err.nativeErrorCode() == QLatin1String("1305"))
            st->aborted = true; // the whole transaction is gone
    }
    --st->depth;
}

bool DbExec(QSqlDatabase& db, const QString& sql, const TSqlParams& params, QSqlQuery* target, int* affected,
            QSqlError* error, bool reuse)
{
    auto st = stateOf(db.connectionName());
    if (st->depth > 0 && st->aborted) {
        if (error) *error = abortedError();
        return false;
    }
    QSqlError err;
    bool ok = false;
    // The kept statement is used only when the caller wants no result set and there are values to
    // bind; otherwise the call goes through QSqlQuery.
    MYSQL* m = !target && reuse && !params.isEmpty() ? mysqlHandle(db) : nullptr;
    if (m) {
        ok = execPrepared(*st, m, sql, params, affected, &err);
    } else {
        QSqlQuery local(db);
        QSqlQuery* q = target ? target : &local;
        // A fresh query drops the target's former result and ties it to this connection.
        if (target) *target = QSqlQuery(db);
        if (params.isEmpty()) {
            ++g_requests;
            ok = q->exec(sql);
        } else if ((g_requests += 2, ok = q->prepare(sql))) { // prepare, then execute
            for (int i = 0; i < params.size(); ++i) q->bindValue(i, SqlBindValue(params.at(i)));
            ok = q->exec();
        }
        // The driver answers -1 when the count is unknown; callers get 0.
        if (ok && affected) *affected = qMax(0, q->numRowsAffected());
        if (!ok) err = q->lastError();
    }
    if (!ok) {
        if (error) *error = err;
        if (st->depth > 0 && (IsConnectionLost(err) || err.nativeErrorCode() == QLatin1String("1213")))
            st->aborted = true;
    }
    return ok;
}

TDbTransaction::TDbTransaction() : TDbTransaction(DataVisit()->GetFnConnection()) {}

TDbTransaction::TDbTransaction(QSqlDatabase db) : m_db(std::move(db))
{
    if (!m_db.isValid()) {
        m_error = QSqlError(QStringLiteral("数据库未连接"), QString(), QSqlError::ConnectionError);
        return;
    }
    // Read before DbBegin, because only a transaction that starts from nothing may move to a new
    // connection; reconnecting inside an outer one would silently lose its earlier work.
    const bool outermost = DbTransactionDepth(m_db) == 0;
    m_active = DbBegin(m_db, &m_error);
    if (!m_active && outermost && (IsConnectionLost(m_error) || !m_db.isOpen())) {
        // Nothing was open: starting again on a new connection is safe.
        QString why;
        if (ReconnectDb(m_db, &why)) m_active = DbBegin(m_db, &m_error);
    }
    // The depth including this level, 1 for the outermost; Commit and Rollback use it to find
    // levels opened later.
    if (m_active) m_level = DbTransactionDepth(m_db);
}

TDbTransaction::~TDbTransaction()
{
    if (m_active) Rollback();
}

bool TDbTransaction::Commit(const QString& lastStatement)
{
    if (!m_active) return false;
    // Cleared first because DbCommit rolls back by itself on failure; the destructor must not undo
    // a second, outer level.
    m_active = false;
    // Inner levels left open by mistake are undone first.
    while (DbTransactionDepth(m_db) > m_level) DbRollback(m_db);
    return DbCommit(m_db, &m_error, lastStatement);
}

void TDbTransaction::Rollback()
{
    if (!m_active) return;
    m_active = false;
    while (DbTransactionDepth(m_db) > m_level) DbRollback(m_db);
    // If the depth is already below this level, it was ended elsewhere, and another rollback would
    // hit an outer transaction.
    if (DbTransactionDepth(m_db) == m_level) DbRollback(m_db);
}
