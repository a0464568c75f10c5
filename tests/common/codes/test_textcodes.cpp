// Pinyin and Wubi initials, digests over GBK bytes and the text scrambler.
#include "TestEnv.h"
#include "commfun.h"
#include "uAnsi.h"
#include "uPinyin.h"
#include "uRunConfigEntity.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

std::string s(const QString& v) { return v.toStdString(); }

// Points the program folder at a folder holding the given wb.json text
// (or none) for the duration of a test.
class ProgramFolder {
public:
    explicit ProgramFolder(const QString& folder) : m_saved(RunConfig.appPath) { RunConfig.appPath = folder; }
    ~ProgramFolder() { RunConfig.appPath = m_saved; }
private:
    QString m_saved;
};

QString buildFolder() { return testenv::binaryDir() + QLatin1Char('/'); }

} // namespace

TEST(Ansi, ConvertsThroughGbkAndMarksWhatGbkLacks)
{
    EXPECT_EQ(ToAnsi(QStringLiteral("中文a")).toHex(), QByteArray("d6d0cec461"));
    EXPECT_EQ(FromAnsi(QByteArray::fromHex("d6d0cec461")), QStringLiteral("中文a"));
    // A character outside GBK, also one written as a surrogate pair, is one "?".
    EXPECT_EQ(ToAnsi(QStringLiteral("a😀b")), QByteArray("a?b"));
    EXPECT_EQ(ToAnsi(QStringLiteral("x\u0E01")), QByteArray("x?"));
    // Bytes that are not GBK become "?" and the rest survives.
    EXPECT_EQ(FromAnsi(QByteArray::fromHex("61ff62")), QStringLiteral("a?b"));
    EXPECT_TRUE(ToAnsi(QString()).isEmpty());
}

TEST(PinyinCode, InitialsOfDrugNamesAndSymbols)
{
    struct Case { const char* text; const char* code; };
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"阿司匹林", "ASPL"},
        {"维生素C片", "WSSCP"},
        {"B族 维生素", "BZWSS"},       // blanks and ASCII punctuation dropped
        {"复方-甘草(片)", "FFGCP"},
        {"amoxicillin 0.25g", "AMOXICILLIN025G"},
        {"。", "?"},                  // double-byte punctuation without reading
        {"，", ""},                   // full-width comma: ASCII punctuation, dropped
        {"Ａ", "A"},                  // full-width capital
        {"ａ１", "a1"},               // full-width letters keep their case
        {"①", "1"},
        {"⑽", "10"},
        {"⒛", "20"},
        {"㈩", "10"},
        {"Ⅻ", "12"},
        {"α", "A"},
        {"ΘΨ", "THPS"},
        {"😀阿", "A"},                // outside GBK: "?" then dropped as punctuation
        {"长行重乐", "ZXZL"},          // one reading per character
        {"绿女", "LN"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s(GetPYCode(QString::fromUtf8(c.text))), c.code) << c.text;
}

TEST(PinyinCode, CutAt255)
{
    const QString longName = QString(300, QChar(0x963F)); // 阿
    EXPECT_EQ(GetPYCode(longName), QString(255, QLatin1Char('A')));
}

TEST(PinyinString, FlagsChooseSyllablesUnknownMarksAndSingleBytes)
{
    const QByteArray drug = ToAnsi(QStringLiteral("阿司匹林 a-1。"));
    EXPECT_EQ(GetPYString(drug, 0, 255), QStringLiteral("ASPLA1"));
    EXPECT_EQ(GetPYString(drug, PY_WHOLE_SYLLABLE, 255), QStringLiteral("ASIPILINA1"));
    EXPECT_EQ(GetPYString(drug, PY_MARK_UNKNOWN, 255), QStringLiteral("ASPLA1?"));
    EXPECT_EQ(GetPYString(drug, PY_KEEP_SINGLE_BYTE, 255), QStringLiteral("ASPL A-1"));
    EXPECT_EQ(GetPYString(drug, PY_WHOLE_SYLLABLE | PY_MARK_UNKNOWN | PY_KEEP_SINGLE_BYTE, 8),
              QStringLiteral("ASIPILIN"));
    EXPECT_EQ(GetPYString(drug, -1, 255), QString());
    // Row 0xA2 below 0xA1 is unknown; a lead byte at the very end is a single byte.
    EXPECT_EQ(GetPYString(QByteArray::fromHex("a240"), PY_MARK_UNKNOWN, 255), QStringLiteral("?"));
    EXPECT_EQ(GetPYString(QByteArray::fromHex("a240"), 0, 255), QString());
    EXPECT_EQ(GetPYString(QByteArray::fromHex("41b0"), PY_MARK_UNKNOWN, 255), QStringLiteral("A"));
    // A lead byte followed by a byte below 0x40 is a single byte of its own.
    EXPECT_EQ(GetPYString(QByteArray::fromHex("b03142"), 0, 255), QStringLiteral("1B"));
}

TEST(PinyinString, IndexCoversTheGbkCharacters)
{
    EXPECT_GT(pinyin_data::CodedCount, 20000);
    EXPECT_LT(pinyin_data::CodedCount, 21500);
    EXPECT_GT(pinyin_data::SyllableCount, 390);
    // Every character of the GB2312 level-1 block (0xB0A1..0xD7F9) has a reading.
    int missing = 0;
    for (int lead = 0xB0; lead <= 0xD7; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            if (lead == 0xD7 && trail > 0xF9)
                continue;
            const QByteArray ch{char(lead), char(trail)};
            if (GetPYString(ch, PY_MARK_UNKNOWN, 255) == QStringLiteral("?"))
                ++missing;
        }
    EXPECT_EQ(missing, 0);
}

