/*
 * Sets up the surroundings Tessavin's tests run in and takes them down again. A global
 * environment, registered during static initialisation, creates the temporary folders, copies the
 * program and starts one simulator for the whole run; the fixture then resets that simulator and
 * gives each test its own database, connection and Config.ini. The helpers reach these through
 * global pointers and named connections, so they work only between the environment's SetUp and
 * TearDown. Started programs find the same folders through environment variables and their working
 * directory.
 */
#include "TessavinEnv.h"

#include "Processes.h"
#include "Services.h"
#include "commfun.h"
#include "uFoundationVariant.h"
#include "uMainSrv.h"
#include "uRunConfigEntity.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <csignal>

namespace tsvtest {

const char* const kService = "DeVuzuViroZavidivi";
const char* const kInst = "I1";

namespace {

// Null until Environment::SetUp has run, so sim(), programDir() and program() must not be called
// from static initialisers.
TPlatformSim* g_sim = nullptr;
QTemporaryDir* g_dir = nullptr;
QTemporaryDir* g_runtime = nullptr;
TFoundationVariantScope* g_variant = nullptr;
const char* const kStoreConn = "tessavin-store";

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Kept on the heap so that the scope lasts until TearDown instead of ending with this
        // function.
        g_variant = new TFoundationVariantScope(SyncServiceVariant());
        g_dir = new QTemporaryDir;
        g_runtime = new QTemporaryDir;
        ASSERT_TRUE(g_dir->isValid() && g_runtime->isValid());
        // The XDG convention wants a runtime folder that only its owner can enter, that is mode
        // 0700.
        QFile::setPermissions(g_runtime->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The locks of the programs started here, and the layer's registry of
        // this program and of the programs it starts.
        qputenv("XDG_RUNTIME_DIR", g_runtime->path().toUtf8());
        qputenv("CLINIC_REGISTRY_DIR", (g_dir->path() + QStringLiteral("/registry")).toUtf8());
        // The variable above reaches the started programs, this call sets the same path for the
        // running process; if the two differed, an entry written by a started program would not be
        // found by the queries made here.
        platform::setRegistryDir(g_dir->path() + QStringLiteral("/registry"));
        // program() reads g_dir, so the copy can only come after the folder exists.
        ASSERT_TRUE(QFile::copy(QStringLiteral(TESSAVIN_PROGRAM), program()));
        QFile::setPermissions(program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        TDeVuzuViroZavidivi::SetProgramFile(program());
        g_sim = new TPlatformSim;
        const testenv::MySql my = testenv::mysql();
        // Without a MySQL server the simulator starts with no store and the store connection is
        // not opened, so tests that need no database can still run.
        if (my.available())
            g_sim->setStore(my.host, my.port, my.user, my.password,
                            testenv::binaryDir() + QStringLiteral("/db/clinic.sql"));
        QString error;
        ASSERT_TRUE(g_sim->start({}, &error)) << error.toStdString();
        if (my.available())
            ASSERT_TRUE(testenv::openMySql(QString::fromLatin1(kStoreConn), g_sim->storeDatabase()).isOpen());
    }
    void TearDown() override
    {
        // The false stops database() from opening a connection merely to close it. The temporary
        // handle dies at the end of this line, which matters because Qt warns when removeDatabase
        // finds a handle still in use. If the connection was never added, both lines do nothing.
        QSqlDatabase::database(QString::fromLatin1(kStoreConn), false).close();
        QSqlDatabase::removeDatabase(QString::fromLatin1(kStoreConn));
        delete g_sim;
        g_sim = nullptr;
        delete g_dir;
        delete g_runtime;
        delete g_variant;
    }
};

// Registration has to happen before RUN_ALL_TESTS, and a namespace-scope initialiser does that
// without a main of its own. GoogleTest takes ownership of the object, so it is not deleted here.
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

QSqlDatabase storeDb() { return QSqlDatabase::database(QString::fromLatin1(kStoreConn), false); }

} // namespace

TPlatformSim& sim() { return *g_sim; }
QString programDir() { return g_dir->path() + QLatin1Char('/'); }
QString program() { return programDir() + QStringLiteral("Tessavin"); }

// A missing folder gives an empty list and a file that cannot be opened adds nothing, so "no log
// yet" and "no lines" look the same to callers that poll.
QStringList synclog()
{
    QStringList files;
    QDirIterator it(programDir() + QStringLiteral("Synclog"), {QStringLiteral("*.log")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // Directory iteration has no fixed order; sorting the full paths makes the result repeatable.
    // Within a file the lines keep their order.
    files.sort();
    QStringList lines;
    for (const QString& f : files) {
        QFile file(f);
        if (file.open(QIODevice::ReadOnly))
            lines += QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    return lines;
}

void clearSynclog() { QDir(programDir() + QStringLiteral("Synclog")).removeRecursively(); }

void writeConfigIni(const QString& database, int logLevel)
{
    const testenv::MySql my = testenv::mysql();
    QFile f(programDir() + QStringLiteral("Config.ini"));
    // Truncating lets a test call this again to replace the file that SetUp wrote. A failed
    // assertion returns only from this function; the caller goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file is narrowed to its owner before the password goes into it.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // Each arg() fills the lowest markers still left: host %1, port %2, the three strings %3 to %5
    // in one pass, and logLevel %6.
    f.write(QStringLiteral("[ConnSet]\nDBType=MySQL\nServer=%1\nPort=%2\nDBName=%3\nUserName=%4\nPassWord=%5\n"
                           "[PublicSet]\nLogLevel=%6\n")
                .arg(my.host)
                .arg(my.port)
                .arg(database, my.user, my.password)
                .arg(logLevel)
                .toUtf8());
}

void removeConfigIni() { QFile::remove(programDir() + QStringLiteral("Config.ini")); }

bool storeExec(const QString& sql)
{
    QSqlQuery q(storeDb());
    return q.exec(sql);
}

QStringList storeColumn(const QString& sql) { return column(storeDb(), sql); }

QStringList column(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q(db);
    // A failed query yields one element holding the error text, not an empty list, so a comparison
    // with the expected rows fails and prints the reason.
    if (!q.exec(sql))
        return {QStringLiteral("query failed: ") + q.lastError().text()};
    QStringList out;
    // Only the first column is read; NULL becomes an empty string.
    while (q.next())
        out << q.value(0).toString();
    return out;
}

int count(QSqlDatabase db, const QString& sql)
{
    const QStringList c = column(db, sql);
    // An empty result gives an empty string and a failed query gives its error text. Neither
    // converts to a number, so both return -1, which cannot be mistaken for a count of 0.
    bool ok = false;
    const int n = c.value(0).toInt(&ok);
    return ok ? n : -1;
}

bool waitFor(const std::function<bool()>& cond, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so it is evaluated at least once even with a
    // timeout of 0. Its own running time counts towards the timeout but is not cut short.
    while (!cond()) {
        if (t.elapsed() > timeoutMs)
            return false;
        // Handling events lets timers and QProcess notifications through while a test waits; the
        // sleep after it keeps the loop from spinning when there are none.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

int pushRequests(int n)
{
    int found = 0;
    // The recorded body is a string that itself holds JSON, hence the second parse. A body without
    // a sqlList array counts as 0 elements, so it matches only n = 0 or a negative n.
    for (const QJsonValue& r : sim().requests(QStringLiteral("/diagnosisSync/pushSqlData"))) {
        const QJsonObject body =
            QJsonDocument::fromJson(r.toObject().value(QStringLiteral("body")).toString().toUtf8()).object();
        if (n < 0 || body.value(QStringLiteral("sqlList")).toArray().size() == n)
            ++found;
    }
    return found;
}

// An assertion that fails here returns only from this function, so derived fixtures check
// IsSkipped() and HasFatalFailure() after calling it.
void TessavinTest::SetUp()
{
    REQUIRE_MYSQL();
    ASSERT_TRUE(sim().reset());
    db = std::make_unique<testenv::ClinicDataVisit>();
    ASSERT_TRUE(db->ok()) << db->error();
    conn = QStringLiteral("tessavin-local-") + db->name();
    ASSERT_TRUE(testenv::openMySql(conn, db->name()).isOpen());
    // Both server settings name the simulator, so whichever one is read leads there.
    for (const char* code : {"Platform_Server", "Sync_Server"}) {
        QSqlQuery q(localDb());
        q.prepare(QStringLiteral("INSERT INTO tb_sys_param (param_code, param_value) VALUES (?, ?)"));
        q.addBindValue(QString::fromLatin1(code));
        q.addBindValue(sim().url());
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    // The store is shared by the whole run, unlike the local database, so rows left by an earlier
    // test must go or they would be counted again.
    for (const char* t : {"tb_data_sync", "tb_data_sync_record"})
        ASSERT_TRUE(storeExec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(t)));
    ASSERT_TRUE(storeExec(QStringLiteral("DELETE FROM tb_sys_param WHERE institution_id='I1'")));
    writeConfigIni(db->name());
    clearSynclog();
    // The worker of this process (the window's) reads them as Tessavin's
    // start would have set them.
    RunConfig.appPath = programDir();
    RunConfig.Sync_Server = sim().url();
    RunConfig.Platform_server = sim().url();
    RunConfig.DBServerId = QStringLiteral("S-TEST");
}

void TessavinTest::TearDown()
{
    // No service process outlives its test.
    if (platform::serviceState(QString::fromLatin1(kService)) != platform::SERVICE_NOT_INSTALLED) {
        // Stopping comes before deleting, so that no process is left without an entry to find it
        // by. The result is ignored because the service may already be stopped.
        platform::stopService(QString::fromLatin1(kService), 5000);
        platform::deleteService(QString::fromLatin1(kService));
    }
    // GoogleTest calls TearDown even when SetUp ended early; conn is then still empty if no
    // connection had been named.
    if (!conn.isEmpty()) {
        QSqlDatabase::database(conn, false).close();
        QSqlDatabase::removeDatabase(conn);
    }
    db.reset();
    removeConfigIni();
    QFile::remove(programDir() + QStringLiteral("Config.ini.lock"));
}

QSqlDatabase TessavinTest::localDb() { return QSqlDatabase::database(conn, false); }

void TessavinTest::controlRow(const QString& flag, int interval, const QString& institution)
{
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral("INSERT INTO tb_data_sync_config (cfg_id, cfg_institution_id, cfg_sync_flag, "
                             "cfg_last_sync_time, cfg_sync_interval, cfg_sync_days, cfg_sync_progress) "
                             "VALUES (?, ?, ?, NULL, ?, 90, 0)"));
    q.addBindValue(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
    q.addBindValue(institution);
    q.addBindValue(flag);
    q.addBindValue(interval);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
}

void TessavinTest::journalRows(int n)
{
    for (int k = 0; k < n; ++k) {
        // arg() replaces every %1 at once: for k = 0 the row is 5000, 'T5000', 'v5000'. The ids
        // run from 5000 to 5000 + n - 1.
        const QString statement =
            QStringLiteral("REPLACE INTO tb_sys_param (param_id, param_code, param_value, institution_id) "
                           "VALUES (%1, 'T%1', 'v%1', 'I1')")
                .arg(5000 + k);
        QSqlQuery q(localDb());
        q.prepare(QStringLiteral("INSERT INTO tb_data_sync (ds_id, ds_sql, ds_datetime, ds_institution_id, ds_status, "
                                 "ds_tablename, db_server_id, institution_id) "
                                 "VALUES (?, ?, NOW(6) - INTERVAL ? MICROSECOND, 'I1', 1, 'tb_sys_param', 'S-T', 'I1')"));
        q.addBindValue(QUuid::createUuid().toString(QUuid::Id128).toUpper());
        q.addBindValue(QString::fromLatin1(statement.toUtf8().toBase64()));
        // Spreads the rows one millisecond apart, oldest first: with n = 90 the first is dated 90
        // ms back and the last 1 ms, so sorting by ds_datetime gives the order of creation.
        q.addBindValue(1000 * (n - k));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
}

// The caller owns the process; destroying the QProcess kills a program that is still running, so a
// failed assertion leaves none behind.
std::unique_ptr<QProcess> TessavinTest::startProgram(const QStringList& arguments, const QStringList& env)
{
    auto p = std::make_unique<QProcess>();
    // Reads the environment as it is now, including the folders that Environment::SetUp put there.
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // Splits at the first "=" only, so "A=b=c" gives the name A and the value "b=c".
    for (const QString& kv : env)
        e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
    p->setProcessEnvironment(e);
    p->setProgram(program());
    p->setArguments(arguments);
    p->setWorkingDirectory(programDir());
    // Error output arrives together with standard output, so readAll() shows both.
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start();
    p->waitForStarted();
    return p;
}

} // namespace tsvtest
