// The version check and the version embedded in each program.
#include "NetTestEnv.h"
#include "commfun.h"
#include "uRunConfigEntity.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

using namespace nettest;

namespace {

// Checks how version text becomes a comparable number, how a version is found in a program file,
// and what the platform's answer leaves in the global VersionInfo. The fixture points
// RunConfig.appPath at a temporary folder, so a test puts a program file there first, sets up the
// simulator's reply, then calls CheckNewVersion and reads VersionInfo. The return value tells
// whether the reply could be used, not whether a newer release exists: an unreachable platform
// still gives true, with ServerVer 0. VersionInfo outlives a call, so a later check has to clear
// what an earlier one stored.
class VersionTest : public NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // The trailing slash belongs to the value: one test compares VersionInfo.appPath with this
        // exact text.
        RunConfig.appPath = dir.path() + "/";
    }
    void TearDown() override
    {
        // RunConfig is global, so the path must not outlive the folder, which is deleted together
        // with the fixture object.
        RunConfig.appPath.clear();
        NetTest::TearDown();
    }
    QTemporaryDir dir;
};

TEST(VersionNumber, Rule)
{
    struct Case { const char* v; int64_t n; const char* padded; };
    const Case cases[] = {
        {"1.2.3.4", 101102103104LL, "1.2.3.4"},
        {"1.10.0.25", 101110100125LL, "1.10.0.25"},
        {"1.3", 101103100100LL, "1.3.0.0"},
        {"0.0.0.0", 100100100100LL, "0.0.0.0"},
        {"2.0.0.0.9", 102100100100LL, "2.0.0.0.9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VersionToNumber(c.v), c.n) << c.v;
        EXPECT_EQ(PadVersion(c.v), c.padded) << c.v;
    }
    // Starts as true, so the false below can only come from the call.
    bool ok = true;
    VersionToNumber("1.x", &ok);
    EXPECT_FALSE(ok);
    // 101109100100 against 101110100100; compared as plain text, 1.10 would sort before 1.9.
    EXPECT_LT(VersionToNumber("1.9.0.0"), VersionToNumber("1.10.0.0"));
}

TEST_F(VersionTest, TheServerVersionIsPaddedAndTheLocalOneReadFromTheProgramFile)
{
    // The program file in the program folder: this test program carries the
    // build's version.
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), dir.filePath("Halvora")));
    ASSERT_TRUE(CheckNewVersion());
    // The reported name has the .exe ending although the copied file has none.
    EXPECT_EQ(VersionInfo.LocalFileName, "Halvora.exe");
    EXPECT_EQ(VersionInfo.LocalVerStr, PadVersion(CLINIC_VERSION));
    EXPECT_EQ(VersionInfo.LocalVer, VersionToNumber(CLINIC_VERSION));
    EXPECT_EQ(VersionInfo.ServerVerStr, "1.3.0.0");
    EXPECT_EQ(VersionInfo.ServerVer, 101103100100LL);
    EXPECT_EQ(VersionInfo.ServerFileName, "Halvora-1.3.zip");
    EXPECT_EQ(VersionInfo.ServerFileUrl, "/files/Halvora-1.3.zip");
    EXPECT_EQ(VersionInfo.isForced, 0);
    EXPECT_EQ(VersionInfo.versionDepict, "修复若干问题");
    EXPECT_EQ(VersionInfo.appPath, RunConfig.appPath);
    const QJsonObject req = sim().requests("/sys/version/queryLastVersionByClientCode").at(0).toObject();
    // The platform is told the local version in its padded form, not as the build wrote it.
    EXPECT_EQ(req.value("query").toString(), "clientCode=1&lastVersionNum=" + PadVersion(CLINIC_VERSION));
}

