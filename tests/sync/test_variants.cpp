// The sync service's build of the foundation: the settings of
// SyncServiceVariant() against the database, the simulator and the files.
#include "SyncTestEnv.h"

#include "commfun.h"
#include "uDataVisit.h"
#include "uFoundationVariant.h"
#include "uRunConfigEntity.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>

using namespace synctest;

namespace {

// Runs the shared foundation calls under the sync service's settings and checks their effects
// where they land: in database rows, in the requests the simulator recorded, in RunConfig and in
// the log lines. Tests that need a local database build on SyncDbTest, the others on SyncTest. In
// the request tests a switch on the simulator is set first, then PostJson runs, then the recorded
// requests are counted. RunConfig is shared state, so tests that depend on the signed-in user set
// it themselves. This helper reads one number through DataVisit() and gives -1 when the query
// fails or has no row.
int count(const QString& sql)
{
    auto q = DataVisit()->OpenQuery(sql);
    return q && q->next() ? q->value(0).toInt() : -1;
}

// ---- Database access ---------------------------------------------------------

class SyncDataVisitTest : public SyncDbTest {};

TEST_F(SyncDataVisitTest, ExecuteSqlWritesNoJournalRowWhateverTheFlag)
{
    // Both flags are on here and the flag of ExecQuery below is too, so an empty journal can't be
    // explained by a call that didn't ask for one.
    EXPECT_EQ(DataVisit()->ExecuteSQL(QStringLiteral("INSERT INTO tb_sys_param (param_code, param_value) VALUES (?, ?)"),
                                      true, true, {QStringLiteral("A1"), QStringLiteral("v")}),
              1);
    TQuery q;
    EXPECT_TRUE(DataVisit()->ExecQuery(&q, QStringLiteral("UPDATE tb_sys_param SET param_value = ? WHERE param_code = ?"),
                                       true, {QStringLiteral("w"), QStringLiteral("A1")}));
    // Shows that the insert and the update took effect, without which the empty journal would
    // prove nothing.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tb_sys_param WHERE param_code = 'A1' AND param_value = 'w'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tb_data_sync")), 0);
    // Recording alone is refused, not pretended.
    EXPECT_EQ(DataVisit()->InsertTb_data_sync(QStringLiteral("DELETE FROM tb_sys_param"), true), -1);
    // The refused call must not leave a row behind either.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tb_data_sync")), 0);
}

TEST_F(SyncDataVisitTest, OpenQuerySendsBackslashesAsWritten)
{
    // A pulled statement carries its literals escaped already: doubling its
    // backslashes would change the values.
    ASSERT_EQ(DataVisit()->ExecuteSQL(QStringLiteral("INSERT INTO tb_sys_param (param_code, param_value) VALUES "
                                                     "('B1', 'a\\\\b')"),
                                      false, false),
              1);
    // The C++ literal reaches MySQL as 'a\\b', which stands for the value a\b. With its
    // backslashes doubled once more it would stand for a\\b, and no row would match.
    auto q = DataVisit()->OpenQuery(QStringLiteral("SELECT param_value FROM tb_sys_param WHERE param_value = 'a\\\\b'"));
    ASSERT_TRUE(q);
    ASSERT_TRUE(q->next());
    EXPECT_EQ(q->value(0).toString(), QStringLiteral("a\\b"));
}

TEST_F(SyncDataVisitTest, AfterItsConnectionIsKilledTheNextCallWorks)
{
    // Asks the server for the id of the very connection DataVisit() uses, so that exactly this one
    // can be killed.
    auto q = DataVisit()->OpenQuery(QStringLiteral("SELECT CONNECTION_ID()"));
    ASSERT_TRUE(q && q->next());
    const QString id = q->value(0).toString();
    // Releases the result before the kill, so no open query of this test still hangs on the
    // connection.
    q.reset();
    {
        // The kill needs a connection of its own. The block makes sure admin and the query are
        // destroyed before removeDatabase, since Qt complains about a connection that is still in
        // use when it is removed.
        QSqlDatabase admin = testenv::openMySql(QStringLiteral("sync-killer"));
        ASSERT_TRUE(admin.isOpen());
        QSqlQuery kill(admin);
        EXPECT_TRUE(kill.exec(QStringLiteral("KILL ") + id));
        admin.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("sync-killer"));
    // No call comes between the kill and this one, so this is the call that meets the dead
    // connection and has to recover by itself.
    EXPECT_EQ(DataVisit()->ExecuteSQL(QStringLiteral("INSERT INTO tb_sys_param (param_code) VALUES ('K1')"), false, false),
              1);
    // Exactly one row: recovering must not run the insert twice.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tb_sys_param WHERE param_code = 'K1'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tb_data_sync")), 0);
}

TEST_F(SyncDataVisitTest, LogLinesShowNoValueOfAStatementOrOfTheServersMessage)
{
    const QString secret = QStringLiteral("3C97346C58E82C2C55DB48525AEB35CAB6E5D74AB52549B3705E8752D2854FF7");
    seedSecret(secret);
    // The digest is written into the statement text instead of being bound, because this is the
    // case where logging the statement would give it away.
    const QString sql = QStringLiteral("INSERT INTO tb_dict_operator (user_id, user_pass) VALUES ('U9', '%1')").arg(secret);
    ASSERT_EQ(DataVisit()->ExecuteSQL(sql, false, false), 1);
    // Again: the duplicate key's message quotes the key, not the digest here,
    // but a failing statement's text and message never reach the log.
    EXPECT_EQ(DataVisit()->ExecuteSQL(sql, false, false), -1);
    const QStringList lines = synclogLines();
    bool sawError = false;
    // The expected line names only the kind of statement and its table. 1062 is MySQL's number for
    // a duplicate key, so the log still tells why the statement failed.
    for (const QString& l : lines)
        if (l.contains(QStringLiteral("[ERROR] 执行SQL语句时发生异常，SQL语句=<INSERT tb_dict_operator")))
            sawError = l.contains(QStringLiteral("错误号 1062"));
    EXPECT_TRUE(sawError) << lines.join('\n').toStdString();
}

// ---- Requests ------------------------------------------------------------------

class SyncRequestTest : public SyncTest {};

TEST_F(SyncRequestTest, NoReplyGivesUpAfterThreeAttemptsWithoutGoingOffline)
{
    const QString path = QStringLiteral("/diagnosisSync/pushSqlData");
    ASSERT_TRUE(sim().setSwitch(path, {{"refuse", true}}));
    const QString body = QStringLiteral("{\"institutionId\":\"I1\",\"sqlList\":[]}");
    // Once the attempts are used up, the caller gets an empty string.
    EXPECT_EQ(PostJson(sim().url() + path, QString(), body, QString(), 2), QString());
    // Each attempt is one request (the network layer may resend a request
    // whose connection closed unanswered once more by itself).
    EXPECT_GE(sim().requests(path).size(), 3);
    // Three attempts, each sent at most twice, give the upper bound of six.
    EXPECT_LE(sim().requests(path).size(), 6);
    // RunMode keeps the value 1, while a sign-in request that fails turns it to 2 (see
    // AFailedSignInRequestSetsOfflineModeWithoutTellingAWindow).
    EXPECT_EQ(RunConfig.RunMode.load(), 1);
    EXPECT_EQ(offlineNotices(), 0);
    QStringList numbers;
    for (const QString& l : synclogLines())
        if (l.contains(QStringLiteral("[ERROR] 数据平台服务器连接失败，接口地址=")))
            numbers << l.section(QStringLiteral("连接次数="), 1).trimmed();
    // The log counts attempts from 0, so three attempts show as 0, 1 and 2. The list also proves
    // that the resends of the network layer are not logged as attempts.
    EXPECT_EQ(numbers, QStringList({"0", "1", "2"}));
}

TEST_F(SyncRequestTest, PostSendsNoComputerNameAndLogsSizesNotBodies)
{
    const QString path = QStringLiteral("/diagnosisSync/pushSqlData");
    // The same marker goes into the sent body and into the reply, so a log line quoting either one
    // would contain it.
    const QString marker = QStringLiteral("BODY-MARKER-51c0");
    seedSecret(marker);
    ASSERT_TRUE(sim().setSwitch(path, {{"reply", QJsonObject{{"code", "0"}, {"message", marker}}}}));
    const QString body = QStringLiteral("{\"institutionId\":\"%1\",\"sqlList\":[]}").arg(marker);
    const QString reply = PostJson(sim().url() + path, QString(), body, QString(), 2);
    EXPECT_TRUE(reply.contains(marker));
    const QJsonObject h = sim().requests(path).at(0).toObject().value("headers").toObject();
    EXPECT_FALSE(h.contains("commputername"));
    EXPECT_EQ(h.value("apisource").toString(), "1");
    bool sawExchange = false;
    for (const QString& l : synclogLines())
        if (l.contains(QStringLiteral("[DEBUG] Post接口地址=") + sim().url() + path))
            sawExchange = l.contains(QStringLiteral("发送内容=%1 字节").arg(body.toUtf8().size()));
    EXPECT_TRUE(sawExchange);
}

TEST_F(SyncRequestTest, A401WithNoOperatorRowSignsInOnceAndIsNotRepeated)
{
    // No local database of a signed-in user: the re-login reads no row,
    // posts an empty object, is refused, and the 401 is the answer.
    REQUIRE_MYSQL();
    // Provides a database for DataVisit() in which the test creates no operator, so the re-login
    // has a table to read but finds no row.
    testenv::ClinicDataVisit db;
    ASSERT_TRUE(db.ok()) << db.error();
    RunConfig.NowLoginUserID = QString();
    const QString path = QStringLiteral("/diagnosisSync/pullSqlData");
    ASSERT_TRUE(sim().setSwitch(path, {{"unauthorized", true}}));
    const QString reply = PostJson(sim().url() + path, QString(), QStringLiteral("{}"), QString(), 2);
    EXPECT_EQ(QJsonDocument::fromJson(reply.toUtf8()).object().value("code").toInt(), 401);
    // After the refused sign-in there is no new token to repeat with, so the path sees a single
    // request.
    EXPECT_EQ(sim().requests(path).size(), 1);
    const QJsonArray logins = sim().requests(QStringLiteral("/account/login"));
    ASSERT_EQ(logins.size(), 1);
    EXPECT_EQ(logins.at(0).toObject().value("body").toString(), QStringLiteral("{}"));
    EXPECT_EQ(RunConfig.RunMode.load(), 1);
    EXPECT_EQ(offlineNotices(), 0);
}

// The stored digest of a signed-in operator: a 401 signs in again with it
// once and repeats the request with the new token; neither the digest nor
// the tokens reach the Synclog.
class SyncReLoginTest : public SyncDbTest {
protected:
    void SetUp() override
    {
        SyncDbTest::SetUp();
        // The inserts below need the database that the base SetUp prepares, so a skip or failure
        // there must end this function too.
        if (IsSkipped() || HasFatalFailure())
            return;
        seedSecret(kDigest);
        seedSecret(QStringLiteral("RY-SECRET-77a"));
        ASSERT_EQ(DataVisit()->ExecuteSQL(QStringLiteral("INSERT INTO tb_dict_institution (Institution_id) VALUES (?)"),
                                          false, false, {QStringLiteral("I77")}),
                  1);
        // Account, digest and user id must match the simulator's account set below. If they drift
        // apart, the sign-in is refused and the tests of the repeated request fail for the wrong
        // reason.
        ASSERT_EQ(DataVisit()->ExecuteSQL(QStringLiteral("INSERT INTO tb_dict_operator (user_id, login_name, user_pass, "
                                                         "institution_id) VALUES (?, ?, ?, ?)"),
                                          false, false,
                                          {QStringLiteral("U77"), QStringLiteral("acc77"), kDigest, QStringLiteral("I77")}),
                  1);
        ASSERT_TRUE(sim().setState({{"accounts", QJsonArray{QJsonObject{{"userId", "U77"},
                                                                         {"account", "acc77"},
                                                                         {"password", kDigest},
                                                                         {"accToken", "RY-SECRET-77a"}}}}}));
        // Selects the operator row whose digest the re-login reads.
        RunConfig.NowLoginUserID = QStringLiteral("U77");
        // Starting without a token lets a test conclude that a token found afterwards came from
        // the sign-in.
        RunConfig.Token.set(QString());
    }
    void TearDown() override
    {
        // The token is only known once the sign-in has happened, so it can't be seeded in SetUp.
        // It has to be read before the lines below clear it.
        const QString token = RunConfig.Token.get();
        if (!token.isEmpty())
            seedSecret(token);
        // RunConfig outlives the test, and a user id or token left in it would change how the next
        // test's requests behave.
        RunConfig.NowLoginUserID = QString();
        RunConfig.Token.set(QString());
        RunConfig.Ry_Token.set(QString());
        SyncDbTest::TearDown();
    }
    // One constant feeds both the operator row and the simulator's account, so the two can't
    // differ.
    const QString kDigest = QStringLiteral("9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08");
    const QString kPath = QStringLiteral("/diagnosisSync/pullSqlData");
};

TEST_F(SyncReLoginTest, A401SignsInOnceWithTheStoredDigestAndRepeatsWithTheNewToken)
{
    ASSERT_TRUE(sim().setSwitch(kPath, {{"unauthorizedOnce", true}}));
    const QString reply = PostJson(sim().url() + kPath, QString(), QStringLiteral("{}"), QString(), 2);
    // Only the first request was answered with 401, so another code means that the caller got the
    // answer to the repeat.
    EXPECT_NE(QJsonDocument::fromJson(reply.toUtf8()).object().value("code").toInt(), 401) << reply.toStdString();
    const QJsonArray logins = sim().requests(QStringLiteral("/account/login"));
    ASSERT_EQ(logins.size(), 1);
    const QJsonObject login = QJsonDocument::fromJson(logins.at(0).toObject().value("body").toString().toUtf8()).object();
    EXPECT_EQ(login.value("account").toString(), QStringLiteral("acc77"));
    // The stored digest is sent as it is, without being hashed again.
    EXPECT_EQ(login.value("password").toString(), kDigest);
    const QJsonArray sent = sim().requests(kPath);
    // The refused request and its one repeat.
    ASSERT_EQ(sent.size(), 2);
    const QString token = RunConfig.Token.get();
    EXPECT_FALSE(token.isEmpty());
    // The second request must carry the token from the sign-in. Repeating with the old header
    // would send the empty token that SetUp left.
    EXPECT_EQ(sent.at(1).toObject().value("headers").toObject().value("token").toString(), token);
    // The account's accToken ends up in Ry_Token, separate from the session token checked above.
    EXPECT_EQ(RunConfig.Ry_Token.get(), QStringLiteral("RY-SECRET-77a"));
    EXPECT_EQ(RunConfig.RunMode.load(), 1);
}

TEST_F(SyncReLoginTest, AFailedSignInRequestSetsOfflineModeWithoutTellingAWindow)
{
    // Two switches work together: the pull path keeps answering 401, and the login it triggers
    // gets no reply at all. That differs from a login that is answered with a refusal, which
    // leaves RunMode at 1.
    ASSERT_TRUE(sim().setSwitch(kPath, {{"unauthorized", true}}));
    ASSERT_TRUE(sim().setSwitch(QStringLiteral("/account/login"), {{"refuse", true}}));
    const QString reply = PostJson(sim().url() + kPath, QString(), QStringLiteral("{}"), QString(), 2);
    // The caller gets the original 401 and not the empty string of a request without a reply.
    EXPECT_EQ(QJsonDocument::fromJson(reply.toUtf8()).object().value("code").toInt(), 401);
    EXPECT_EQ(sim().requests(kPath).size(), 1);
    // Only the mode changes. The notice counter below stays at 0, as the service has no window to
    // tell.
    EXPECT_EQ(RunConfig.RunMode.load(), 2);
    EXPECT_EQ(offlineNotices(), 0);
}

TEST_F(SyncRequestTest, GetJsonValueOfTheServiceKeepsEmptyStructures)
{
    const QJsonObject o = QJsonDocument::fromJson(
        R"({"arr":[],"obj":{},"lf":"a\nb","crlf":"a\r\nb","nul":null,"NULLtext":"NULL","nulltext":"null",
            "empty":"","num":0,"text":" x ","list":["a"],"inner":{"k":"v"}})").object();
    // Pairs each member with its expected text. Line breaks turn into #10 and #13#10, spaces stay,
    // and structures come back as compact JSON even when empty. The text "null" counts as empty
    // but "NULL" does not, so the comparison minds case. A missing name gives the same empty
    // string as a JSON null.
    const struct {
        const char* name;
        const char* want;
    } cases[] = {
        {"arr", "[]"},        {"obj", "{}"},           {"lf", "a#10b"},   {"crlf", "a#13#10b"},
        {"nul", ""},          {"NULLtext", "NULL"},    {"nulltext", ""},  {"empty", ""},
        {"num", "0"},         {"text", " x "},         {"list", "[\"a\"]"}, {"inner", "{\"k\":\"v\"}"},
        {"missing", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetJsonValue(o, QString::fromLatin1(c.name)), QString::fromUtf8(c.want)) << c.name;
}

// ---- Base64 ----------------------------------------------------------------------

TEST(SyncBase64, EncodingBreaksLinesAndDecodingSkipsWhatIsNotBase64)
{
    // Holds line breaks of its own, so the decoded ones can be told from those the encoder adds.
    // The repetition makes the encoded text longer than one line of 76 characters.
    const QString text = QStringLiteral("REPLACE INTO t (a) VALUES ('诊所 \\' 😀 \r\n 末尾\\\\');").repeated(3);
    const QString lines = StrToBase64(text);
    const QStringList parts = lines.split(QStringLiteral("\r\n"));
    ASSERT_GT(parts.size(), 1);
    // Stops before the last line, which may be shorter than 76 characters.
    for (int i = 0; i + 1 < parts.size(); ++i)
        EXPECT_EQ(parts.at(i).size(), 76);
    // Both encoders give the same characters and differ only in the line breaks.
    EXPECT_EQ(Base64EncodeStr(text), parts.join(QString()));
    EXPECT_EQ(Base64ToStr(lines), text);
    // A quoted value with a space and a newline behind it, none of which belong to the Base64
    // alphabet, must decode to the same text.
    EXPECT_EQ(Base64ToStr(QLatin1Char('"') + lines + QStringLiteral("\" \n")), text);
    // The service's Base64DecodeStr keeps the decoded line breaks (Halvora's
    // removes them).
    EXPECT_EQ(Base64DecodeStr(lines), text);
    {
        // The other settings apply only while this scope object lives, so the block keeps them
        // away from code that follows.
        TFoundationVariantScope halvora(HalvoraVariant());
        EXPECT_EQ(Base64DecodeStr(lines), QString(text).remove(QStringLiteral("\r\n")));
    }
}

// ---- Pictures ----------------------------------------------------------------------

class SyncPictureTest : public SyncTest {};

// Encodes a small red image in the given format. Equal input gives equal bytes, so a test can call
// this again to get the expected content instead of storing it, even for JPG, where the pixels
// themselves are not kept exactly.
QByteArray picture(const char* format)
{
    QImage img(7, 5, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, format);
    return bytes;
}

TEST_F(SyncPictureTest, PicturesAreKeptInTheirFormatUnderPlainNamesOnly)
{
    const struct {
        const char* format;
        const char* name;
    } cases[] = {{"PNG", "p.png"}, {"JPG", "j.jpg"}, {"BMP", "b.bmp"}};
    QJsonObject files;
    // The content type is the same made-up one for each picture, so it gives no hint of the
    // format.
    for (const auto& c : cases)
        files[QString::fromLatin1(c.name)] =
            QJsonObject{{"base64", QString::fromLatin1(picture(c.format).toBase64())}, {"contentType", "image/x"}};
    ASSERT_TRUE(sim().setState({{"files", files}}));
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        ASSERT_TRUE(DownloadPicture(sim().url() + QStringLiteral("/files/") + name, name)) << c.name;
        QFile f(programDir() + QStringLiteral("data/") + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.name;
        // Comparing all bytes also rules out that a picture was decoded and saved again on its way
        // to the file.
        EXPECT_EQ(f.readAll(), picture(c.format)) << c.name;
    }
    // Covers parent and sub directories with both kinds of slash, an absolute path and a drive
    // prefix. The address is that of a picture the simulator does serve, so the refusal can only
    // come from the name.
    for (const char* bad : {"../x", "a/b", "..\\x", "a\\b", "/tmp/x", "C:x"}) {
        EXPECT_FALSE(DownloadPicture(sim().url() + QStringLiteral("/files/p.png"), QString::fromLatin1(bad))) << bad;
    }
    // Seen from the data directory, "../x" would have ended up here.
    EXPECT_FALSE(QFile::exists(programDir() + QStringLiteral("x")));
    EXPECT_FALSE(QFile::exists(programDir() + QStringLiteral("data/a/b")));
    // Removes the pictures from the program directory, so a later run can't take old files for
    // fresh downloads.
    for (const auto& c : cases)
        QFile::remove(programDir() + QStringLiteral("data/") + QString::fromLatin1(c.name));
}

} // namespace
