/*
 * Validates typed text, converts and formats dates, splits strings and slows down repeated clicks.
 * Most functions depend only on their arguments; the exceptions are the date formats shared by the
 * ...ToStr functions, the time of the last click, and the dictionary lookup, which asks the
 * database. The ID card functions build on one another: CheckIDCard tests digits, date and check
 * character through the helpers here, while GetBirthdayFromIDCard merely cuts out the date and
 * relies on that check having been made.
 */
#include "commfun.h"
#include "Processes.h"

#include "uIDataVisit.h"
#include "uILogger.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <QUrl>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <climits>

namespace {

bool matches(const QRegularExpression& re, const QString& text) { return re.match(text).hasMatch(); }

// Accepts ASCII digits only, unlike QChar::isDigit, which also takes digits of other scripts. The
// subtraction of '0' in GetIDCardCheckCode relies on this to stay within 0 to 9.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

const QString kInvalidIDCard = QStringLiteral("身份证号码无效！");

// The month is checked first, because the default branch would otherwise grant 31 days to a month
// such as 13. For February, 2000 allows 29 days and 1900 only 28.
bool validDay(int year, int month, int day)
{
    if (month < 1 || month > 12 || day < 1) return false;
    switch (month) {
    case 4: case 6: case 9: case 11: return day <= 30;
    case 2: return day <= (QDate::isLeapYear(year) ? 29 : 28);
    default: return day <= 31;
    }
}

TFormatSettings g_formats;

} // namespace

bool IsEmail(const QString& Text)
{
    // Anchored at both ends (\A...\z, so no line break may trail it): the
    // whole text is the address.
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral(R"(\w+([-+.]\w+)*@\w+([-.]\w+)*\.\w+([-.]\w+)*)")));
    return matches(re, Text);
}

bool IsHttpAddress(const QString& Text)
{
    const QString t = Text.trimmed();
    for (const QChar c : t)
        if (c.isSpace())
            return false;
    const QUrl url(t, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool IsMobile(const QString& Text)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^(13[0-9]|14[579]|15[0-3,5-9]|16[6]|17[0135678]|18[0-9]|19[89])\d{8}$)"));
    return matches(re, Text);
}

bool IsTelephone(const QString& Text)
{
    static const QRegularExpression re(QStringLiteral(
        R"(((\d{11})|^((\d{7,8})|(\d{4}|\d{3})-(\d{7,8})|(\d{4}|\d{3})-(\d{7,8})-(\d{4}|\d{3}|\d{2}|\d{1})|(\d{7,8})-(\d{4}|\d{3}|\d{2}|\d{1}))$))"));
    return matches(re, Text);
}

// Takes 4 to 18 ASCII letters and digits; the two lookaheads refuse text made of digits alone or
// letters alone. "ab12" passes, "1234" and "abcd" do not.
bool IsValidPassword(const QString& Text)
{
    static const QRegularExpression re(QStringLiteral(R"(^(?![0-9]+$)(?![a-zA-Z]+$)[0-9A-Za-z]{4,18}$)"));
    return matches(re, Text);
}

// One to seven digits, optionally with one or two decimals: "12.5" passes, while "12." and
// "12.345" do not. No sign is accepted.
bool IsMoney(const QString& Text)
{
    static const QRegularExpression re(QStringLiteral(R"(^(\d{1,7})$|^(\d{1,7})\.(\d{1,2})$)"));
    return matches(re, Text);
}

// Multiplies the first 17 digits by their weights and uses the sum modulo 11 as an index into
// codes. A sum of 167 leaves 2, which picks 'X'. Shorter text or a non-digit gives an empty
// string.
QString GetIDCardCheckCode(const QString& IDCard)
{
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static const char codes[] = "10X98765432";
    if (IDCard.size() < 17) return {};
    int sum = 0;
    for (int i = 0; i < 17; ++i) {
        const QChar c = IDCard.at(i);
        if (!isDigit(c)) return {};
        sum += (c.unicode() - '0') * weights[i];
    }
    return QString(QLatin1Char(codes[sum % 11]));
}

// Returns an empty string for a valid number and the message to show otherwise. Input is trimmed
// and uppercased first, so a trailing 'x' is accepted.
QString CheckIDCard(const QString& IDCard)
{
    const QString id = IDCard.trimmed().toUpper();
    int year = 0, month = 0, day = 0;
    bool ok = true;
    if (id.size() == 18) {
        if (id.left(17).contains(QLatin1Char('X'))) return kInvalidIDCard;
        const QString century = id.mid(6, 2);
        if (century != QLatin1String("18") && century != QLatin1String("19") && century != QLatin1String("20"))
            return kInvalidIDCard;
        if (!IsAllDigits(id.left(17))) return kInvalidIDCard;
        const QChar check = id.at(17);
        if (!isDigit(check) && check != QLatin1Char('X')) return kInvalidIDCard;
        year = id.mid(6, 4).toInt(&ok);
        month = id.mid(10, 2).toInt();
        day = id.mid(12, 2).toInt();
    } else if (id.size() == 15) {
        if (!IsAllDigits(id)) return kInvalidIDCard; // also refuses any X
        // The 15-character form has a two-digit year, always read as 19xx, and no check character,
        // so only its digits and date can be tested.
        year = (QStringLiteral("19") + id.mid(6, 2)).toInt(&ok);
        month = id.mid(8, 2).toInt();
        day = id.mid(10, 2).toInt();
    } else {
        return kInvalidIDCard;
    }
    if (!ok || !validDay(year, month, day)) return kInvalidIDCard;
    // Comes last because the check character is only worth computing once the first 17 characters
    // are known to be digits.
    if (id.size() == 18 && QString(id.at(17)) != GetIDCardCheckCode(id)) return kInvalidIDCard;
    return {};
}

