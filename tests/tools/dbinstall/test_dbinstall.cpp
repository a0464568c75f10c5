// Dorvane in temporary installation folders with Debian's server programs:
// <root>/MySql holds the program, my.ini and the data; <root>/Halvora holds
// Config.ini and the database script.
#include "Processes.h"
#include "Services.h"
#include "uIniFile.h"
#include "ufrmMain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUuid>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace {

struct RunResult {
    // Stays -1 when the program did not start, ran out of time or crashed, so a check for 0 fails
    // in those cases too.
    int exitCode = -1;
    QString output;
};

// googletest builds a new fixture object for each test, so the folder, the port and the connection
// list are never carried over from one test to the next. The registry folder of the platform layer
// is process-wide and has to be reset by hand.
class DorvaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body, but TearDown still runs, so
        // the clean-up has to cope with a half-built tree.
        ASSERT_TRUE(m_root.isValid());
        m_inst = m_root.filePath(QStringLiteral("MySql"));
        m_halvora = m_root.filePath(QStringLiteral("Halvora"));
        ASSERT_TRUE(QDir().mkpath(m_inst));
        ASSERT_TRUE(QDir().mkpath(m_halvora));
        // The program is copied and not started in place, because dorvane() passes it no folder:
        // the place of the copy is what ties a run to this root. QFile::copy keeps the
        // permissions, so the copy can be executed.
        ASSERT_TRUE(QFile::copy(QStringLiteral(DORVANE), m_inst + QStringLiteral("/Dorvane")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(CLINIC_DB_SCRIPT_FILE), m_halvora + QStringLiteral("/qirun_his_business.sql")));
        // The first port tried is held by another program.
        ASSERT_TRUE(m_holder.listen(QHostAddress::LocalHost, 0));
        // Port 0 let the system choose, so the real number is known only now. The holder listens
        // as long as the fixture lives, and this port therefore stays taken during the whole test;
        // expected ports are searched from the next one up.
        m_firstPort = m_holder.serverPort();
    }

    // Runs after failed assertions too. The regular uninstall comes first and is skipped if no
    // service was ever registered; the pid file then catches a server that is still alive.
    void TearDown() override
    {
        // The server of the installation ends with its service.
        if (QFileInfo::exists(m_inst + QStringLiteral("/registry/registry.ini")))
            dorvane({QStringLiteral("uninstall")});
        QFile pidFile(m_inst + QStringLiteral("/mysql.pid"));
        if (pidFile.open(QIODevice::ReadOnly)) {
            // An empty or garbled pid file converts to 0. The check for a positive number matters
            // because kill() with 0 or a negative number signals whole process groups, which could
            // include the test itself.
            const qint64 pid = pidFile.readAll().trimmed().toLongLong();
            if (pid > 0 && platform::processAlive(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
        // The handles held by the test body are out of scope by now, as
        // QSqlDatabase::removeDatabase requires.
        for (const QString& c : m_connections)
            QSqlDatabase::removeDatabase(c);
        // serviceState() and the window tests point the process-wide registry at this test's
        // folder, which is about to be deleted.
        platform::setRegistryDir(QString());
    }

    QString config() const { return m_halvora + QStringLiteral("/Config.ini"); }
    QString myIni() const { return m_inst + QStringLiteral("/my.ini"); }

    // Replaces the whole file, so keys from an earlier call are gone. A failed ASSERT leaves only
    // this helper, and the calling test goes on.
    void writeConfig(const QString& text)
    {
        QFile f(config());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }

    // Opens the file anew on each call and so sees what a child process has written since. The
    // fallback text makes a missing key differ from an empty value: a check against an empty
    // string fails if the key is not there.
    QString readConfig(const QString& section, const QString& key) const
    {
        return TIniFile(config()).ReadString(section, key, QStringLiteral("<none>"));
    }

    // Blocks until the program ends, at most 240000 ms (four minutes). On a failed start or a
    // timeout the default result is returned, with exit code -1 and no output, and destroying the
    // QProcess kills a program that is still running.
    RunResult dorvane(const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The program begins its port search at the port that m_holder occupies, so each run has
        // to move on to another one.
        env.insert(QStringLiteral("CLINIC_TEST_DBINSTALL_FIRST_PORT"), QString::number(m_firstPort));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // An inherited setting could send the program to another registry than the one under the
        // installation folder, where these tests look.
        env.remove(QStringLiteral("CLINIC_REGISTRY_DIR"));
        p.setProcessEnvironment(env);
        // With both channels merged, the check that no password is printed covers standard error
        // as well.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(m_inst + QStringLiteral("/Dorvane"), args);
        RunResult r;
        if (!p.waitForStarted() || !p.waitForFinished(240000))
            return r;
        // After a crash exitCode() has no valid meaning, so -1 is used instead.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.output = QString::fromUtf8(p.readAll());
        return r;
    }

    // Every line the installer logged.
    QString log() const
    {
        QString all;
        // The order of the files is not defined, so callers may search the text but not rely on
        // which message comes first. Logs of earlier runs in the same test are included, and a
        // check that something is absent covers those runs too.
        QDirIterator it(m_inst + QStringLiteral("/log"), {QStringLiteral("*.log")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(f.readAll());
        }
        return all;
    }

    // A connection as root over TCP (socket empty) or over the socket.
    bool signIn(const QString& user, const QString& password, bool overSocket, const QString& database = {},
                QSqlDatabase* out = nullptr)
    {
        // Adding a connection under a name already in use would replace the older one, and a test
        // signs in many times, so each attempt gets a unique name, remembered for TearDown.
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_connections << name;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        db.setUserName(user);
        db.setPassword(password);
        db.setDatabaseName(database);
        if (overSocket) {
            db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + m_inst + QStringLiteral("/mysql.sock"));
        } else {
            // The numeric address is needed: the MySQL client library takes "localhost" to mean
            // the Unix socket, and the TCP case would then not be tested. The port comes from
            // Config.ini, so a successful sign-in also proves that the number stored there is the
            // server's.
            db.setHostName(QStringLiteral("127.0.0.1"));
            db.setPort(readConfig(QStringLiteral("ConnSet"), QStringLiteral("Port")).toInt());
        }
        const bool ok = db.open();
        // The handle is passed out even if opening failed. Copies of a QSqlDatabase share one
        // connection, so closing the caller's copy closes this one.
        if (out)
            *out = db;
        return ok;
    }

    // Also leaves the process-wide registry folder pointing at this installation; a direct
    // platform::queryService() in a test that runs the program as a child relies on an earlier
    // call of this method.
    int serviceState()
    {
        platform::setRegistryDir(m_inst + QStringLiteral("/registry"));
        return platform::serviceState(TfrmMain::ServiceName);
    }

    // The first port from `from` that nobody holds.
    static int freeFrom(int from)
    {
        // Counts upwards: from 40001, with 40001 and 40002 taken, it returns 40003. The answer
        // describes this moment only, so it matters whether it is asked before or after a server
        // starts.
        int p = from;
        while (platform::isPortInUse(quint16(p)))
            ++p;
        return p;
    }

    // Deleted with its contents when the fixture object is destroyed, which is after TearDown.
    QTemporaryDir m_root;
    QString m_inst, m_halvora;
    QTcpServer m_holder;
    int m_firstPort = 0;
    QStringList m_connections;
};

// An unreadable file gives an empty string, so callers need a check that some content is there
// before they conclude anything from a text being absent.
QString fileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// Four runs on one installation, each depending on the state the last one left: first
// installation, service alone, first installation again, uninstall.
TEST_F(DorvaneTest, FirstInstallationWithAPasswordThenServiceAloneThenAgainOverTheRunningOne)
{
    // A password with the characters that a statement or an option file
    // would take for their own.
    const QString password = QStringLiteral("Pw'\"\\x# ;密1");
    writeConfig(QStringLiteral("[ConnSet]\nDBName=clinic_t\nPassWord=") + password
                + QStringLiteral("\n[Initialize]\nIsInitializeDB=Y\n"));
    // Worked out before the run, because afterwards the new server holds this port itself and the
    // search would step over it.
    const int expected = freeFrom(m_firstPort + 1);
    RunResult r = dorvane({QStringLiteral("runonce")});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString() << log().toStdString();

    // The next free port, in both sections of my.ini and in Config.ini.
    const TIniFile my(myIni());
    EXPECT_EQ(my.ReadInteger(QStringLiteral("mysqld"), QStringLiteral("port"), 0), expected);
    EXPECT_EQ(my.ReadInteger(QStringLiteral("client"), QStringLiteral("port"), 0), expected);
    EXPECT_EQ(my.ReadString(QStringLiteral("mysqld"), QStringLiteral("lower_case_table_names"), {}), QStringLiteral("1"));
    EXPECT_EQ(my.ReadString(QStringLiteral("mysqld"), QStringLiteral("datadir"), {}), m_inst + QStringLiteral("/data"));
    EXPECT_EQ(readConfig(QStringLiteral("ConnSet"), QStringLiteral("Port")).toInt(), expected);
    EXPECT_EQ(readConfig(QStringLiteral("ConnSet"), QStringLiteral("DBName")), QStringLiteral("clinic_t"));
    EXPECT_EQ(readConfig(QStringLiteral("ConnSet"), QStringLiteral("UserName")), QStringLiteral("root"));
    EXPECT_EQ(readConfig(QStringLiteral("ConnSet"), QStringLiteral("PassWord")), password);
    EXPECT_EQ(readConfig(QStringLiteral("Initialize"), QStringLiteral("IsInitializeDB")), QStringLiteral("n"));
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(config()).constData(), &st), 0);
    // The mask drops the file type bits, so 0100600 becomes 0600: read and write for the owner and
    // nothing for others, since the file holds the password in plain text.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The service entry, the server answering.
    EXPECT_EQ(serviceState(), platform::SERVICE_RUNNING);
    platform::ServiceEntry e;
    ASSERT_TRUE(platform::queryService(TfrmMain::ServiceName, &e));
    EXPECT_EQ(e.displayName, QStringLiteral("Qirun云医疗MySql数据库服务"));
    EXPECT_EQ(e.description, QStringLiteral("MySql数据库服务，如果禁用此服务，则Qirun云医疗将无法正常使用。"));
    // The option and the path form one single argument, so a path with spaces would not be split.
    EXPECT_EQ(e.arguments, QStringList{QStringLiteral("--defaults-file=") + myIni()});

    // Root with the password over TCP and the socket; without it, or with a
    // wrong one, neither.
    for (bool socket : {false, true}) {
        EXPECT_TRUE(signIn(QStringLiteral("root"), password, socket)) << socket;
        EXPECT_FALSE(signIn(QStringLiteral("root"), QString(), socket)) << socket;
        // This wrong password is the real one cut off just before its quote character, so a
        // password truncated at the quote while it was being set would be noticed here.
        EXPECT_FALSE(signIn(QStringLiteral("root"), QStringLiteral("Pw"), socket)) << socket;
    }
    QSqlDatabase db;
    ASSERT_TRUE(signIn(QStringLiteral("root"), password, false, QStringLiteral("clinic_t"), &db));
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT default_character_set_name FROM information_schema.schemata "
                                      "WHERE schema_name = 'clinic_t'")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("utf8mb4"));
    // The script was loaded, its Chinese texts as such.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT HEX(menu_caption) FROM tb_sys_menu WHERE menu_id = 'M01'")));
    ASSERT_TRUE(q.next());
    // Compares stored bytes, so no conversion on the way to the client can hide a wrongly loaded
    // text. Four characters of three UTF-8 bytes each give 24 hex digits; HEX() writes capitals,
    // hence toUpper().
    EXPECT_EQ(q.value(0).toString(), QString::fromLatin1(QByteArray("门诊就诊").toHex().toUpper()));
    // Only the two root accounts can sign in.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT CONCAT(User, '@', Host) FROM mysql.user WHERE User <> 'mariadb.sys' "
                                      "ORDER BY 1")));
    QStringList accounts;
    while (q.next())
        accounts << q.value(0).toString();
    // The percent sign sorts before letters, which fixes the order of the two entries.
    EXPECT_EQ(accounts, (QStringList{QStringLiteral("root@%"), QStringLiteral("root@localhost")}));
    EXPECT_FALSE(log().contains(password));
    EXPECT_FALSE(r.output.contains(password));
    // A marker that the database script does not create: later it tells the old data from the new.
    q.exec(QStringLiteral("CREATE TABLE kept (id int)"));

    // The service alone: the password in Config.ini stays, and a running
    // server keeps its port; the other sections start over.
    {
        // Both values differ from those expected after the run, so the checks below can pass only
        // if the run really reset them.
        TIniFile ini(config());
        ini.WriteString(QStringLiteral("Login"), QStringLiteral("LoginName"), QStringLiteral("doctor"));
        ini.WriteString(QStringLiteral("PublicSet"), QStringLiteral("LogLevel"), QStringLiteral("101"));
    }
    r = dorvane({QStringLiteral("install")});
    EXPECT_EQ(r.exitCode, 0) << log().toStdString();
    EXPECT_EQ(readConfig(QStringLiteral("ConnSet"), QStringLiteral("PassWord")), password);
    EXPECT_EQ(readConfig(QStringLiteral("Login"), QStringLiteral("LoginName")), QString());
    EXPECT_EQ(readConfig(QStringLiteral("PublicSet"), QStringLiteral("LogLevel")), QStringLiteral("100"));
    EXPECT_EQ(readConfig(QStringLiteral("ConnSet"), QStringLiteral("Port")).toInt(), expected);
    EXPECT_EQ(readConfig(QStringLiteral("ConnSet"), QStringLiteral("DBName")), QStringLiteral("clinic_t"));
    EXPECT_TRUE(signIn(QStringLiteral("root"), password, false));

    // A first installation again over the running one: it is stopped, its
    // data kept aside, and a new server takes over.
    TIniFile(config()).WriteString(QStringLiteral("Initialize"), QStringLiteral("IsInitializeDB"), QStringLiteral("y"));
    db.close();
    r = dorvane({QStringLiteral("runonce")});
    ASSERT_EQ(r.exitCode, 0) << log().toStdString();
    const QStringList aside = QDir(m_inst).entryList({QStringLiteral("data.bak-*")}, QDir::Dirs);
    // Must be fatal, because first() may not be called on an empty list.
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^data\\.bak-\\d{14}$")).match(aside.first()).hasMatch());
    // MariaDB keeps a .frm file per table in a folder named after the database, so the marker can
    // be found in the old data without starting a server on it.
    EXPECT_TRUE(QFileInfo::exists(m_inst + QLatin1Char('/') + aside.first() + QStringLiteral("/clinic_t/kept.frm")));
    QSqlDatabase again;
    ASSERT_TRUE(signIn(QStringLiteral("root"), password, true, QStringLiteral("clinic_t"), &again));
    QSqlQuery q2(again);
    EXPECT_FALSE(q2.exec(QStringLiteral("SELECT 1 FROM kept")));
    EXPECT_TRUE(q2.exec(QStringLiteral("SELECT 1 FROM tb_sys_menu")));
    again.close();

    // Uninstall: the server ends and the entry goes.
    r = dorvane({QStringLiteral("uninstall")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(serviceState(), platform::SERVICE_NOT_INSTALLED);
    EXPECT_FALSE(QFileInfo::exists(m_inst + QStringLiteral("/mysql.pid")));
}

// Scripts placed in the installation's bin folder stand in for the MariaDB programs and hand over
// to the real ones, so the installation succeeds while its calls are watched.
TEST_F(DorvaneTest, AnEmptyPasswordIsGeneratedAndNoPasswordReachesAClient)
{
    // A client that records its arguments and environment, then does the work.
    ASSERT_TRUE(QDir().mkpath(m_inst + QStringLiteral("/bin")));
    const QString record = m_root.filePath(QStringLiteral("client-runs.txt"));
    const QString fake = m_inst + QStringLiteral("/bin/mariadb");
    {
        QFile f(fake);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each run appends a block: ARGV, the program path and arguments one per line, ENV, the
        // environment, END. The mode of the option file is taken here because that file no longer
        // exists once the installer has finished. Both paths are filled in by one arg() call, so a
        // percent sign in a path is not replaced again, and "%a" is left to stat because it is not
        // followed by a digit.
        f.write(QStringLiteral("#!/bin/sh\n{ echo ARGV; for a in \"$0\" \"$@\"; do echo \"$a\"; case \"$a\" in "
                               "--defaults-file=*) stat -c 'MODE %a' \"${a#--defaults-file=}\";; esac; done; "
                               "echo ENV; env; echo END; } >> '%1'\nexec %2 \"$@\"\n")
                    .arg(record, QStandardPaths::findExecutable(QStringLiteral("mariadb")))
                    .toUtf8());
        f.close();
        // A newly created file has no execute permission. It is closed first, since Linux refuses
        // to execute a file that is still open for writing.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // A data folder set up the old way, with accounts that sign in without
    // a password (root at every local address, anonymous ones): none of
    // them may remain.
    {
        QFile f(m_inst + QStringLiteral("/bin/mariadb-install-db"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nexec %1 \"$@\" --auth-root-authentication-method=normal\n")
                    .arg(QStandardPaths::findExecutable(QStringLiteral("mariadb-install-db")))
                    .toUtf8());
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    writeConfig(QStringLiteral("[ConnSet]\nPassWord=\n[Initialize]\nIsInitializeDB=y\n"));
    const RunResult r = dorvane({QStringLiteral("runonce")});
    ASSERT_EQ(r.exitCode, 0) << log().toStdString();

    const QString password = readConfig(QStringLiteral("ConnSet"), QStringLiteral("PassWord"));
    // The bound also rules out the six-character fallback of readConfig(), so the later searches
    // for this password look for a real one.
    EXPECT_GE(password.size(), 16);
    EXPECT_EQ(readConfig(QStringLiteral("ConnSet"), QStringLiteral("DBName")), QStringLiteral("qirun_his_business"));
    // Shows that the recording script was the client chosen, which gives the record examined below
    // its meaning.
    EXPECT_EQ(readConfig(QStringLiteral("ConnSet"), QStringLiteral("MysqlPath")), fake);
    // The log says that one was made and where it is, never what it is.
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("已生成新密码并保存在 ") + config()));
    EXPECT_FALSE(text.contains(password));

    EXPECT_TRUE(signIn(QStringLiteral("root"), password, false, QStringLiteral("qirun_his_business")));
    for (bool socket : {false, true}) {
        EXPECT_FALSE(signIn(QStringLiteral("root"), QString(), socket)) << socket;
        EXPECT_FALSE(signIn(QString(), QString(), socket)) << socket;
        EXPECT_FALSE(signIn(QStringLiteral("mysql"), QString(), socket)) << socket;
        // MariaDB can admit a system user over the socket by login name alone, so the user running
        // the test is tried as well.
        EXPECT_FALSE(signIn(qEnvironmentVariable("USER", QStringLiteral("root")), QString(), socket)) << socket;
    }
    QSqlDatabase db;
    ASSERT_TRUE(signIn(QStringLiteral("root"), password, true, {}, &db));
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM mysql.user WHERE User = '' OR "
                                      "(User <> 'mariadb.sys' AND NOT (User = 'root' AND Host IN ('localhost', '%')))")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);

    // The client ran (accounts, database, script), and no password was on
    // its command line or in its environment.
    const QString runs = fileText(record);
    // Also proves that the record is not empty; without that, the checks for absent texts would
    // pass on a missing file.
    EXPECT_GE(runs.count(QStringLiteral("ARGV\n")), 3);
    EXPECT_FALSE(runs.contains(password));
    EXPECT_FALSE(runs.contains(QStringLiteral("MYSQL_PWD")));
    // No argument names a password (the temporary folder's random name may
    // hold "-p", so each argument is looked at by itself).
    bool inArgv = false;
    // The flag is set at ARGV and cleared at ENV, so environment lines are passed over. An
    // argument such as "-pabc" fails, while a path with "-p" in the middle does not.
    for (const QString& line : runs.split(QLatin1Char('\n'))) {
        if (line == QLatin1String("ARGV") || line == QLatin1String("ENV")) {
            inArgv = line == QLatin1String("ARGV");
            continue;
        }
        if (inArgv) {
            EXPECT_FALSE(line.startsWith(QLatin1String("--password")) || line.startsWith(QLatin1String("-p")))
                << line.toStdString();
        }
    }
    // Each run read its account from an option file only this user may read.
    EXPECT_EQ(runs.count(QStringLiteral("MODE ")), runs.count(QStringLiteral("ARGV\n")));
    // The two counts catch different errors. With three runs, a run without an option file gives
    // only two MODE lines and fails the first check; a file with mode 644 passes the first but
    // leaves two "MODE 600" lines and fails here.
    EXPECT_EQ(runs.count(QStringLiteral("MODE 600\n")), runs.count(QStringLiteral("ARGV\n")));
    // The option files that carried it are gone.
    EXPECT_TRUE(QDir(m_inst).entryList({QStringLiteral("client-*")}, QDir::Files).isEmpty());
}

