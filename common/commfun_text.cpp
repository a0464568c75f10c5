/*
 * Escapes SQL text, converts Base64, makes GUIDs and random strings, and pads text for the rest of
 * the program. Each function returns a new string and leaves its argument alone. Base64 goes
 * through UTF-8 in both directions, and both decoders share one filter that drops characters
 * outside the alphabet.
 */
#include "commfun.h"
#include "uFoundationVariant.h"

#include <QByteArray>
#include <QMutex>
#include <QRandomGenerator>
#include <QUuid>

QString EscapeBackslash(const QString& S)
{
    if (S.trimmed().isEmpty()) return S;
    QString r = S;
    r.replace(u'\\', QLatin1String("\\\\"));
    return r;
}

QString EscapeSQLStr(const QString& S)
{
    QString r = S;
    // Backslashes go first; otherwise the ones added before quotes would be doubled too.
    r.replace(u'\\', QLatin1String("\\\\"));
    r.replace(u'\'', QLatin1String("\\'"));
    r.replace(u'"', QLatin1String("\\\""));
    return r;
}

// Reverses EscapeSQLStr, which gives each quote a backslash of its own: \' is escaped to \\\' and
// comes back as \'.
QString UnescapeSQLStr(const QString& S)
{
    QString r = S;
    r.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    r.replace(QLatin1String("\\'"), QLatin1String("'"));
    r.replace(QLatin1String("\\\""), QLatin1String("\""));
    return r;
}

QString Base64EncodeStr(const QString& S)
{
    // Qt writes Base64 on one line; the journal relies on that.
    return QString::fromLatin1(S.toUtf8().toBase64());
}

QString StrToBase64(const QString& S)
{
    const QByteArray b64 = S.toUtf8().toBase64();
    QString out;
    out.reserve(b64.size() + b64.size() / 76 * 2);
    // 100 bytes encode to 136 characters: a line of 76, CRLF, then 60 with no break after them.
    for (qsizetype i = 0; i < b64.size(); i += 76) {
        if (i > 0)
            out += QLatin1String("\r\n");
        out += QString::fromLatin1(b64.mid(i, 76));
    }
    return out;
}

QString Base64ToStr(const QString& S)
{
    QByteArray in;
    in.reserve(S.size());
    for (const QChar c : S) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/'
            || u == '=')
            in.append(char(u));
    }
    return QString::fromUtf8(QByteArray::fromBase64(in));
}

QString Base64DecodeStr(const QString& S)
{
    QString in = S;
    in.remove(QLatin1String("\r\n"));
    QString out = Base64ToStr(in);
    // This acts on the decoded text, and a lone LF stays.
    if (FoundationVariant().base64DecodeStripsLineBreaks)
        out.remove(QLatin1String("\r\n"));
    return out;
}

QString RemoveQuotes(const QString& S)
{
    QString r = S;
    r.remove(u'"');
    return r;
}

QString NewGUIDStr()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

QString GetRandomStr(int Len, bool DigitsOnly)
{
    // The result is therefore never longer than 32 characters.
    if (Len >= 32) return NewGUIDStr();
    static const QString digits = QStringLiteral("0123456789");
    static const QString all = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    const QString& alphabet = DigitsOnly ? digits : all;
    QString r;
    // A negative length reserves nothing, skips the loop and gives an empty string.
    r.reserve(qMax(Len, 0));
    // The global generator is seeded once by Qt and safe to share between threads.
    QRandomGenerator* g = QRandomGenerator::global();
    for (int i = 0; i < Len; ++i) r += alphabet.at(int(g->bounded(quint32(alphabet.size()))));
    return r;
}

QString PadLeft(const QString& S, int Len, QChar Ch)
{
    // Longer text is never cut: at width 6, 42 becomes 000042 but 1234567 keeps seven digits.
    return S.size() >= Len ? S : QString(Len - S.size(), Ch) + S;
}

QString PadRight(const QString& S, int Len, QChar Ch)
{
    return S.size() >= Len ? S : S + QString(Len - S.size(), Ch);
}
