// InitRunConfig: the start data from Config.ini and the settings table.
#include "CodesDb.h"
#include "commfun.h"
#include "uDataVisit.h"
#include "uGlobalVar.h"
#include "uIniFile.h"
#include "uModalHost.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// Rows that CountersAreCreatedOnceAndAddressesRead expects exactly once each in tb_sys_param after
// a start. The last two are switches rather than counters, but they are created the same way with
// "0" and so read as off.
const char* const kStartCodes[] = {
    "MZ", "Zq", "CF", "BA", "FP", "SFD", "CK", "PKCK", "THCK", "XSCK", "QTCK",
    "RK", "PYRK", "CGRK", "QTRK", "PD", "BR", "AutoDispendDrug", "TcmRecipeIsOpen",
};

// Records the message boxes instead of showing them.
class RecordingHost : public IModalHost {
public:
    // One recorded call, with the arguments as the caller passed them. The boxes list keeps the
    // calls in order, so its size also tells how often the user was interrupted.
    struct Box { QString msg, caption; int buttons, icon; };
    QList<Box> boxes;
    // Answers mrOk at once, so the code under test runs on without a user.
    int MsgBox(const QString& Msg, const QString& Caption, int Buttons, int Icon) override
    {
        boxes.append({Msg, Caption, Buttons, Icon});
        return mrOk;
    }
    // Dialogs and the file pickers below behave as if the user had cancelled: mrCancel or an empty
    // path.
    int ExecDialog(QDialog*) override { return mrCancel; }
    QString OpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString ExistingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
};

// A program folder with a Config.ini whose [ConnSet] names the given
// database of the scratch server (or, without one, a port where nothing
// listens), the program start read from it (which creates the process-wide
// DataVisit), a recording message box and a recording dialog hook.
class StartFolder {
public:
    // Leaves everything ready for InitRunConfig, which the tests call themselves. Rows a test
    // wants the start to find must be in the database before that call, not before this
    // constructor.
    explicit StartFolder(const QString& database, const QString& extraIni = QString())
    {
        const testenv::MySql m = testenv::mysql();
        // An empty name selects port 1 and leaves out the user and password; otherwise the five
        // values come from the scratch server, with only the database name chosen by the test.
        const QString conn = database.isEmpty()
            ? QStringLiteral("[ConnSet]\nServer=127.0.0.1\nPort=1\nDBName=zidir\n")
            : QStringLiteral("[ConnSet]\nServer=%1\nPort=%2\nDBName=%3\nUserName=%4\nPassWord=%5\n")
                  .arg(m.host, QString::number(m.port), database, m.user, m.password);
        QFile f(dir.path() + QStringLiteral("/Config.ini"));
        f.open(QIODevice::WriteOnly);
        // extraIni follows directly after the [SyncSvc] keys, so it has to begin with a section
        // header of its own; without one its keys would be read as part of [SyncSvc]. DBServerId
        // is left blank so that the start has to generate one.
        f.write((conn + QStringLiteral("[PublicSet]\nLogLevel=100\n[SyncSvc]\nDBServerId=\n") + extraIni).toUtf8());
        // The text must be on disk before LoadGlobalVar reads the file, and closing flushes it.
        f.close();
        // Taken before LoadGlobalVar replaces the process-wide DataVisit; afterwards the fixture's
        // own one could no longer be found and put back.
        previousDataVisit = DataVisit();
        TGlobalVarOptions options;
        options.programDir = dir.path();
        LoadGlobalVar(options);
        previousHost = SetModalHost(&host);
        // The hook captures this, so it must not outlive the object; the destructor clears it
        // first.
        SetConfigParamDialogHook([this](int tag) { dialogTags.append(tag); });
    }
    // Takes down the hook and the message box, then finalizes the globals, and puts the earlier
    // DataVisit back last so that finalizing cannot undo it. Queries made after the enclosing
    // block therefore run on the fixture's connection again. The folder still exists during all
    // this, because dir is destroyed only after this body.
    ~StartFolder()
    {
        SetConfigParamDialogHook(nullptr);
        SetModalHost(previousHost);
        FinalizeGlobalVar();
        SetDataVisit(previousDataVisit);
    }
    QString iniPath() const { return dir.path() + QStringLiteral("/Config.ini"); }
    QString iniValue(const QString& section, const QString& key) const
    {
        return TIniFile(iniPath()).ReadString(section, key, QStringLiteral("<none>"));
    }

