// The statements the service sends for the cloud to run: their texts, and
// that no value can leave its literal on the cloud's server.
#include "SyncTestEnv.h"

#include "commfun.h"
#include "uDataSyncController.h"
#include "uSyncStatements.h"

#include <QSqlQuery>

using namespace synctest;

namespace {

// Compares the statement builders' texts with exact strings, then runs some of them against the
// simulated cloud's MySQL store through TDataSyncController. The text test works on strings alone,
// with a fixed kNow and a null kZero, which renders as 1899-12-30 00:00:00. The store tests start
// from emptied tables and one seeded row, so a count of rows shows whether a value stayed inside
// its quotes.
const QDateTime kZero;
const QDateTime kNow(QDate(2024, 1, 5), QTime(8, 9, 10));

TEST(SyncStatements, TextsOfTheSelectsAndTheEndTime)
{
    EXPECT_EQ(PullTableSelectSql("tb_sys_param", "I1", kZero, kNow),
              "SELECT DISTINCT * FROM tb_sys_param WHERE institution_id='I1' AND (create_time BETWEEN "
              "'1899-12-30 00:00:00' and '2024-01-05 08:09:10')");
    // The journal table is filtered by its own columns, ds_institution_id and ds_datetime, where
    // other tables use institution_id and create_time.
    EXPECT_EQ(PullTableSelectSql("tb_data_sync", "I1", kNow.addDays(-1), kNow),
              "SELECT DISTINCT * FROM tb_data_sync WHERE ds_institution_id='I1' AND (ds_datetime BETWEEN "
              "'2024-01-04 08:09:10' and '2024-01-05 08:09:10') ");
    // The quote in the server id comes out behind a backslash: S'1 becomes 'S\'1'.
    EXPECT_EQ(PullOtherServersJournalSql("I1", kZero, kNow, "S'1"),
              "SELECT DISTINCT * FROM tb_data_sync WHERE ds_institution_id='I1' AND (ds_datetime BETWEEN "
              "'1899-12-30 00:00:00' and '2024-01-05 08:09:10') AND db_server_id<>'S\\'1'");
    EXPECT_EQ(SyncRecordSelectSql("S\\"), "SELECT DISTINCT * FROM tb_data_sync_record WHERE db_server_id='S\\\\' ");
    EXPECT_EQ(UpdateEndTimeSql("S1", kNow),
              "REPLACE INTO `tb_data_sync_record`( `db_server_id`, `last_sync_time` ) VALUES ( 'S1','2024-01-05 08:09:10');");
    // A table name can't be quoted like a value, so a name that isn't a plain identifier gives no
    // statement. A null and an empty QString compare equal here, so either passes.
    for (const char* bad : {"", "t;DROP TABLE x", "t x", "`t`", "db.t", "t--"})
        EXPECT_EQ(PullTableSelectSql(QString::fromLatin1(bad), "I1", kZero, kNow), QString()) << bad;
}

class SyncStatementsStoreTest : public SyncTest {
protected:
    void SetUp() override
    {
        SyncTest::SetUp();
        REQUIRE_MYSQL();
        ASSERT_TRUE(storeExec(QStringLiteral("DELETE FROM tb_user_encrypted")));
        ASSERT_TRUE(storeExec(QStringLiteral("DELETE FROM tb_data_sync_record")));
        ASSERT_TRUE(storeExec(QStringLiteral("INSERT INTO tb_user_encrypted (user_issue_id, institution_id, create_time) "
                                             "VALUES ('Q1', 'I1', '2024-01-05 08:00:00')")));
    }
    // Returns the number of statements in the answer, or -1 when there is no answer. A select that
    // matches nothing (0) thus stays distinct from one that failed.
    int pulled(const QString& institution)
    {
        TpullDataReq req;
        req.setInstitutionId(institution);
        req.setTableName(QStringLiteral("tb_user_encrypted"));
        req.setselectSql(PullTableSelectSql(QStringLiteral("tb_user_encrypted"), institution, kZero, kNow));
        const auto rsp = TDataSyncController().PullSqlData(req);
        return rsp ? int(rsp->replaceSqlList().size()) : -1;
    }
};

TEST_F(SyncStatementsStoreTest, NoValueLeavesItsLiteralOnTheCloudsServer)
{
    EXPECT_EQ(pulled(QStringLiteral("I1")), 1);
    // Had a value left its literal, the OR conditions would match the seeded row and give 1, and a
    // swallowed closing quote would break the syntax and give -1. Only 0 shows that the whole text
    // was compared as a value.
    for (const char* hostile : {"x' OR '1'='1", "x\\' OR 1=1 -- ", "x\\", "I1\\", "x\" OR \"1\"=\"1"})
        EXPECT_EQ(pulled(QString::fromLatin1(hostile)), 0) << hostile;
}

TEST_F(SyncStatementsStoreTest, TheEndTimeOfAServerIdWithQuoteAndBackslashIsStoredAndReadBack)
{
    // The id ends in a backslash, directly before the closing quote, where an unescaped one would
    // turn that quote into part of the text.
    const QString id = QStringLiteral("SRV'\\");
    TsyncDmlReq push;
    push.setInstitutionId(QStringLiteral("I1"));
    push.sqlList() << Base64EncodeStr(UpdateEndTimeSql(id, kNow));
    QString msg;
    ASSERT_TRUE(TDataSyncController().PushSqlData(push, msg)) << msg.toStdString();
    QSqlQuery q(storeDb());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT db_server_id, last_sync_time FROM tb_data_sync_record")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), id);
    EXPECT_EQ(q.value(1).toDateTime(), kNow);
    EXPECT_FALSE(q.next());

    TpullDataReq req;
    req.setInstitutionId(QStringLiteral("I1"));
    req.setStartTime(kNow);
    req.setTableName(QStringLiteral("tb_data_sync_record"));
    req.setselectSql(SyncRecordSelectSql(id));
    const auto rsp = TDataSyncController().PullSqlData(req);
    ASSERT_TRUE(rsp);
    ASSERT_EQ(rsp->replaceSqlList().size(), 1);
    // The time is the last value of the tuple, so the end of the statement is enough to check it.
    EXPECT_TRUE(rsp->replaceSqlList().at(0).endsWith(QStringLiteral("'2024-01-05 08:09:10');")));
}

} // namespace
