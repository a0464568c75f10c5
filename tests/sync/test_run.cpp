// One run of the engine: its modes, the control row, progress, and what a
// failed run keeps. The table exchange of mode "2" and the literals of
// GetInsertSql.
#include "SyncTestEnv.h"

#include "commfun.h"
#include "uDataSyncController.h"
#include "uDataVisit.h"
#include "uFoundationVariant.h"
#include "uRunConfigEntity.h"

#include <QDir>

#include <algorithm>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTimeZone>

// Failures show texts as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace synctest;

namespace {

// Runs the engine between two real databases, the clinic's local one and the store behind the
// simulated cloud. A test writes the control row with a mode, prepares rows on either side, calls
// MainSync and then compares both databases, the control row, the recorded requests and the log.
// The simulator's switches make chosen requests fail, to show what a broken run leaves behind and
// that the next one completes. One test at the end converts the control row's entity without any
// database.
const QString kInst = QStringLiteral("I1");
const QString kPush = QStringLiteral("/diagnosisSync/pushSqlData");
const QString kPull = QStringLiteral("/diagnosisSync/pullSqlData");

// Gives the first column of each row as text. A failed query returns one marker entry rather than
// an empty list, so a check for "no rows" cannot pass because of a broken statement.
QStringList Column(QSqlDatabase db, const QString& sql)
{
    QStringList out;
    QSqlQuery q(db);
    if (!q.exec(sql))
        return {QStringLiteral("query failed")};
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// Holds the engine and the helpers that read either database. The engine works on local->dv(), so
// it is built after the base set-up and dropped before the base teardown.
class RunTest : public SyncDbTest {
protected:
    void SetUp() override
    {
        SyncDbTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be asked for here before the databases are used.
        if (IsSkipped() || HasFatalFailure())
            return;
        RunConfig.InstitutionId = kInst;
        RunConfig.DBServerId = QStringLiteral("S-A");
        for (const char* t : {"tb_sys_param", "tb_dict_operator", "tb_data_sync", "tb_data_sync_record"})
            ASSERT_TRUE(storeExec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(t)));
        engine = std::make_unique<TDataSyncController>(QString(), local->dv());
    }
    void TearDown() override
    {
        engine.reset();
        SyncDbTest::TearDown();
    }
    QSqlDatabase localDb() { return local->dv()->GetLongConnection(); }
    // Changes the clinic's database as plain test data. It passes false where Journaled passes
    // true, so these rows do not count as changes to deliver. A negative result means the
    // statement failed.
    bool Local(const QString& sql) { return local->dv()->ExecuteSQL(sql, false, false) >= 0; }
    // Leaves exactly one control row: the given mode, no last sync time, a window of 90 days and
    // progress 0. Each check of Row() starts from this state.
    void ControlRow(const QString& flag)
    {
        ASSERT_TRUE(Local(QStringLiteral("DELETE FROM tb_data_sync_config")));
        ASSERT_TRUE(Local(QStringLiteral("INSERT INTO tb_data_sync_config (cfg_id, cfg_institution_id, cfg_sync_flag, "
                                         "cfg_last_sync_time, cfg_sync_interval, cfg_sync_days, cfg_sync_progress) "
                                         "VALUES ('C1', 'I1', '%1', NULL, 1, 90, 0)")
                              .arg(flag)));
    }
    // Packs the control row into one text: "1|0|90" is mode 1, no last sync time, progress 90.
    // Without a row it is an empty string.
    QString Row() // flag|last time set|progress
    {
        return Column(localDb(), QStringLiteral("SELECT CONCAT(cfg_sync_flag, '|', cfg_last_sync_time IS NOT NULL, '|', "
                                                "cfg_sync_progress) FROM tb_data_sync_config"))
            .value(0);
    }
    // One entry for each end time kept in the store; an empty list means no run has reported its
    // end.
    QStringList StoreRecord()
    {
        return Column(storeDb(), QStringLiteral("SELECT db_server_id FROM tb_data_sync_record"));
    }
    // Writes a parameter as the clinic program would, with a journal row that the next run has to
    // deliver. REPLACE lets a test write the same id again with a new value.
    bool Journaled(int id, const QString& value)
    {
        std::unique_ptr<TDataVisit> w;
        {
            // The variant is needed only while the connection object is made; the inner block ends
            // it before the statement runs, so the engine does not run under it.
            TFoundationVariantScope halvora(HalvoraVariant());
            w = testenv::makeDataVisit(local->name());
        }
        return w->ExecuteSQL(QStringLiteral("REPLACE INTO tb_sys_param (param_id, param_code, param_value, "
                                            "institution_id, create_time) VALUES (?, ?, ?, ?, now())"),
                             false, true, {id, QStringLiteral("P%1").arg(id), value, kInst}) >= 0;
    }
    // Lists the institution's parameters as "5=value" texts. Called on both databases, it shows
    // whether they hold the same rows.
    QStringList Params(QSqlDatabase db)
    {
        return Column(db, QStringLiteral("SELECT CONCAT(param_id, '=', param_value) FROM tb_sys_param WHERE "
                                         "institution_id='I1' ORDER BY param_id"));
    }
    // Collects the progress numbers in the order they were logged, which shows the intermediate
    // steps that the control row overwrites. Lines without a number after the marker are left out.
    QList<int> ProgressLogged()
    {
        QList<int> out;
        static const QRegularExpression re(QStringLiteral("同步进度  =====(\\d+)"));
        for (const QString& line : synclogLines())
            if (const auto m = re.match(line); m.hasMatch())
                out << m.captured(1).toInt();
        return out;
    }
    std::unique_ptr<TDataSyncController> engine;
};

TEST_F(RunTest, EachModeEndsInModeOneWithItsTimesAndProgressHundred)
{
    struct Case {
        const char* flag;
        int pushes; // requests to the push path: pages and the end time
    };
    // The end time is one push in each mode, so mode 9 makes 1. Modes 1 and 3 add one page, and
    // mode 2 adds two, as both the parameter and the operator table hold a row.
    for (const Case c : {Case{"9", 1}, Case{"1", 2}, Case{"3", 2}, Case{"2", 3}}) {
        SCOPED_TRACE(c.flag);
        ControlRow(QString::fromLatin1(c.flag));
        // SetUp runs once for all four modes, so each round clears what the previous one left:
        // journal, operators and end time here, the store's parameters at the end of the loop.
        ASSERT_TRUE(Local(QStringLiteral("DELETE FROM tb_data_sync")));
        ASSERT_TRUE(Local(QStringLiteral("DELETE FROM tb_dict_operator")));
        ASSERT_TRUE(storeExec(QStringLiteral("DELETE FROM tb_data_sync_record")));
        // In mode 2 the local operators decide the direction: with at least one the clinic pushes
        // its tables, with none it pulls the cloud's.
        if (QLatin1String(c.flag) == QLatin1String("2"))
            // One operator: the initial push of whole tables.
            ASSERT_TRUE(Local(QStringLiteral("INSERT INTO tb_dict_operator (user_id, login_name, institution_id, "
                                             "create_time) VALUES ('U1', 'op', 'I1', now() - INTERVAL 1 DAY)")));
        // The value names the mode, so equal parameters on both sides can only come from this
        // round.
        ASSERT_TRUE(Journaled(1, QStringLiteral("v-%1").arg(QLatin1String(c.flag))));
        // Drops the requests of earlier rounds; the count below must belong to this run alone.
        ASSERT_TRUE(sim().clearRequests());
        EXPECT_TRUE(engine->MainSync());
        // The unknown mode 9 also ends in mode 1 with its time set and progress 100, though it
        // exchanged nothing.
        EXPECT_EQ(Row(), QStringLiteral("1|1|100"));
        EXPECT_EQ(StoreRecord(), QStringList{"S-A"});
        EXPECT_EQ(sim().requests(kPush).size(), c.pushes);
        if (QLatin1String(c.flag) == QLatin1String("9")) {
            EXPECT_TRUE(Params(storeDb()).isEmpty()) << "an unknown mode exchanges nothing";
        } else {
            EXPECT_EQ(Params(storeDb()), Params(localDb()));
        }
        // Every journal row the run covered is delivered.
        EXPECT_EQ(Column(localDb(), QStringLiteral("SELECT COUNT(*) FROM tb_data_sync WHERE ds_status<>2")).value(0),
                  QLatin1String(c.flag) == QLatin1String("9") ? "1" : "0");
        ASSERT_TRUE(storeExec(QStringLiteral("DELETE FROM tb_sys_param")));
    }
}

TEST_F(RunTest, AFailedRunKeepsModeTimesAndEndTimeStaysBelowHundredAndTheNextRunCompletes)
{
    ControlRow(QStringLiteral("1"));
    ASSERT_TRUE(Journaled(1, QStringLiteral("a")));
    ASSERT_TRUE(sim().setSwitch(kPush, QJsonObject{{"refuse", true}}));
    EXPECT_FALSE(engine->MainSync());
    ASSERT_TRUE(sim().clearSwitch(kPush));
    // The mode stays, no time is set, and progress stops at 90 because the push failed after the
    // earlier steps were done.
    EXPECT_EQ(Row(), QStringLiteral("1|0|90"));
    EXPECT_TRUE(StoreRecord().isEmpty()) << "no end time for a failed run";
    // No new change is written before this run: the row it delivers is the one the failed run left
    // in the journal.
    EXPECT_TRUE(engine->MainSync());
    EXPECT_EQ(Row(), QStringLiteral("1|1|100"));
    EXPECT_EQ(Params(storeDb()), Params(localDb()));

    // The start time cannot be read: nothing is exchanged, progress stays 6.
    ControlRow(QStringLiteral("3"));
    ASSERT_TRUE(sim().setSwitch(kPull, QJsonObject{{"refuse", true}}));
    EXPECT_FALSE(engine->MainSync());
    ASSERT_TRUE(sim().clearSwitch(kPull));
    EXPECT_EQ(Row(), QStringLiteral("3|0|6"));
}

TEST_F(RunTest, ModeTwoWithAnOperatorCountThatFailsFailsTheRunInsteadOfPulling)
{
    ControlRow(QStringLiteral("2"));
    // Without the table the operator count fails. Read as zero, it would look like a new clinic
    // and start the initial pull, so the error has to end the run.
    ASSERT_TRUE(Local(QStringLiteral("RENAME TABLE tb_dict_operator TO tb_dict_operator_gone")));
    ASSERT_TRUE(sim().clearRequests());
    EXPECT_FALSE(engine->MainSync());
    EXPECT_EQ(Row(), QStringLiteral("2|0|6"));
    EXPECT_EQ(sim().requests(kPull).size(), 1) << "only the start time was asked for";
    // The checks above are EXPECT, which lets the test go on after a mismatch and still give the
    // table its name back.
    ASSERT_TRUE(Local(QStringLiteral("RENAME TABLE tb_dict_operator_gone TO tb_dict_operator")));
}

TEST_F(RunTest, TheInitialPullBringsTheTablesProgressStaysBelowNinetyFiveAndAFailureRollsItAllBack)
{
    ControlRow(QStringLiteral("2"));
    // With a window of 90 days, row 5 is one day old and has to arrive, while row 6 is 100 days
    // old and has to stay behind.
    ASSERT_TRUE(storeExec(QStringLiteral("INSERT INTO tb_sys_param (param_id, param_code, param_value, institution_id, "
                                         "create_time) VALUES (5, 'P5', 'from the cloud', 'I1', now() - INTERVAL 1 DAY), "
                                         "(6, 'P6', 'too old', 'I1', now() - INTERVAL 100 DAY)")));
    ASSERT_TRUE(storeExec(QStringLiteral("INSERT INTO tb_dict_operator (user_id, login_name, institution_id, create_time) "
                                         "VALUES ('U9', 'cloud op', 'I1', now() - INTERVAL 1 DAY)")));
    // Fills Dic_DbList and Sync_All, which the loop below reads.
    ASSERT_TRUE(engine->init());
    // Half of the pulled tables are pulled whole: they take no step of
    // their own, so the steps add up well past 90 and only the cap keeps
    // the pull's progress at 94.
    int pulled = 0;
    // Counts the tables marked for the exchange and enters every second one as pulled whole. The
    // two tables checked later keep their usual treatment, since the window of tb_sys_param is
    // under test, and a table already listed is not entered twice.
    for (auto it = engine->Dic_DbList().cbegin(); it != engine->Dic_DbList().cend(); ++it) {
        if (!it.value())
            continue;
        if (++pulled % 2 == 0 && it.key() != QLatin1String("tb_sys_param") &&
            it.key() != QLatin1String("tb_dict_operator") && !engine->Sync_All().contains(it.key()))
            ASSERT_TRUE(Local(QStringLiteral("INSERT INTO tb_data_sync_all (all_tablename) VALUES ('%1')").arg(it.key())));
    }
    ASSERT_GT(pulled, 2);
    // Reads the lists again, so the engine knows the rows just added and works out TableCount from
    // them.
    ASSERT_TRUE(engine->init());
    // Only tables that take a step of their own are counted: 40 tables with 10 blacklisted and 12
    // pulled whole would give 18.
    EXPECT_EQ(engine->TableCount, int(engine->Dic_DbList().size()) -
                                      Column(localDb(), "SELECT COUNT(*) FROM tb_data_sync_blacklist").value(0).toInt() -
                                      Column(localDb(), "SELECT COUNT(*) FROM tb_data_sync_all").value(0).toInt());

    // The pull of the last table fails: everything the pull ran goes back.
    ASSERT_TRUE(sim().setSwitch(kPull, QJsonObject{{"refuse", true}, {"skip", pulled}}));
    EXPECT_FALSE(engine->MainSync());
    ASSERT_TRUE(sim().clearSwitch(kPull));
    // Row 5 must be absent even if its table was pulled before the refused one. Rows left from a
    // half-finished pull would mix with those of the next attempt.
    EXPECT_TRUE(Params(localDb()).isEmpty());
    EXPECT_EQ(Row(), QStringLiteral("2|0|6"));

    // With the switch gone and the mode still 2, the same pull starts afresh and completes.
    EXPECT_TRUE(engine->MainSync());
    EXPECT_EQ(Params(localDb()), QStringList{"5=from the cloud"}) << "the window is cfg_sync_days long";
    EXPECT_EQ(Column(localDb(), "SELECT login_name FROM tb_dict_operator"), QStringList{"cloud op"});
    EXPECT_EQ(Row(), QStringLiteral("1|1|100"));
    const QList<int> progress = ProgressLogged();
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 100);
    // The first 95 marks the end of the pull. What was logged before it, including the steps of
    // the failed run, has to stay at 94 or less.
    const qsizetype at95 = progress.indexOf(95);
    ASSERT_GE(at95, 0);
    for (qsizetype i = 0; i < at95; ++i)
        EXPECT_LE(progress[i], 94) << "only a completed run reads 100";
    // Without this the check above would also pass if the steps never came near the limit.
    EXPECT_EQ(*std::max_element(progress.begin(), progress.begin() + at95), 94) << "the cap was reached";
}