    QTemporaryDir dir;
    RecordingHost host;
    IModalHost* previousHost = nullptr;
    IDataVisit* previousDataVisit = nullptr;
    // The tag of each call to the configuration dialog hook, in call order; an empty list means
    // the dialog was never asked for.
    QList<int> dialogTags;
};

// The table name and the condition go to count as one text, with the code bound as a parameter.
// Tests compare with 1, which catches a duplicate as well as a missing row.
int paramRows(const QString& code)
{
    return CodesDbTest::count(QStringLiteral("tb_sys_param WHERE param_code = ?"), {code});
}

// Writes through whichever DataVisit is current and uses the code as the name too. It is true only
// if exactly one row was inserted, so callers wrap it in ASSERT_TRUE.
bool setParam(const QString& code, const QString& value)
{
    return DataVisit()->ExecuteSQL(QStringLiteral("INSERT INTO tb_sys_param (param_code, param_name, param_value) "
                                                  "VALUES (?, ?, ?)"),
                                   false, false, {code, code, value})
        == 1;
}

} // namespace

// A plain TEST without the database fixture, since the point is a server that does not answer.
TEST(StartData, UnreachableDatabaseTellsTheUserAndFails)
{
    // The braces matter: with StartFolder start(QString()) the compiler would see a function
    // declaration and no object would be created.
    StartFolder start{QString()};
    const bool ok = InitRunConfig();
    EXPECT_FALSE(ok);
    // Must be an ASSERT, because the next lines index boxes[0].
    ASSERT_EQ(start.host.boxes.size(), 1);
    EXPECT_EQ(start.host.boxes[0].msg, QStringLiteral("连接失败，请检查数据库是否启动或连接参数是否正确！"));
    EXPECT_EQ(start.host.boxes[0].caption, QStringLiteral("操作提示"));
    EXPECT_EQ(start.host.boxes[0].buttons, 1);
    EXPECT_EQ(start.host.boxes[0].icon, 1);
    EXPECT_TRUE(start.dialogTags.isEmpty());
    // What comes before the database is filled all the same.
    EXPECT_EQ(RunConfig.appPath, start.dir.path() + QLatin1Char('/'));
    EXPECT_EQ(RunConfig.PrintNum, 1);
    EXPECT_EQ(RunConfig.IsPreview, QStringLiteral("n"));
    // The server id is generated even though the connection failed, so it does not depend on the
    // database.
    EXPECT_EQ(RunConfig.DBServerId.size(), 32);
}

class StartDataDb : public CodesDbTest {
protected:
    // A return or skip inside the base SetUp ends only that function, so its outcome is checked
    // here before the database is touched. Emptying tb_sys_param then leaves each test with just
    // the settings it inserts itself.
    void SetUp() override
    {
        CodesDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(exec(QStringLiteral("DELETE FROM tb_sys_param")));
    }
};

// A settings table that is empty or holds only DB_Version counts as not yet configured: the start
// still succeeds, but asks for the dialog with tag 1 instead of creating the counters.
TEST_F(StartDataDb, SettingsWithOnlyTheSchemaVersionOpenTheServerDialog)
{
    for (bool withVersion : {true, false}) {
        // Needed for the second pass, which would otherwise still find the DB_Version row of the
        // first.
        ASSERT_TRUE(exec(QStringLiteral("DELETE FROM tb_sys_param")));
        if (withVersion) {
            ASSERT_TRUE(setParam(QStringLiteral("DB_Version"), QStringLiteral("1.0.3")));
        }
        StartFolder start(m_db->name());
        EXPECT_TRUE(InitRunConfig());
        // Compares the whole list, so a second request for the dialog would fail as well.
        EXPECT_EQ(start.dialogTags, QList<int>{1});
        EXPECT_TRUE(start.host.boxes.isEmpty());
        // One row or none, exactly as before the start: no counter was added on this path.
        EXPECT_EQ(count(QStringLiteral("tb_sys_param")), withVersion ? 1 : 0);
        EXPECT_EQ(RunConfig.MQ_HostName, QString());
        EXPECT_FALSE(RunConfig.AutoDispendDrug);
    }
}