// Relies on the installer keeping settings that it finds in an existing my.ini, here the init-file
// line.
TEST_F(DorvaneTest, AServerThatEndsAtOnceIsAFailure)
{
    // A start-up file that is not there makes the server exit while
    // starting (the setup of the data folder does not read it).
    {
        QFile f(myIni());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[mysqld]\ninit-file=" + QFile::encodeName(m_root.filePath(QStringLiteral("no-such.sql"))) + "\n");
    }
    writeConfig(QStringLiteral("[ConnSet]\nPassWord=abc\n[Initialize]\nIsInitializeDB=y\n"));
    RunResult r = dorvane({QStringLiteral("runonce")});
    // A run that timed out would satisfy this as well, so the log line checked next shows that the
    // program really got as far as the service step.
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(log().contains(QStringLiteral("创建&启动服务 失败"))) << log().toStdString();
    EXPECT_FALSE(log().contains(QStringLiteral("安装成功！")));
    // The run stopped there: no account step against a server that is not there.
    EXPECT_FALSE(log().contains(QStringLiteral("初始化DB用户"))) << log().toStdString();
    // Left for another attempt.
    EXPECT_EQ(readConfig(QStringLiteral("Initialize"), QStringLiteral("IsInitializeDB")), QStringLiteral("y"));
    EXPECT_NE(serviceState(), platform::SERVICE_RUNNING);

    r = dorvane({QStringLiteral("install")});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(log().contains(QStringLiteral("安装并启动MySql服务失败！")));
}

