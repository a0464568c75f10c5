// The sync engine against the scratch server and the platform simulator
// (its cloud store on the same server):
//
// - Initial pull: 100,000 rows in 50 tables brought down by PullData (every
//   exchanged table asked for, the rows run in one transaction) against the
//   mariadb client loading the same REPLACE statements in one transaction.
//   Target: ≤ 1.5×.
// - Journal push: 3,000 undelivered journal rows sent by PushData (pages of
//   30, each selected afresh and marked delivered when answered) to the
//   simulator accepting without applying (target ≥ 10,000 rows/s), and to
//   the simulator applying every page on its store (reported).
// - Page select: the push's page select with 10,000 and with 1,000,000
//   delivered rows in the journal. Target: the second ≤ 2× the first.
//
//   scripts/bench --benchmark_filter=SyncEngine
#include "BenchDb.h"
#include "PlatformSim.h"
#include "commfun.h"
#include "uDataSyncController.h"
#include "uDataVisit.h"
#include "uFoundationVariant.h"
#include "uRunConfigEntity.h"
#include "uSqlText.h"
#include "uSyncStatements.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// JournalOf spells the same text out in its SQL, so a change here must be made there too;
// otherwise the page select finds no rows.
const QString kInst = QStringLiteral("BENCHINST");
constexpr int kTables = 50;
constexpr int kRowsPerTable = 2000;
constexpr int kPushRows = 3000;

bench::ScratchServer g_server;
std::unique_ptr<TPlatformSim> g_sim;
QString g_schema;          // the local clinic database
const QString kAdmin = QStringLiteral("bench_sync_admin");
const QString kStore = QStringLiteral("bench_sync_store");
std::unique_ptr<TDataVisit> g_dv;
QStringList g_pullTables;  // the 50 tables holding rows on the cloud
QTemporaryDir* g_tmp = nullptr;
QString g_statements;      // file: the pulled statements in one transaction
QString g_options;         // the client's option file (password)
qlonglong g_journalOf = -1; // the delivered rows JournalOf last made (-1: another journal)

QSqlDatabase admin() { return QSqlDatabase::database(kAdmin, false); }
QSqlDatabase store() { return QSqlDatabase::database(kStore, false); }

bool Exec(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    std::fprintf(stderr, "%s\n  %s\n", qPrintable(q.lastError().text()), qPrintable(sql.left(300)));
    return false;
}

