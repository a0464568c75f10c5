// Input checks, identity numbers, ages and the small helpers.
#include "commfun.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Pins down the exact rules of the input checks, identity number functions, age calculation and
// small helpers, mostly as tables of input and expected result. The yes/no checks share one row
// type and one runner, while the other tests bring tables of their own. Rows often come in pairs
// on both sides of a limit, so a changed limit shows up as one named row. The last tests depend on
// real time and on state kept between calls, so the order of their steps matters.
struct CheckCase {
    const char* text;
    bool expected;
};

// Takes the check as a plain function pointer, so one loop serves all tables. Texts are read as
// UTF-8, which the Chinese and full-width rows need, and a failure prints the check's name with
// its input.
void runChecks(bool (*check)(const QString&), const char* name, std::initializer_list<CheckCase> cases)
{
    for (const CheckCase& c : cases)
        EXPECT_EQ(check(QString::fromUtf8(c.text)), c.expected) << name << "(\"" << c.text << "\")";
}

} // namespace

TEST(Checks, IsEmail)
{
    runChecks(IsEmail, "IsEmail",
              {{"a@b.com", true},
               {"first.last+tag@mail-1.example.com.cn", true},
               // The whole text must be the address: it goes into a mail envelope.
               {"请发到 a@b.cn 谢谢", false},
               {" a@b.com", false},
               {"a@b.com\n", false},
               {"a@b.com\r\nRCPT TO:<x@evil.test>", false},
               {"<a@b.com>", false},
               {"a@b.com>,<x@evil.test", false},
               {"a@b", false},
               {"@b.com", false},
               {"a.b.com", false},
               {"", false}});
}

// The third digit matters, not just the leading 1: 145 passes while 146 fails, and 166 passes
// while 165 fails. The number must be the whole text, without blanks around it.
TEST(Checks, IsMobile)
{
    runChecks(IsMobile, "IsMobile",
              {{"13812345678", true},
               {"14512345678", true},
               {"16612345678", true},
               {"17012345678", true},
               {"19912345678", true},
               {"12812345678", false},
               {"14612345678", false},
               {"15412345678", false},
               {"16512345678", false},
               {"19712345678", false},
               {"138123456789", false}, // 12 digits
               {"1381234567", false},   // 10 digits
               {" 13812345678", false},
               {"１３８１２３４５６７８", false}, // full-width digits are no digits here
               {"", false}});
}

// Looser than IsMobile: eleven digits of a mobile number may stand inside other text. Otherwise 7
// or 8 digits are needed, with an optional area code in front and an optional short extension
// behind. 010 and 0755 pass as area codes, 01 is too short, and an extension of five digits is too
// long.
TEST(Checks, IsTelephone)
{
    runChecks(IsTelephone, "IsTelephone",
              {{"13812345678", true},
               {"tel 13812345678 ext", true}, // 11 digits anywhere
               {"1234567", true},
               {"12345678", true},
               {"010-12345678", true},
               {"0755-1234567", true},
               {"010-12345678-123", true},
               {"12345678-1", true},
               {"123456", false},
               {"010-123456", false},
               {"12345678-12345", false},
               {"01-12345678", false},
               {"电话", false}});
}

// Needs at least one letter and one digit and nothing else, 4 to 18 characters in all; the rows
// with 3, 4, 18 and 19 characters mark both limits.
TEST(Checks, IsValidPassword)
{
    runChecks(IsValidPassword, "IsValidPassword",
              {{"abc123", true},
               {"a1b2", true},
               {"ABCdef1", true},
               {"a1b2c3d4e5f6g7h8i9", true}, // 18
               {"123456", false},             // digits only
               {"abcdef", false},             // letters only
               {"a1b", false},                // 3
               {"a1b2c3d4e5f6g7h8i9j", false}, // 19
               {"abc12!", false},
               {"密码abc123", false}});
}

// At most seven digits before the point and at most two after it. A point needs digits on both
// sides, and signs and thousands separators are refused.
TEST(Checks, IsMoney)
{
    runChecks(IsMoney, "IsMoney",
              {{"1234567.12", true},
               {"0", true},
               {"12.5", true},
               {"1234567", true},
               {"12345678", false},
               {"12345678.5", false},
               {"1.123", false},
               {"12.", false},
               {".5", false},
               {"-1", false},
               {"1,000", false},
               {"", false}});
}

// Empty text passes, since it holds no character that is not a digit; a caller that needs a value
// must test for emptiness itself.
TEST(Checks, IsAllDigits)
{
    runChecks(IsAllDigits, "IsAllDigits",
              {{"", true}, {"0123456789", true}, {"12a", false}, {" 1", false}, {"１２", false}, {"-1", false}});
}

