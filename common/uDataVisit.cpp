#include "uDataVisit.h"

#include "commfun.h"
#include "uFoundationVariant.h"
#include "uILogger.h"
#include "uRunConfigEntity.h"

#include <QMutex>
#include <QThreadStorage>

#include <atomic>
#include <unordered_map>

// The change journal (tb_data_sync), as every writer of this tree keeps it:
//
// - A change and its journal row commit in one transaction, always; a change
//   that cannot be journaled is not made.
// - ds_sql is always the standard Base64 (no line breaks) of the UTF-8 bytes
//   of one complete statement text: the statement as it ran, with each bound
//   value written as its literal (SqlLiteral: text escaped for MariaDB,
//   numbers in the shortest form that reads back to the same value) and the
//   leading INSERT INTO / insert into of each statement turned into REPLACE
//   INTO / replace into. InsertTb_data_sync records its statement the same
//   way, so the sync service decodes every row alike.
// - ds_tablename is the table the first statement changes (SqlTargetTable),
//   empty when it names none.
// - A journaled statement replays to the same rows on any server: it names
//   its rows by natural keys (codes, numbers, GUIDs), never by a local
//   auto-increment value, and sets values instead of adding to them.
// - Refused with an ERROR line (nothing runs): INSERT ... ON DUPLICATE KEY
//   UPDATE (its REPLACE form does not replay), and NaN or infinite numbers
//   (no literal replays them).
// - ExecuteSQL and InsertTb_data_sync send the statement, the journal row and
//   the COMMIT as one text in one round trip, written with the same literals
//   as the journal: what runs is what the journal replays.
namespace {

const QString kJournalSql = QStringLiteral(
    "INSERT INTO tb_data_sync (ds_id, ds_sql, ds_datetime, ds_institution_id, ds_status, ds_db_ver, "
    "db_server_id, institution_id, ds_app_ver, ds_tablename) VALUES (?, ?, now(6), ?, 1, ?, ?, ?, ?, ?)");

std::atomic<quint64> g_nextId{1};
std::atomic<quint64> g_nextConn{1};

// The connections a thread other than DataVisit's own opened, one per
// DataVisit; closed when the thread ends.
struct TThreadConns {
    std::unordered_map<quint64, QString> names;
    ~TThreadConns()
    {
        for (const auto& [id, name] : names) CloseDbConnection(name);
    }
};
QThreadStorage<TThreadConns*> t_conns;

QSqlError notConnected()
{
    return QSqlError(QStringLiteral("数据库未连接"), QString(), QSqlError::ConnectionError);
}

QSqlError markerMismatch(int markers, int values)
{
    return QSqlError(QStringLiteral("语句中的参数标记数(%1)与参数个数(%2)不一致").arg(markers).arg(values), QString(),
                     QSqlError::StatementError);
}

TSqlParams journalParams(const QString& dsSql, const QString& table)
{
    return {NewGUIDStr(), dsSql, RunConfig.InstitutionId, RunConfig.DBVersion, RunConfig.DBServerId,
            RunConfig.InstitutionId, RunConfig.appVersion, table};
}

// A fault of the values or of the statement found before anything runs.
QSqlError checkChange(const QString& sql, const TSqlParams& params, bool journal)
{
    const QString bad = SqlParamsError(params);
    if (!bad.isEmpty()) return QSqlError(bad, QString(), QSqlError::StatementError);
    if (journal && HasOnDuplicateKeyUpdate(sql))
        return QSqlError(QStringLiteral("INSERT ... ON DUPLICATE KEY UPDATE 语句不能记入同步日志"), QString(),
                         QSqlError::StatementError);
    return {};
}

bool debugOn()
{
    ILogger* l = Logger();
    return l->GetEnabled() && l->GetLogerLevel() <= LOG_DEBUG;
}

} // namespace

// A log text built only when a line needs it.
class TDataVisit::TLazyText {
public:
    explicit TLazyText(std::function<QString()> make) : m_make(std::move(make)) {}
    const QString& operator()()
    {
        if (m_make) {
            m_text = m_make();
            m_make = nullptr;
        }
        return m_text;
    }
private:
    std::function<QString()> m_make;
    QString m_text;
};

