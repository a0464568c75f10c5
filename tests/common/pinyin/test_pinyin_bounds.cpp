// Bytes that are no GBK code (0xFF as lead or trail) never index past the
// pinyin table: they are a character without reading.
#include "uPinyin.h"

#include <gtest/gtest.h>

namespace {

TEST(PinyinBounds, ByteFFIsACharacterWithoutReading)
{
    struct Case {
        const char* hex;
        const char* marked;   // PY_MARK_UNKNOWN
        const char* plain;    // no flags
    };
    const Case cases[] = {
        {"ff40", "?", ""},
        {"ffff", "?", ""},
        {"feff", "?", ""},
        {"81ff", "?", ""},
        {"ff41b0a2", "?A", "A"},      // 阿 behind it still reads
        {"b0a2feff31", "A?1", "A1"},
        {"b0a2ff", "A", "A"},         // a lone last byte is a single byte, dropped
    };
    for (const Case& c : cases) {
        const QByteArray bytes = QByteArray::fromHex(c.hex);
        EXPECT_EQ(GetPYString(bytes, PY_MARK_UNKNOWN, 255), QString::fromLatin1(c.marked)) << c.hex;
        EXPECT_EQ(GetPYString(bytes, 0, 255), QString::fromLatin1(c.plain)) << c.hex;
        EXPECT_EQ(GetPYString(bytes, PY_WHOLE_SYLLABLE | PY_MARK_UNKNOWN, 255).count(QLatin1Char('?')),
                  QString::fromLatin1(c.marked).count(QLatin1Char('?')))
            << c.hex;
    }
}

TEST(PinyinBounds, EveryTwoByteCombinationStaysInsideTheTable)
{
    // Under AddressSanitizer any read outside the table stops the run.
    int unknown = 0;
    for (int lead = 0x81; lead <= 0xFF; ++lead) {
        for (int trail = 0x40; trail <= 0xFF; ++trail) {
            const QByteArray bytes = QByteArray(1, char(lead)) + char(trail);
            const QString py = GetPYString(bytes, PY_MARK_UNKNOWN, 255);
            // Rows 0xA2, 0xA3 and 0xA6 have rules of their own.
            if ((lead == 0xFF || trail == 0xFF) && lead != 0xA2 && lead != 0xA3 && lead != 0xA6) {
                EXPECT_EQ(py, QStringLiteral("?")) << lead << " " << trail;
            }
            unknown += py == QStringLiteral("?");
        }
    }
    EXPECT_GT(unknown, 0);
}

} // namespace
