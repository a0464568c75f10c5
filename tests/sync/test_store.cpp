// The simulated cloud stores what the service pushes: statements round-trip
// through the store byte for byte, a page is all or nothing, a page whose
// answer was lost and that is sent again has the effect of one, and the
// journal rows keep the forms the service reads back.
#include "SyncTestEnv.h"

#include "commfun.h"
#include "uDataSyncController.h"
#include "uDataVisit.h"
#include "uSqlText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QUrl>

using namespace synctest;

namespace {

// Pushes pages of statements to the simulated cloud and checks the result on two sides: directly
// in the store's database and through what a pull gives back. Replace and Rendered build
// statements with their values written in as literals, StoreTest::push encodes and sends them, and
// StoreTest::pull returns the statements the cloud makes from its rows. Several tests also set
// switches on the simulator, which must happen before the push they are meant to disturb. The
// store outlives a single test, so the fixture empties its tables first.
const QString kPush = QStringLiteral("/diagnosisSync/pushSqlData");

const QStringList kColumns = {"user_issue_id", "issue_one",   "issue_tow",      "issue_three", "answer_one",
                              "answer_tow",    "answer_three", "institution_id", "create_time", "create_user"};

// Builds one placeholder per column and lets RenderSql fill them in, so values must follow the
// order of columns. Two columns give "VALUES (?, ?)" before rendering. A rendering failure is
// recorded by EXPECT_TRUE, but the test goes on with whatever text is in sql.
QString Replace(const QString& table, const QStringList& columns, const TSqlParams& values)
{
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    QString sql;
    EXPECT_TRUE(RenderSql(QStringLiteral("REPLACE INTO %1 (%2) VALUES (%3)")
                              .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                          values, {}, &sql));
    return sql;
}

// For statements whose shape Replace can't give, such as selects with a WHERE clause.
QString Rendered(const QString& sql, const TSqlParams& values)
{
    QString out;
    EXPECT_TRUE(RenderSql(sql, values, {}, &out));
    return out;
}

// Gives -1 when the query fails or has no row, so a broken query can't pass for a count of 0.
int StoreCount(const QString& sql)
{
    QSqlQuery q(storeDb());
    return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
}

// Works with two databases: the local clinic one behind local->dv(), and the store behind
// storeDb(). Comparing them shows what the trip through the cloud did to a row.
class StoreTest : public SyncDbTest {
protected:
    void SetUp() override
    {
        SyncDbTest::SetUp();
        // A skip or a failed ASSERT in the base SetUp returns from that function only. Without
        // this check the code below would go on without a usable database.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(storeDb().isOpen());
        for (const char* t : {"tb_user_encrypted", "tb_dict_operator", "tb_sys_param", "tb_data_sync",
                              "tb_data_sync_record"})
            ASSERT_TRUE(storeExec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(t)));
    }
    // Sends the statements as one page, each Base64-encoded by itself. The message is copied out
    // on success and on failure alike, so a caller's msg never keeps the text of an earlier push.
    bool push(const QStringList& statements, QString* msg = nullptr)
    {
        TsyncDmlReq req;
        req.setInstitutionId(QStringLiteral("I1"));
        for (const QString& s : statements)
            req.sqlList() << Base64EncodeStr(s);
        QString m;
        const bool ok = ctl.PushSqlData(req, m);
        if (msg)
            *msg = m;
        return ok;
    }
    // A missing answer is recorded as a failure before the empty list is returned, so a test that
    // expects no rows can't pass because the pull failed.
    QStringList pull(const QString& table, const QString& select)
    {
        TpullDataReq req;
        req.setInstitutionId(QStringLiteral("I1"));
        req.setTableName(table);
        req.setselectSql(select);
        const auto rsp = ctl.PullSqlData(req);
        EXPECT_TRUE(rsp);
        return rsp ? rsp->replaceSqlList() : QStringList();
    }
    TDataSyncController ctl;
};