// One changing operation: its statements, values, journal row and target.
struct TDataVisit::TChange {
    QList<TSqlStatement> stmts;
    TSqlParams params;
    bool useTrans = false;
    bool journal = false;
    TSqlParams journalParams; // bound to kJournalSql
    QString journalLog;       // the journal statement as logged (secrets masked), built on demand
    std::function<QString()> makeJournalLog;
    const QString& JournalLog()
    {
        if (makeJournalLog) {
            journalLog = makeJournalLog();
            makeJournalLog = nullptr;
        }
        return journalLog;
    }
    QSqlQuery* target = nullptr;
    QSqlError bad;            // a fault found before running (markers and values)
    int affected = 0;
};

TDataVisit::TDataVisit(const QString& ADBType, const QString& ADBServer, const QString& ADBPort,
                       const QString& ADBName, const QString& AUserName, const QString& APassWord,
                       const QString& APoolName)
    : FDBName(ADBName), FDBPort(ADBPort), FDBServer(ADBServer), FDBType(ADBType), FPassWord(APassWord),
      FPoolName(APoolName), FUserName(AUserName), m_owner(QThread::currentThread()), m_id(g_nextId++)
{
    const TFoundationVariant variant = FoundationVariant();
    m_journal = variant.journal;
    m_doubleBackslashes = variant.openQueryDoublesBackslashes;
    m_logStatements = variant.logStatementText;
    const bool longOk = openHeld(&m_longName, QStringLiteral("long"));
    const bool fnOk = openHeld(&m_fnName, QStringLiteral("fn"));
    if (!longOk || !fnOk) Logger()->Debug(QStringLiteral("连接失败，请检查数据库是否启动或连接参数是否正确！"));
}

TDataVisit::TDataVisit() : m_owner(QThread::currentThread()) {}

TDataVisit::~TDataVisit()
{
    if (!m_longName.isEmpty()) CloseDbConnection(m_longName);
    if (!m_fnName.isEmpty()) CloseDbConnection(m_fnName);
    if (t_conns.hasLocalData()) {
        auto& names = t_conns.localData()->names;
        auto it = names.find(m_id);
        if (it != names.end()) {
            CloseDbConnection(it->second);
            names.erase(it);
        }
    }
}

QString TDataVisit::logText(const QString& ASQL, const TSqlParams& AParams) const
{
    if (m_logStatements)
        return SqlForLog(ASQL, AParams);
    // What the statement is, never what it carries.
    const QString verb = ASQL.trimmed().section(QLatin1Char(' '), 0, 0).toUpper();
    const QString table = SqlTargetTable(ASQL);
    return QStringLiteral("<%1%2, %3 字节>")
        .arg(verb, table.isEmpty() ? QString() : QLatin1Char(' ') + table)
        .arg(ASQL.toUtf8().size());
}

QString TDataVisit::logError(const QSqlError& err) const
{
    if (m_logStatements)
        return err.text();
    // The server's text may quote the statement or a key's value.
    return err.nativeErrorCode().isEmpty() ? QStringLiteral("%1").arg(int(err.type()))
                                           : QStringLiteral("错误号 %1").arg(err.nativeErrorCode());
}

TDbSettings TDataVisit::settings() const
{
    return {FDBType, FDBServer, FDBPort, FDBName, FUserName, FPassWord};
}

QString TDataVisit::newConnectionName(const QString& kind)
{
    return QStringLiteral("%1#%2#%3#%4").arg(FPoolName).arg(m_id).arg(kind).arg(g_nextConn++);
}

bool TDataVisit::openHeld(QString* name, const QString& kind)
{
    if (m_id == 0) return false;
    const QString n = newConnectionName(kind);
    QString error;
    if (!OpenDbConnection(settings(), n, &error).isValid()) {
        Logger()->ErrorFmt(QStringLiteral("获取数据库连接时发生异常，错误消息=%s"), {error});
        return false;
    }
    *name = n;
    return true;
}

QSqlDatabase TDataVisit::connection(bool isLong)
{
    if (m_id == 0) return QSqlDatabase();
    if (QThread::currentThread() == m_owner) {
        const QString& n = isLong ? m_longName : m_fnName;
        return n.isEmpty() ? QSqlDatabase() : QSqlDatabase::database(n, false);
    }
    if (!t_conns.hasLocalData()) t_conns.setLocalData(new TThreadConns);
    auto& names = t_conns.localData()->names;
    auto it = names.find(m_id);
    if (it != names.end()) return QSqlDatabase::database(it->second, false);
    QString n;
    if (!openHeld(&n, QStringLiteral("thread"))) return QSqlDatabase();
    names.emplace(m_id, n);
    return QSqlDatabase::database(n, false);
}