TEST_F(RunTest, AStatementOfThePullThatFailsHereIsSkippedAloneAndTheRestOfItsBatchStays)
{
    ControlRow(QStringLiteral("2"));
    // Here the value may be 8 characters long: the cloud's row 3 does not
    // fit (strict mode refuses it); the statements travel in batches.
    ASSERT_TRUE(Local(QStringLiteral("ALTER TABLE tb_sys_param MODIFY param_value varchar(8) NOT NULL DEFAULT ''")));
    QStringList expected;
    for (int id = 1; id <= 60; ++id) {
        const QString value = id == 3 ? QStringLiteral("far too long here") : QStringLiteral("v%1").arg(id);
        // The first arg fills both places of %1, the second the value: row 7 becomes (7, 'P7',
        // 'v7', ...).
        ASSERT_TRUE(storeExec(QStringLiteral("INSERT INTO tb_sys_param (param_id, param_code, param_value, institution_id, "
                                             "create_time) VALUES (%1, 'P%1', '%2', 'I1', now() - INTERVAL 1 DAY)")
                                  .arg(id)
                                  .arg(value)));
        if (id != 3)
            expected << QStringLiteral("%1=%2").arg(id).arg(value);
    }
    // One refused statement does not fail the run; it is left out and the other 59 rows remain.
    EXPECT_TRUE(engine->MainSync());
    QStringList got = Params(localDb());
    // Both lists are sorted as text, where "10=v10" comes before "2=v2", so the order the database
    // returns does not matter.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
}