TEST_F(StartDataDb, CountersAreCreatedOnceAndAddressesRead)
{
    ASSERT_TRUE(setParam(QStringLiteral("DB_Version"), QStringLiteral("1.0.3")));
    ASSERT_TRUE(setParam(QStringLiteral("Platform_Server"), QStringLiteral("https://platform.example/api")));
    ASSERT_TRUE(setParam(QStringLiteral("Platform_EMRServer"), QStringLiteral("https://emr.example")));
    ASSERT_TRUE(setParam(QStringLiteral("Prescription_Server"), QStringLiteral("https://rx.example")));
    ASSERT_TRUE(setParam(QStringLiteral("Sync_Server"), QStringLiteral("https://sync.example")));
    // Two blanks have to count as no value and give the default host. MQ_HostPort is left out
    // altogether, to cover a missing row beside a blank one.
    ASSERT_TRUE(setParam(QStringLiteral("MQ_HostName"), QStringLiteral("  ")));
    // CF exists beforehand and MZ does not, so after the start CF must still be 17 while MZ is
    // created as 0.
    ASSERT_TRUE(setParam(QStringLiteral("CF"), QStringLiteral("17")));
    {
        StartFolder start(m_db->name());
        ASSERT_TRUE(InitRunConfig());
        EXPECT_TRUE(start.dialogTags.isEmpty());
        for (const char* code : kStartCodes)
            EXPECT_EQ(paramRows(QString::fromLatin1(code)), 1) << code;
        // An existing counter keeps its value.
        EXPECT_EQ(GetParamValue(QStringLiteral("CF")), QStringLiteral("17"));
        EXPECT_EQ(GetParamValue(QStringLiteral("MZ")), QStringLiteral("0"));
        EXPECT_EQ(RunConfig.Platform_server, QStringLiteral("https://platform.example/api"));
        EXPECT_EQ(RunConfig.Platform_EMRServer, QStringLiteral("https://emr.example"));
        EXPECT_EQ(RunConfig.Prescription_Server, QStringLiteral("https://rx.example"));
        EXPECT_EQ(RunConfig.Sync_Server, QStringLiteral("https://sync.example"));
        EXPECT_EQ(RunConfig.MQ_HostName, QStringLiteral("127.0.0.1"));   // blank
        EXPECT_EQ(RunConfig.MQ_HostPort, QStringLiteral("61613"));       // missing
        EXPECT_EQ(RunConfig.DBVersion, QStringLiteral("1.0.3"));
        EXPECT_FALSE(RunConfig.AutoDispendDrug);                         // freshly created "0"
        EXPECT_FALSE(RunConfig.TcmRecipeIsOpen);
    }
    // Taken after the first StartFolder is gone. The second start finds all codes present and must
    // add neither a settings row nor a journal row.
    const int rows = count(QStringLiteral("tb_sys_param"));
    const int journal = journalRows();
    {
        StartFolder start(m_db->name());
        ASSERT_TRUE(InitRunConfig());
    }
    EXPECT_EQ(count(QStringLiteral("tb_sys_param")), rows);
    EXPECT_EQ(journalRows(), journal);
}

TEST_F(StartDataDb, SwitchesAreOnOnlyForOne)
{
    ASSERT_TRUE(setParam(QStringLiteral("Platform_Server"), QStringLiteral("https://p")));
    ASSERT_TRUE(setParam(QStringLiteral("MQ_HostName"), QStringLiteral("mq.local")));
    ASSERT_TRUE(setParam(QStringLiteral("MQ_HostPort"), QStringLiteral("61614")));
    // Both rows have to exist before the loop, since the UPDATE in it only changes existing rows.
    ASSERT_TRUE(setParam(QStringLiteral("AutoDispendDrug"), QString()));
    ASSERT_TRUE(setParam(QStringLiteral("TcmRecipeIsOpen"), QString()));
    struct Case { const char* value; bool on; };
    // Only the exact text "1" switches on. " 1" stays off, so the value is not trimmed, and "2"
    // shows that a number other than zero is not enough.
    for (const Case c : {Case{"1", true}, Case{"0", false}, Case{"2", false}, Case{"yes", false}, Case{" 1", false},
                         Case{"", false}}) {
        ASSERT_TRUE(exec(QStringLiteral("UPDATE tb_sys_param SET param_value = ? "
                                        "WHERE param_code IN ('AutoDispendDrug', 'TcmRecipeIsOpen')"),
                         {QString::fromLatin1(c.value)}));
        StartFolder start(m_db->name());
        ASSERT_TRUE(InitRunConfig());
        EXPECT_EQ(RunConfig.AutoDispendDrug, c.on) << c.value;
        EXPECT_EQ(RunConfig.TcmRecipeIsOpen, c.on) << c.value;
        EXPECT_EQ(RunConfig.MQ_HostName, QStringLiteral("mq.local"));
        EXPECT_EQ(RunConfig.MQ_HostPort, QStringLiteral("61614"));
    }
}

