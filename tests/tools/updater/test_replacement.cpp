// The replacement of the program files: each replaced file kept with its
// undo recorded first, a failure half-way or a failing script puts every
// file back, and an updater killed half-way is undone at the next start.
#include "ReleaseFixture.h"
#include "TestDb.h"
#include "uExecSqlFile.h"
#include "uReleaseInstall.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace updtest;
using updater::TInstallResult;

namespace {

class Replacement : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_prog = m_dir.path();
        ASSERT_TRUE(WriteFile(m_prog + "/Halvora", "old program"));
        ASSERT_TRUE(WriteFile(m_prog + "/a.txt", "old a"));
        ASSERT_TRUE(WriteFile(m_prog + "/Pellucor", "running updater"));
        ASSERT_TRUE(WriteFile(m_prog + "/Config.ini", "[ConnSet]\nServer=127.0.0.1\n"));
        ASSERT_TRUE(WriteFile(m_prog + "/keep/k.txt", "untouched"));
        m_before = Snapshot(m_prog);
        // What the extraction left in update/.
        m_files = QStringList{"Halvora", "a.txt", "sub/deeper/new.txt", "xupdate/x.txt", "Pellucor", "db/2.sql",
                              "db/1.sql"};
        ASSERT_TRUE(WriteFile(update("r.zip"), "the package"));
        for (const QString& f : m_files)
            ASSERT_TRUE(WriteFile(update(f), "new " + f.toUtf8()));
    }

    QString update(const QString& rel) const { return m_prog + "/update/" + rel; }

    // The program folder without the delivery folder.
    QMap<QString, QByteArray> programFiles() const
    {
        QMap<QString, QByteArray> s = Snapshot(m_prog);
        for (auto it = s.begin(); it != s.end();)
            it = it.key().startsWith("update/") ? s.erase(it) : std::next(it);
        return s;
    }

    TInstallResult install(QStringList* log, std::function<bool(const QString&)> script = {})
    {
        updater::TInstallSteps steps;
        steps.endHalvora = [log] { *log << "end Halvora"; };
        steps.runScript = [log, script](const QString& s, QString* out) {
            *log << "script " + QFileInfo(s).fileName();
            *out = "client said no";
            return script ? script(s) : true;
        };
        steps.progress = [log](int index, int value) { *log << QString("step %1 %2").arg(index).arg(value); };
        return updater::InstallExtracted(m_prog, "r.zip", m_files, 80, steps, &m_why);
    }

    QTemporaryDir m_dir;
    QString m_prog, m_why;
    QStringList m_files;
    QMap<QString, QByteArray> m_before;
};

TEST_F(Replacement, InstallsFilesThenScriptsInPathOrderAndLeavesNoBackup)
{
    QStringList log;
    ASSERT_EQ(install(&log), TInstallResult::Installed) << m_why.toStdString();
    // Halvora ends before the first file; the scripts run last, by path.
    // Eight items (package, five files, two scripts): one step per eight, at the package.
    EXPECT_EQ(log, (QStringList{"end Halvora", "step 0 81", "script 1.sql", "script 2.sql"}));
    const auto now = programFiles();
    EXPECT_EQ(now.value("Halvora"), "new Halvora");
    EXPECT_EQ(now.value("a.txt"), "new a.txt");
    // A new file in new subfolders; the targets are relative to update/.
    EXPECT_EQ(now.value("sub/deeper/new.txt"), "new sub/deeper/new.txt");
    EXPECT_EQ(now.value("xupdate/x.txt"), "new xupdate/x.txt");
    EXPECT_FALSE(now.contains("xx.txt"));
    // The updater's own file stays in update/ for Halvora's next start; the
    // scripts are not copied.
    EXPECT_EQ(now.value("Pellucor"), "running updater");
    EXPECT_TRUE(QFileInfo::exists(update("Pellucor")));
    EXPECT_FALSE(now.contains("db/1.sql"));
    EXPECT_EQ(now.value("keep/k.txt"), "untouched");
    EXPECT_FALSE(QFileInfo::exists(m_prog + "/update-backup"));
    EXPECT_FALSE(updater::UnfinishedUpdateExists(m_prog));
}

TEST_F(Replacement, AFailureHalfWayPutsEveryFileBack)
{
    // A folder stands where the last file goes ("zz" sorts after the others).
    ASSERT_TRUE(QDir().mkpath(m_prog + "/zz/inside"));
    m_before = programFiles();
    m_files << "zz";
    ASSERT_TRUE(WriteFile(update("zz"), "cannot go"));
    QStringList log;
    EXPECT_EQ(install(&log), TInstallResult::Undone);
    EXPECT_TRUE(m_why.contains("zz")) << m_why.toStdString();
    EXPECT_TRUE(log.filter("script").isEmpty());
    EXPECT_EQ(programFiles(), m_before);
    // The folders the release created are gone again, the marker too.
    EXPECT_FALSE(QFileInfo::exists(m_prog + "/sub"));
    EXPECT_FALSE(QFileInfo::exists(m_prog + "/update-backup"));
}