TEST_F(RunTest, GetInsertSqlWritesEveryValueSoTheCloudsRowIsTheSame)
{
    const QStringList columns = {"user_issue_id", "issue_one", "issue_tow", "issue_three", "answer_one",
                                 "answer_tow", "answer_three", "institution_id", "create_time", "create_user"};
    // SetUp does not clear this table in the store, and the comparison below covers all of its
    // rows.
    ASSERT_TRUE(storeExec(QStringLiteral("DELETE FROM tb_user_encrypted")));
    // Each value breaks careless quoting in its own way: an apostrophe, a backslash right before
    // the closing quote, blanks only, a null string, a line break with a four-byte character, and
    // a text that would close the row and open another.
    const QStringList tricky = {QStringLiteral("it's"), QStringLiteral("back\\slash\\"), QStringLiteral("   "),
                                QString(), QStringLiteral("两行\r\n😀"), QStringLiteral("a'),('b")};
    // The values are bound, not written into the statement, so they reach the local table exactly
    // as listed. The empty QVariant puts NULL into issue_tow, which must not come back as empty
    // text.
    for (int i = 0; i < tricky.size(); ++i)
        ASSERT_GE(local->dv()->ExecuteSQL(QStringLiteral("INSERT INTO tb_user_encrypted (user_issue_id, issue_one, "
                                                         "issue_tow, institution_id, create_time) VALUES (?, ?, ?, "
                                                         "'I1', '2024-01-05 08:09:10')"),
                                          false, false, {QStringLiteral("Q%1").arg(i), tricky[i], QVariant()}),
                  0);
    // Called directly, without init() or a run; it returns one statement for each row selected.
    const QStringList statements =
        engine->GetInsertSql(QStringLiteral("tb_user_encrypted"), QStringLiteral("SELECT * FROM tb_user_encrypted"));
    ASSERT_EQ(statements.size(), tricky.size());
    TsyncDmlReq req;
    req.setInstitutionId(kInst);
    // The statements go into the request just as GetInsertSql returned them, so its output has to
    // be in the form the push expects.
    req.setSqlList(statements);
    QString msg;
    ASSERT_TRUE(engine->PushSqlData(req, msg)) << msg.toStdString();
    // Compares all ten columns, also those never filled here, so a NULL that turned into another
    // value would show.
    EXPECT_EQ(hexRows(storeDb(), "tb_user_encrypted", columns, "user_issue_id"),
              hexRows(localDb(), "tb_user_encrypted", columns, "user_issue_id"));
}