void TDataVisit::SetFnConnection()
{
    if (QThread::currentThread() == m_owner && m_fnName.isEmpty()) openHeld(&m_fnName, QStringLiteral("fn"));
}

void TDataVisit::SetLongConnection()
{
    if (QThread::currentThread() == m_owner && m_longName.isEmpty()) openHeld(&m_longName, QStringLiteral("long"));
}

std::unique_ptr<TDbConnection> TDataVisit::SetConnection()
{
    QString n;
    if (!openHeld(&n, QStringLiteral("own"))) return nullptr;
    return std::make_unique<TDbConnection>(n);
}

bool TDataVisit::CheckConnectionStatus() { return SetConnection() != nullptr; }

void TDataVisit::CloseDataSet(TQuery* FQuery)
{
    if (FQuery) FQuery->Close();
}

template <class Attempt>
bool TDataVisit::withRetry(QSqlDatabase db, bool journalLines, TLazyText& logSql, Attempt attempt)
{
    // Inside an open transaction the server has already undone the earlier
    // work of a lost connection: the failure goes to the caller.
    const bool inTrans = db.isValid() && DbTransactionDepth(db) > 0;
    int counter = 0;
    for (;;) {
        if (m_attemptHook) m_attemptHook();
        Stage stage = Stage::None;
        QSqlError err;
        if (attempt(db, &stage, &err)) return true;
        bool retry = false;
        // A connection left closed by a reconnection that failed earlier
        // is opened again as well.
        if (!inTrans && db.isValid() && (IsConnectionLost(err) || !db.isOpen())) {
            ++counter;
            QString why;
            // A lost COMMIT may have been applied: never run it again.
            retry = ReconnectDb(db, &why) && stage != Stage::Commit;
        }
        if (!retry) return false;
        const QString prefix = journalLines ? QStringLiteral("执行SQL语句时发生异常(tb_data_sync)，SQL语句=%s，")
                                            : QStringLiteral("执行SQL语句时发生异常，SQL语句=%s，");
        if (counter < 2) {
            Logger()->ErrorFmt(prefix + QStringLiteral("重试 %s "), {logSql(), counter});
            continue;
        }
        Logger()->ErrorFmt(prefix + QStringLiteral("连接失败=%s"), {logSql(), counter});
        return false;
    }
}

bool TDataVisit::runChange(QSqlDatabase& db, TChange& c, Stage* stage, QSqlError* err)
{
    *stage = Stage::Statement;
    if (!db.isValid() || !db.isOpen()) {
        *err = notConnected();
        return false;
    }
    if (c.bad.isValid()) {
        *err = c.bad;
        return false;
    }
    // A change and its journal row always commit together: without a
    // transaction open the operation opens its own; inside one a journaled
    // change (or one asking for its own transaction) is a savepoint.
    const bool own = DbTransactionDepth(db) == 0 || c.useTrans || c.journal;
    if (own && !c.target) {
        // One round trip: the level, the statements with their values as
        // literals, the journal row, the commit.
        QStringList texts;
        for (const TSqlStatement& s : c.stmts) {
            QString t;
            RenderSql(s.text, c.params.mid(s.firstParam, s.paramCount), {}, &t);
            texts << t;
        }
        if (c.journal) {
            QString j;
            RenderSql(kJournalSql, c.journalParams, {}, &j);
            texts << j;
        }
        QList<TDbResult> results;
        TDbFailedAt at = TDbFailedAt::None;
        int index = -1;
        if (DbRunLevel(db, texts, true, &results, err, &at, &index)) {
            c.affected = 0;
            for (qsizetype i = 0; i < c.stmts.size(); ++i) c.affected += int(results.value(i).affected);
            return true;
        }
        switch (at) {
        case TDbFailedAt::Begin: *stage = Stage::Begin; break;
        case TDbFailedAt::Statement: *stage = index >= c.stmts.size() ? Stage::Journal : Stage::Statement; break;
        default: *stage = Stage::Commit; break; // lost after sending: may be committed
        }
        return false;
    }
    if (own) {
        *stage = Stage::Begin;
        if (!DbBegin(db, err)) return false;
    }
    *stage = Stage::Statement;
    c.affected = 0;
    bool ok = true;
    for (const TSqlStatement& s : c.stmts) {
        int n = 0;
        if (!DbExec(db, s.text, c.params.mid(s.firstParam, s.paramCount), c.target, &n, err)) {
            ok = false;
            break;
        }
        c.affected += n;
    }
    if (ok && c.journal) {
        *stage = Stage::Journal;
        ok = DbExec(db, kJournalSql, c.journalParams, nullptr, nullptr, err);
    }
    if (!ok) {
        if (own) DbRollback(db);
        return false;
    }
    if (own) {
        *stage = Stage::Commit;
        if (!DbCommit(db, err)) return false;
    }
    return true;
}

