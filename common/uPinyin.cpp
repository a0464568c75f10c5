/*
 * Reads GBK bytes from left to right and appends Latin output for each character: single bytes
 * directly, the symbol rows 0xA2, 0xA3 and 0xA6 by rule, and the other double-byte codes through
 * the generated table. The table yields a syllable number, which in turn selects the syllable's
 * text. The length limit is applied last, to the finished output, and no state is kept between
 * calls.
 */
#include "uPinyin.h"

namespace {

// Row 0xA2: numbers with a dot, in brackets, in circles, Chinese numbers in
// brackets and Roman numerals; each maps to the number it shows.
int rowA2Number(int trail)
{
    struct Range { int first, last; };
    static constexpr Range ranges[] = {
        {0xA1, 0xAA}, {0xB1, 0xC4}, {0xC5, 0xD8}, {0xD9, 0xE2}, {0xE5, 0xEE}, {0xF1, 0xFC},
    };
    // Each range starts again at 1: trail 0xB4 lies in 0xB1..0xC4 and gives 4, while 0xC5 opens
    // the next range and gives 1.
    for (const Range& r : ranges)
        if (trail >= r.first && trail <= r.last)
            return trail - r.first + 1;
    return 0;
}

// Row 0xA6: Greek capitals 0xA1..0xB8 and small letters 0xC1..0xD8.
const char* rowA6Greek(int trail)
{
    static constexpr const char* latin[24] = {
        "a", "b", "g", "d", "e", "z", "e", "th", "i", "k", "l", "m",
        "n", "x", "o", "p", "r", "s", "t", "u", "ph", "kh", "ps", "o",
    };
    if (trail >= 0xA1 && trail <= 0xB8)
        return latin[trail - 0xA1];
    if (trail >= 0xC1 && trail <= 0xD8)
        return latin[trail - 0xC1];
    return nullptr;
}

bool isDigitOrLetter(uchar c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

QString GetPYString(const QByteArray& ansi, int flags, int maxLength)
{
    // -1 has every bit set, so negative flags must be turned away before the bit tests read them
    // as options.
    if (flags < 0)
        return QString();
    const bool whole = flags & PY_WHOLE_SYLLABLE;
    const bool markUnknown = flags & PY_MARK_UNKNOWN;
    const bool keepAll = flags & PY_KEEP_SINGLE_BYTE;

    QByteArray out;
    out.reserve(ansi.size());
    const auto* p = reinterpret_cast<const uchar*>(ansi.constData());
    const qsizetype n = ansi.size();
    qsizetype i = 0;
    while (i < n) {
        const uchar lead = p[i];
        // A byte below 0x81, the last byte, and a byte followed by one below 0x40 are taken alone.
        // Only one byte is consumed, so in 0xB0 0x31 the second is read afresh as the digit 1.
        if (lead < 0x81 || i + 1 >= n || p[i + 1] < 0x40) {
            if (keepAll || isDigitOrLetter(lead))
                out.append(char(lead >= 'a' && lead <= 'z' ? lead - 32 : lead));
            ++i;
            continue;
        }
        const uchar trail = p[i + 1];
        i += 2;
        switch (lead) {
        case 0xA2:
            if (trail >= 0xA1) {
                if (const int number = rowA2Number(trail))
                    out.append(QByteArray::number(number));
            } else if (markUnknown) {
                out.append('?');
            }
            break;
        case 0xA3: {
            // Full-width forms sit 0x80 above ASCII: trail 0xC1 gives 0x41, the letter A.
            const uchar c = uchar(trail - 0x80);
            if (trail >= 0x80 && (keepAll || isDigitOrLetter(c)))
                out.append(char(c));
            break;
        }
        case 0xA6:
            if (const char* greek = rowA6Greek(trail))
                out.append(QByteArray(greek).toUpper());
            break;
        default: {
            // The table covers lead and trail bytes up to 0xFE; 0xFF is no
            // GBK byte and gives a character without reading.
            const bool inTable = lead <= pinyin_data::LeadFirst + pinyin_data::LeadCount - 1
                && trail <= pinyin_data::TrailFirst + pinyin_data::TrailCount - 1;
            // The table is stored row by row: 0xB0 0xA1 is entry 47 * 191 + 97 = 9074. Number 0
            // means no reading.
            const int number = inTable ? pinyin_data::Index[(lead - pinyin_data::LeadFirst) * pinyin_data::TrailCount
                                                            + (trail - pinyin_data::TrailFirst)]
                                       : 0;
            if (number > 0) {
                const char* syllable = pinyin_data::Syllables[number];
                if (whole)
                    out.append(QByteArray(syllable).toUpper());
                else
                    out.append(char(syllable[0] - 32));
            } else if (markUnknown) {
                out.append('?');
            }
        }
        }
    }
    // The limit counts output characters, so it can cut a whole syllable in two; a negative
    // maxLength means no limit.
    if (maxLength >= 0 && out.size() > maxLength)
        out.truncate(maxLength);
    return QString::fromLatin1(out);
}
