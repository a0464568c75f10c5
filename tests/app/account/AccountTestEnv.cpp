/*
 * Shares one platform simulator across the test program and sets up everything else around it for
 * each test. SetUp opens the database, resets the simulator and its recorded requests, then points
 * RunConfig at its URL. TearDown clears RunConfig, so no setting reaches the next test.
 */
#include "AccountTestEnv.h"

#include "uIDataVisit.h"
#include "uRunConfigEntity.h"

#include <QJsonDocument>

namespace accounttest {

TPlatformSim& sim()
{
    static TPlatformSim s;
    static bool started = false;
    // A failed start leaves the flag false, so the next call tries again.
    if (!started) {
        QString error;
        started = s.start({}, &error);
        EXPECT_TRUE(started) << error.toStdString();
    }
    return s;
}

QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

QString value(const QString& sql, const QVariantList& params)
{
    auto q = DataVisit()->OpenQuery(sql, 0, params);
    return q && q->next() ? q->value(0).toString() : QStringLiteral("<none>");
}

void exec(const QString& sql, const QVariantList& params)
{
    ASSERT_GE(DataVisit()->ExecuteSQL(sql, true, false, params), 0) << sql.toStdString();
}

void AccountTest::SetUp()
{
    REQUIRE_MYSQL();
    db = std::make_unique<testenv::ClinicDataVisit>();
    ASSERT_TRUE(db->ok()) << db->error();
    ASSERT_TRUE(sim().reset());
    ASSERT_TRUE(sim().clearRequests());
    log = std::make_unique<testenv::CaptureLogger>();
    RunConfig.Platform_server = sim().url();
    RunConfig.RunMode = 1;
}

void AccountTest::TearDown()
{
    log.reset();
    RunConfig.Clear();
}

} // namespace accounttest