QString TDataVisit::JournalText(const QString& ASQL, const TSqlParams& AParams)
{
    QString rendered;
    if (!SqlParamsError(AParams).isEmpty() || !RenderSql(ASQL, AParams, {false, true}, &rendered)) return {};
    return Base64EncodeStr(rendered);
}

QString TDataVisit::JournalRowSql(const QString& ASQL, const TSqlParams& AParams)
{
    if (checkChange(ASQL, AParams, true).isValid()) return {};
    QString rendered;
    if (!RenderSql(ASQL, AParams, {false, true}, &rendered)) return {};
    QString row;
    RenderSql(kJournalSql, journalParams(Base64EncodeStr(rendered), SqlTargetTable(ASQL)), {}, &row);
    return row;
}

QString TDataVisit::JournalRowSelect(const QString& dsSqlExpression, const QString& table, const QString& condition)
{
    const TSqlParams p = journalParams(QString(), table);
    const QStringList values = {SqlLiteral(p[0]), dsSqlExpression,     QStringLiteral("now(6)"), SqlLiteral(p[2]),
                                QStringLiteral("1"), SqlLiteral(p[3]), SqlLiteral(p[4]),         SqlLiteral(p[5]),
                                SqlLiteral(p[6]),    SqlLiteral(p[7])};
    return QStringLiteral("INSERT INTO tb_data_sync (ds_id, ds_sql, ds_datetime, ds_institution_id, ds_status, ds_db_ver, "
                          "db_server_id, institution_id, ds_app_ver, ds_tablename) SELECT %1 FROM DUAL WHERE %2")
        .arg(values.join(QStringLiteral(", ")), condition);
}

std::unique_ptr<TQuery> TDataVisit::OpenQuery(const QString& ASQL, int ShowDebugInfo, const TSqlParams& AParams)
{
    TLazyText logSql([&] { return logText(ASQL, AParams); });
    const QString text = m_doubleBackslashes ? EscapeBackslash(ASQL) : ASQL;
    const int markers = CountSqlMarkers(text);
    std::unique_ptr<TQuery> result;
    const bool ok = withRetry(connection(false), false, logSql, [&](QSqlDatabase& db, Stage*, QSqlError* err) {
        auto q = std::make_unique<TQuery>(db);
        q->SQL = ASQL;
        if (!db.isValid() || !db.isOpen()) *err = notConnected();
        else if (markers != AParams.size()) *err = markerMismatch(markers, AParams.size());
        else if (const QSqlError bad = checkChange(ASQL, AParams, false); bad.isValid()) *err = bad;
        else if (DbExec(db, text, AParams, &q->Query(), nullptr, err, false)) {
            result = std::move(q);
            return true;
        }
        Logger()->ErrorFmt(QStringLiteral("执行SQL语句时发生异常，SQL语句=%s, 错误消息=%s"), {logSql(), logError(*err)});
        return false;
    });
    if (ok && ShowDebugInfo == 1 && debugOn()) Logger()->DebugFmt(QStringLiteral("执行SQL语句成功，SQL语句=%s"), {logSql()});
    return result;
}

int TDataVisit::ShowRecordCount(const QString& ASQL, int ShowDebugInfo, const TSqlParams& AParams)
{
    TLazyText logSql([&] { return logText(ASQL, AParams); });
    QSqlDatabase db = connection(false);
    QSqlQuery q;
    QSqlError err;
    const int markers = CountSqlMarkers(ASQL);
    bool ok = false;
    if (!db.isValid() || !db.isOpen()) err = notConnected();
    else if (markers != AParams.size()) err = markerMismatch(markers, AParams.size());
    else if (const QSqlError bad = checkChange(ASQL, AParams, false); bad.isValid()) err = bad;
    else ok = DbExec(db, ASQL, AParams, &q, nullptr, &err, false);
    if (!ok) {
        Logger()->ErrorFmt(QStringLiteral("执行SQL查询语句时发生异常，SQL语句=%s, 错误消息=%s"), {logSql(), logError(err)});
        // No retry here, but a lost connection is re-established for the
        // next call.
        QString why;
        if (db.isValid() && (IsConnectionLost(err) || !db.isOpen()) && DbTransactionDepth(db) == 0) ReconnectDb(db, &why);
        return -1;
    }
    int count = 0;
    if (q.isSelect()) {
        count = q.size();
        if (count < 0) {
            count = 0;
            while (q.next()) ++count;
        }
    }
    if (debugOn()) Logger()->DebugFmt(QStringLiteral("执行SQL语句=%s，记录数=%d"), {logSql(), count});
    return count;
}

