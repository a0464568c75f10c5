// Broken frames never crash the parser: mutations of valid frames go through
// both parsers, which either give a frame, give nothing or raise EStomp.
// The test also runs in the AddressSanitizer build (scripts/test), where an
// out-of-bounds read or a leak fails it. CLINIC_FUZZ_SEED and
// CLINIC_FUZZ_ROUNDS change the seed and the number of rounds.
#include "StompClient.h"

#include <gtest/gtest.h>

#include <random>

namespace {

template <size_t N>
QByteArray Z(const char (&text)[N])
{
    return QByteArray(text, qsizetype(N - 1));
}

const QList<QByteArray>& Seeds()
{
    static const QList<QByteArray> seeds = {
        Z("MESSAGE\ndestination:/topic/more.queue\nmessage-id:ID:x-1\nflag:0\ncid:7\n\n{\"orderNo\":\"A1\"}\0"),
        Z("MESSAGE\ncontent-length:5\ncontent-type:text/plain;charset=utf-8\n\nhello\0"),
        Z("MESSAGE\r\ncontent-length:3\r\n\r\na\0b\0"),
        Z("CONNECTED\nversion:1.1\nheart-beat:10000,30000\nsession:s1\nserver:ActiveMQ\n\n\0"),
        Z("ERROR\nmessage:bad\ncontent-length:1\n\nx\0"),
        Z("RECEIPT\nreceipt-id:r1\n\n\0"),
        "MESSAGE\ncontent-length:9\n\n" + QStringLiteral("问诊单").toUtf8() + Z("\0"),
    };
    return seeds;
}

QByteArray Mutate(QByteArray b, std::mt19937& rng)
{
    static const char special[] = {'\0', '\n', '\r', ':', '\\', '9', '-', '\xff', '\xe9'};
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, qMax(0, n - 1))(rng)); };
    const int steps = 1 + pick(4);
    for (int s = 0; s < steps; ++s) {
        const int at = pick(int(b.size()) + 1);
        switch (pick(7)) {
        case 0: // flip a byte
            if (!b.isEmpty()) b[qMin(at, int(b.size()) - 1)] = char(pick(256));
            break;
        case 1: // insert a byte that means something to the parser
            b.insert(at, special[pick(int(sizeof special))]);
            break;
        case 2: // delete a run
            b.remove(at, 1 + pick(8));
            break;
        case 3: // cut the frame short
            b.truncate(at);
            break;
        case 4: // repeat a run
            b.insert(at, b.mid(pick(int(b.size()) + 1), 1 + pick(16)));
            break;
        case 5: // a content-length that lies
            b.replace("content-length:", "content-length:" + QByteArray::number(pick(40) - 5) + "\ncontent-length:");
            break;
        case 6: // join another frame
            b += Seeds().at(pick(int(Seeds().size())));
            break;
        }
    }
    return b;
}

int EnvInt(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

// A parse result must be usable: its fields read and it writes out again.
void UseFrame(const IStompFrame& f)
{
    if (!f)
        return;
    const TStompHeaders& h = *f->GetHeaders();
    for (int i = 0; i < h.Count(); ++i)
        (void)h.GetAt(i);
    (void)f->MessageID();
    (void)f->ReplyTo();
    (void)f->GetBody();
    (void)f->Output();
    (void)f->OutputBytes();
    const QString length = h.Value("content-length");
    if (!length.isEmpty()) {
        EXPECT_EQ(f->ContentLength(), length.toLongLong());
    }
}

} // namespace

TEST(StompParserMutation, BrokenFramesGiveFrameNothingOrEStomp)
{
    const int seed = EnvInt("CLINIC_FUZZ_SEED", 20261217);
    const int rounds = EnvInt("CLINIC_FUZZ_ROUNDS", 20000);
    std::mt19937 rng{uint32_t(seed)};
    int frames = 0, nothing = 0, errors = 0;
    for (int i = 0; i < rounds; ++i) {
        const QByteArray input = Mutate(Seeds().at(i % Seeds().size()), rng);
        SCOPED_TRACE("round " + std::to_string(i) + " seed " + std::to_string(seed));
        for (int via = 0; via < 2; ++via) {
            try {
                const IStompFrame f = via == 0 ? StompUtils::CreateFrameWithBuffer(QString::fromUtf8(input))
                                               : StompUtils::CreateFrameWithBuffer(input);
                UseFrame(f);
                f ? ++frames : ++nothing;
            } catch (const EStomp&) {
                ++errors;
            } catch (const std::exception& e) {
                FAIL() << "unexpected exception " << e.what();
            }
        }
    }
    // The mutations reach every outcome, so the table is not all of one kind.
    EXPECT_GT(frames, rounds / 20);
    EXPECT_GT(nothing, rounds / 20);
    EXPECT_GT(errors, rounds / 200);
}

TEST(StompParserMutation, RandomFramesReadBackUnchanged)
{
    std::mt19937 rng(7);
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    auto word = [&](bool allowColon) {
        QString w;
        const int n = 1 + pick(12);
        for (int i = 0; i < n; ++i) {
            const int k = pick(40);
            w += k < 26 ? QChar('a' + k) : k < 30 ? QChar(0x95EE + k) : k < 35 ? QChar('0' + k - 30)
                 : (allowColon && k < 37) ? QChar(':') : QChar('-');
        }
        return w;
    };
    for (int i = 0; i < 2000; ++i) {
        IStompFrame f = StompUtils::CreateFrame();
        f->SetCommand(word(false).toUpper());
        const int headers = pick(6);
        for (int h = 0; h < headers; ++h)
            f->GetHeaders()->Add(word(false), word(true));
        QByteArray body;
        const int n = pick(64);
        for (int b = 0; b < n; ++b)
            body += char(pick(256));
        f->GetHeaders()->Add("content-length", QString::number(body.size()));
        f->SetBytesBody(body);

        IStompFrame back = StompUtils::CreateFrameWithBuffer(f->OutputBytes());
        ASSERT_NE(back, nullptr) << i;
        EXPECT_EQ(back->GetCommand(), f->GetCommand());
        EXPECT_EQ(back->GetHeaders()->Output(), f->GetHeaders()->Output());
        EXPECT_EQ(back->GetBytesBody(), body);
    }
}
