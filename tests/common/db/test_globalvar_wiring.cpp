// The program start creates the process-wide DataVisit from Config.ini
// [ConnSet] and releases it at the end.
#include "TestDb.h"
#include "uGlobalVar.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(GlobalVarWiring, ConnSetCreatesTheProcessWideDataVisit)
{
    REQUIRE_MYSQL();
    testenv::ClinicDatabase schema;
    ASSERT_TRUE(schema.ok()) << schema.error().toStdString();
    QTemporaryDir dir;
    const testenv::MySql m = testenv::mysql();
    {
        QFile ini(dir.filePath(QStringLiteral("Config.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[ConnSet]\r\nDBType=MySQL\r\nServer=%1\r\nPort=%2\r\nDBName=%3\r\nUserName=%4\r\nPassWord=%5\r\n")
                      .arg(m.host)
                      .arg(m.port)
                      .arg(schema.name(), m.user, m.password)
                      .toUtf8());
    }
    TGlobalVarOptions options;
    options.programDir = dir.path();
    ASSERT_TRUE(LoadGlobalVar(options));
    EXPECT_TRUE(DataVisit()->CheckConnectionStatus());
    EXPECT_EQ(DataVisit()->GetPoolName(), QStringLiteral("MySQL_Pooled"));
    EXPECT_EQ(DataVisit()->GetDBName(), schema.name());
    // The clinic schema: the one broker login row the script ships.
    EXPECT_EQ(DataVisit()->ShowRecordCount(QStringLiteral("SELECT * FROM tb_sys_param WHERE param_code = 'MQ_UserName'")), 1);
    FinalizeGlobalVar();
    // Released: the stand-in answers with failure values.
    EXPECT_FALSE(DataVisit()->CheckConnectionStatus());
    EXPECT_EQ(DataVisit()->ExecuteSQL(QStringLiteral("SELECT 1"), true, true), -1);
}