TEST_F(RunTest, AnExistingPictureIsNotFetchedAndAFailedOneDoesNotFailTheRun)
{
    ControlRow(QStringLiteral("1"));
    QDir().mkpath(programDir() + QStringLiteral("data"));
    // This file exists before the run, so its picture must not be requested at all.
    QFile have(programDir() + QStringLiteral("data/have.png"));
    ASSERT_TRUE(have.open(QIODevice::WriteOnly));
    have.write("x");
    have.close();
    // U1 has its picture already, U2 asks for one the server cannot give, and U3 names a file
    // outside the data folder. None of the three may fail the run.
    ASSERT_TRUE(Local(QStringLiteral("INSERT INTO tb_dict_operator (user_id, login_name, institution_id, "
                                     "head_portrait_url, head_portrait) VALUES ('U1', 'a', 'I1', '%1/pic/have', "
                                     "'have.png'), ('U2', 'b', 'I1', '%1/pic/missing', 'missing.png'), "
                                     "('U3', 'c', 'I1', '%1/pic/escape', '../escape.png')")
                          .arg(sim().url())));
    ASSERT_TRUE(sim().clearRequests());
    EXPECT_TRUE(engine->MainSync());
    EXPECT_EQ(Row(), QStringLiteral("1|1|100"));
    EXPECT_EQ(sim().requests(QStringLiteral("/pic/have")).size(), 0);
    // Seen from the data folder, ../escape.png would land here in the program folder.
    EXPECT_FALSE(QFile::exists(programDir() + QStringLiteral("escape.png")));
    QFile::remove(have.fileName());
}