// ---- the window, offscreen --------------------------------------------------

namespace {

// Here the form lives in the test process, so the registry folder and the first port must be set
// in this process and not in a child's environment.
class DorvaneWindowTest : public DorvaneTest {
protected:
    void SetUp() override
    {
        // The base class goes first because it fills in m_inst and m_firstPort, which the next
        // lines use.
        DorvaneTest::SetUp();
        platform::setRegistryDir(m_inst + QStringLiteral("/registry"));
        qputenv("CLINIC_TEST_DBINSTALL_FIRST_PORT", QByteArray::number(m_firstPort));
    }
    void TearDown() override
    {
        // The variable would otherwise reach later tests. The uninstall in the base TearDown is
        // not affected, as dorvane() sets the port for its child itself.
        qunsetenv("CLINIC_TEST_DBINSTALL_FIRST_PORT");
        DorvaneTest::TearDown();
    }
};

} // namespace

TEST_F(DorvaneWindowTest, OnlyAnExactArgumentRunsAnAction)
{
    struct Case {
        const char* arg;
        int runType;
    };
    // The comparison is exact and case-sensitive: "install" gives 1, but "Install" and "-install"
    // give 0, which means no action, just like an empty argument.
    const Case cases[] = {{"install", 1}, {"uninstall", 2}, {"runonce", 3}, {"Install", 0}, {"-install", 0},
                          {"/runonce", 0}, {"RUNONCE", 0},  {"", 0}};
    for (const Case& c : cases) {
        TfrmMain form(m_inst, {QStringLiteral("Dorvane"), QString::fromLatin1(c.arg)});
        EXPECT_EQ(form.RunType(), c.runType) << c.arg;
    }
    TfrmMain plain(m_inst, {QStringLiteral("Dorvane")});
    EXPECT_EQ(plain.RunType(), 0);
    // Without the tests' start the first port tried is 3306.
    qunsetenv("CLINIC_TEST_DBINSTALL_FIRST_PORT");
    EXPECT_EQ(TfrmMain(m_inst, {QStringLiteral("Dorvane")}).Port(), 3306);

    // "Install" opens the window with its three actions.
    TfrmMain form(m_inst, {QStringLiteral("Dorvane"), QStringLiteral("Install")});
    form.show();
    // Visibility and height are checked only once the window is really shown, as layout may still
    // change before that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.height(), TfrmMain::InteractiveHeight);
    EXPECT_TRUE(form.btn_start->isVisible());
    EXPECT_TRUE(form.btn_stop->isVisible());
    EXPECT_TRUE(form.btn_runonce->isVisible());
    EXPECT_TRUE(form.btn_close->isVisible());
    EXPECT_EQ(form.btn_start->text(), QStringLiteral("安装并启动服务"));
    EXPECT_EQ(form.btn_stop->text(), QStringLiteral("停止并卸载服务"));
    EXPECT_EQ(form.btn_runonce->text(), QStringLiteral("安装并创建数据库"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Qirun智慧云诊所数据库工具"));
    EXPECT_EQ(form.mmo_msg->toPlainText(), QStringLiteral("欢迎使用 Qirun云医疗 数据库工具"));
    EXPECT_TRUE(form.mmo_msg->isReadOnly());

    // The number says how many levels to go up: one from <root>/MySql, three from
    // <root>/MySql/a/b. The folders a and b do not exist, so the result comes from the path text.
    EXPECT_EQ(TfrmMain::get_dir_parent(m_inst, 1), QDir::cleanPath(m_root.path()));
    EXPECT_EQ(TfrmMain::get_dir_parent(m_inst + QStringLiteral("/a/b"), 3), QDir::cleanPath(m_root.path()));
    EXPECT_EQ(form.ConfigIniPath(), config());
}

// One form serves the whole test and its memo keeps growing, which is why later checks count how
// often a message occurs.
TEST_F(DorvaneWindowTest, TheButtonsRunTheirActions)
{
    TfrmMain form(m_inst, {QStringLiteral("Dorvane")});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    // Uninstall without a service changes nothing.
    QTest::mouseClick(form.btn_stop, Qt::LeftButton);
    EXPECT_TRUE(form.mmo_msg->toPlainText().contains(QStringLiteral("正在卸载并删除MySql服务，请稍候......")));
    EXPECT_TRUE(form.mmo_msg->toPlainText().endsWith(QStringLiteral("卸载并删除MySql服务成功！")));
    EXPECT_EQ(serviceState(), platform::SERVICE_NOT_INSTALLED);

    // "安装并创建数据库" on an installation that is not new: the service
    // alone, through the start button's action. A server that cannot start
    // is reported as such.
    {
        // The MariaDB server refuses to start on an unknown option in its section.
        TIniFile(myIni()).WriteString(QStringLiteral("mysqld"), QStringLiteral("no-such-option-here"), QStringLiteral("1"));
    }
    writeConfig(QStringLiteral("[ConnSet]\nPassWord=kept\n[Initialize]\nIsInitializeDB=n\n"));
    QTest::qWait(150);
    QTest::mouseClick(form.btn_runonce, Qt::LeftButton);
    // Can be read straight after the click: the button's action runs to its end inside the
    // simulated mouse event.
    const QString memo = form.mmo_msg->toPlainText();
    EXPECT_TRUE(memo.contains(QStringLiteral("正在读取数据库连接配置参数！")));
    EXPECT_TRUE(memo.contains(QStringLiteral("正在安装并启动MySql服务，请稍候......")));
    EXPECT_TRUE(memo.endsWith(QStringLiteral("安装并启动MySql服务失败！"))) << memo.toStdString();
    EXPECT_EQ(readConfig(QStringLiteral("ConnSet"), QStringLiteral("PassWord")), QStringLiteral("kept"));
    // The search may come after the run here, because the server failed to start and left the port
    // free.
    EXPECT_EQ(readConfig(QStringLiteral("ConnSet"), QStringLiteral("Port")).toInt(), freeFrom(m_firstPort + 1));
    // The entry survives a failed start: the service is installed but stopped, and the stop button
    // at the end has something to remove.
    EXPECT_EQ(serviceState(), platform::SERVICE_STOPPED);

    // The start button: the same action.
    QTest::qWait(150);
    QTest::mouseClick(form.btn_start, Qt::LeftButton);
    // One message from the run-once button and one from this click.
    EXPECT_EQ(form.mmo_msg->toPlainText().count(QStringLiteral("安装并启动MySql服务失败！")), 2);

    // The stop button removes the stopped service's entry.
    QTest::qWait(150);
    QTest::mouseClick(form.btn_stop, Qt::LeftButton);
    EXPECT_EQ(serviceState(), platform::SERVICE_NOT_INSTALLED);
    EXPECT_EQ(form.mmo_msg->toPlainText().count(QStringLiteral("卸载并删除MySql服务成功！")), 2);

    QTest::qWait(150);
    QTest::mouseClick(form.btn_close, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(DorvaneWindowTest, AFailedFirstInstallationSaysSoAndStaysWanted)
{
    // The setup of the data folder fails; the password generated before it
    // is kept, and the memo says where, never what it is.
    ASSERT_TRUE(QDir().mkpath(m_inst + QStringLiteral("/bin")));
    {
        QFile f(m_inst + QStringLiteral("/bin/mariadb-install-db"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script prints a message and fails; its text has to turn up in the memo, so the
        // output of the setup program must be passed on to the user.
        f.write("#!/bin/sh\necho 'cannot set up the data folder'\nexit 1\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    writeConfig(QStringLiteral("[ConnSet]\nPassWord=\n[Initialize]\nIsInitializeDB=y\n"));
    TfrmMain form(m_inst, {QStringLiteral("Dorvane")});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.btn_runonce, Qt::LeftButton);

    const QString memo = form.mmo_msg->toPlainText();
    const QString password = readConfig(QStringLiteral("ConnSet"), QStringLiteral("PassWord"));
    EXPECT_GE(password.size(), 16);
    EXPECT_TRUE(memo.contains(QStringLiteral("已生成新密码并保存在 ") + config())) << memo.toStdString();
    EXPECT_FALSE(memo.contains(password));
    EXPECT_TRUE(memo.contains(QStringLiteral("cannot set up the data folder")));
    EXPECT_TRUE(memo.endsWith(QStringLiteral("安装失败！"))) << memo.toStdString();
    EXPECT_FALSE(memo.contains(QStringLiteral("安装成功！")));
    EXPECT_EQ(readConfig(QStringLiteral("Initialize"), QStringLiteral("IsInitializeDB")), QStringLiteral("y"));
    // The setup of the data folder failed before a service was registered, unlike a failed start,
    // which leaves a stopped entry.
    EXPECT_EQ(serviceState(), platform::SERVICE_NOT_INSTALLED);
}

TEST_F(DorvaneWindowTest, ADatabaseNameThatLeavesItsQuotesIsRefusedBeforeAnyStep)
{
    // A backtick would end a quoted identifier and let the rest run as SQL. The other two matter
    // because a database is also a folder below the data folder, and a name with path characters
    // could point elsewhere.
    for (const char* name : {"a`; DROP DATABASE mysql; -- ", "../outside", "a\\b"}) {
        writeConfig(QStringLiteral("[ConnSet]\nPassWord=abc\nDBName=") + QString::fromUtf8(name)
                    + QStringLiteral("\n[Initialize]\nIsInitializeDB=y\n"));
        // A new form for each name, so the memo holds the messages of this attempt alone.
        TfrmMain form(m_inst, {QStringLiteral("Dorvane")});
        EXPECT_FALSE(form.ParaRunOnce()) << name;
        const QString memo = form.mmo_msg->toPlainText();
        EXPECT_TRUE(memo.endsWith(QStringLiteral("安装失败！"))) << memo.toStdString();
        EXPECT_FALSE(memo.contains(QStringLiteral("首次安装，需要创建数据库！"))) << name;
        // No data folder and no first-installation message show that the name was refused before
        // anything was created, not cleaned up afterwards.
        EXPECT_FALSE(QFileInfo::exists(m_inst + QStringLiteral("/data"))) << name;
        EXPECT_EQ(readConfig(QStringLiteral("Initialize"), QStringLiteral("IsInitializeDB")), QStringLiteral("y"));
        EXPECT_EQ(serviceState(), platform::SERVICE_NOT_INSTALLED);
    }
}
