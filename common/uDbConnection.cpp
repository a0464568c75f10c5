#include "uDbConnection.h"

#include "uIDataVisit.h"

#include <QHash>
#include <QMutex>
#include <QSqlDriver>

#include <unordered_map>

namespace {

struct TConnState {
    int depth = 0;
    bool aborted = false; // the open transaction is gone (connection lost, deadlock victim)
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> stmts;
};

QMutex g_statesLock;
QHash<QString, std::shared_ptr<TConnState>> g_states;

std::shared_ptr<TConnState> stateOf(const QString& name)
{
    QMutexLocker l(&g_statesLock);
    auto& s = g_states[name];
    if (!s) s = std::make_shared<TConnState>();
    return s;
}

void dropState(const QString& name)
{
    std::shared_ptr<TConnState> s;
    {
        QMutexLocker l(&g_statesLock);
        s = g_states.take(name);
    }
    // The prepared statements go before their connection closes.
    if (s) s->stmts.clear();
}

constexpr int kMaxCachedStatements = 128;

QString driverName(const QString& dbType)
{
    if (dbType.isEmpty() || dbType.compare(QLatin1String("MySQL"), Qt::CaseInsensitive) == 0
        || dbType.compare(QLatin1String("MariaDB"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("QMYSQL");
    return dbType;
}

bool setupSession(QSqlDatabase& db, QString* error)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SET NAMES utf8mb4, SESSION sql_mode = '%1'").arg(QLatin1String(kSessionSqlMode)))) {
        if (error) *error = q.lastError().text();
        return false;
    }
    return true;
}

QSqlError abortedError()
{
    return QSqlError(QStringLiteral("事务已失效（连接中断或死锁），请回滚后重试"), QString(),
                     QSqlError::TransactionError, QStringLiteral("CLINIC-ABORTED"));
}

bool execText(QSqlDatabase& db, const QString& sql, QSqlError* error)
{
    QSqlQuery q(db);
    if (q.exec(sql)) return true;
    if (error) *error = q.lastError();
    return false;
}

} // namespace

QSqlDatabase OpenDbConnection(const TDbSettings& s, const QString& name, QString* error)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driverName(s.DBType), name);
        db.setHostName(s.Server);
        bool portOk = false;
        const int port = s.Port.trimmed().toInt(&portOk);
        if (portOk && port > 0) db.setPort(port);
        db.setDatabaseName(s.DBName);
        db.setUserName(s.UserName);
        db.setPassword(s.PassWord);
        db.setConnectOptions(QStringLiteral("CLIENT_FOUND_ROWS=1;MYSQL_OPT_CONNECT_TIMEOUT=5"));
        if (db.open() && setupSession(db, error)) {
            dropState(name);
            return db;
        }
        if (error && db.lastError().isValid()) *error = db.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return QSqlDatabase();
}

void CloseDbConnection(const QString& name)
{
    dropState(name);
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isValid()) db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

bool ReconnectDb(QSqlDatabase& db, QString* error)
{
    auto st = stateOf(db.connectionName());
    // The prepared statements go after the old session is closed: freeing
    // them then needs no word with a server that is gone.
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

bool DbCommit(QSqlDatabase& db, QSqlError* error)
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
    const bool ok = outer ? execText(db, QStringLiteral("COMMIT"), &err)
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
    QSqlQuery local(db);
    QSqlQuery* q = target ? target : &local;
    if (target) *target = QSqlQuery(db);
    bool ok = false;
    if (params.isEmpty()) {
        ok = q->exec(sql);
    } else {
        if (!target && reuse) {
            auto it = st->stmts.find(sql);
            if (it == st->stmts.end()) {
                if (int(st->stmts.size()) >= kMaxCachedStatements) st->stmts.clear();
                auto p = std::make_unique<QSqlQuery>(db);
                p->setForwardOnly(true);
                if (!p->prepare(sql)) {
                    if (error) *error = p->lastError();
                    if (st->depth > 0 && IsConnectionLost(p->lastError())) st->aborted = true;
                    return false;
                }
                it = st->stmts.emplace(sql, std::move(p)).first;
            }
            q = it->second.get();
            ok = true;
        } else {
            ok = q->prepare(sql);
        }
        if (ok) {
            for (int i = 0; i < params.size(); ++i) q->bindValue(i, SqlBindValue(params.at(i)));
            ok = q->exec();
        }
    }
    if (!ok) {
        const QSqlError err = q->lastError();
        if (error) *error = err;
        if (st->depth > 0 && (IsConnectionLost(err) || err.nativeErrorCode() == QLatin1String("1213")))
            st->aborted = true;
        if (q != target && q != &local) st->stmts.erase(sql);
        return false;
    }
    if (affected) *affected = qMax(0, q->numRowsAffected());
    return true;
}

TDbTransaction::TDbTransaction() : TDbTransaction(DataVisit()->GetFnConnection()) {}

TDbTransaction::TDbTransaction(QSqlDatabase db) : m_db(std::move(db))
{
    if (!m_db.isValid()) {
        m_error = QSqlError(QStringLiteral("数据库未连接"), QString(), QSqlError::ConnectionError);
        return;
    }
    const bool outermost = DbTransactionDepth(m_db) == 0;
    m_active = DbBegin(m_db, &m_error);
    if (!m_active && outermost && IsConnectionLost(m_error)) {
        // Nothing was open: starting again on a new connection is safe.
        QString why;
        if (ReconnectDb(m_db, &why)) m_active = DbBegin(m_db, &m_error);
    }
    if (m_active) m_level = DbTransactionDepth(m_db);
}

TDbTransaction::~TDbTransaction()
{
    if (m_active) Rollback();
}

bool TDbTransaction::Commit()
{
    if (!m_active) return false;
    m_active = false;
    // Inner levels left open by mistake are undone first.
    while (DbTransactionDepth(m_db) > m_level) DbRollback(m_db);
    return DbCommit(m_db, &m_error);
}

void TDbTransaction::Rollback()
{
    if (!m_active) return;
    m_active = false;
    while (DbTransactionDepth(m_db) > m_level) DbRollback(m_db);
    if (DbTransactionDepth(m_db) == m_level) DbRollback(m_db);
}
