// Text codes, digests and the text scrambler of commfun.
#include "commfun.h"

#include "uAnsi.h"
#include "uILogger.h"
#include "uPinyin.h"
#include "uRunConfigEntity.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

#include <array>
#include <memory>

namespace {

// ---- Wubi table -----------------------------------------------------------

// wb.json parsed into one letter per BMP character (0: none).
struct TWBTable {
    // One slot for every 16-bit value, so any QChar can index it without a range check.
    std::array<char, 0x10000> letter{};
};

// The result has to end in a separator, because the file name is appended directly. The fallback
// adds one; a configured appPath must already include it.
QString programFolder()
{
    if (!RunConfig.appPath.isEmpty())
        return RunConfig.appPath;
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

// Never returns null: an unreadable or malformed file is logged and gives a table with no letters,
// so lookups simply find nothing.
std::shared_ptr<const TWBTable> loadWBTable(const QString& path)
{
    auto table = std::make_shared<TWBTable>();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        Logger()->ErrorFmt("commfun.GetWBLetter: cannot read %s", {path});
        return table;
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()
        || !doc.object().value(QLatin1String("WBCode")).isObject()) {
        Logger()->ErrorFmt("commfun.GetWBLetter: %s is not a Wubi table", {path});
        return table;
    }
    const QJsonObject codes = doc.object().value(QLatin1String("WBCode")).toObject();
    // Letters in order: a later letter that also holds a character wins.
    for (char letter = 'A'; letter <= 'Y'; ++letter) {
        const QJsonValue v = codes.value(QString(QLatin1Char(letter)));
        if (!v.isString())
            continue;
        const QString chars = v.toString();
        for (QChar c : chars)
            table->letter[c.unicode()] = letter;
    }
    return table;
}

// Loads the table on first use and again when the program folder changes. The lock covers both the
// test and the load, so threads arriving together load it once. A failed load is cached as well
// and is not retried while the path stays the same. Callers share ownership, so a table in use
// outlives its replacement.
std::shared_ptr<const TWBTable> wbTable()
{
    static QMutex lock;
    static QString loadedPath;
    static std::shared_ptr<const TWBTable> table;
    const QString path = programFolder() + QLatin1String("wb.json");
    QMutexLocker locker(&lock);
    if (!table || path != loadedPath) {
        table = loadWBTable(path);
        loadedPath = path;
    }
    return table;
}

// ---- Scrambler --------------------------------------------------------------

constexpr quint32 ScramblerC1 = 52845;
constexpr quint32 ScramblerC2 = 22719;

// Computed in 32 bits and cut to 16. The largest case, (255 + 65535) * 52845 + 22719, still fits
// in a quint32, so only the final cast drops bits.
inline quint16 nextKey(quint8 scrambled, quint16 key)
{
    return quint16((quint32(scrambled) + key) * ScramblerC1 + ScramblerC2);
}

} // namespace

QString GetPYCode(const QString& text)
{
    if (text.trimmed().isEmpty())
        return QString();
    return GetPYString(ToAnsi(text), PY_MARK_UNKNOWN, 255);
}

// Gives an empty string for a character without an entry, and that includes ASCII, which
// GetWBCodeOfText copies through instead.
QString GetWBLetter(QChar ch)
{
    const char letter = wbTable()->letter[ch.unicode()];
    return letter ? QString(QLatin1Char(letter)) : QString();
}

QString GetWBCodeOfText(const QString& text)
{
    if (text.trimmed().isEmpty())
        return QString();
    // Fetched once for the whole text, which avoids taking the lock per character and keeps one
    // table throughout.
    const std::shared_ptr<const TWBTable> table = wbTable();
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // ASCII is kept as it is, other characters become their letter, and those without an entry
        // are dropped.
        if (c.unicode() < 128)
            out.append(c);
        else if (const char letter = table->letter[c.unicode()])
            out.append(QLatin1Char(letter));
    }
    return out.trimmed();
}

QString GetWBCode(const QString& text)
{
    return GetWBCodeOfText(text);
}

// Hashes the ToAnsi bytes, not UTF-8, and returns 64 uppercase hex digits. Changing either would
// break comparison with digests made earlier.
QString GetSHA256Str(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(ToAnsi(text), QCryptographicHash::Sha256).toHex().toUpper());
}

// XORs each byte with the high byte of a running key and writes the result as two letters,
// quotient and remainder by 26. With key 0, the byte 65 stays 65 and becomes "CN" (2 and 13); the
// next key is 49772, so the following byte is XORed with 194.
QString EncryptStr(const QString& text, quint16 key)
{
    const QByteArray bytes = ToAnsi(text);
    QString out;
    out.reserve(bytes.size() * 2);
    quint16 k = key;
    for (char c : bytes) {
        const auto o = quint8(quint8(c) ^ quint8(k >> 8));
        k = nextKey(o, k);
        out.append(QLatin1Char(char('A' + o / 26)));
        out.append(QLatin1Char(char('A' + o % 26)));
    }
    return out;
}

// Reverses EncryptStr when given the same starting key. A leftover single character at the end is
// ignored.
QString DecryptStr(const QString& text, quint16 key)
{
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    quint16 k = key;
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const int first = text.at(i).unicode() - 'A';
        const int second = text.at(i + 1).unicode() - 'A';
        const auto o = quint8(26 * first + second);
        bytes.append(char(o ^ quint8(k >> 8)));
        // The key advances on the scrambled byte, as in EncryptStr, so both sides run through the
        // same keys; feeding it the plain byte would garble everything after the first one.
        k = nextKey(o, k);
    }
    return FromAnsi(bytes);
}