TEST_F(StoreTest, RowsRoundTripThroughTheStoreIntoAnEmptySchemaUnchanged)
{
    const QString digest = QStringLiteral("5E884898DA28047151D0E56F8DC6292773603D0D6AABBDD62A11EF721D1542D8");
    const QString answer = QStringLiteral("答案-SECRET-7d1e");
    seedSecret(digest);
    seedSecret(answer);
    const QStringList tricky = {
        QStringLiteral("it's"),          QStringLiteral("back\\slash"),  QStringLiteral("trailing\\"),
        QStringLiteral("nul") + QChar(0) + QStringLiteral("x"),           QStringLiteral("cr\r\nlf"),
        QStringLiteral("诊所名称"),      QStringLiteral("emoji 😀🏥"),   QStringLiteral("double \"q\" ; --"),
        QStringLiteral("ctrl") + QChar(0x1a),
    };
    // The rows, written locally the way the service writes (bound values).
    QStringList pushed;
    // Each text appears in several columns, and issue_tow takes the next text of the list,
    // wrapping round at the end: row 8 holds the control character in issue_one and "it's" in
    // issue_tow. QVariant() and QString() put values without text into the row, and the seconds of
    // create_time differ from row to row.
    for (int i = 0; i < tricky.size(); ++i) {
        const TSqlParams row = {QStringLiteral("Q%1").arg(i), tricky.at(i), tricky.at((i + 1) % tricky.size()),
                                QVariant(), answer + tricky.at(i), tricky.at(i), QString(),
                                QStringLiteral("I1"), QDateTime(QDate(2024, 1, 5), QTime(8, 9, i)), QStringLiteral("u")};
        QStringList marks;
        for (int k = 0; k < kColumns.size(); ++k)
            marks << QStringLiteral("?");
        // The local row is written with bound values while the pushed one carries the same values
        // as literals. Equal rows later on mean that rendering gave the same bytes as binding.
        ASSERT_EQ(local->dv()->ExecuteSQL(QStringLiteral("INSERT INTO tb_user_encrypted (%1) VALUES (%2)")
                                              .arg(kColumns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                                          true, false, row),
                  1);
        pushed << Replace(QStringLiteral("tb_user_encrypted"), kColumns, row);
    }
    pushed << Replace(QStringLiteral("tb_dict_operator"), {"user_id", "login_name", "user_pass", "institution_id"},
                      {QStringLiteral("U1"), QStringLiteral("op\\'1"), digest, QStringLiteral("I1")});
    // The operator row is written locally from its rendered text, so both databases get it from
    // the same statement.
    ASSERT_EQ(local->dv()->ExecuteSQL(pushed.last(), false, false), 1);

    QString msg;
    ASSERT_TRUE(push(pushed, &msg)) << msg.toStdString();
    const QString order = QStringLiteral("user_issue_id");
    // The local rows are the reference for both later comparisons. The fixed order matters, since
    // the lists are compared position by position.
    const QStringList localRows = hexRows(local->dv()->GetFnConnection(), "tb_user_encrypted", kColumns, order);
    EXPECT_EQ(hexRows(storeDb(), "tb_user_encrypted", kColumns, order), localRows);

    const QStringList pulled = pull(QStringLiteral("tb_user_encrypted"),
                                    Rendered(QStringLiteral("SELECT * FROM tb_user_encrypted WHERE institution_id=? "
                                                            "ORDER BY user_issue_id"),
                                             {QStringLiteral("I1")}));
    ASSERT_EQ(pulled.size(), tricky.size());
    const QStringList ops = pull(QStringLiteral("tb_dict_operator"),
                                 QStringLiteral("SELECT * FROM tb_dict_operator WHERE institution_id='I1'"));
    ASSERT_EQ(ops.size(), 1);

    testenv::ClinicDataVisit empty; // a second clinic, installed as DataVisit()
    ASSERT_TRUE(empty.ok()) << empty.error();
    // MySQL counts a REPLACE that displaces an old row as two affected rows. A result of 1
    // therefore also shows that each statement added a row and overwrote none.
    for (const QString& s : pulled + ops)
        EXPECT_EQ(DataVisit()->ExecuteSQL(s, false, false), 1);
    EXPECT_EQ(hexRows(empty.dv()->GetFnConnection(), "tb_user_encrypted", kColumns, order), localRows);
    const QStringList opColumns = {"user_id", "login_name", "user_pass", "institution_id"};
    // DataVisit() now means the second clinic, so the first one has to be reached through local.
    EXPECT_EQ(hexRows(empty.dv()->GetFnConnection(), "tb_dict_operator", opColumns, "user_id"),
              hexRows(local->dv()->GetFnConnection(), "tb_dict_operator", opColumns, "user_id"));
}

TEST_F(StoreTest, APageWithOneFailingStatementLeavesTheStoreAsItWas)
{
    const QString ok1 = Replace("tb_sys_param", {"param_code", "param_value"}, {QStringLiteral("P1"), QStringLiteral("a")});
    // P1 is committed by a page of its own, so the next page has an existing row to change as well
    // as a new one to add.
    ASSERT_TRUE(push({ok1}));
    const QString ok2 = Replace("tb_sys_param", {"param_code", "param_value"}, {QStringLiteral("P2"), QStringLiteral("b")});
    const QString update = QStringLiteral("UPDATE tb_sys_param SET param_value='changed' WHERE param_code='P1'");
    const QString bad = QStringLiteral("INSERT INTO tb_sys_param (no_such_column) VALUES ('x')");
    QString msg;
    // The two good statements come first. They have already run when the third fails, so both the
    // new row and the changed value must be undone.
    EXPECT_FALSE(push({ok2, update, bad}, &msg));
    // Statements are counted from 1 in the message, and 1054 is MySQL's number for an unknown
    // column.
    EXPECT_EQ(msg, QStringLiteral("第3条语句执行失败，错误号1054"));
    EXPECT_EQ(StoreCount("SELECT COUNT(*) FROM tb_sys_param WHERE param_code='P2'"), 0);
    EXPECT_EQ(StoreCount("SELECT COUNT(*) FROM tb_sys_param WHERE param_code='P1' AND param_value='a'"), 1);
    // A value too long for its column fails the page too (strict session).
    EXPECT_FALSE(push({ok2, Replace("tb_sys_param", {"param_code"}, {QStringLiteral("X").repeated(65)})}, &msg));
    // Only P1 is left: the P2 row placed ahead of the overlong value went with its page.
    EXPECT_EQ(StoreCount("SELECT COUNT(*) FROM tb_sys_param"), 1);
}

TEST_F(StoreTest, APageWhoseAnswerWasLostIsSentAgainAndCountsOnce)
{
    // Journaled statements set values, so a page the cloud applied and sent
    // again leaves what one application leaves.
    ASSERT_TRUE(sim().setSwitch(kPush, {{"applyThenClose", true}, {"times", 1}}));
    // REPLACE swaps the row with key R1 for an equal one, and the UPDATE sets a fixed value
    // instead of adding to the old one. Running the page twice therefore ends in the same row.
    const QStringList page = {
        Replace("tb_user_encrypted", {"user_issue_id", "issue_one"}, {QStringLiteral("R1"), QStringLiteral("1")}),
        QStringLiteral("UPDATE tb_user_encrypted SET issue_tow='2' WHERE user_issue_id='R1'"),
    };
    // The first answer never arrives, so push can only report success if the client sends the page
    // again.
    EXPECT_TRUE(push(page));
    // A lower bound, because the number of resends is up to the client and its network layer.
    EXPECT_GE(sim().requests(kPush).size(), 2);
    EXPECT_FALSE(sim().control("/switches", {}, false).contains(kPush)); // applied once, then gone
    EXPECT_EQ(StoreCount("SELECT COUNT(*) FROM tb_user_encrypted WHERE user_issue_id='R1' AND issue_one='1' AND "
                         "issue_tow='2'"),
              1);
    // The count without a condition rules out a second row left behind by the resend.
    EXPECT_EQ(StoreCount("SELECT COUNT(*) FROM tb_user_encrypted"), 1);
}

TEST_F(StoreTest, ApplyThenCloseAppliesThePageExactlyOnceAndAnswersNothing)
{
    // One request on a socket of its own (no client that sends it again):
    // a page that adds a row each time it runs shows how often it ran.
    ASSERT_TRUE(sim().setSwitch(kPush, {{"applyThenClose", true}, {"times", 1}}));
    // Both inserts use the same param_code, which the table accepts, so every run of the page adds
    // two rows.
    const QStringList page = {QStringLiteral("INSERT INTO tb_sys_param (param_code, param_value) VALUES ('AC1', 'a')"),
                              QStringLiteral("INSERT INTO tb_sys_param (param_code, param_value) VALUES ('AC1', 'b')")};
    QJsonArray list;
    for (const QString& s : page)
        list.append(Base64EncodeStr(s));
    // The request is put together by hand, so Content-Length must be the size of these UTF-8 bytes
    // and not a count of characters.
    const QByteArray body = QJsonDocument(QJsonObject{{"institutionId", "I1"}, {"sqlList", list}}).toJson(QJsonDocument::Compact);
    const QUrl url(sim().url());
    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port()));
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("POST " + kPush.toUtf8() + " HTTP/1.1\r\nHost: " + url.host().toUtf8()
                 + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                 + "\r\n\r\n" + body);
    ASSERT_TRUE(socket.waitForBytesWritten(5000));
    QByteArray answer;
    // The loop ends when the peer closes or when nothing arrives for ten seconds. The state check
    // further down tells the two apart, since after a timeout the socket would still be connected.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        answer += socket.readAll();
    // Takes bytes that may have come in together with the close, after which the loop no longer
    // runs.
    answer += socket.readAll();
    EXPECT_EQ(socket.state(), QAbstractSocket::UnconnectedState);
    EXPECT_TRUE(answer.isEmpty()) << answer.toStdString();
    EXPECT_EQ(sim().requests(kPush).size(), 1);
    // Two rows mean one run of the page. None would mean it was dropped, four that it ran twice.
    EXPECT_EQ(StoreCount("SELECT COUNT(*) FROM tb_sys_param WHERE param_code='AC1'"), 2);
    // The switch is spent: the same page sent again runs once more and is
    // answered.
    QString msg;
    EXPECT_TRUE(push(page, &msg)) << msg.toStdString();
    // The two rows of the first run plus two of this one.
    EXPECT_EQ(StoreCount("SELECT COUNT(*) FROM tb_sys_param WHERE param_code='AC1'"), 4);
}

