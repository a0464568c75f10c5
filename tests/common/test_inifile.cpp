// Config.ini reading and writing: names without regard to case, values as
// written, other lines kept, owner-only file written through a rename.
#include "uIniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Exercises TIniFile on a Config.ini in a temporary folder. The tests lay down exact bytes, work
// through a TIniFile object and compare either the values it returns or the raw bytes and mode of
// the file, since comments, duplicates and line ends must survive a write. An object may live
// across several writes and must then read back what it wrote. A rewrite of the file behind its
// back stands for another program using it.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }

    QString path() const { return tmp.path() + QStringLiteral("/Config.ini"); }

    // Truncates, so a second call replaces the whole file. Empty perms leave the mode the system
    // gave a new file.
    void put(const QByteArray& bytes, QFileDevice::Permissions perms = {}) const
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        if (perms) f.setPermissions(perms);
    }

    // A missing file and an empty one both give an empty array here; mode() tells them apart with
    // its -1.
    QByteArray content() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    int mode() const
    {
        struct stat st {};
        // The mask drops the file type bits, so an owner-only regular file gives 0600 and not
        // 0100600.
        return ::stat(QFile::encodeName(path()).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }

    QTemporaryDir tmp;
};

// The oddities each stand for a reading rule: blanks round a value and inside brackets, a repeated
// key, a repeated section in another case. The write test edits a copy with replace, which changes
// every match, so "Port=3307" and "Bad=12x" must each stay a single line here.
const QByteArray kSample =
    "; written by the installer\r\n"
    "ignored=before any section\r\n"
    "[ConnSet]\r\n"
    "DBType=MySQL\r\n"
    "  Server =  192.168.1.20  \r\n"
    "Port=3307\r\n"
    ";PassWord=commented out\r\n"
    "PassWord=\r\n"
    "MysqlPath=D:\\Program Files\\mysql\\bin\\mysql.exe\r\n"
    "Note=a\\nb=c\r\n"
    "port=9999\r\n"
    "\r\n"
    "[ publicset ]\r\n"
    "LogLevel=100\r\n"
    "Bad=12x\r\n"
    "[Login]\r\n"
    "LoginName=张三\r\n"
    "[CONNSET]\r\n"
    "DBName=later section\r\n";

} // namespace

TEST_F(IniFileTest, ReadsValuesAsWrittenWithNamesInAnyCase)
{
    put(kSample);
    const TIniFile ini(path());
    struct Case {
        const char* section;
        const char* key;
        QString expected;
    };
    // A text that no sample line holds, so a missing key cannot be mistaken for an empty value.
    const QString def = QStringLiteral("<default>");
    const Case cases[] = {
        {"ConnSet", "DBType", QStringLiteral("MySQL")},
        {"connset", "SERVER", QStringLiteral("192.168.1.20")},              // blanks trimmed
        {"ConnSet", "Port", QStringLiteral("3307")},                        // the first of two wins
        {"ConnSet", "PassWord", QString()},                                 // present and empty: no default
        {"ConnSet", "MysqlPath", QStringLiteral("D:\\Program Files\\mysql\\bin\\mysql.exe")},
        {"ConnSet", "Note", QStringLiteral("a\\nb=c")},                     // no unescaping, "=" kept
        {"ConnSet", "DBName", QStringLiteral("later section")},             // a repeated section still counts
        {"PublicSet", "LogLevel", QStringLiteral("100")},
        {"Login", "LoginName", QStringLiteral("张三")},
        {"ConnSet", "UserName", def},
        {"Missing", "DBType", def},
        {"ConnSet", ";PassWord", def},                                      // comments are no keys
        {"", "ignored", def},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), def), c.expected)
            << c.section << "/" << c.key;

    EXPECT_EQ(ini.ReadInteger("PUBLICSET", "loglevel", 101), 100);
    // There is no partial number: "12x" gives the default 101, not 12. An empty value gives the
    // default too, whereas ReadString returns it as empty.
    EXPECT_EQ(ini.ReadInteger("PublicSet", "Bad", 101), 101);
    EXPECT_EQ(ini.ReadInteger("ConnSet", "PassWord", 7), 7);
    EXPECT_EQ(ini.ReadInteger("PublicSet", "Missing", 101), 101);
    EXPECT_TRUE(ini.SectionExists("login"));
    EXPECT_FALSE(ini.SectionExists("PrnSet"));
    // PassWord has an empty value and still counts as existing.
    EXPECT_TRUE(ini.ValueExists("ConnSet", "password"));
    EXPECT_FALSE(ini.ValueExists("ConnSet", "UserName"));
}

TEST_F(IniFileTest, ByteOrderMarkAndPlainLineFeedsAreRead)
{
    // The first three bytes are the UTF-8 byte order mark. Taken as text, they would keep the
    // first line from starting with "[", and its section would be lost.
    put("\xEF\xBB\xBF[SyncSvc]\nDBServerId=ABC\n");
    const TIniFile ini(path());
    EXPECT_EQ(ini.ReadString("SyncSvc", "DBServerId", {}), QStringLiteral("ABC"));
}