// Does no checking or trimming and treats every length other than 18 as the short form, so pass a
// trimmed number that CheckIDCard accepted.
QString GetBirthdayFromIDCard(const QString& IDCard)
{
    if (IDCard.size() == 18)
        return IDCard.mid(6, 4) + QLatin1Char('-') + IDCard.mid(10, 2) + QLatin1Char('-') + IDCard.mid(12, 2);
    return QStringLiteral("19") + IDCard.mid(6, 2) + QLatin1Char('-') + IDCard.mid(8, 2) + QLatin1Char('-')
        + IDCard.mid(10, 2);
}

// Counts completed years: born 2000-06-15, the age on 2024-06-14 is 24 less 1, so 23. A child
// under one year is given as 1.
int GetAge(const QDate& Birthday, const QDate& Today)
{
    int age = Today.year() - Birthday.year();
    if (Today.month() < Birthday.month() || (Today.month() == Birthday.month() && Today.day() < Birthday.day()))
        --age;
    return age == 0 ? 1 : age;
}

// Empty text counts as all digits, so callers that need content must test the length themselves.
bool IsAllDigits(const QString& Text)
{
    for (const QChar c : Text)
        if (!isDigit(c)) return false;
    return true;
}

bool DictNameExists(const QString& Name, const QString& DictType)
{
    // A blank name is reported as existing, without a query.
    if (Name.trimmed().isEmpty()) return true;
    return DataVisit()->ShowRecordCount(
               QStringLiteral("SELECT dict_id FROM tb_dict_basics WHERE is_usable = 1 AND dict_type = ? AND dict_name = ?"),
               0, {DictType, Name})
        > 0;
}

// These are ordinary functions, so A and B are both evaluated before the call, unlike with ?:
// itself.
QString IifStr(bool Condition, const QString& A, const QString& B) { return Condition ? A : B; }
int IifInt(bool Condition, int A, int B) { return Condition ? A : B; }
double IifFloat(bool Condition, double A, double B) { return Condition ? A : B; }

// Each character of Delimiters separates by itself, and empty parts are kept: "a,;b" split on ",;"
// gives "a", "" and "b". Empty text gives an empty list, not one empty part.
QStringList SplitString(const QString& Text, const QString& Delimiters)
{
    QStringList parts;
    if (Text.isEmpty()) return parts;
    QString part;
    for (const QChar c : Text) {
        if (Delimiters.contains(c)) {
            parts << part;
            part.clear();
        } else {
            part += c;
        }
    }
    parts << part;
    return parts;
}

// Reads exactly 14 digits as year, month, day, hour, minute and second: "20240229083000" is 29
// February 2024, 08:30:00. Any other shape, or an impossible date such as 20230229, throws
// EConvertError, so callers must be ready to catch it.
QDateTime StrToDateTimeEx(const QString& Text)
{
    if (Text.size() == 14 && IsAllDigits(Text)) {
        const QDate date(Text.mid(0, 4).toInt(), Text.mid(4, 2).toInt(), Text.mid(6, 2).toInt());
        const QTime time(Text.mid(8, 2).toInt(), Text.mid(10, 2).toInt(), Text.mid(12, 2).toInt());
        if (date.isValid() && time.isValid()) return QDateTime(date, time);
    }
    throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(Text).toStdString());
}

const TFormatSettings& FormatSettings() { return g_formats; }

void SetDateTimeFormats()
{
    g_formats = TFormatSettings(); // the fixed formats
}

QString DateToStr(const QDate& Date) { return Date.toString(g_formats.ShortDateFormat); }
QString TimeToStr(const QTime& Time) { return Time.toString(g_formats.LongTimeFormat); }
QString DateTimeToStr(const QDateTime& DateTime)
{
    return DateToStr(DateTime.date()) + QLatin1Char(' ') + TimeToStr(DateTime.time());
}

bool IsRepeatClick()
{
    // Starts far in the past so that the first click is never a repeat; halving LLONG_MIN keeps
    // the subtraction below from overflowing.
    static std::atomic<qint64> last{LLONG_MIN / 2};
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    // The time is stored even for a repeat, so a run of clicks at most 100 ms apart stays blocked
    // until a longer pause. The atomic exchange lets each caller compare with the call just before
    // it.
    const qint64 previous = last.exchange(now);
    if (now - previous > 100) return false;
    Logger()->Debug(QStringLiteral("exit"));
    return true;
}

void Delay(int Ms)
{
    platform::delay(Ms);
}
