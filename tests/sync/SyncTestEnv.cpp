/*
 * Keeps one platform simulator, logger, notice window and temporary program directory for the
 * whole test program, and resets the shared state for each test. SyncEnvironment builds them
 * before the first test and deletes them after the last. SyncTest::SetUp() marks where the log
 * stands, resets the simulator and points RunConfig at it; TearDown() searches the log for the
 * secrets seeded so far. SyncDbTest adds a local clinic database, while storeDb() reaches the
 * simulator's own.
 */
#include "SyncTestEnv.h"

#include "TestEnv.h"
#include "WindowMessages.h"
#include "commfun.h"
#include "uFoundationVariant.h"
#include "uLogger.h"
#include "uRunConfigEntity.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

namespace synctest {
namespace {

TPlatformSim* g_sim = nullptr;
QTemporaryDir* g_dir = nullptr;
TLogger* g_logger = nullptr;
TFoundationVariantScope* g_variant = nullptr;
QString g_storeConn;
QStringList g_secrets;
QMutex g_lock;
std::atomic<int> g_notices{0};
QObject* g_window = nullptr;
platform::WindowHandle g_windowHandle = 0;
QStringList g_linesBefore;

QStringList allLines()
{
    QStringList lines;
    if (!g_dir)
        return lines;
    QDirIterator it(g_dir->filePath(QStringLiteral("Synclog")), {QStringLiteral("*.log")}, QDir::Files,
                    QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    // The iterator promises no order. Sorting by path keeps it stable between calls, as
    // synclogLines() skips the earlier lines by their number alone.
    files.sort();
    for (const QString& f : files) {
        QFile file(f);
        if (file.open(QIODevice::ReadOnly))
            lines += QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    return lines;
}

// A secret as it may stand in a line: as text, and inside Base64 of any text
// that holds it (each of the three alignments, less the characters that mix
// in the bytes around it).
QStringList SecretForms(const QString& secret)
{
    QStringList forms{secret};
    const QByteArray bytes = secret.toUtf8();
    for (int k = 0; k < 3; ++k) {
        // Base64 turns 3 bytes into 4 characters, so k filler bytes shift the secret to each
        // alignment. The first group then holds filler and the last depends on what follows, so
        // they are cut. For "ABCDEFGH", k = 0 gives QUJDREVGR0g= and leaves QUJDREVG; k = 1 leaves
        // 4 characters, too few to be kept.
        QString b64 = QString::fromLatin1((QByteArray(k, 'A') + bytes).toBase64());
        if (k > 0)
            b64.remove(0, 4);
        b64.chop(4);
        if (b64.size() >= 8)
            forms << b64;
    }
    return forms;
}

class SyncEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_variant = new TFoundationVariantScope(SyncServiceVariant());
        g_dir = new QTemporaryDir;
        ASSERT_TRUE(g_dir->isValid());
        RunConfig.appPath = g_dir->path() + QLatin1Char('/');
        g_logger = new TLogger(g_dir->filePath(FoundationVariant().logFolder));
        g_logger->SetLogerLevel(LOG_DEBUG);
        g_logger->SetEnabled(true);
        SetLogger(g_logger);
        g_window = new QObject;
        g_windowHandle = platform::registerWindow(g_window, [](const platform::WindowMessage& m) -> qintptr {
            if (m.msg == platform::USER_ONLINE_RUN_MODE)
                ++g_notices;
            return 0;
        });
        g_sim = new TPlatformSim;
        const testenv::MySql my = testenv::mysql();
        // Without a server the simulator starts with no store, and g_storeConn stays empty.
        if (my.available())
            g_sim->setStore(my.host, my.port, my.user, my.password,
                            testenv::binaryDir() + QStringLiteral("/db/clinic.sql"));
        QString error;
        ASSERT_TRUE(g_sim->start({}, &error)) << error.toStdString();
        if (my.available()) {
            const QString name = g_sim->storeDatabase();
            ASSERT_FALSE(name.isEmpty());
            g_storeConn = QStringLiteral("sync-test-store");
            ASSERT_TRUE(testenv::openMySql(g_storeConn, name).isOpen());
        }
    }
    void TearDown() override
    {
        // This connection closes before the simulator drops the database it is on.
        if (!g_storeConn.isEmpty()) {
            QSqlDatabase::database(g_storeConn, false).close();
            QSqlDatabase::removeDatabase(g_storeConn);
        }
        delete g_sim; // the simulator drops its store when it ends
        g_sim = nullptr;
        // The logger is unhooked before it is deleted, and deleted before the directory that holds
        // its files.
        SetLogger(nullptr);
        delete g_logger;
        delete g_window;
        delete g_dir;
        delete g_variant;
    }
};

// Static initialisation registers the environment before main() runs the tests; GoogleTest then
// owns the object and deletes it.
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new SyncEnvironment);

} // namespace