TEST_F(Replacement, AFailingScriptStopsTheScriptsAndPutsTheFilesBack)
{
    QStringList log;
    EXPECT_EQ(install(&log, [](const QString& s) { return !s.endsWith("1.sql"); }), TInstallResult::Undone);
    EXPECT_EQ(log.filter("script"), QStringList{"script 1.sql"});
    EXPECT_TRUE(m_why.contains("db/1.sql")) << m_why.toStdString();
    EXPECT_TRUE(m_why.contains("client said no")) << m_why.toStdString();
    EXPECT_EQ(programFiles(), m_before);
}

TEST_F(Replacement, ProgressStepsFollowTheCountRule)
{
    struct Case {
        int files;           // files of the archive besides the package
        QList<int> indices;  // items that take a step
    };
    const Case cases[] = {
        {24, {0, 5, 10, 15, 20}}, // 25 items: count mod 20 = 5
        {6, {0}},                 // 7 items
        {19, {0}},                // 20 items: one step per 20
        {39, {0, 20}},            // 40 items
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        QTemporaryDir dir;
        QStringList files;
        for (int i = 0; i < c.files; ++i) {
            files << QString("f%1.txt").arg(i, 2, 10, QChar('0'));
            ASSERT_TRUE(WriteFile(dir.path() + "/update/" + files.last(), "x"));
        }
        ASSERT_TRUE(WriteFile(dir.path() + "/update/r.zip", "p"));
        QList<int> indices, values;
        updater::TInstallSteps steps;
        steps.progress = [&](int i, int v) { indices << i; values << v; };
        QString why;
        // Starting near the top: the value never passes 99 before the end.
        ASSERT_EQ(updater::InstallExtracted(dir.path(), "r.zip", files, 97, steps, &why), TInstallResult::Installed)
            << why.toStdString();
        EXPECT_EQ(indices, c.indices);
        for (int v : values)
            EXPECT_LE(v, 99);
    }
}

// Runs in a child process: installs with the kill hook set, so that the
// process dies after two files.
TEST(ReplacementChild, DISABLED_InstallAndDie)
{
    const QString prog = qEnvironmentVariable("UPDTEST_PROGRAM_DIR");
    QStringList files = qEnvironmentVariable("UPDTEST_FILES").split(',');
    QString why;
    updater::InstallExtracted(prog, "r.zip", files, 80, {}, &why);
    FAIL() << "still alive: " << why.toStdString();
}

TEST_F(Replacement, AnUpdaterKilledHalfWayIsUndoneAtTheNextStart)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("UPDTEST_PROGRAM_DIR", m_prog);
    env.insert("UPDTEST_FILES", m_files.join(','));
    env.insert("PELLUCOR_TEST_KILL_AFTER_FILES", "2");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=ReplacementChild.DISABLED_InstallAndDie"});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);

    // Two of the three files are in place, the marker says so.
    ASSERT_TRUE(updater::UnfinishedUpdateExists(m_prog));
    auto half = programFiles();
    EXPECT_EQ(half.value("Halvora"), "new Halvora");
    EXPECT_EQ(half.value("a.txt"), "new a.txt");
    EXPECT_FALSE(half.contains("sub/deeper/new.txt"));

    // A new replacement refuses to begin over it.
    updater::TReplacement again(m_prog);
    QString why;
    EXPECT_FALSE(again.Begin(&why));

    ASSERT_TRUE(updater::TReplacement::RestoreUnfinished(m_prog, &why)) << why.toStdString();
    EXPECT_EQ(programFiles(), m_before);
    EXPECT_FALSE(updater::UnfinishedUpdateExists(m_prog));
    EXPECT_FALSE(QFileInfo::exists(m_prog + "/update-backup"));
    // Nothing to undo: a second restore is a no-op.
    EXPECT_TRUE(updater::TReplacement::RestoreUnfinished(m_prog, &why));
}

TEST_F(Replacement, AJournalCutShortByAPowerCutIsUndoneAsFarAsItGoes)
{
    updater::TReplacement r(m_prog);
    QString why;
    ASSERT_TRUE(r.Begin(&why));
    ASSERT_TRUE(r.ReplaceFile(update("a.txt"), "a.txt", &why)) << why.toStdString();
    // Half a line written when the power went; a temporary file beside a target.
    QFile marker(m_prog + "/update-backup/UNFINISHED");
    ASSERT_TRUE(marker.open(QIODevice::Append));
    marker.write("F SGFsdm");
    marker.close();
    ASSERT_TRUE(WriteFile(m_prog + "/Halvora.pellucor-new", "half"));
    ASSERT_TRUE(updater::TReplacement::RestoreUnfinished(m_prog, &why)) << why.toStdString();
    EXPECT_EQ(programFiles().value("a.txt"), "old a");
    EXPECT_EQ(programFiles().value("Halvora"), "old program");
}

// ---- ExecSqlFile ----------------------------------------------------------

class SqlFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_prog = m_dir.path();
        ASSERT_TRUE(WriteFile(m_prog + "/s.sql", "CREATE TABLE t_upd (id INT);\nINSERT INTO t_upd VALUES (7);\n"));
    }
    QTemporaryDir m_dir;
    QString m_prog;
};

TEST_F(SqlFile, TheClientGetsNoPasswordOnItsCommandLineOrInItsEnvironment)
{
    const QString rec = m_prog + "/rec";
    QDir().mkpath(rec);
    const QString fake = m_prog + "/fake-client";
    ASSERT_TRUE(WriteFile(fake, ("#!/bin/sh\n"
                                 "printf '%s\\n' \"$@\" > '" + rec + "/argv'\n"
                                 "env > '" + rec + "/env'\n"
                                 "cat > '" + rec + "/stdin'\n"
                                 "opt=$(printf '%s' \"$1\" | sed 's/^--defaults-file=//')\n"
                                 "cp \"$opt\" '" + rec + "/options'\n"
                                 "stat -c %a \"$opt\" > '" + rec + "/mode'\n"
                                 "echo client output\n"
                                 "exit $(cat '" + rec + "/status' 2>/dev/null || echo 0)\n").toUtf8()));
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString password = "Pw'\"\\x #;密";
    ASSERT_TRUE(WriteFile(m_prog + "/Config.ini", ("[ConnSet]\nServer=127.0.0.9\nPort=3399\nDBName=clinic_x\n"
                                                    "UserName=admin\nPassWord=" + password + "\nMysqlPath=" + fake + "\n")
                                                       .toUtf8()));
    qputenv("MYSQL_PWD", "from-the-environment");
    testenv::CaptureLogger logger;
    QString out;
    const bool ok = updater::ExecSqlFile(m_prog, m_prog + "/s.sql", &out);
    qunsetenv("MYSQL_PWD");
    ASSERT_TRUE(ok) << out.toStdString();
    EXPECT_EQ(out, "client output");

    const QStringList argv = QString::fromUtf8(ReadFile(rec + "/argv")).trimmed().split('\n');
    ASSERT_EQ(argv.size(), 5);
    EXPECT_TRUE(argv[0].startsWith("--defaults-file="));
    EXPECT_EQ(argv.mid(1), (QStringList{"--host=127.0.0.9", "--port=3399", "--user=admin", "--database=clinic_x"}));
    const QByteArray env = ReadFile(rec + "/env");
    EXPECT_FALSE(env.contains("MYSQL_PWD"));
    EXPECT_FALSE(env.contains(password.toUtf8()));
    EXPECT_EQ(ReadFile(rec + "/stdin"), ReadFile(m_prog + "/s.sql"));
    // The password reached the client in its private option file only, and
    // the file is gone afterwards.
    EXPECT_TRUE(ReadFile(rec + "/options").contains("password=\"Pw'\\\"\\\\x #;密\""))
        << ReadFile(rec + "/options").toStdString();
    EXPECT_EQ(ReadFile(rec + "/mode").trimmed(), "600");
    EXPECT_FALSE(QFileInfo::exists(argv[0].mid(16)));
    for (const QString& line : logger.lines())
        EXPECT_FALSE(line.contains(password)) << line.toStdString();

    // The client's exit status decides.
    ASSERT_TRUE(WriteFile(rec + "/status", "1"));
    EXPECT_FALSE(updater::ExecSqlFile(m_prog, m_prog + "/s.sql", &out));
}

TEST_F(SqlFile, AScriptRunsOnTheDatabaseOfConfigIniAndAFailingOneSaysSo)
{
    REQUIRE_MYSQL();
    testenv::ScratchDatabase db;
    const testenv::MySql my = testenv::mysql();
    ASSERT_TRUE(WriteFile(m_prog + "/Config.ini", QString("[ConnSet]\nServer=%1\nPort=%2\nDBName=%3\nUserName=%4\n"
                                                          "PassWord=%5\n")
                                                      .arg(my.host, QString::number(my.port), db.name(), my.user,
                                                           my.password)
                                                      .toUtf8()));
    QString out;
    ASSERT_TRUE(updater::ExecSqlFile(m_prog, m_prog + "/s.sql", &out)) << out.toStdString();
    QSqlDatabase c = testenv::openMySql("upd_sqlfile", db.name());
    QSqlQuery q(c);
    ASSERT_TRUE(q.exec("SELECT id FROM t_upd") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 7);

    ASSERT_TRUE(WriteFile(m_prog + "/bad.sql", "INSERT INTO t_upd VALUES (8);\nSELECT * FROM no_such_table;\n"
                                               "INSERT INTO t_upd VALUES (9);\n"));
    EXPECT_FALSE(updater::ExecSqlFile(m_prog, m_prog + "/bad.sql", &out));
    EXPECT_TRUE(out.contains("no_such_table")) << out.toStdString();
    // The client stopped at the failing statement.
    ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM t_upd WHERE id = 9") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
    c.close();
    c = QSqlDatabase();
    QSqlDatabase::removeDatabase("upd_sqlfile");
}

} // namespace
