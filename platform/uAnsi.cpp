#include "uAnsi.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

// One converter per thread and direction: an iconv descriptor keeps a shift
// state and must not be shared between threads.
class TIconv {
public:
    TIconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~TIconv() { if (valid()) iconv_close(m_cd); }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;
    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }
private:
    iconv_t m_cd;
};

// Converts `in` and writes `replacement` for every unit that cannot be
// converted; `unit` is the size of an input code unit (2 for UTF-16, 1 for
// bytes) and `skip(in, left)` tells how many bytes an unconvertible input
// character occupies.
template <typename Skip>
QByteArray convert(iconv_t cd, const char* in, size_t inLeft, const QByteArray& replacement, Skip skip)
{
    QByteArray out;
    out.resize(qsizetype(inLeft * 2 + 16));
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    size_t outUsed = 0;
    while (inLeft > 0) {
        char* dst = out.data() + outUsed;
        size_t outLeft = size_t(out.size()) - outUsed;
        const size_t before = outLeft;
        const size_t rc = iconv(cd, &src, &inLeft, &dst, &outLeft);
        outUsed += before - outLeft;
        if (rc != size_t(-1))
            break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ or EINVAL (a character cut at the end): replace and go on.
        const size_t n = std::min(inLeft, skip(src, inLeft));
        src += n;
        inLeft -= n;
        if (out.size() - qsizetype(outUsed) < replacement.size())
            out.resize(out.size() * 2 + replacement.size());
        memcpy(out.data() + outUsed, replacement.constData(), size_t(replacement.size()));
        outUsed += size_t(replacement.size());
    }
    // Flush a pending shift state (none for these encodings, but cheap).
    char* dst = out.data() + outUsed;
    size_t outLeft = size_t(out.size()) - outUsed;
    const size_t before = outLeft;
    iconv(cd, nullptr, nullptr, &dst, &outLeft);
    outUsed += before - outLeft;
    out.resize(qsizetype(outUsed));
    return out;
}

} // namespace

QByteArray ToAnsi(const QString& text)
{
    if (text.isEmpty())
        return QByteArray();
    thread_local TIconv cd("GBK", "UTF-16LE");
    if (!cd.valid())
        return QByteArray(text.size(), '?');
    const auto skipUtf16 = [](const char* p, size_t left) -> size_t {
        if (left >= 4) {
            const auto hi = char16_t(uchar(p[0]) | (uchar(p[1]) << 8));
            const auto lo = char16_t(uchar(p[2]) | (uchar(p[3]) << 8));
            if (QChar::isHighSurrogate(hi) && QChar::isLowSurrogate(lo))
                return 4;
        }
        return 2;
    };
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "UTF-16LE is the in-memory form of QString");
    return convert(cd.get(), reinterpret_cast<const char*>(text.utf16()), size_t(text.size()) * 2,
                   QByteArray("?"), skipUtf16);
}

QString FromAnsi(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QString();
    thread_local TIconv cd("UTF-16LE", "GBK");
    if (!cd.valid())
        return QString(bytes.size(), QLatin1Char('?'));
    const auto skipByte = [](const char*, size_t) -> size_t { return 1; };
    const QByteArray utf16 = convert(cd.get(), bytes.constData(), size_t(bytes.size()),
                                     QByteArray("?\0", 2), skipByte);
    return QString(reinterpret_cast<const QChar*>(utf16.constData()), utf16.size() / 2);
}