TEST(IDCard, CheckIDCard)
{
    // CheckIDCard returns an empty string for a valid number and this same message for any kind of
    // error.
    const QString invalid = QStringLiteral("身份证号码无效！");
    struct Case {
        const char* number;
        bool valid;
        const char* why;
    };
    // The 18-character rows with an impossible date or century carry a correct check digit, so
    // only the date rule can refuse them. For 31 April 1990 the weighted sum is 179, 179 mod 11 is
    // 3, and that stands for the final 9. Numbers of 15 characters have no check digit and a
    // two-digit year taken as 19xx, so 670229 is refused because 1967 was no leap year.
    const Case cases[] = {
        {"11010519491231002X", true, "check character X"},
        {"11010519491231002x", true, "lower-case x as check character"},
        {" 11010519491231002X ", true, "blanks trimmed"},
        {"440524188001010014", true, "century 18"},
        {"110105200002290013", true, "29 February of a leap year"},
        {"110105198802290011", true, "29 February 1988"},
        {"110105199001310013", true, "31 January"},
        {"130503670401001", true, "15 characters"},
        {"110105194912310021", false, "wrong check digit"},
        {"110105194912310022", false, "wrong check digit"},
        {"440524188001010015", false, "wrong check digit"},
        {"11010519491231002", false, "17 characters"},
        {"1101051949123100211", false, "19 characters"},
        {"", false, "empty"},
        {"1101051949123100X2", false, "X in position 17"},
        {"X10105194912310021", false, "X in position 1"},
        {"1101051949A231002X", false, "letter among the digits"},
        {"110105199004310019", false, "31 April"},
        {"110105199009310018", false, "31 September"},
        {"110105199011310017", false, "31 November"},
        {"110105199002290018", false, "29 February of a common year"},
        {"11010519900230001X", false, "30 February"},
        {"110105190002290017", false, "29 February 1900 (not a leap year)"},
        {"110105199013010018", false, "month 13"},
        {"110105199001000015", false, "day 0"},
        {"110105210001010015", false, "century 21"},
        {"13050367040100X", false, "X in a 15-character number"},
        {"130503670431001", false, "31 April in a 15-character number"},
        {"130503670229001", false, "29 February 1967"},
        {"1305036704010a1", false, "letter in a 15-character number"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckIDCard(QString::fromUtf8(c.number)), c.valid ? QString() : invalid)
            << c.number << ": " << c.why;
}

TEST(IDCard, CheckCodeAndBirthday)
{
    // The weighted sum of the first 17 digits is 167, and 167 mod 11 is 2, which is written as X.
    EXPECT_EQ(GetIDCardCheckCode("11010519491231002X"), QStringLiteral("X"));
    EXPECT_EQ(GetIDCardCheckCode("440524188001010014"), QStringLiteral("4"));
    EXPECT_EQ(GetIDCardCheckCode("11010519491231002"), QStringLiteral("X")); // 17 digits suffice
    // With 16 digits, or a letter among the first 17 characters, there is nothing to compute and
    // the result is empty.
    EXPECT_EQ(GetIDCardCheckCode("1101051949123100"), QString());
    EXPECT_EQ(GetIDCardCheckCode("1101051949A231002X"), QString());

    EXPECT_EQ(GetBirthdayFromIDCard("11010519491231002X"), QStringLiteral("1949-12-31"));
    // The short form holds only 670401; the century 19 is put in front.
    EXPECT_EQ(GetBirthdayFromIDCard("130503670401001"), QStringLiteral("1967-04-01"));
    EXPECT_EQ(GetBirthdayFromIDCard("123"), QStringLiteral("19--")); // not validated, never fails
}

TEST(Helpers, GetAge)
{
    // A fixed day keeps the expected ages from changing with the calendar.
    const QDate today(2024, 3, 15);
    struct {
        QDate birth;
        int age;
    } cases[] = {
        {QDate(2023, 3, 15), 1},  // today one year ago
        {QDate(2024, 3, 15), 1},  // today: 0 becomes 1
        {QDate(2014, 3, 16), 9},  // tomorrow ten years ago
        {QDate(2014, 3, 14), 10},
        {QDate(1949, 12, 31), 74},
        {QDate(2020, 2, 29), 4},
    };
    // Full years are counted, with 1 as the least result. Born on 1949-12-31, the difference of 75
    // years drops to 74 because the birthday is still to come in March.
    for (const auto& c : cases) EXPECT_EQ(GetAge(c.birth, today), c.age) << c.birth.toString().toStdString();
    EXPECT_EQ(GetAge(QDate(2020, 2, 29), QDate(2021, 2, 28)), 1); // birthday still to come: 0 -> 1
    // In a common year someone born on 29 February turns a year older on 1 March, not on 28
    // February.
    EXPECT_EQ(GetAge(QDate(2000, 2, 29), QDate(2023, 2, 28)), 22);
    EXPECT_EQ(GetAge(QDate(2000, 2, 29), QDate(2023, 3, 1)), 23);
    // Without a second argument the age is taken as of today; the tenth birthday is tomorrow,
    // hence 9.
    EXPECT_EQ(GetAge(QDate::currentDate().addYears(-10).addDays(1)), 9);
}

TEST(Helpers, IifAndSplitString)
{
    EXPECT_EQ(IifStr(true, "a", "b"), QStringLiteral("a"));
    EXPECT_EQ(IifStr(false, "a", "b"), QStringLiteral("b"));
    EXPECT_EQ(IifInt(false, 1, 2), 2);
    EXPECT_DOUBLE_EQ(IifFloat(true, 1.5, 2.5), 1.5);

    // Each character of delims separates on its own, so ",; " means three delimiters and not one
    // sequence. Empty parts are kept, which makes a lone comma two empty strings, but empty text
    // gives an empty list.
    struct {
        const char* text;
        const char* delims;
        QStringList parts;
    } cases[] = {
        {"a,b,,c", ",", {"a", "b", "", "c"}},
        {"", ",", {}},
        {"abc", ",", {"abc"}},
        {",", ",", {"", ""}},
        {"a,b;c d", ",; ", {"a", "b", "c", "d"}},
        {"甲|乙", "|", {"甲", "乙"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitString(QString::fromUtf8(c.text), QString::fromUtf8(c.delims)), c.parts) << c.text;
}

// The text must be exactly 14 digits, year to second without separators, and must name a real date
// and time.
TEST(Helpers, StrToDateTimeEx)
{
    EXPECT_EQ(StrToDateTimeEx("20240105080910"), QDateTime(QDate(2024, 1, 5), QTime(8, 9, 10)));
    EXPECT_EQ(StrToDateTimeEx("20240229235959"), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)));
    // Wrong lengths of 13 and 15 digits, separators, 29 February of a common year, month 13, hour
    // 24, minute 60 and a letter in the last place: each throws rather than being rounded to a
    // nearby time.
    for (const char* bad : {"", "2024010508091", "202401050809100", "2024-01-05 08:09", "20230229000000",
                            "20241301000000", "20240105240000", "20240105086000", "2024010508091a"}) {
        EXPECT_THROW(StrToDateTimeEx(bad), EConvertError) << bad;
    }
    try {
        StrToDateTimeEx("20231332000000");
    } catch (const EConvertError& e) {
        EXPECT_NE(std::string(e.what()).find("20231332000000"), std::string::npos);
    }
}

TEST(Helpers, DateTimeFormatsAreFixedAndLeaveTheLocaleAlone)
{
    // Taken before the call, so the comparison shows whether SetDateTimeFormats changed the
    // program's default locale.
    const QLocale before;
    const QString beforeName = before.name();
    SetDateTimeFormats();
    EXPECT_EQ(QLocale().name(), beforeName);
    EXPECT_EQ(FormatSettings().ShortDateFormat, QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(FormatSettings().LongTimeFormat, QStringLiteral("hh:mm:ss"));
    EXPECT_EQ(FormatSettings().DateSeparator, QLatin1Char('-'));
    EXPECT_EQ(FormatSettings().TimeSeparator, QLatin1Char(':'));
    // Month, day and all time parts but the minute-free second have one digit here or there, so
    // missing zero padding would show.
    const QDateTime t(QDate(2024, 1, 5), QTime(8, 9, 10));
    EXPECT_EQ(DateToStr(t.date()), QStringLiteral("2024-01-05"));
    EXPECT_EQ(TimeToStr(t.time()), QStringLiteral("08:09:10"));
    EXPECT_EQ(DateTimeToStr(t), QStringLiteral("2024-01-05 08:09:10"));
    EXPECT_EQ(DateTimeToStr(QDateTime(QDate(2024, 12, 31), QTime(23, 0, 0))), QStringLiteral("2024-12-31 23:00:00"));
}

TEST(Helpers, IsRepeatClickWithin100Ms)
{
    // The stamp of the last call is kept between calls; waiting longer than 100 ms makes the first
    // call count as new whatever ran before.
    QThread::msleep(150);
    EXPECT_FALSE(IsRepeatClick());
    EXPECT_TRUE(IsRepeatClick());
    EXPECT_TRUE(IsRepeatClick()); // every quick call renews the stamp
    QThread::msleep(150);
    EXPECT_FALSE(IsRepeatClick());
}

TEST(Helpers, DelayHandlesEventsAndDoesNotSpin)
{
    bool fired = false;
    // Due long before the 300 ms are over, but it can fire only if Delay lets events run.
    QTimer::singleShot(20, [&] { fired = true; });
    // CPU time of this thread alone, so waiting costs nothing here while a busy loop adds up.
    timespec cpu0{}, cpu1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
    QElapsedTimer wall;
    wall.start();
    Delay(300);
    const qint64 elapsed = wall.elapsed();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
    // Seconds and nanoseconds are subtracted separately and joined in milliseconds; a negative
    // nanosecond part evens out. From 0.9 s to 1.1 s this is 1000 - 800 = 200.
    const double cpuMs = (cpu1.tv_sec - cpu0.tv_sec) * 1e3 + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e6;

    EXPECT_TRUE(fired) << "events are handled while waiting";
    EXPECT_GE(elapsed, 300);
    // Generous upper limit, so a loaded machine does not fail the test; the lower limit of 300 is
    // strict.
    EXPECT_LT(elapsed, 2000);
    EXPECT_LT(cpuMs, 100.0) << "a busy loop burns the whole wait";
}