// A value for each row n (the sequence's "seq") of a column, by its type; an
// empty text when the column cannot be filled that way.
QString ColumnValue(const QString& name, const QString& type, qlonglong length, bool nullable)
{
    // The pull asks for one institution's rows within a time range, so this column and the next
    // get fixed values: the id it asks for, and yesterday, which lies inside the 90 days.
    if (name.compare(QLatin1String("institution_id"), Qt::CaseInsensitive) == 0)
        return SqlLiteral(kInst);
    if (name.compare(QLatin1String("create_time"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("NOW() - INTERVAL 1 DAY");
    // Matches the integer types by their ending. The remainders keep within the signed ranges: at
    // most 99 for tinyint (limit 127) and 29999 for smallint (limit 32767). Other types get 100001
    // to 102000.
    if (type.endsWith(QLatin1String("int")) || type == QLatin1String("decimal") || type == QLatin1String("double")
        || type == QLatin1String("float"))
        return type == QLatin1String("tinyint") ? QStringLiteral("seq % 100")
             : type == QLatin1String("smallint") ? QStringLiteral("seq % 30000")
                                                  : QStringLiteral("100000 + seq");
    // Quote, backslash and Chinese characters make the texts depend on correct escaping and
    // encoding all the way. The row number comes first, so it survives the cut to a short column
    // as far as there is room, which helps to keep keys apart.
    if (type.endsWith(QLatin1String("char")) || type.endsWith(QLatin1String("text")))
        return QStringLiteral("LEFT(CONCAT(seq, ' 数据 it''s \\\\ ', seq), %1)").arg(qMin<qlonglong>(length, 40));
    if (type == QLatin1String("date"))
        return QStringLiteral("CURDATE()");
    if (type == QLatin1String("datetime") || type == QLatin1String("timestamp"))
        return QStringLiteral("NOW()");
    if (type == QLatin1String("time"))
        return QStringLiteral("CURTIME()");
    // Empty tells FillStore to give up the table: there is no value for the type here and the
    // column refuses NULL.
    return nullable ? QStringLiteral("NULL") : QString();
}

// Fills 50 exchanged tables of the cloud store with 2,000 rows each of the
// institution, created yesterday: every table of the clinic that the
// generated rows fit, and as many tables of the benchmark's own (in both
// databases) as it takes to make 50.
bool FillStore()
{
    // The names run from zz_bench_sync_01 to zz_bench_sync_50. They exist in both databases
    // because the pull reads from the store and writes to the clinic. The prefix sorts them behind
    // names such as tb_sys_param, so they fill up what those tables leave open.
    for (int k = 1; k <= kTables; ++k)
        for (QSqlDatabase db : {admin(), store()})
            if (!Exec(db, QStringLiteral("CREATE TABLE zz_bench_sync_%1 (id varchar(64) NOT NULL PRIMARY KEY, "
                                         "patient_name varchar(64), amount decimal(18,4), remark varchar(255), "
                                         "institution_id varchar(64), create_time datetime) DEFAULT CHARSET=utf8mb4")
                                  .arg(k, 2, 10, QLatin1Char('0'))))
                return false;
    QStringList skipped;
    for (const QString& sql : {QStringLiteral("SELECT blacklist_tablename FROM tb_data_sync_blacklist"),
                               QStringLiteral("SELECT all_tablename FROM tb_data_sync_all")}) {
        QSqlQuery q(store());
        if (!q.exec(sql))
            return false;
        while (q.next())
            skipped << q.value(0).toString().trimmed().toLower();
    }
    // tb_data_sync is the journal, which the push and page benchmarks empty and refill, so it
    // cannot serve as a pulled table.
    skipped << QStringLiteral("tb_data_sync") << QStringLiteral("tb_dict_operator");
    QSqlQuery cols(store());
    if (!cols.exec(QStringLiteral("SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE, IFNULL(CHARACTER_MAXIMUM_LENGTH, 0), "
                                  "IS_NULLABLE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                                  "ORDER BY TABLE_NAME, ORDINAL_POSITION")))
        return false;
    // One entry per table, with its columns as name, type, length and nullability, the order that
    // c[0] to c[3] rely on. QMap walks the tables by name.
    QMap<QString, QList<QStringList>> tables;
    while (cols.next())
        tables[cols.value(0).toString()] << QStringList{cols.value(1).toString(), cols.value(2).toString(),
                                                        cols.value(3).toString(), cols.value(4).toString()};
    for (auto it = tables.cbegin(); it != tables.cend() && g_pullTables.size() < kTables; ++it) {
        if (skipped.contains(it.key().toLower()))
            continue;
        // Only the tables the initial pull asks for (the store has tables
        // of the cloud's own).
        int keys = 0;
        // Each match adds 1, so 2 means that both institution_id and create_time are there.
        for (const QStringList& c : it.value())
            keys += c[0] == QLatin1String("institution_id") || c[0] == QLatin1String("create_time");
        if (keys != 2)
            continue;
        QStringList names, values;
        bool fillable = true;
        for (const QStringList& c : it.value()) {
            const QString v = ColumnValue(c[0], c[1], c[2].toLongLong(), c[3] == QLatin1String("YES"));
            if (v.isEmpty()) {
                fillable = false;
                break;
            }
            names << u'`' + c[0] + u'`';
            values << v;
        }
        if (!fillable) {
            continue;
        }
        QSqlQuery q(store());
        // Columns and values were collected in step. A tinyint key, for example, repeats after 100
        // rows; the insert then fails and the loop goes on to the next table.
        if (!q.exec(QStringLiteral("INSERT INTO `%1` (%2) SELECT %3 FROM seq_1_to_%4")
                        .arg(it.key(), names.join(u','), values.join(u','))
                        .arg(kRowsPerTable))) {
            continue; // a key the generated values cannot keep apart
        }
        g_pullTables << it.key();
    }
    // The benchmark's own tables go unfilled past the 50th; they are dropped.
    for (int k = 1; k <= kTables; ++k) {
        const QString t = QStringLiteral("zz_bench_sync_%1").arg(k, 2, 10, QLatin1Char('0'));
        if (!g_pullTables.contains(t))
            for (QSqlDatabase db : {admin(), store()})
                if (!Exec(db, QStringLiteral("DROP TABLE ") + t))
                    return false;
    }
    // The statement count checked in setUp depends on exactly 50 tables, so fewer end the set-up.
    if (g_pullTables.size() < kTables) {
        std::fprintf(stderr, "only %d tables could be filled\n", int(g_pullTables.size()));
        return false;
    }
    return true;
}

// Empties the local copies, not the store, so each measured load starts from empty tables.
bool ClearPulledTables()
{
    QSqlQuery q(admin());
    for (const QString& t : g_pullTables)
        if (!q.exec(QStringLiteral("DELETE FROM `%1`").arg(t)))
            return false;
    return true;
}

// The order follows from what each step uses: the simulator is started before its url and store
// database are read, both databases are connected before FillStore, and the statements can be
// asked for once the rows are there. Main calls tearDown after a failure as well.
bool setUp()
{
    if (!bench::ScratchServerFromEnv(&g_server))
        return false;
    SetFoundationVariant(SyncServiceVariant());
    g_tmp = new QTemporaryDir;
    if (!bench::CreateClinicSchema(g_server, QStringLiteral(CLINIC_DB_SCRIPT), kAdmin, &g_schema)) {
        std::fprintf(stderr, "the clinic database could not be made\n");
        return false;
    }
    g_sim = std::make_unique<TPlatformSim>();
    g_sim->setStore(g_server.host, g_server.port.toInt(), g_server.user, g_server.password,
                    QStringLiteral(CLINIC_DB_SCRIPT));
    QString error;
    if (!g_sim->start({}, &error)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
        return false;
    }
    RunConfig.Sync_Server = g_sim->url();
    RunConfig.InstitutionId = kInst;
    RunConfig.DBServerId = QStringLiteral("BENCH-SERVER");
    QSqlDatabase s = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), kStore);
    s.setHostName(g_server.host);
    s.setPort(g_server.port.toInt());
    s.setUserName(g_server.user);
    s.setPassword(g_server.password);
    s.setDatabaseName(g_sim->storeDatabase());
    // The generated texts contain Chinese characters, so the connection must speak utf8mb4.
    if (!s.open() || !Exec(s, QStringLiteral("SET NAMES utf8mb4")))
        return false;
    g_dv = std::make_unique<TDataVisit>(QStringLiteral("MySQL"), g_server.host, g_server.port, g_schema, g_server.user,
                                        g_server.password, QStringLiteral("MySQL_Pooled"));
    if (!g_dv->CheckConnectionStatus())
        return false;
    SetDataVisit(g_dv.get());
    if (!Exec(admin(), QStringLiteral("INSERT INTO tb_data_sync_config (cfg_id, cfg_institution_id, cfg_sync_flag, "
                                      "cfg_last_sync_time, cfg_sync_interval, cfg_sync_days, cfg_sync_progress) "
                                      "VALUES ('BENCHCFG', '%1', '2', NULL, 1, 90, 0)")
                                  .arg(kInst)))
        return false;
    if (!FillStore())
        return false;

    // The statements the cloud answers for the 50 tables, for the client.
    TDataSyncController ctl(QString(), g_dv.get());
    ctl.SetInstitution_Id(kInst);
    const QDateTime now = QDateTime::currentDateTime();
    g_statements = g_tmp->filePath(QStringLiteral("pull.sql"));
    QFile f(g_statements);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The file is UTF-8, hence SET NAMES. The transaction makes the client commit once at the end
    // instead of after each of the 100,000 statements.
    f.write("SET NAMES utf8mb4;\nSTART TRANSACTION;\n");
    int count = 0;
    for (const QString& t : g_pullTables) {
        TpullDataReq req;
        req.setInstitutionId(kInst);
        req.setTableName(t);
        req.setStartTime(now.addDays(-90));
        req.setselectSql(PullTableSelectSql(t, kInst, now.addDays(-90), now));
        const auto rsp = ctl.PullSqlData(req);
        if (!rsp) {
            std::fprintf(stderr, "the cloud refused the pull of %s\n", qPrintable(t));
            return false;
        }
        for (const QString& sql : rsp->replaceSqlList()) {
            // Written as received with a line break and no added ';', so the statements must bring
            // their own terminator.
            f.write(sql.toUtf8());
            f.write("\n");
            ++count;
        }
    }
    f.write("COMMIT;\n");
    f.close();
    // One statement per row is expected, 50 * 2000 = 100000. With fewer, the client's load would
    // be lighter than the pull it is compared with.
    if (count != kTables * kRowsPerTable) {
        std::fprintf(stderr, "the cloud answered %d statements\n", count);
        return false;
    }
    g_options = g_tmp->filePath(QStringLiteral("client.cnf"));
    QFile o(g_options);
    if (!o.open(QIODevice::WriteOnly))
        return false;
    // Restricts the file to its owner before the password is written into it. An option file also
    // keeps the password off the client's command line.
    o.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    o.write(QStringLiteral("[client]\nhost=%1\nport=%2\nuser=%3\npassword=%4\n")
                .arg(g_server.host, g_server.port, g_server.user, g_server.password)
                .toUtf8());
    o.close();
    return true;
}

// Also runs after a failed setUp, when pointers may be null and the schema name empty. The
// connection to the store is closed and removed before the simulator goes, as that drops the
// database behind it.
void tearDown()
{
    SetDataVisit(nullptr);
    g_dv.reset();
    QSqlDatabase::database(kStore, false).close();
    QSqlDatabase::removeDatabase(kStore);
    if (!g_schema.isEmpty())
        bench::DropSchema(g_schema, kAdmin);
    g_sim.reset(); // the simulator drops its store when it ends
    delete g_tmp;
    g_tmp = nullptr;
}

// ---- initial pull -------------------------------------------------------------

void BM_SyncEngineInitialPull(benchmark::State& state)
{
    TDataSyncController ctl(QString(), g_dv.get());
    if (!ctl.init()) {
        state.SkipWithError("init failed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (!ClearPulledTables()) {
            state.SkipWithError("clear failed");
            break;
        }
        const QDateTime now = QDateTime::currentDateTime();
        state.ResumeTiming();
        // The newer end of the range comes first here, the reverse of PullTableSelectSql. The 90
        // days match the range saved for the client.
        if (!ctl.PullData(now, now.addDays(-90))) {
            state.SkipWithError("pull failed");
            break;
        }
    }
    QSqlQuery q(admin());
    q.exec(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(g_pullTables.last()));
    state.counters["rows_last_table"] = q.next() ? q.value(0).toDouble() : -1;
    state.counters["tables_asked"] = ctl.TableCount;
}
// Wall time, because much of the work is done by the server and, in the client's case, by another
// process, which this process's CPU time would miss.
BENCHMARK(BM_SyncEngineInitialPull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SyncEngineInitialPullMariadbClient(benchmark::State& state)
{
    const QString client = QStandardPaths::findExecutable(QStringLiteral("mariadb"));
    if (client.isEmpty()) {
        state.SkipWithError("no mariadb client");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (!ClearPulledTables()) {
            state.SkipWithError("clear failed");
            break;
        }
        state.ResumeTiming();
        // Starting the process is within the measured time. The client requires
        // --defaults-extra-file as its first argument.
        QProcess p;
        p.setStandardInputFile(g_statements);
        p.start(client, {QStringLiteral("--defaults-extra-file=") + g_options, g_schema});
        // Waits up to ten minutes. The client stops at the first failing statement and exits with
        // a non-zero code, so a partial load is reported as an error.
        if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            state.SkipWithError(("client failed: " + p.readAllStandardError()).constData());
            break;
        }
    }
    QSqlQuery q(admin());
    q.exec(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(g_pullTables.last()));
    state.counters["rows_last_table"] = q.next() ? q.value(0).toDouble() : -1;
}
BENCHMARK(BM_SyncEngineInitialPullMariadbClient)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// ---- journal push ---------------------------------------------------------------

bool FillJournal()
{
    // The rows that g_journalOf describes are about to be deleted, so JournalOf must build its
    // journal anew next time.
    g_journalOf = -1;
    if (!Exec(admin(), QStringLiteral("DELETE FROM tb_data_sync")))
        return false;
    QSqlQuery q(admin());
    for (int i = 0; i < kPushRows; ++i) {
        QString sql;
        // Turns the statement and its values into one finished text, which is what a journal row
        // carries, in Base64. The quote and the backslashes in the values need escaping on the
        // way.
        RenderSql(QStringLiteral("REPLACE INTO tb_sys_param (param_id, param_code, param_name, param_value, "
                                 "institution_id, create_time) VALUES (?, ?, ?, ?, ?, ?)"),
                  {100000 + i, QStringLiteral("BENCH%1").arg(i), QStringLiteral("参数 it's %1").arg(i),
                   QStringLiteral("值 C:\\数据\\%1").arg(i), kInst, QStringLiteral("2026-01-02 03:04:05")},
                  {}, &sql);
        q.prepare(QStringLiteral("INSERT INTO tb_data_sync (ds_id, ds_sql, ds_datetime, ds_institution_id, ds_status, "
                                 "db_server_id, institution_id, ds_tablename) VALUES (?, ?, NOW(6) - INTERVAL ? "
                                 "MICROSECOND, ?, 1, 'BENCH-SERVER', ?, 'tb_sys_param')"));
        q.addBindValue(NewGUIDStr());
        q.addBindValue(Base64EncodeStr(sql));
        // Microseconds before now: 3000 for the first row, 1 for the last. Since each insert also
        // runs later than the one before, the times rise with i.
        q.addBindValue(kPushRows - i);
        q.addBindValue(kInst);
        q.addBindValue(kInst);
        if (!q.exec()) {
            std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
            return false;
        }
    }
    return true;
}

void JournalPush(benchmark::State& state, bool apply)
{
    if (!FillJournal()) {
        state.SkipWithError("journal failed");
        return;
    }
    TDataSyncController ctl(QString(), g_dv.get());
    ctl.SetInstitution_Id(kInst);
    if (!apply)
        g_sim->setSwitch(QStringLiteral("/diagnosisSync/pushSqlData"), QJsonObject{{"acceptOnly", true}});
    for (auto _ : state) {
        state.PauseTiming();
        g_sim->clearRequests();
        // The last pass left the rows marked delivered; setting all back to 1 gives the next one
        // the full 3000 again.
        if (!Exec(admin(), QStringLiteral("UPDATE tb_data_sync SET ds_status=1"))) {
            state.SkipWithError("reset failed");
            break;
        }
        // A second ahead, so that rows written just before fall inside the limit.
        const QDateTime now = QDateTime::currentDateTime().addSecs(1);
        state.ResumeTiming();
        // Rounds up: (3000 + 29) / 30 = 100 pages, and 3001 rows would need 101. Checking the
        // count catches a push that stopped early yet returned true.
        if (!ctl.PushData(now, QDateTime()) || ctl.PagesPushed() != (kPushRows + 29) / 30) {
            state.SkipWithError("push failed");
            break;
        }
    }
    // Reached after a failed pass too, since the loop breaks instead of returning; otherwise the
    // apply benchmark would find the simulator still in its accepting mode.
    g_sim->clearSwitch(QStringLiteral("/diagnosisSync/pushSqlData"));
    // The library multiplies the value by the number of iterations and divides by the time: passes
    // of 0.25 s give 3000 / 0.25 = 12000 rows per second.
    state.counters["rows_per_s"] =
        benchmark::Counter(double(kPushRows), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SyncEngineJournalPushAccepted(benchmark::State& state) { JournalPush(state, false); }
// MinTime lets the library call the function several times with growing iteration counts; each
// call rebuilds the journal first, untimed.
BENCHMARK(BM_SyncEngineJournalPushAccepted)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_SyncEngineJournalPushApplied(benchmark::State& state) { JournalPush(state, true); }
BENCHMARK(BM_SyncEngineJournalPushApplied)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// ---- page select ------------------------------------------------------------------

// The journal holds `delivered` rows with status 2 (older) and 45 undelivered.
bool JournalOf(qlonglong delivered)
{
    // Repetitions call this again with the same count, so a journal already in place is kept
    // instead of writing up to a million rows anew. It can be, because the page select changes
    // nothing.
    if (g_journalOf == delivered)
        return true;
    // Forgotten before the delete, so a failure half-way cannot pass for a finished journal.
    g_journalOf = -1;
    if (!Exec(admin(), QStringLiteral("DELETE FROM tb_data_sync")))
        return false;
    const QString ds = SqlLiteral(Base64EncodeStr(QStringLiteral("REPLACE INTO tb_sys_param (param_id, param_code, "
                                                                 "param_value, institution_id) VALUES (1, 'P1', 'x', "
                                                                 "'BENCHINST')")));
    // Blocks of 100,000: a million rows take ten inserts, 10,000 rows one. Row k is dated k
    // seconds after the point 30 days ago; a million seconds are about 11.6 days, so the newest
    // delivered row is still some 18 days old. Offsetting by done keeps the ids distinct.
    for (qlonglong done = 0; done < delivered; done += 100000) {
        const qlonglong n = qMin<qlonglong>(100000, delivered - done);
        if (!Exec(admin(), QStringLiteral("INSERT INTO tb_data_sync (ds_id, ds_sql, ds_datetime, ds_institution_id, "
                                          "ds_status, db_server_id, institution_id, ds_tablename) SELECT "
                                          "CONCAT('D', %1 + seq), %2, NOW(6) - INTERVAL 30 DAY + INTERVAL (%1 + seq) "
                                          "SECOND, 'BENCHINST', 2, 'BENCH-SERVER', 'BENCHINST', 'tb_sys_param' "
                                          "FROM seq_1_to_%3")
                                      .arg(done)
                                      .arg(ds)
                                      .arg(n)))
            return false;
    }
    // 45 waiting rows fill a page of 30 and leave 15, so the select has to stop at its limit. The
    // && chain stores the new count only when the insert and the ANALYZE succeeded; the comparison
    // then yields true.
    return Exec(admin(), QStringLiteral("INSERT INTO tb_data_sync (ds_id, ds_sql, ds_datetime, ds_institution_id, "
                                        "ds_status, db_server_id, institution_id, ds_tablename) SELECT CONCAT('U', seq), "
                                        "%1, NOW(6) - INTERVAL seq SECOND, 'BENCHINST', 1, 'BENCH-SERVER', 'BENCHINST', "
                                        "'tb_sys_param' FROM seq_1_to_45")
                                .arg(ds))
        && Exec(admin(), QStringLiteral("ANALYZE TABLE tb_data_sync")) && (g_journalOf = delivered) >= 0;
}

void PageSelect(benchmark::State& state, qlonglong delivered)
{
    if (!JournalOf(delivered)) {
        state.SkipWithError("journal failed");
        return;
    }
    const QString until =
        QDateTime::currentDateTime().addSecs(1).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    for (auto _ : state) {
        auto q = g_dv->OpenQuery(JournalPageSelectSql(), 0, {kInst, until});
        int rows = 0;
        while (q && q->next())
            ++rows;
        // No status is changed in the loop, so each pass must see the same full page.
        if (rows != 30) {
            state.SkipWithError("wrong page");
            break;
        }
    }
}

void BM_SyncEnginePageSelectAt10k(benchmark::State& state) { PageSelect(state, 10000); }
BENCHMARK(BM_SyncEnginePageSelectAt10k)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(3);

void BM_SyncEnginePageSelectAt1M(benchmark::State& state) { PageSelect(state, 1000000); }
BENCHMARK(BM_SyncEnginePageSelectAt1M)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!setUp()) {
        tearDown();
        return 1;
    }
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Prints a ratio only if both benchmarks ran and the second took time, so a filtered run stays
    // quiet about the rest.
    const auto ratio = [&](const char* a, const char* b) {
        const auto x = reporter.times.find(a), y = reporter.times.find(b);
        if (x != reporter.times.end() && y != reporter.times.end() && y->second > 0)
            std::printf("%s / %s = %.2f\n", a, b, x->second / y->second);
    };
    ratio("BM_SyncEngineInitialPull", "BM_SyncEngineInitialPullMariadbClient");
    ratio("BM_SyncEnginePageSelectAt1M", "BM_SyncEnginePageSelectAt10k");
    tearDown();
    benchmark::Shutdown();
    return 0;
}
