/*
 * Runs one platform simulator, one capturing logger, one window and one message box script for the
 * whole test program. The global environment creates them before the first test, and the accessors
 * may be used only from then on. NetTest::SetUp resets the simulator and moves the marks, so log
 * lines, notices and boxes are counted from the start of each test. The secrets instead pile up
 * over the run, and the final TearDown searches the complete log for them.
 */
#include "NetTestEnv.h"

#include "TestEnv.h"
#include "WindowMessages.h"
#include "commfun.h"
#include "uModalScript.h"
#include "uRunConfigEntity.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <memory>

namespace nettest {

namespace {

TPlatformSim* g_sim = nullptr;
testenv::CaptureLogger* g_log = nullptr;
// Index of the first log line that counts for the current test. Earlier lines are skipped, not
// removed, because the search for secrets at the end needs them.
qsizetype g_logMark = 0;
std::atomic<int> g_notices{0};
QMutex g_lock;
int g_boxesSeen = 0;
QStringList g_secrets;
QObject* g_window = nullptr;
platform::WindowHandle g_windowHandle = 0;

TModalScript* g_script = nullptr;

class NetEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Created before the simulator, so that lines logged while it starts are kept too.
        g_log = new testenv::CaptureLogger; // installed for the whole program
        g_sim = new TPlatformSim;
        QString error;
        ASSERT_TRUE(g_sim->start({}, &error)) << error.toStdString();
        ASSERT_TRUE(AddTrustedCaFile(g_sim->caFile()));
        g_window = new QObject;
        // Counts only the run mode message with wParam 0 and lParam 2; other messages are ignored.
        g_windowHandle = platform::registerWindow(g_window, [](const platform::WindowMessage& m) -> qintptr {
            if (m.msg == platform::USER_ONLINE_RUN_MODE && m.wParam == 0 && m.lParam == 2)
                ++g_notices;
            return 0;
        });
        g_script = new TModalScript; // installed until destroyed
    }

    void TearDown() override
    {
        // Every token the simulator issued is a secret as well.
        for (const QJsonValue& t : g_sim->state().value("tokens").toArray())
            seedSecret(t.toString());
        QStringList secrets;
        {
            // Copies the list under the lock, so the long search below runs without holding it.
            QMutexLocker lock(&g_lock);
            secrets = g_secrets;
        }
        for (const QString& line : g_log->lines())
            for (const QString& s : secrets)
                EXPECT_FALSE(line.contains(s)) << "secret " << s.toStdString() << " in log line: " << line.toStdString();
        delete g_sim;
        g_sim = nullptr;
        delete g_script;
        delete g_window;
    }
};

// Registered during static initialisation, before the tests run. GoogleTest owns the environment
// and deletes it.
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new NetEnvironment);

} // namespace

TPlatformSim& sim() { return *g_sim; }
testenv::CaptureLogger& log() { return *g_log; }

void markLog()
{
    g_logMark = g_log->lines().size();
}

int logCount(int level, const QString& part)
{
    // lines(level) has no positions; count the "LEVEL text" lines after the mark.
    static const char* const names[] = {"DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
    // The level's distance from LOG_DEBUG picks the name; levels outside the table are clamped to
    // DEBUG or FATAL.
    const QString prefix = QString::fromLatin1(names[qBound(0, level - LOG_DEBUG, 4)]) + QLatin1Char(' ');
    const QStringList all = g_log->lines();
    int n = 0;
    for (qsizetype i = g_logMark; i < all.size(); ++i)
        if (all.at(i).startsWith(prefix) && all.at(i).contains(part))
            ++n;
    return n;
}
int offlineNotices()
{
    // Without this a notice already posted would still be waiting in the queue and be missed.
    QCoreApplication::processEvents(); // posted messages are delivered on this thread
    return g_notices.load();
}

QStringList boxes()
{
    return g_script->MessageTexts().mid(g_boxesSeen);
}

void seedSecret(const QString& s)
{
    QMutexLocker lock(&g_lock);
    // Every line contains the empty string, so an empty secret would make the final search fail on
    // each one.
    if (!s.isEmpty() && !g_secrets.contains(s))
        g_secrets << s;
}

QString deadUrl()
{
    QTcpServer s;
    // Port 0 lets the system choose a free port; once the server is closed nothing listens there.
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

void NetTest::SetUp()
{
    ASSERT_TRUE(sim().reset());
    markLog();
    g_notices = 0;
    g_boxesSeen = g_script->MessageTexts().size();
    RunConfig.RunMode = 1;
    RunConfig.MainWindowHandle = g_windowHandle;
    RunConfig.Platform_server = sim().url();
    RunConfig.Token.set(QStringLiteral("TOKEN-SEEDED-7f3a9c"));
    seedSecret(QStringLiteral("TOKEN-SEEDED-7f3a9c"));
    RunConfig.InstitutionCode = QStringLiteral("JG0001");
    RunConfig.NowLoginUserID = QStringLiteral("U1001");
    RunConfig.NowDoctor_loginName = QStringLiteral("zhangsan");
}

void NetTest::TearDown()
{
    RunConfig.MainWindowHandle = 0;
}

AccountDb::AccountDb()
{
    // Without a database m_ok stays false, and the caller learns of it through ok().
    if (!m_db.ok())
        return;
    QString error;
    // addOperator files its accounts under this institution, I1.
    m_ok = m_db.database().runScript(
        QStringLiteral("INSERT INTO tb_dict_institution (institution_id) VALUES ('I1');\n"), &error);
    EXPECT_TRUE(m_ok) << error.toStdString();
}

void AccountDb::addOperator(const QString& userId, const QString& login, const QString& phone, const QString& digest)
{
    // Seeded before the insert, so a log line quoting the statement is caught as well.
    seedSecret(digest);
    QString error;
    EXPECT_TRUE(m_db.database().runScript(
        QStringLiteral("INSERT INTO tb_dict_operator (user_id, login_name, user_phone, user_pass, institution_id) "
                       "VALUES ('%1', '%2', '%3', '%4', 'I1');\n").arg(userId, login, phone, digest), &error))
        << error.toStdString();
}

} // namespace nettest