TEST_F(StartDataDb, ServerIdIsGeneratedWrittenBackAndKept)
{
    ASSERT_TRUE(setParam(QStringLiteral("Platform_Server"), QStringLiteral("https://p")));
    StartFolder start(m_db->name());
    ASSERT_TRUE(InitRunConfig());
    const QString id = RunConfig.DBServerId;
    // 32 upper-case hexadecimal digits, without the braces or hyphens of a usual GUID text.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(start.iniValue(QStringLiteral("SyncSvc"), QStringLiteral("DBServerId")), id);
    // Keeps only the group and other bits and expects none of them set: after the write-back
    // Config.ini, which also holds the database password, is open to its owner alone.
    EXPECT_EQ(QFile::permissions(start.iniPath()) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther
                                                      | QFile::WriteOther),
              QFile::Permissions());
    // The rest of Config.ini is kept.
    EXPECT_EQ(start.iniValue(QStringLiteral("ConnSet"), QStringLiteral("Server")), QStringLiteral("127.0.0.1"));
    // The next start keeps it.
    RunConfig.DBServerId.clear();
    // The id in memory was just cleared, so this second run can only get the same one from
    // Config.ini.
    ASSERT_TRUE(InitRunConfig());
    EXPECT_EQ(RunConfig.DBServerId, id);
    EXPECT_EQ(start.iniValue(QStringLiteral("SyncSvc"), QStringLiteral("DBServerId")), id);
}

// Calls EnsureDBServerId directly on a file, so neither a database nor the start is involved.
TEST(StartDataServerId, AnIdWrittenMeanwhileByTheSyncServiceWins)
{
    QTemporaryDir dir;
    const QString ini = dir.path() + QStringLiteral("/Config.ini");
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A value of blanks only counts as missing, so the first call generates an id.
        f.write("[SyncSvc]\nDBServerId=   \n");
    }
    const QString first = EnsureDBServerId(ini);
    EXPECT_EQ(first.size(), 32);
    EXPECT_EQ(EnsureDBServerId(ini), first);
    // Plays the part of another process that stores its id between two calls.
    ASSERT_TRUE(TIniFile(ini).WriteString(QStringLiteral("SyncSvc"), QStringLiteral("DBServerId"),
                                          QStringLiteral("FROMTHESYNCSERVICE")));
    // The file is read again on each call, and an id already there is taken as it stands: these 18
    // letters are not the 32 digits a generated id has.
    EXPECT_EQ(EnsureDBServerId(ini), QStringLiteral("FROMTHESYNCSERVICE"));
}

TEST_F(StartDataDb, MailSenderComesFromConfigIniAndIsNeverLogged)
{
    ASSERT_TRUE(setParam(QStringLiteral("Platform_Server"), QStringLiteral("https://p")));
    StartFolder start(m_db->name(), QStringLiteral("[Mail]\nSMTP_Host=smtp.example.com\nSMTP_UserName=notice@example.com\n"
                                     "SMTP_Password=Mail-Secret-771\n"));
    // Created after StartFolder, so the lines checked below are those of InitRunConfig and not of
    // the loading before it.
    testenv::CaptureLogger log;
    ASSERT_TRUE(InitRunConfig());
    EXPECT_EQ(RunConfig.SMTP_Host, QStringLiteral("smtp.example.com"));
    EXPECT_EQ(RunConfig.SMTP_UserName, QStringLiteral("notice@example.com"));
    EXPECT_EQ(RunConfig.SMTP_Password, QStringLiteral("Mail-Secret-771"));
    // The [Mail] section above names no port, so this is the default.
    EXPECT_EQ(RunConfig.SMTP_Port, 465);
    // Neither the mail codes nor the password may be copied into the settings table.
    EXPECT_EQ(count(QStringLiteral("tb_sys_param WHERE param_code LIKE '%SMTP%' OR param_value LIKE '%Mail-Secret%'")), 0);
    const QStringList lines = log.lines();
    // Proves that the logger did capture the start; with an empty list the loop below would pass
    // without checking anything.
    EXPECT_TRUE(lines.contains(QStringLiteral("DEBUG 初始化运行参数！")));
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(QStringLiteral("Mail-Secret-771"))) << line.toStdString();
}