TEST_F(IniFileTest, MissingFileReadsAsEmpty)
{
    const TIniFile ini(path());
    EXPECT_FALSE(ini.SectionExists("ConnSet"));
    EXPECT_EQ(ini.ReadString("ConnSet", "Server", "127.0.0.1"), QStringLiteral("127.0.0.1"));
}

TEST_F(IniFileTest, WritingChangesOneKeyAndKeepsEveryOtherLine)
{
    // Starts from mode 0644, so the 0600 found at the end must come from the write.
    put(kSample, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    TIniFile ini(path());

    // The line keeps its spelling "Port" although the call says "port", and the later port=9999
    // stays as it is.
    ASSERT_TRUE(ini.WriteString("connset", "port", "3308"));     // replaces the first Port line
    ASSERT_TRUE(ini.WriteString("PublicSet", "Extra", "D:\\x")); // behind the last line of the section
    ASSERT_TRUE(ini.WriteString("SyncSvc", "DBServerId", "0123456789ABCDEF0123456789ABCDEF")); // new section

    QByteArray expected = kSample;
    expected.replace("Port=3307\r\n", "Port=3308\r\n");
    expected.replace("Bad=12x\r\n", "Bad=12x\r\nExtra=D:\\x\r\n");
    // A new section goes to the end behind a blank line, with the CRLF line ends the file already
    // uses.
    expected += "\r\n[SyncSvc]\r\nDBServerId=0123456789ABCDEF0123456789ABCDEF\r\n";
    EXPECT_EQ(content(), expected);
    EXPECT_EQ(ini.ReadString("ConnSet", "Port", {}), QStringLiteral("3308"));
    EXPECT_EQ(ini.ReadString("PublicSet", "Extra", {}), QStringLiteral("D:\\x"));
    // A new object reads from disk, while the two reads before it show that the writing object is
    // up to date as well.
    EXPECT_EQ(TIniFile(path()).ReadString("SYNCSVC", "dbserverid", {}), QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));

    EXPECT_EQ(mode(), 0600);
    // Hidden files are listed too, since a temporary file may have a name that begins with a dot.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Config.ini")})
        << "no temporary file left behind";
}

TEST_F(IniFileTest, WritingCreatesAMissingFileOwnerOnly)
{
    TIniFile ini(path());
    ASSERT_TRUE(ini.WriteString("Login", "LoginType", "1"));
    ASSERT_TRUE(ini.WriteInteger("Login", "Count", 2));
    // With no earlier line ends to follow, the new file gets plain line feeds, and no blank line
    // comes before its first section.
    EXPECT_EQ(content(), QByteArray("[Login]\nLoginType=1\nCount=2\n"));
    EXPECT_EQ(mode(), 0600);
}

TEST_F(IniFileTest, WritingKeepsLinesAnotherProgramWroteMeanwhile)
{
    put("[ConnSet]\nServer=a\n");
    TIniFile ini(path()); // read before the other program writes
    put("[ConnSet]\nServer=a\n[SyncSvc]\nDBServerId=FROMOTHER\n");
    // The write has to go by the file as it is now, not by the copy read earlier. Port lands at
    // the end of [ConnSet], ahead of the section added meanwhile, and the object knows that
    // section afterwards.
    ASSERT_TRUE(ini.WriteString("ConnSet", "Port", "3306"));
    EXPECT_EQ(content(), QByteArray("[ConnSet]\nServer=a\nPort=3306\n[SyncSvc]\nDBServerId=FROMOTHER\n"));
    EXPECT_EQ(ini.ReadString("SyncSvc", "DBServerId", {}), QStringLiteral("FROMOTHER"));
}

TEST_F(IniFileTest, RefusesWritesThatWouldBreakTheFileAndKeepsItUnchanged)
{
    put("[ConnSet]\nServer=a\n");
    TIniFile ini(path());
    // Each entry would read back as something else. A line break in a value starts a new line,
    // even a new section; Ser=ver with value b would come back as key Ser with value ver=b; a
    // leading "[" or ";" could pass for a section or a comment.
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"ConnSet", "Server", "b\n[Other]\nx=y"},
        {"ConnSet", "Server", "b\rc"},
        {"ConnSet", "Ser=ver", "b"},
        {"ConnSet", "[Other]", "b"},
        {"ConnSet", ";Server", "b"},
        {"Conn]Set", "Server", "b"},
        {"", "Server", "b"},
        {"ConnSet", " ", "b"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(ini.WriteString(c.section, c.key, c.value)) << c.section << "/" << c.key;
    EXPECT_EQ(content(), QByteArray("[ConnSet]\nServer=a\n"));
}

TEST_F(IniFileTest, WriteIntoAFolderThatIsNotThereFails)
{
    // A write creates a missing file but not a missing folder, and reports that by returning
    // false.
    TIniFile ini(tmp.path() + QStringLiteral("/absent/Config.ini"));
    EXPECT_FALSE(ini.WriteString("ConnSet", "Server", "a"));
}
