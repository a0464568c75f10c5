// The identity-card reader: card files written from field values and read
// back through FindCard and GetIDCardInfo.
#include "IDCardReader.h"
#include "uAnsi.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::TIDCardInfo;

// The card file is a setting of the whole process, so TearDown clears it and no card stays "on the
// reader" for the next test. The tests make their files in dir, which goes away with the fixture.
class IDCard : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override { platform::SetIDCardFile({}); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // What a form does: a zeroed buffer, FindCard, GetIDCardInfo.
    int read(TIDCardInfo* info)
    {
        std::vector<unsigned char> buffer(IDCardBufferSize, 0);
        FindCard();
        const int rc = GetIDCardInfo(buffer.data());
        // On failure info keeps what it held; callers check the result before they use it.
        if (rc == 0)
            *info = platform::DecodeIDCardInfo(buffer.data());
        return rc;
    }

    QTemporaryDir dir;
};

// Fields are compared one by one, so a failure names the field, and the label says which card it
// was.
void expectSame(const TIDCardInfo& got, const TIDCardInfo& want, const QString& label)
{
    EXPECT_EQ(got.name, want.name) << label.toStdString();
    EXPECT_EQ(got.sex, want.sex) << label.toStdString();
    EXPECT_EQ(got.nation, want.nation) << label.toStdString();
    EXPECT_EQ(got.birth, want.birth) << label.toStdString();
    EXPECT_EQ(got.idNumber, want.idNumber) << label.toStdString();
}

TEST_F(IDCard, ACardWrittenFromFieldsReadsBackFieldByField)
{
    // The second name is 16 characters of two bytes and fills its field to the last byte, so
    // decoding must stop at the field's width and not look for a NUL. Its birth date, 30 February,
    // and the one with letters show that the text is carried as it is, with no check of the date.
    const TIDCardInfo cards[] = {
        {"张三", "男", "汉", "19900101", "110101199001011234"},
        {"欧阳娜娜买买提艾力古丽热娜依玛啊", "女", "维吾尔", "20010230", "65010220010230002X"},  // 32 bytes, no NUL
        {"李", "女", "柯尔克孜", "1990AB01", "440101900101123"},   // birth not digits, 15-digit number
        {"", "", "", "", ""},
        {"O'Neil\\x", "男", "汉", "19800101", "110101198001011230"},
    };
    for (const TIDCardInfo& card : cards) {
        QString error;
        ASSERT_TRUE(platform::WriteIDCardFile(path("card.bin"), card, &error)) << error.toStdString();
        EXPECT_EQ(QFile(path("card.bin")).size(), IDCardBufferSize);
        platform::SetIDCardFile(path("card.bin"));
        EXPECT_EQ(FindCard(), 0);
        TIDCardInfo got;
        ASSERT_EQ(read(&got), 0) << card.name.toStdString();
        TIDCardInfo want = card;
        // The other fields end at their first NUL, so an empty one reads back empty. Birth has no
        // terminator: eight zero bytes come back as eight zero characters, and the expected value
        // is changed to match.
        if (want.birth.isEmpty())
            want.birth = QString(8, QChar(0));   // the birth date is its eight bytes, as they stand
        expectSame(got, want, card.name);
    }
}

TEST_F(IDCard, FieldsSitAtTheirBytePlaces)
{
    const TIDCardInfo card{"张三", "男", "汉", "19900101", "11010119900101123X"};
    QByteArray b;
    ASSERT_TRUE(platform::EncodeIDCardInfo(card, &b));
    ASSERT_EQ(b.size(), IDCardBufferSize);
    // The lengths are given because the literals contain a NUL, where the usual constructor would
    // stop. The name starts at 0, sex at 32, nation at 36, birth at 46 and the number at 136.
    EXPECT_EQ(b.mid(0, 5), QByteArray("\xD5\xC5\xC8\xFD\0", 5));   // 张三 in GBK, then NUL
    EXPECT_EQ(b.mid(32, 3), QByteArray("\xC4\xD0\0", 3));          // 男
    EXPECT_EQ(b.mid(36, 3), QByteArray("\xBA\xBA\0", 3));          // 汉
    EXPECT_EQ(b.mid(46, 8), QByteArray("19900101"));
    EXPECT_EQ(b.mid(136, 19), QByteArray("11010119900101123X\0", 19));
    // Takes away the 34 bytes written above; every other byte of the buffer must be zero.
    EXPECT_EQ(b.count('\0'), IDCardBufferSize - 4 - 2 - 2 - 8 - 18);
}

