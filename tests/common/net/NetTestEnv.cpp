#include "NetTestEnv.h"

#include "TestEnv.h"
#include "WindowMessages.h"
#include "commfun.h"
#include "uDataVisit.h"
#include "uModalScript.h"
#include "uRunConfigEntity.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <memory>

int TMemLogger::count(int level, const QString& part) const
{
    int n = 0;
    for (const Line& l : lines())
        if (l.level == level && (part.isEmpty() || l.text.contains(part)))
            ++n;
    return n;
}

namespace nettest {

namespace {

TPlatformSim* g_sim = nullptr;
TMemLogger* g_log = nullptr;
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
        g_log = new TMemLogger;
        SetLogger(g_log);
        g_sim = new TPlatformSim;
        QString error;
        ASSERT_TRUE(g_sim->start({}, &error)) << error.toStdString();
        ASSERT_TRUE(AddTrustedCaFile(g_sim->caFile()));
        g_window = new QObject;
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
            QMutexLocker lock(&g_lock);
            secrets = g_secrets;
        }
        for (const TMemLogger::Line& l : g_log->all())
            for (const QString& s : secrets)
                EXPECT_FALSE(l.text.contains(s)) << "secret " << s.toStdString() << " in log line: " << l.text.toStdString();
        delete g_sim;
        g_sim = nullptr;
        delete g_script;
        delete g_window;
    }
};

[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new NetEnvironment);

} // namespace

TPlatformSim& sim() { return *g_sim; }
TMemLogger& log() { return *g_log; }
int offlineNotices()
{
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
    if (!s.isEmpty() && !g_secrets.contains(s))
        g_secrets << s;
}

QString deadUrl()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

void NetTest::SetUp()
{
    ASSERT_TRUE(sim().reset());
    log().clear();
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

struct AccountDb::Impl {
    std::unique_ptr<testenv::ScratchDatabase> db;
};

AccountDb::AccountDb() : d(new Impl)
{
    if (!testenv::mysql().available())
        return;
    d->db = std::make_unique<testenv::ScratchDatabase>();
    QString error;
    m_ok = d->db->runScript(QStringLiteral(
        "CREATE TABLE tb_dict_institution (institution_id varchar(64) PRIMARY KEY, institution_name varchar(100));\n"
        "CREATE TABLE tb_dict_operator (user_id varchar(64) PRIMARY KEY, login_name varchar(64), "
        "user_phone varchar(32), user_pass varchar(128), institution_id varchar(64));\n"
        "INSERT INTO tb_dict_institution VALUES ('I1', 'clinic');\n"), &error);
    EXPECT_TRUE(m_ok) << error.toStdString();
    const testenv::MySql m = testenv::mysql();
    InitDataVisit("MySQL", m.host, QString::number(m.port), d->db->name(), m.user, m.password);
}

AccountDb::~AccountDb()
{
    FreeDataVisit();
    delete d;
}

void AccountDb::addOperator(const QString& userId, const QString& login, const QString& phone, const QString& digest)
{
    seedSecret(digest);
    QString error;
    EXPECT_TRUE(d->db->runScript(QStringLiteral("INSERT INTO tb_dict_operator VALUES ('%1', '%2', '%3', '%4', 'I1');\n")
                                     .arg(userId, login, phone, digest), &error)) << error.toStdString();
}

} // namespace nettest