TEST_F(StoreTest, SkipLetsTheFirstRequestsPassBeforeTheSwitchApplies)
{
    // The first request passes, then the next three get status 500. Three is also the number of
    // attempts the client makes for one push, so the S2 page uses up the switch and the S3 page
    // finds it gone.
    ASSERT_TRUE(sim().setSwitch(kPush, {{"skip", 1}, {"status", 500}, {"times", 3}}));
    EXPECT_TRUE(push({Replace("tb_sys_param", {"param_code"}, {QStringLiteral("S1")})}));
    QString msg;
    // A fourth attempt would have passed the switch and stored S2.
    EXPECT_FALSE(push({Replace("tb_sys_param", {"param_code"}, {QStringLiteral("S2")})}, &msg));
    // Status 500 brings no message from the cloud, so the text stays empty, unlike the page with a
    // failing statement, where it names the statement and the error.
    EXPECT_EQ(msg, QString());
    EXPECT_TRUE(push({Replace("tb_sys_param", {"param_code"}, {QStringLiteral("S3")})}));
    EXPECT_EQ(StoreCount("SELECT COUNT(*) FROM tb_sys_param WHERE param_code IN ('S1','S3')"), 2);
    EXPECT_EQ(StoreCount("SELECT COUNT(*) FROM tb_sys_param WHERE param_code='S2'"), 0);
}

