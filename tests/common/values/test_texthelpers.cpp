// The text helpers of the change journal, identifiers and padding.
#include "commfun.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

// Checks the helpers for escaping, Base64, random texts and padding, mainly by round trips and by
// lengths on either side of a limit. The escaping samples include texts made of backslashes and
// quotes alone, where undoing the steps in the wrong order would show.
TEST(TextHelpers, EscapeAndUnescapeRoundTrip)
{
    const QString texts[] = {
        QStringLiteral("plain"), QStringLiteral("it's"), QStringLiteral("say \"hi\""), QStringLiteral("C:\\temp\\"),
        QStringLiteral("\\'"), QStringLiteral("患者'张三'说：\"头痛\"\\"), QString(), QStringLiteral("\\\\\\"),
    };
    for (const QString& t : texts) EXPECT_EQ(UnescapeSQLStr(EscapeSQLStr(t)), t) << t.toStdString();
    EXPECT_EQ(EscapeSQLStr(QStringLiteral("a\\b'c\"d")), QStringLiteral("a\\\\b\\'c\\\"d"));
    // Quotes inside the text go as well, not just the outer pair.
    EXPECT_EQ(RemoveQuotes(QStringLiteral("\"a\"b\"")), QStringLiteral("ab"));
}

TEST(TextHelpers, EscapeBackslashLeavesBlankTextAlone)
{
    EXPECT_EQ(EscapeBackslash(QStringLiteral("a\\b\\")), QStringLiteral("a\\\\b\\\\"));
    EXPECT_EQ(EscapeBackslash(QStringLiteral("   ")), QStringLiteral("   "));
    EXPECT_EQ(EscapeBackslash(QString()), QString());
}

TEST(TextHelpers, Base64OfUtf8OnOneLine)
{
    EXPECT_EQ(Base64EncodeStr(QStringLiteral("中文")), QStringLiteral("5Lit5paH"));
    const QString longStmt = QStringLiteral("replace into temp_clinic_reg (reg_id, patient_name, remark) values "
                                            "('0123456789ABCDEF', '张三', '复诊，头痛三天')");
    // 57 bytes encode to 76 characters, the length at which some encoders break the line. A
    // shorter text would prove nothing here and would leave no room for the break inserted at 76
    // below.
    ASSERT_GT(longStmt.toUtf8().size(), 57);
    const QString enc = Base64EncodeStr(longStmt);
    EXPECT_FALSE(enc.contains(u'\r') || enc.contains(u'\n'));
    EXPECT_EQ(enc.size() % 4, 0);
    EXPECT_EQ(Base64DecodeStr(enc), longStmt);
    // Encoders that break lines every 76 characters: the breaks are dropped.
    QString wrapped = enc;
    wrapped.insert(76, QStringLiteral("\r\n"));
    EXPECT_EQ(Base64DecodeStr(wrapped), longStmt);
    // Line breaks within the text itself do not survive the round trip either.
    EXPECT_EQ(Base64DecodeStr(Base64EncodeStr(QStringLiteral("a\r\nb"))), QStringLiteral("ab"));
}

TEST(TextHelpers, GuidsAndRandomTexts)
{
    static const QRegularExpression hex32(QStringLiteral("^[0-9A-F]{32}$"));
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString g = NewGUIDStr();
        ASSERT_TRUE(hex32.match(g).hasMatch()) << g.toStdString();
        seen.insert(g);
    }
    // A set keeps equal texts once, so any repeat would make it smaller than 1000.
    EXPECT_EQ(seen.size(), 1000);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{6}$")).match(GetRandomStr(6, true)).hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{31}$")).match(GetRandomStr(31, false)).hasMatch());
    // At 32 and 40 the result is 32 hex digits, whatever length or digits flag was asked for; 31
    // above still follows the request.
    EXPECT_TRUE(hex32.match(GetRandomStr(40, false)).hasMatch());
    EXPECT_TRUE(hex32.match(GetRandomStr(32, true)).hasMatch());
    EXPECT_EQ(GetRandomStr(0, false), QString());
    // Drawn from the whole alphabet.
    QSet<QChar> chars;
    for (int i = 0; i < 200; ++i)
        for (QChar c : GetRandomStr(20, false)) chars.insert(c);
    // 26 capitals, 26 small letters and 10 digits make 62. With 4000 characters drawn, an even
    // draw practically cannot miss one.
    EXPECT_EQ(chars.size(), 62);
}

TEST(TextHelpers, Padding)
{
    EXPECT_EQ(PadLeft(QStringLiteral("7"), 6, u'0'), QStringLiteral("000007"));
    // A text longer than the width is returned whole, never cut.
    EXPECT_EQ(PadLeft(QStringLiteral("1234567"), 6, u'0'), QStringLiteral("1234567"));
    EXPECT_EQ(PadLeft(QStringLiteral("123456"), 6, u'0'), QStringLiteral("123456"));
    EXPECT_EQ(PadRight(QStringLiteral("ab"), 4, u'*'), QStringLiteral("ab**"));
    EXPECT_EQ(PadRight(QStringLiteral("abcde"), 4, u'*'), QStringLiteral("abcde"));
}