int TDataVisit::InsertTb_data_sync(const QString& ASQL, bool UseTrans, const TSqlParams& AParams)
{
    if (!m_journal) {
        // A program without a journal records nothing, and says so.
        Logger()->ErrorFmt(QStringLiteral("执行SQL语句时发生异常(tb_data_sync)，SQL语句=%s, 错误消息=%s"),
                           {logText(ASQL, AParams), QStringLiteral("本程序不记录同步日志")});
        return -1;
    }
    TChange c;
    c.useTrans = UseTrans;
    c.journal = true;
    c.bad = checkChange(ASQL, AParams, true);
    QString rendered;
    if (!RenderSql(ASQL, AParams, {false, true}, &rendered) && !c.bad.isValid())
        c.bad = markerMismatch(CountSqlMarkers(ASQL), AParams.size());
    // Recorded like every other journal row (see the top of this file).
    c.journalParams = journalParams(Base64EncodeStr(rendered), SqlTargetTable(ASQL));
    c.makeJournalLog = [&] {
        TSqlParams shown = c.journalParams;
        QString masked;
        RenderSql(ASQL, AParams, {true, true}, &masked);
        shown[1] = Base64EncodeStr(masked);
        QString text;
        RenderSql(kJournalSql, shown, {}, &text);
        return text;
    };
    TLazyText logSql([&] { return c.JournalLog(); });
    const bool ok = withRetry(connection(false), true, logSql, [&](QSqlDatabase& db, Stage* stage, QSqlError* err) {
        if (runChange(db, c, stage, err)) return true;
        Logger()->ErrorFmt(QStringLiteral("执行SQL语句时发生异常(tb_data_sync)，SQL语句=%s, 错误消息=%s"),
                           {c.JournalLog(), logError(*err)});
        return false;
    });
    if (!ok) return -1;
    if (debugOn()) Logger()->DebugFmt(QStringLiteral("执行SQL语句成功，SQL语句=%s"), {c.JournalLog()});
    return 1;
}

namespace {

// Fills the statements and the journal row of a change.
template <class Change>
void prepareChange(Change& c, const QString& ASQL, const TSqlParams& AParams, bool journal)
{
    c.params = AParams;
    c.stmts = SplitSqlStatements(ASQL);
    int markers = 0;
    for (const TSqlStatement& s : c.stmts) markers += s.paramCount;
    if (markers != AParams.size()) c.bad = markerMismatch(markers, AParams.size());
    if (c.stmts.isEmpty()) c.bad = QSqlError(QStringLiteral("SQL语句为空"), QString(), QSqlError::StatementError);
    if (!c.bad.isValid()) c.bad = checkChange(ASQL, AParams, journal);
    c.journal = journal;
    if (!journal || c.bad.isValid()) return;
    QString rendered;
    RenderSql(ASQL, AParams, {false, true}, &rendered);
    c.journalParams = journalParams(Base64EncodeStr(rendered), SqlTargetTable(ASQL));
    c.makeJournalLog = [&c, ASQL, AParams] {
        QString masked;
        RenderSql(ASQL, AParams, {true, true}, &masked);
        TSqlParams shown = c.journalParams;
        shown[1] = Base64EncodeStr(masked);
        QString text;
        RenderSql(kJournalSql, shown, {}, &text);
        return text;
    };
}

} // namespace

int TDataVisit::ExecuteSQL(const QString& ASQL, bool UseTrans, bool isSaveSyncFlag, const TSqlParams& AParams)
{
    TChange c;
    c.useTrans = UseTrans;
    prepareChange(c, ASQL, AParams, isSaveSyncFlag && m_journal);
    TLazyText logSql([&] { return logText(ASQL, AParams); });
    const bool ok = withRetry(connection(false), false, logSql, [&](QSqlDatabase& db, Stage* stage, QSqlError* err) {
        if (runChange(db, c, stage, err)) return true;
        const bool journalRan = *stage == Stage::Journal || *stage == Stage::Commit;
        Logger()->ErrorFmt(QStringLiteral("执行SQL语句时发生异常，SQL语句=%s, 错误消息=%s"), {logSql(), logError(*err)});
        Logger()->ErrorFmt(QStringLiteral("执行SQL语句时发生异常(tb_data_sync)，SQL语句=%s, 错误消息=%s"),
                           {journalRan ? c.JournalLog() : QString(), logError(*err)});
        return false;
    });
    if (!ok) return -1;
    if (debugOn()) Logger()->DebugFmt(QStringLiteral("执行SQL语句成功，SQL语句=%s"), {logSql()});
    return c.affected;
}