TEST_F(StoreTest, JournalRowsAreStoredRunAndPulledInTheFormsTheServiceReads)
{
    // The text mixes Chinese characters, a backslash and a quote. The 80 letters make it long
    // enough that its Base64 form, encoded again, runs over more than one line.
    const QString statement = QStringLiteral("REPLACE INTO tb_sys_param (param_code, param_value) VALUES ('J1', '%1')")
                                  .arg(SqlEscapeText(QStringLiteral("日志 \\ ' ") + QStringLiteral("y").repeated(80)));
    const QString dsSql = Base64EncodeStr(statement); // as the journal keeps it
    // A journal row pushed in the form of the service's own journal rows:
    // ds_sql Base64-encoded once more, with its line breaks.
    const QString row = QStringLiteral(
        "REPLACE INTO `tb_data_sync`( `ds_id`, `ds_sql`,  `ds_datetime`, `ds_institution_id`, `ds_status`,  "
        "`ds_db_ver`,  `ds_app_ver`,  `ds_tablename`,  `db_server_id`, `institution_id`) VALUES ( "
        "'D1','%1','2024-01-05 08:09:10.123456','I1','1','3','1.0','tb_sys_param','SRV-A','I1');")
                            .arg(StrToBase64(dsSql));
    // Guards the test's own setup: if the text were too short for a line break, the push below
    // would no longer cover the broken-up form.
    ASSERT_TRUE(StrToBase64(dsSql).contains(QStringLiteral("\r\n")));
    QString msg;
    ASSERT_TRUE(push({row}, &msg)) << msg.toStdString();
    // The store holds ds_sql with the outer Base64 layer taken off, so it equals dsSql and not the
    // text that was pushed.
    EXPECT_EQ(StoreCount(QStringLiteral("SELECT COUNT(*) FROM tb_data_sync WHERE ds_id='D1' AND ds_sql='%1'").arg(dsSql)), 1);
    // Pushing the journal row also ran the statement inside it, which is where the J1 row comes
    // from.
    EXPECT_EQ(StoreCount("SELECT COUNT(*) FROM tb_sys_param WHERE param_code='J1'"), 1);

    // Another server's rows in one statement; ds_sql between the first
    // "','" and the next of each tuple.
    const QStringList pulled = pull(QStringLiteral("tb_data_sync"),
                                    Rendered(QStringLiteral("SELECT DISTINCT * FROM tb_data_sync WHERE ds_institution_id=? "
                                                            "AND db_server_id<>?"),
                                             {QStringLiteral("I1"), QStringLiteral("SRV-B")}));
    ASSERT_EQ(pulled.size(), 1);
    const QString values = pulled.at(0).section(QStringLiteral("VALUES"), 1).trimmed();
    // Cutting at "','" gives "('D1" as piece 0 and ds_sql as piece 1. This works because ds_id and
    // ds_sql are the first two columns and because Base64 contains neither quotes nor commas.
    const QString value = values.section(QStringLiteral("','"), 1, 1);
    EXPECT_EQ(Base64DecodeStr(value), statement);
    // The fraction of a second must survive to all six digits.
    EXPECT_TRUE(values.contains(QStringLiteral("'2024-01-05 08:09:10.123456'")));
    // The only journal row belongs to SRV-A, so leaving that server out gives an answer without
    // statements, not a failed pull.
    EXPECT_TRUE(pull(QStringLiteral("tb_data_sync"),
                     QStringLiteral("SELECT * FROM tb_data_sync WHERE db_server_id<>'SRV-A'")).isEmpty());

    // The end time of a run and the form the next run's start is read from.
    ASSERT_TRUE(push({QStringLiteral("REPLACE INTO `tb_data_sync_record`( `db_server_id`, `last_sync_time` ) VALUES "
                                     "( 'SRV-A','2024-01-05 09:00:00');")}));
    const QStringList record = pull(QStringLiteral("tb_data_sync_record"),
                                    QStringLiteral("SELECT DISTINCT * FROM tb_data_sync_record WHERE db_server_id='SRV-A' "));
    ASSERT_EQ(record.size(), 1);
    const QString behind = record.at(0).section(QStringLiteral("SRV-A"), 1);
    // Behind the id the text reads "','2024-01-05 09:00:00');". The first cut drops everything up
    // to "','", the second everything from "')", and the bare time is left. An extra column after
    // last_sync_time would break this reading.
    EXPECT_EQ(behind.section(QStringLiteral("','"), 1).section(QStringLiteral("')"), 0, 0),
              QStringLiteral("2024-01-05 09:00:00"));
}