TPlatformSim& sim() { return *g_sim; }
QString programDir() { return g_dir->path() + QLatin1Char('/'); }

QStringList synclogLines()
{
    return allLines().mid(g_linesBefore.size());
}

int offlineNotices()
{
    // Runs pending events first, so that notices still in the queue are counted.
    QCoreApplication::processEvents();
    return g_notices.load();
}

void seedSecret(const QString& s)
{
    QMutexLocker l(&g_lock);
    // An empty string is contained in any line, so it would make the check in TearDown() fail on
    // each of them.
    if (!s.isEmpty() && !g_secrets.contains(s))
        g_secrets << s;
}

void reinstallLogger() { SetLogger(g_logger); }

QSqlDatabase storeDb() { return QSqlDatabase::database(g_storeConn, false); }

bool storeExec(const QString& sql, QString* error)
{
    QSqlQuery q(storeDb());
    if (q.exec(sql))
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

QStringList hexRows(QSqlDatabase db, const QString& table, const QStringList& columns, const QString& orderBy)
{
    QStringList hex;
    // HEX() shows the exact bytes. CONCAT_WS() would leave out a NULL and shift the columns after
    // it, so NULL is spelled out, which no hex value can be. The values 'A', NULL and '' give
    // 41|NULL| as their row.
    for (const QString& c : columns)
        hex << QStringLiteral("IFNULL(HEX(`%1`), 'NULL')").arg(c);
    QSqlQuery q(db);
    QStringList rows;
    if (!q.exec(QStringLiteral("SELECT CONCAT_WS('|', %1) FROM `%2` ORDER BY %3")
                    .arg(hex.join(QStringLiteral(", ")), table, orderBy))) {
        // The error becomes a row, so a failed query cannot pass for an empty table.
        rows << QStringLiteral("query failed: ") + q.lastError().text();
        return rows;
    }
    while (q.next())
        rows << q.value(0).toString();
    return rows;
}

void SyncTest::SetUp()
{
    // Counted before the reset, so that lines logged during it belong to this test.
    g_linesBefore = allLines();
    g_notices = 0;
    ASSERT_TRUE(sim().reset());
    RunConfig.RunMode = 1;
    RunConfig.MainWindowHandle = g_windowHandle;
    RunConfig.Sync_Server = sim().url();
    RunConfig.Platform_server = sim().url();
    RunConfig.appPath = programDir();
}

void SyncTest::TearDown()
{
    RunConfig.MainWindowHandle = 0;
    QStringList secrets;
    {
        QMutexLocker l(&g_lock);
        secrets = g_secrets;
    }
    // Whatever the scenario, the Synclog (at level 100) holds no secret, as
    // text or Base64.
    QStringList forms;
    for (const QString& s : secrets)
        forms += SecretForms(s);
    // Searches the whole log, so a secret seeded in this test is also looked for in lines of
    // earlier ones.
    for (const QString& line : allLines())
        for (const QString& f : forms)
            EXPECT_FALSE(line.contains(f)) << "secret " << f.toStdString() << " in Synclog: " << line.toStdString();
}

void SyncDbTest::SetUp()
{
    SyncTest::SetUp();
    // A skip returns from here with local still null. GoogleTest calls TearDown() all the same, so
    // the base set-up has to come first.
    REQUIRE_MYSQL();
    local = std::make_unique<testenv::ClinicDataVisit>();
    ASSERT_TRUE(local->ok()) << local->error();
}

void SyncDbTest::TearDown()
{
    local.reset();
    SyncTest::TearDown();
}

} // namespace synctest
