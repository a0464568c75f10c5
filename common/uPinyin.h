#pragma once
// Pinyin of GBK text: initials or whole syllables of the Chinese characters,
// from a table of every GBK double-byte code generated at build time from the
// Unihan readings.
#include <QByteArray>
#include <QString>

// Flags of GetPYString.
enum : int {
    PY_WHOLE_SYLLABLE = 1,   // the whole syllable instead of its initial
    PY_MARK_UNKNOWN = 2,     // "?" for a character without a reading
    PY_KEEP_SINGLE_BYTE = 4, // keep every single-byte character, not only digits and letters
};

// Pinyin text of GBK bytes, cut to maxLength characters. Negative flags give
// empty text.
QString GetPYString(const QByteArray& ansi, int flags, int maxLength);

namespace pinyin_data {
constexpr int LeadFirst = 0x81;
constexpr int TrailFirst = 0x40;
constexpr int TrailCount = 191;   // 0x40..0xFE
constexpr int LeadCount = 126;    // 0x81..0xFE
extern const int SyllableCount;
extern const char* const Syllables[];   // [0] is empty; numbered from 1
extern const unsigned short Index[];    // LeadCount * TrailCount syllable numbers
extern const int CodedCount;            // entries that carry a number
}