TEST_F(StoreTest, TheControlPathReadsTheStoreAndNothingElse)
{
    ASSERT_TRUE(push({Replace("tb_sys_param", {"param_code", "param_value"},
                              {QStringLiteral("C1"), QStringLiteral("诊所 'a'\\")})}));
    const QJsonObject read = sim().control(
        "/store/query", {{"sql", "SELECT param_code, param_value, param_ramark FROM tb_sys_param WHERE param_code='C1'"}});
    EXPECT_TRUE(read.value("ok").toBool());
    EXPECT_EQ(read.value("columns").toArray(), (QJsonArray{"param_code", "param_value", "param_ramark"}));
    // The push didn't set param_ramark, and the control path shows it as an empty string.
    EXPECT_EQ(read.value("rows").toArray(), (QJsonArray{QJsonArray{"C1", "诊所 'a'\\", ""}}));
    // The second text starts with a valid SELECT, so looking at the first word alone would not be
    // enough to refuse it.
    for (const char* sql : {"DELETE FROM tb_sys_param", "SELECT 1; DELETE FROM tb_sys_param"})
        EXPECT_FALSE(sim().control("/store/query", {{"sql", sql}}).value("ok").toBool()) << sql;
    // The row pushed at the start is still there after both refused deletes.
    EXPECT_EQ(StoreCount("SELECT COUNT(*) FROM tb_sys_param WHERE param_code='C1'"), 1);
}