bool TDataVisit::ShowQuery(TQuery* AExistsFQuery, const QString& ASQL, const TSqlParams& AParams)
{
    if (!AExistsFQuery) return false;
    TQuery* q = AExistsFQuery;
    if (!q->HasConnection()) q->SetConnection(connection(true));
    q->Close();
    q->SQL = ASQL;
    TLazyText logSql([&] { return logText(ASQL, AParams); });
    const int markers = CountSqlMarkers(ASQL);
    const bool ok = withRetry(q->Connection(), false, logSql, [&](QSqlDatabase& db, Stage*, QSqlError* err) {
        if (!db.isValid() || !db.isOpen()) *err = notConnected();
        else if (markers != AParams.size()) *err = markerMismatch(markers, AParams.size());
        else if (const QSqlError bad = checkChange(ASQL, AParams, false); bad.isValid()) *err = bad;
        else if (DbExec(db, ASQL, AParams, &q->Query(), nullptr, err, false)) return true;
        q->Close();
        Logger()->ErrorFmt(QStringLiteral("执行SQL语句时发生异常，SQL语句=%s, 错误消息=%s"), {logSql(), logError(*err)});
        return false;
    });
    if (ok && debugOn())
        Logger()->DebugFmt(QStringLiteral("执行SQL语句=%s，记录数=%d"), {logSql(), qMax(0, q->RecordCount())});
    return ok;
}

bool TDataVisit::ExecQuery(TQuery* AExistsFQuery, const QString& ASQL, bool UseTrans, const TSqlParams& AParams)
{
    if (!AExistsFQuery) return false;
    TQuery* q = AExistsFQuery;
    if (!q->HasConnection()) q->SetConnection(connection(false));
    q->Close();
    q->SQL = ASQL;
    TChange c;
    c.useTrans = UseTrans;
    c.target = &q->Query();
    prepareChange(c, ASQL, AParams, m_journal);
    TLazyText logSql([&] { return logText(ASQL, AParams); });
    return withRetry(q->Connection(), false, logSql, [&](QSqlDatabase& db, Stage* stage, QSqlError* err) {
        if (runChange(db, c, stage, err)) return true;
        const bool journalRan = *stage == Stage::Journal || *stage == Stage::Commit;
        Logger()->ErrorFmt(QStringLiteral("执行SQL语句时发生异常，SQL语句=%s, 错误消息=%s"), {logSql(), logError(*err)});
        Logger()->ErrorFmt(QStringLiteral("执行SQL语句时发生异常(tb_data_sync)，SQL语句=%s, 错误消息=%s"),
                           {journalRan ? c.JournalLog() : QString(), logError(*err)});
        return false;
    });
}

// ---------------------------------------------------------------------------

namespace {
std::atomic<IDataVisit*> g_dataVisit{nullptr};
QMutex g_ownedLock;
std::unique_ptr<TDataVisit> g_owned;

IDataVisit* standIn()
{
    static TDataVisit* s = new TDataVisit(); // never freed: usable until the process ends
    return s;
}
} // namespace

IDataVisit* DataVisit()
{
    IDataVisit* p = g_dataVisit.load(std::memory_order_acquire);
    return p ? p : standIn();
}

void SetDataVisit(IDataVisit* dataVisit) { g_dataVisit.store(dataVisit, std::memory_order_release); }

void InitDataVisit(const QString& DBType, const QString& Server, const QString& Port, const QString& DBName,
                   const QString& UserName, const QString& PassWord, const QString& PoolName)
{
    FreeDataVisit();
    QMutexLocker l(&g_ownedLock);
    g_owned = std::make_unique<TDataVisit>(DBType, Server, Port, DBName, UserName, PassWord, PoolName);
    SetDataVisit(g_owned.get());
}

void FreeDataVisit()
{
    QMutexLocker l(&g_ownedLock);
    if (!g_owned) return;
    if (g_dataVisit.load() == g_owned.get()) SetDataVisit(nullptr);
    g_owned.reset();
}
