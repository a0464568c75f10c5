// The start of a program from Config.ini: silent end without it, the
// [ConnSet] defaults, the log level and folder, RunConfig and the hand-over
// of the connection settings to the database access.
#include "uGlobalVar.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTime>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// Runs the program start against a Config.ini in a temporary folder and compares what it leaves in
// process-wide state: the connection settings, the run configuration and the logger. Two recording
// hooks stand in for the database access, so a test sees how often it was created or released, and
// with which settings, without a server. A test writes its ini first, calls LoadGlobalVar and then
// compares. That state outlives a test, so the teardown finalizes it before the next one begins.
struct Created {
    int creates = 0;
    int releases = 0;
    TConnSettings settings;
    QString pool;
};

class GlobalVarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        options.programDir = tmp.path();
        // Both lambdas capture this, so the hooks must not outlive the fixture. They are installed
        // here because the load itself calls the create hook.
        SetDataVisitHooks({[this](const TConnSettings& s, const QString& pool) {
                               ++created.creates;
                               created.settings = s;
                               created.pool = pool;
                           },
                           [this] { ++created.releases; }});
    }
    void TearDown() override
    {
        // Finalizing comes first, while the release hook is still installed, so that what the test
        // created still gets its release call.
        FinalizeGlobalVar();
        SetDataVisitHooks({});
    }

    void writeIni(const QByteArray& text) const
    {
        // The local QFile closes on return, so the load that follows finds the whole text on disk.
        QFile f(tmp.path() + QStringLiteral("/Config.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // The file the logger writes to right now below <program folder>/<folder>.
    QByteArray logText(const QString& folder) const
    {
        const QDateTime now = QDateTime::currentDateTime();
        QFile f(tmp.path() + QLatin1Char('/') + folder + QLatin1Char('/') + now.date().toString("yyyy-MM-dd")
                + QLatin1Char('/') + now.time().toString("hh") + QStringLiteral(".log"));
        // A log file that is not there reads as empty, which makes the endsWith checks of the
        // callers fail.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir tmp;
    TGlobalVarOptions options;
    Created created;
};

} // namespace

TEST_F(GlobalVarTest, WithoutConfigIniNothingIsSetUp)
{
    EXPECT_FALSE(LoadGlobalVar(options));
    EXPECT_EQ(created.creates, 0);
    EXPECT_FALSE(Logger()->GetEnabled());
    EXPECT_TRUE(ConfigIniPath().isEmpty());
    EXPECT_TRUE(RunConfig.DBServerIP.isEmpty());
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(GlobalVarTest, WithoutConfigIniTheProgramEndsSilently)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child is this test started again (it inherits the variable), with a
    // folder of its own that its end would leave behind: it removes that one
    // and works in the parent's, where the parent then looks for a log.
    if (!qEnvironmentVariableIsSet("GLOBALVAR_TEST_DIR")) qputenv("GLOBALVAR_TEST_DIR", tmp.path().toLocal8Bit());
    // Passes only if InitGlobalVar ends the process itself with code 0. If it returned, the text
    // on stderr and the exit code 3 would both break the expectation.
    EXPECT_EXIT(
        {
            tmp.remove();
            options.programDir = qEnvironmentVariable("GLOBALVAR_TEST_DIR");
            InitGlobalVar(options);
            std::fputs("still running", stderr);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), ::testing::Not(::testing::HasSubstr("still running")));
    // Cleared so that a repeat of this test in the same process takes its own new folder, not one
    // already deleted.
    qunsetenv("GLOBALVAR_TEST_DIR");
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList()) << "no log";
}

TEST_F(GlobalVarTest, ConfigIniWithoutConnSetGivesTheDefaults)
{
    // The file has to exist for a start, but it need not hold [ConnSet].
    writeIni("[Login]\r\nLoginType=1\r\n");
    ASSERT_TRUE(LoadGlobalVar(options));

    const TConnSettings defaults{"MySQL", "127.0.0.1", "3306", "zidir", "root", ""};
    EXPECT_EQ(ConnSettings(), defaults);
    EXPECT_EQ(created.creates, 1);
    EXPECT_EQ(created.settings, defaults);
    EXPECT_EQ(created.pool, QStringLiteral("MySQL_Pooled"));
    EXPECT_EQ(RunConfig.DBServerIP, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(RunConfig.DBServerPort, QStringLiteral("3306"));
    EXPECT_EQ(ConfigIniPath(), tmp.path() + QStringLiteral("/Config.ini"));
    EXPECT_EQ(ProgramDir(), tmp.path() + QLatin1Char('/'));

    // LogLevel 101: DEBUG dropped, INFO written, below <program folder>/log.
    EXPECT_EQ(ConfigLogLevel(), 101);
    EXPECT_TRUE(Logger()->GetEnabled());
    EXPECT_EQ(Logger()->GetLogerLevel(), 101);
    EXPECT_TRUE(Logger()->GetLogFileDir().isEmpty());
    Logger()->Debug(QStringLiteral("dropped"));
    Logger()->Info(QStringLiteral("kept"));
    // Read while the logger is still installed: a line has to be in the file as soon as Info
    // returns.
    const QByteArray log = logText(QStringLiteral("log"));
    EXPECT_TRUE(log.endsWith(" [INFO] kept\r\n")) << log.constData();
    EXPECT_FALSE(log.contains("dropped"));
}

TEST_F(GlobalVarTest, SettingsAreReadInAnyLetterCaseAndTheSyncServiceLogsToItsOwnFolder)
{
    // The password is the six characters p\a=ss: only the first "=" parts key from value, and the
    // backslash starts no escape.
    writeIni("[connset]\r\n"
             "dbtype=MySQL\r\n"
             "SERVER=10.1.2.3\r\n"
             "Port=3307\r\n"
             "DBName=qirun_his_business\r\n"
             "UserName=clinic\r\n"
             "PassWord=p\\a=ss\r\n"
             "[PublicSet]\r\n"
             "LogLevel=100\r\n");
    options.logFolder = QStringLiteral("Synclog");
    ASSERT_TRUE(LoadGlobalVar(options));

    const TConnSettings expected{"MySQL", "10.1.2.3", "3307", "qirun_his_business", "clinic", "p\\a=ss"};
    EXPECT_EQ(created.settings, expected);
    EXPECT_EQ(RunConfig.DBServerIP, QStringLiteral("10.1.2.3"));
    EXPECT_EQ(RunConfig.DBServerPort, QStringLiteral("3307"));
    EXPECT_EQ(Logger()->GetLogerLevel(), 100);
    Logger()->Debug(QStringLiteral("written"));
    EXPECT_TRUE(logText(QStringLiteral("Synclog")).endsWith(" [DEBUG] written\r\n"));
    // The given folder takes the place of the default one; it does not come in addition.
    EXPECT_FALSE(QDir(tmp.path() + QStringLiteral("/log")).exists());
}

TEST_F(GlobalVarTest, FinalizeReleasesEverythingAndALaterStartBeginsAfresh)
{
    writeIni("[ConnSet]\nServer=db1\n");
    ASSERT_TRUE(LoadGlobalVar(options));
    // Set by hand to show that a second load resets RunConfig, not just the fields it fills from
    // the ini.
    RunConfig.NowDoctor_loginName = QStringLiteral("someone");
    ASSERT_TRUE(LoadGlobalVar(options)); // a second start releases the first
    EXPECT_EQ(created.creates, 2);
    EXPECT_EQ(created.releases, 1);
    EXPECT_TRUE(RunConfig.NowDoctor_loginName.isEmpty());
    EXPECT_EQ(RunConfig.DBServerIP, QStringLiteral("db1"));

    FinalizeGlobalVar();
    EXPECT_EQ(created.releases, 2);
    EXPECT_FALSE(Logger()->GetEnabled());
    EXPECT_TRUE(RunConfig.DBServerIP.isEmpty());
    EXPECT_TRUE(ConfigIniPath().isEmpty());
    EXPECT_EQ(ConnSettings(), TConnSettings());
    EXPECT_EQ(ConfigLogLevel(), 0);
    FinalizeGlobalVar(); // twice is harmless
    EXPECT_EQ(created.releases, 2);
}

TEST_F(GlobalVarTest, WithoutHooksNoDatabaseAccessIsCreated)
{
    // Replaces the recording hooks with empty ones; load and finalize must both get by without
    // them.
    SetDataVisitHooks({});
    writeIni("[ConnSet]\n");
    EXPECT_TRUE(LoadGlobalVar(options));
    FinalizeGlobalVar();
    EXPECT_EQ(created.creates, 0);
}