TEST(WubiCode, InitialsFromTheBuiltTable)
{
    ProgramFolder folder(buildFolder());
    ASSERT_TRUE(QFile::exists(buildFolder() + QStringLiteral("wb.json")));
    struct Case { const char* text; const char* code; };
    const Case cases[] = {
        {"", ""},
        {"  ", ""},
        {"维生素C", "XTGC"},
        {"阿司匹林片", "BNAST"},
        {"以有不", "NDG"},          // full codes, not the one-key short codes
        {" 5%葡萄糖 ", "5%AAO"},     // ASCII kept, result trimmed
        {"阿😀", "B"},              // no letter for surrogate halves
    };
    for (const Case& c : cases)
        EXPECT_EQ(s(GetWBCodeOfText(QString::fromUtf8(c.text))), c.code) << c.text;
    EXPECT_EQ(GetWBCode(QStringLiteral("维生素C")), QStringLiteral("XTGC"));
    EXPECT_EQ(GetWBLetter(QChar(0x7EF4)), QStringLiteral("X"));  // 维
    EXPECT_EQ(GetWBLetter(QLatin1Char('a')), QString());
}

TEST(WubiCode, FileProblemsGiveEmptyAndLaterLetterWins)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.path() + QLatin1Char('/');
    const auto folderWith = [&](const QString& name, const QByteArray& json) {
        QDir().mkpath(base + name);
        if (!json.isNull()) {
            QFile f(base + name + QStringLiteral("/wb.json"));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(json);
        }
        return base + name + QLatin1Char('/');
    };
    {
        ProgramFolder folder(folderWith(QStringLiteral("missing"), QByteArray()));
        EXPECT_EQ(GetWBLetter(QChar(0x7EF4)), QString());
        EXPECT_EQ(GetWBCodeOfText(QStringLiteral("维C")), QStringLiteral("C"));
    }
    for (const QByteArray& bad : {QByteArray("not json"), QByteArray("[1,2]"), QByteArray("{\"WBCode\":\"x\"}")}) {
        ProgramFolder folder(folderWith(QString::fromLatin1(bad.toHex()), bad));
        EXPECT_EQ(GetWBLetter(QChar(0x7EF4)), QString()) << bad.toStdString();
    }
    {
        ProgramFolder folder(folderWith(QStringLiteral("both"),
                                        QStringLiteral("{\"WBCode\":{\"B\":\"维生\",\"X\":\"维\",\"Z\":\"生\"}}").toUtf8()));
        EXPECT_EQ(GetWBLetter(QChar(0x7EF4)), QStringLiteral("X"));  // B and X hold it: X is later
        EXPECT_EQ(GetWBLetter(QChar(0x751F)), QStringLiteral("B"));  // Z is not a Wubi letter
    }
}

TEST(Sha256, StandardVectorsAndGbkBytes)
{
    struct Case { QString text; const char* digest; };
    const Case cases[] = {
        {QString(), "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
        {QStringLiteral("abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {QStringLiteral("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
        // GBK bytes d6d0cec4, not the UTF-8 ones.
        {QStringLiteral("中文"), "9485702C85D23D7480E5B7D215E75D3A4CB0196265A5959C718288255553EB23"},
        // A character outside GBK is digested as "?".
        {QStringLiteral("😀"), "8A8DE823D5ED3E12746A62EF169BCF372BE0CA44F0A1236ABC35DF05D96928E1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s(GetSHA256Str(c.text)), c.digest) << s(c.text);
    EXPECT_EQ(GetSHA256Str(QString(1000000, QLatin1Char('a'))),
              QStringLiteral("CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"));
}

TEST(Scrambler, RoundTripsAndKeepsItsFormat)
{
    const QString texts[] = {
        QString(), QStringLiteral("a"), QStringLiteral("Passw0rd!"), QStringLiteral("密码123"),
        QStringLiteral("我的第一个老师姓什么？"), QString(QChar(0)) + QStringLiteral("\x7f\t\r\n ~"),
    };
    const quint16 keys[] = {0, 1, 0x7FFF, 0xFFFF, ScramblerKey};
    for (const QString& t : texts)
        for (quint16 k : keys) {
            const QString scrambled = EncryptStr(t, k);
            EXPECT_EQ(scrambled.size(), ToAnsi(t).size() * 2);
            for (QChar c : scrambled)
                EXPECT_TRUE(c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
            EXPECT_EQ(DecryptStr(scrambled, k), t) << s(t) << " key " << k;
        }
    // Stored texts depend on the constants: these values must never change.
    EXPECT_EQ(EncryptStr(QStringLiteral("abc")), QStringLiteral("AKCEAH"));
    EXPECT_EQ(EncryptStr(QStringLiteral("密码123")), QStringLiteral("GMBDBUJVJLHFHV"));
    // An odd length ignores the last letter; another key does not give the text back.
    EXPECT_EQ(DecryptStr(QStringLiteral("AKCEAHZ")), QStringLiteral("abc"));
    EXPECT_NE(DecryptStr(EncryptStr(QStringLiteral("secret"), 1), 2), QStringLiteral("secret"));
}