TEST_F(RunTest, EveryTableThatCannotBeSelectedByInstitutionAndTimeIsBlacklisted)
{
    // Looks for tables missing from the blacklist. A table with only one of the two columns counts
    // 1, which is less than 2, and must be listed; the control table must be listed whatever its
    // columns are. A failed query returns its marker and fails the check too.
    const QStringList missing = Column(
        localDb(),
        QStringLiteral("SELECT t.TABLE_NAME FROM information_schema.TABLES t WHERE t.TABLE_SCHEMA = DATABASE() AND "
                       "t.TABLE_TYPE = 'BASE TABLE' AND (t.TABLE_NAME = 'tb_data_sync_config' OR "
                       "(SELECT COUNT(*) FROM information_schema.COLUMNS c WHERE c.TABLE_SCHEMA = t.TABLE_SCHEMA AND "
                       "c.TABLE_NAME = t.TABLE_NAME AND c.COLUMN_NAME IN ('institution_id', 'create_time')) < 2) "
                       "AND t.TABLE_NAME NOT IN (SELECT blacklist_tablename FROM tb_data_sync_blacklist)"));
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char(',')).toStdString();
    // Exactly one entry is wanted: TableCount is checked against the number of blacklist rows, so
    // a double entry would be subtracted twice.
    EXPECT_EQ(Column(localDb(), "SELECT COUNT(*) FROM tb_data_sync_blacklist WHERE "
                                "blacklist_tablename='tb_data_sync_config'"),
              QStringList{"1"});
}

TEST(SyncConfigEntity, JsonFormsKeepEveryMemberWithTheDateAsUtc)
{
    Ttb_data_sync_configEntity e;
    e.cfg_id = QStringLiteral("0123456789abcdef0123456789abcdef");
    e.cfg_institution_id = QStringLiteral("I1");
    e.cfg_sync_flag = QStringLiteral("2");
    // Given in UTC, so the text below shows the same clock time with a Z on a machine in any time
    // zone.
    e.cfg_last_sync_time = QDateTime(QDate(2024, 1, 5), QTime(8, 9, 10), QTimeZone::utc());
    e.cfg_sync_interval = 1;
    e.cfg_sync_days = 90;
    e.cfg_sync_progress = 55;
    const QString json = e.ToJsonString();
    EXPECT_TRUE(json.contains(QStringLiteral("\"cfg_last_sync_time\":\"2024-01-05T08:09:10Z\""))) << json.toStdString();
    Ttb_data_sync_configEntity back;
    ASSERT_TRUE(back.FromJsonString(json));
    // Comparing the second text with the first covers all members at once, the date included.
    EXPECT_EQ(back.ToJsonString(), json);
    EXPECT_FALSE(back.FromJsonString(QStringLiteral("[]")));
}

} // namespace