TEST_F(VersionTest, AFileWithoutVersionReadsZeroAndAnUnreachablePlatformOffersNothing)
{
    QFile f(dir.filePath("Halvora.exe"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The marker is complete but x.y is no version, so the file counts as having none.
    f.write("MZ no version here <<clinic-file-version:x.y>>");
    f.close();
    RunConfig.Platform_server = deadUrl();
    EXPECT_TRUE(CheckNewVersion());
    EXPECT_EQ(VersionInfo.LocalVerStr, "0.0.0.0");
    EXPECT_EQ(VersionInfo.LocalVer, 100100100100LL);
    EXPECT_EQ(VersionInfo.ServerVer, 0);
    EXPECT_EQ(VersionInfo.ServerVerStr, "");
    EXPECT_EQ(GetFileVersionStr(dir.filePath("missing")), "0.0.0.0");
}

TEST(FileVersion, TheFirstGoodMarkerCountsWhereverItLies)
{
    // The file is read a piece (1 MiB) at a time: markers across a piece's
    // end, bad markers before a good one, and a marker in the last bytes.
    const qsizetype MiB = 1 << 20;
    // 22 bytes long; the offsets below are chosen against this length.
    const QByteArray head = QByteArray("<<clinic-file-") + "version:";
    struct Part { qsizetype at; QByteArray text; };
    struct Case { const char* name; qsizetype size; QList<Part> parts; const char* version; };
    // Offsets place the cut exactly: at MiB - 10, ten bytes of the head lie in the first piece and
    // twelve in the second. The marker in the last bytes is 22 + 7 + 2 = 31 long and ends with the
    // file. In a file a version needs four parts, so 1.2.3 is passed over here although PadVersion
    // would fill it up.
    const Case cases[] = {
        {"marker across the first piece's end", 3 * MiB, {{MiB - 10, head + "2.3.4.5>>"}}, "2.3.4.5"},
        {"head cut at the piece's end", 3 * MiB, {{MiB - 5, head + "2.3.4.6>>"}}, "2.3.4.6"},
        {"head whole, its text cut at the piece's end", 3 * MiB, {{MiB - head.size() - 3, head + "2.3.4.7>>"}},
         "2.3.4.7"},
        {"bad markers, the good one in the third piece", 3 * MiB,
         {{100, head + "x.y>>"}, {MiB - 20, head + "1.2.3>>"}, {MiB + 50, head + "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17>>"},
          {2 * MiB + 7, head + "7.8.9.10>>"}},
         "7.8.9.10"},
        {"the first good marker wins", 3 * MiB, {{10, head + "1.0.0.1>>"}, {2 * MiB, head + "9.9.9.9>>"}}, "1.0.0.1"},
        {"marker in the last bytes", 2 * MiB + 3, {{2 * MiB + 3 - 31, head + "3.1.4.1>>"}}, "3.1.4.1"},
        {"no end to the last marker", 2 * MiB, {{2 * MiB - 30, head + "3.1.4.1"}}, "0.0.0.0"},
        {"a small file", 64, {{3, head + "4.4.4.4>>"}}, "4.4.4.4"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        QByteArray bytes(c.size, 'a');
        // Text replaces filler of equal length, so the file size and the offsets of later parts
        // stay as given.
        for (const Part& p : c.parts)
            bytes.replace(p.at, p.text.size(), p.text);
        bytes.truncate(c.size);
        QFile f(dir.filePath("program"));
        // One file name serves all cases; without Truncate the 64-byte case would keep the tail of
        // the larger file before it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
        f.close();
        EXPECT_EQ(GetFileVersionStr(f.fileName()), c.version) << c.name;
    }
}

TEST_F(VersionTest, ABoundedCheckGivesUpInTimeAndStaysOnline)
{
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), dir.filePath("Halvora")));
    // A platform that answers within the bound: its release is read.
    ASSERT_TRUE(CheckNewVersion(3000));
    EXPECT_EQ(VersionInfo.ServerVer, 101103100100LL);
    // One that stalls: given up after the bound, no second attempt, no
    // switch to offline mode (the sign-in asks the platform itself).
    ASSERT_TRUE(sim().setSwitch("/sys/version/queryLastVersionByClientCode", {{"delayMs", 5000}}));
    RunConfig.RunMode = 1;
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(CheckNewVersion(400));
    EXPECT_LT(t.elapsed(), 2000);
    // The first check stored 101103100100, so 0 shows that the stalled one cleared it.
    EXPECT_EQ(VersionInfo.ServerVer, 0);
    EXPECT_EQ(RunConfig.RunMode.load(), 1);
    // One request from the answered check and one from the stalled one; a retry would make three.
    EXPECT_EQ(sim().requests("/sys/version/queryLastVersionByClientCode").size(), 2);
}

TEST_F(VersionTest, ABadReplyLeavesNoServerVersion)
{
    struct Case { QJsonObject data; bool result; int64_t ver; int forced; };
    // An unreadable number fails the check and leaves 0. A wrong isForced also fails it, but the
    // number already understood stays: 2.1 is kept as 102101100100.
    const Case cases[] = {
        {{{"versionNum", "1.x"}}, false, 0, 0},
        {{{"versionNum", "2.1"}, {"isForced", "yes"}}, false, 102101100100LL, 0},
        {{{"versionNum", "2.1"}, {"isForced", 1}}, true, 102101100100LL, 1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(sim().setState({{"version", c.data}}));
        EXPECT_EQ(CheckNewVersion(), c.result);
        EXPECT_EQ(VersionInfo.ServerVer, c.ver);
        EXPECT_EQ(VersionInfo.isForced, c.forced);
    }
    // No release on the platform is a valid answer, so the result is true, and the 2.1 of the last
    // case must be gone.
    ASSERT_TRUE(sim().setState({{"version", QJsonValue::Null}}));
    EXPECT_TRUE(CheckNewVersion());
    EXPECT_EQ(VersionInfo.ServerVer, 0);
    ASSERT_TRUE(sim().setSwitch("*", {{"reply", QJsonObject{{"code", "0"}, {"data", QJsonObject{{"versionNum", "9"}}}}}}));
    EXPECT_TRUE(CheckNewVersion()); // "code" must be the number 0
    EXPECT_EQ(VersionInfo.ServerVer, 0);
}

} // namespace