TEST_F(IDCard, NoCardLeavesTheBufferAsItWas)
{
    QFile shortFile(path("short.bin"));
    ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly));
    shortFile.write(QByteArray(100, 'x'));
    shortFile.close();
    QFile longFile(path("long.bin"));
    ASSERT_TRUE(longFile.open(QIODevice::WriteOnly));
    // One byte too many is enough to be no card: the size must match exactly.
    longFile.write(QByteArray(IDCardBufferSize + 1, 'x'));
    longFile.close();
    // In turn no path, a missing file, one too short, one too long, and a folder.
    for (const QString& where : {QString(), path("missing.bin"), path("short.bin"), path("long.bin"), dir.path()}) {
        platform::SetIDCardFile(where);
        EXPECT_NE(FindCard(), 0) << where.toStdString();
        // The filler makes a write visible: if even one byte were replaced by another value, the
        // count below would fall short of the full size.
        std::vector<unsigned char> buffer(IDCardBufferSize, 0xAB);
        EXPECT_NE(GetIDCardInfo(buffer.data()), 0) << where.toStdString();
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xAB), IDCardBufferSize) << where.toStdString();
    }
    EXPECT_NE(GetIDCardInfo(nullptr), 0);
}

TEST_F(IDCard, AFieldThatDoesNotFitIsRefusedAndNothingWritten)
{
    // why is the text the error must begin with. For "sex" it marks the one card that is accepted:
    // two characters are 4 bytes and fill the field from 32 to 35 exactly.
    struct Case {
        TIDCardInfo card;
        const char* why;
    } cases[] = {
        {{"欧阳娜娜买买提艾力古丽热娜依玛啊哦", "男", "汉", "19900101", "1"}, "name"},   // 34 bytes
        {{"张三", "男性", "汉", "19900101", "1"}, "sex"},                           // fits: 4 bytes
        {{"张三", "男", "汉", "199001011", "1"}, "birth"},
        {{"张三", "男", "汉", "19900101", QString(39, QLatin1Char('1'))}, "idNumber"},
        {{QString::fromUtf8("\xF0\x9F\x98\x80"), "男", "汉", "19900101", "1"}, "name"},   // no GBK form
    };
    for (const Case& c : cases) {
        // The accepted card leaves a file behind, which would spoil the check that a refused one
        // writes nothing.
        QFile::remove(path("card.bin"));
        QString error;
        const bool ok = platform::WriteIDCardFile(path("card.bin"), c.card, &error);
        if (QLatin1String(c.why) == QLatin1String("sex")) {
            EXPECT_TRUE(ok) << error.toStdString();
            continue;
        }
        EXPECT_FALSE(ok) << c.why;
        EXPECT_TRUE(error.startsWith(QLatin1String(c.why))) << error.toStdString();
        EXPECT_FALSE(QFile::exists(path("card.bin"))) << c.why;
    }
}

TEST_F(IDCard, TheCommandWritesAnOwnerOnlyCardFile)
{
    QProcess p;
    p.start(QStringLiteral(WRITE_IDCARD),
            {path("cmd.bin"), "--name", "王五", "--sex", "女", "--nation", "回", "--birth", "19851231", "--id",
             "110101198512311220"});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Keeps only the rights of group and others; nothing may remain of them.
    EXPECT_EQ(QFile(path("cmd.bin")).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    platform::SetIDCardFile(path("cmd.bin"));
    TIDCardInfo got;
    ASSERT_EQ(read(&got), 0);
    expectSame(got, {"王五", "女", "回", "19851231", "110101198512311220"}, "command");

    // Wrong usage ends with code 2: no arguments, no file name, two file names, and an unknown
    // option.
    for (const QStringList& bad : {QStringList{}, QStringList{"--name", "x"}, QStringList{path("a"), path("b")},
                                   QStringList{path("c"), "--what", "x"}}) {
        QProcess q;
        q.start(QStringLiteral(WRITE_IDCARD), bad);
        ASSERT_TRUE(q.waitForFinished(30000));
        EXPECT_EQ(q.exitCode(), 2) << bad.join(' ').toStdString();
    }
    QProcess tooLong;
    // The usage is right but nine digits do not fit the eight bytes of the birth date, so the code
    // is 1 and no file is made.
    tooLong.start(QStringLiteral(WRITE_IDCARD), {path("d.bin"), "--birth", "123456789"});
    ASSERT_TRUE(tooLong.waitForFinished(30000));
    EXPECT_EQ(tooLong.exitCode(), 1);
    EXPECT_FALSE(QFile::exists(path("d.bin")));
}

} // namespace