TEST_F(StoreTest, APullRunsOneSelectAndNothingElse)
{
    ASSERT_TRUE(push({Replace("tb_sys_param", {"param_code"}, {QStringLiteral("V1")})}));
    TpullDataReq req;
    req.setInstitutionId(QStringLiteral("I1"));
    req.setTableName(QStringLiteral("tb_sys_param"));
    // The INTO OUTFILE text is a single SELECT that would write a file on the server. It has to be
    // refused although it starts like an allowed statement and contains no second one.
    for (const char* sql : {"DELETE FROM tb_sys_param", "SELECT 1; DELETE FROM tb_sys_param",
                            "SELECT * FROM tb_sys_param INTO OUTFILE '/tmp/x'", "UPDATE tb_sys_param SET param_value='x'"}) {
        req.setselectSql(QString::fromLatin1(sql));
        EXPECT_FALSE(ctl.PullSqlData(req)) << sql;
    }
    // A select that would write through a function is stopped by the
    // read-only transaction as well.
    req.setselectSql(QStringLiteral("SELECT * FROM tb_sys_param WHERE param_code='V1;'"));
    // The semicolon is inside a literal and separates nothing, so this select has to run. An
    // answer with an empty list, as no param_code is "V1;", differs from the null answer of the
    // refused texts.
    const auto rsp = ctl.PullSqlData(req);
    ASSERT_TRUE(rsp);
    EXPECT_TRUE(rsp->replaceSqlList().isEmpty());
    EXPECT_EQ(StoreCount("SELECT COUNT(*) FROM tb_sys_param WHERE param_code='V1'"), 1);
}

} // namespace
