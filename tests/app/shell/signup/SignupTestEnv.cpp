/*
 * Keeps one platform simulator and one scripted modal host alive for the whole test program and
 * gives each test its own starting state on top of them. The global environment creates both
 * before the first test; SignupTest::SetUp then resets the simulator, makes a new clinic database
 * object and points the shared RunConfig at the simulator's URL and mail port. sim() and script()
 * dereference plain pointers, so they may be called only between the environment's SetUp and
 * TearDown.
 */
#include "SignupTestEnv.h"

#include "TestEnv.h"
#include "commfun.h"
#include "uIDataVisit.h"
#include "uRunConfigEntity.h"

namespace signuptest {

namespace {

TPlatformSim* g_sim = nullptr;
TModalScript* g_script = nullptr;
// A ticker belongs to the owner passed to the factory, so an entry turns null once that owner is
// destroyed.
QList<QPointer<TManualTicker>> g_tickers;

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_sim = new TPlatformSim;
        QString error;
        ASSERT_TRUE(g_sim->start({}, &error)) << error.toStdString();
        ASSERT_TRUE(AddTrustedCaFile(g_sim->caFile()));
        g_script = new TModalScript;
        SetTickerFactory([](QObject* owner) -> TTicker* {
            auto* t = new TManualTicker(owner);
            g_tickers << t;
            return t;
        });
    }
    void TearDown() override
    {
        SetTickerFactory(nullptr);
        delete g_script;
        delete g_sim;
    }
};

// Registered during static initialization, before the tests run; GoogleTest takes ownership and
// deletes the object.
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

} // namespace

TPlatformSim& sim() { return *g_sim; }
TModalScript& script() { return *g_script; }
QList<QPointer<TManualTicker>>& tickers() { return g_tickers; }

void SignupTest::SetUp()
{
    REQUIRE_MYSQL();
    ASSERT_TRUE(sim().reset());
    db = std::make_unique<testenv::ClinicDataVisit>();
    ASSERT_TRUE(db->ok()) << db->error();
    // The script is shared by all tests, so its present length marks where this test begins: with
    // 5 messages already there, boxes() starts at the sixth.
    m_boxes = script().Messages.size();
    g_tickers.clear();
    RunConfig.Clear();
    RunConfig.RunMode = 1;
    RunConfig.Platform_server = sim().url();
    RunConfig.Token.set(QStringLiteral("TOKEN-SIGNUP"));
    RunConfig.appPath = testenv::binaryDir() + QStringLiteral("/");
    RunConfig.SMTP_Host = QStringLiteral("127.0.0.1");
    RunConfig.SMTP_Port = sim().smtpPort();
    RunConfig.SMTP_UserName = QStringLiteral("noreply@clinic.test");
    RunConfig.SMTP_Password = QStringLiteral("smtp-secret");
}

void SignupTest::TearDown()
{
    RunConfig.Clear();
    db.reset();
}

void SignupTest::exec(const QString& sql, const QVariantList& params)
{
    ASSERT_GE(DataVisit()->ExecuteSQL(sql, true, false, params), 0) << sql.toStdString();
}

QString SignupTest::scalar(const QString& sql, const QVariantList& params)
{
    auto q = DataVisit()->OpenQuery(sql, 0, params);
    // A failed query, an empty result and a NULL value all come back as an empty string, which
    // count() turns into 0.
    return q && q->next() ? q->value(0).toString() : QString();
}

int SignupTest::count(const QString& sql, const QVariantList& params)
{
    return scalar(sql, params).toInt();
}

QStringList SignupTest::boxes() const
{
    return script().MessageTexts().mid(m_boxes);
}

QString SignupTest::platformDigest(const QString& account) const
{
    for (const QJsonValue& v : sim().state().value("accounts").toArray())
        if (v.toObject().value("account").toString() == account)
            return v.toObject().value("password").toString();
    return {};
}

int SignupTest::requestCount(const QString& path) const
{
    return sim().requests(path).size();
}

} // namespace signuptest
