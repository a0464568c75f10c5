// Frames, header lists and the parser of received frames.
#include "StompClient.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// A byte array of a literal including its embedded NULs (not the final one).
template <size_t N>
QByteArray Z(const char (&text)[N])
{
    // The explicit length is needed because QByteArray(text) alone would stop at the first NUL. N
    // counts the literal's own final NUL: Z("x\0") has N = 3 and gives two bytes.
    return QByteArray(text, qsizetype(N - 1));
}

std::string Show(const QByteArray& b)
{
    // NULs and line ends become visible escapes, so a failed comparison shows where two bodies
    // differ.
    std::string out;
    for (char c : b) {
        if (c == '\0') out += "\\0";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

} // namespace

TEST(StompFrameOutput, SendFrameIsCommandHeadersEmptyLineBodyNul)
{
    IStompFrame f = StompUtils::CreateFrame();
    f->SetCommand("SEND");
    f->GetHeaders()->Add("destination", "/queue/sample.queue").Add("transformation", "jms-map-json");
    f->SetBody("{}");
    const QByteArray expected = Z("SEND\ndestination:/queue/sample.queue\ntransformation:jms-map-json\n\n{}\0");
    EXPECT_EQ(f->Output().toUtf8(), expected);
    // OutputBytes gives the same frame as UTF-8. No content-length line appears in it: the frame
    // doesn't add one by itself, and ContentLength() below counts the body's bytes.
    EXPECT_EQ(f->OutputBytes(), expected);
    EXPECT_EQ(f->ContentLength(), 2);
}

TEST(StompFrameOutput, FrameWithoutHeadersHasThreeLineEnds)
{
    IStompFrame f = StompUtils::CreateFrame();
    f->SetCommand("DISCONNECT");
    // One line end closes the command, one is what an empty header list writes, and one is the
    // empty line before the body.
    EXPECT_EQ(f->OutputBytes(), Z("DISCONNECT\n\n\n\0"));
    EXPECT_EQ(f->ContentLength(), 0);
}

TEST(StompFrameOutput, HeaderNamesAndValuesAreWrittenAsTheyAre)
{
    IStompFrame f = StompUtils::CreateFrame();
    f->SetCommand("SEND");
    f->GetHeaders()->Add("a", "x:y").Add("b", "line1\nline2").Add("c", "back\\slash ").Add("a", "again");
    // Nothing is escaped at this layer: the line end inside b's value goes out as a real one, and
    // the second a is appended, not merged with the first.
    EXPECT_EQ(f->OutputBytes(), Z("SEND\na:x:y\nb:line1\nline2\nc:back\\slash \na:again\n\n\0"));
}

TEST(StompFrameOutput, BytesBodyIsKeptAndTextBodyIsUtf8)
{
    IStompFrame f = StompUtils::CreateFrame();
    f->SetCommand("SEND");
    // The literal is split because \xfe followed by ab would be read as one long hex escape. The
    // six bytes are 00 ff fe, a, b and 00.
    const QByteArray raw = Z("\x00\xff\xfe" "ab\x00");
    f->SetBytesBody(raw);
    EXPECT_EQ(f->GetBytesBody(), raw);
    EXPECT_EQ(f->ContentLength(), 6);
    // The body's own last NUL stays, and the frame's closing NUL follows it.
    EXPECT_EQ(f->OutputBytes(), Z("SEND\n\n\n") + raw + QByteArray(1, '\0'));

    // Setting a text body replaces the bytes set before. Three characters of three bytes each give
    // the length 9.
    f->SetBody(QStringLiteral("问诊单"));
    EXPECT_EQ(f->ContentLength(), 9);
    EXPECT_EQ(f->GetBytesBody(), QStringLiteral("问诊单").toUtf8());
    EXPECT_EQ(f->GetBody(), QStringLiteral("问诊单"));
    // The two outputs can be compared here because the body is valid UTF-8; the ff and fe bytes
    // above would not survive the way through QString.
    EXPECT_EQ(f->Output().toUtf8(), f->OutputBytes());
}

TEST(StompHeaders, OrderedListWithRepeatsAndExactNames)
{
    IStompHeaders h = StompUtils::Headers();
    // Even an empty list writes one line end, which is why a frame without headers has three.
    EXPECT_EQ(h->Output(), "\n");
    h->Add("flag", "1").Add(TKeyValue{"cid", "9"}).Add("flag", "2");
    EXPECT_EQ(h->Count(), 3);
    // With repeated names the first one wins. An absent name gives an empty text, so only IndexOf
    // tells it from a header with an empty value.
    EXPECT_EQ(h->Value("flag"), "1");
    EXPECT_EQ(h->Value("Flag"), "");
    EXPECT_EQ(h->IndexOf("cid"), 1);
    EXPECT_EQ(h->IndexOf("none"), -1);
    EXPECT_EQ(h->Output(), "flag:1\ncid:9\nflag:2\n");

    // Only the first match is removed: the second flag becomes visible, cid moves to index 0, and
    // two entries remain, so index 2 is already out of range.
    h->Remove("flag");
    EXPECT_EQ(h->Value("flag"), "2");
    EXPECT_EQ(h->GetAt(0), (TKeyValue{"cid", "9"}));
    EXPECT_THROW(h->Remove("none"), std::out_of_range);
    EXPECT_THROW(h->GetAt(2), std::out_of_range);
    EXPECT_THROW(h->GetAt(-1), std::out_of_range);
}

// ------------------------------------------------------------------ parser

namespace {

// The body is held as bytes for both parsers, so text and byte results are compared in the same
// form.
struct Expect {
    QString command;
    QList<TKeyValue> headers;
    QByteArray body;
};

// One input and the outcome for each parser, text first and then bytes. Four empty braces after
// the input mean that both give nothing, without an error.
struct ParseCase {
    const char* name;
    QByteArray input;
    // What each parser gives: a frame, nothing (nullopt frame and no error) or
    // an EStomp with this message.
    std::optional<Expect> text;
    // Empty means that no exception is expected; Check tests this text before it looks at the
    // frame.
    QString textError;
    std::optional<Expect> bytes;
    QString bytesError;
};

Expect E(const char* command, QList<TKeyValue> headers, QByteArray body)
{
    return Expect{QString::fromUtf8(command), std::move(headers), std::move(body)};
}

// The parse comes as a callable so that its exception is raised inside the try block here. The
// function returns void because ASSERT_NE needs that.
void Check(const char* name, const char* via, const std::function<IStompFrame()>& parse,
           const std::optional<Expect>& expect, const QString& error)
{
    SCOPED_TRACE(std::string(name) + " via " + via);
    IStompFrame f;
    try {
        f = parse();
    } catch (const EStomp& e) {
        // This also catches an error where a frame was expected: error is then empty and differs
        // from the message.
        EXPECT_EQ(e.message(), error);
        return;
    }
    EXPECT_TRUE(error.isEmpty()) << "expected EStomp " << error.toStdString();
    if (!expect) {
        EXPECT_EQ(f, nullptr) << "expected no frame";
        return;
    }
    // A null frame ends only this check, before it is dereferenced; the table goes on with the
    // next parser or case.
    ASSERT_NE(f, nullptr) << "expected a frame";
    EXPECT_EQ(f->GetCommand(), expect->command);
    QList<TKeyValue> got;
    for (int i = 0; i < f->GetHeaders()->Count(); ++i)
        got.append(f->GetHeaders()->GetAt(i));
    // Comparing the lists in order also covers repeated headers, which Value() would hide.
    EXPECT_EQ(got, expect->headers);
    EXPECT_EQ(Show(f->GetBytesBody()), Show(expect->body));
    // The length is that of the body, also when the content-length header is empty or absent.
    EXPECT_EQ(f->ContentLength(), expect->body.size());
}

} // namespace

TEST(StompParser, TableOfReceivedFrames)
{
    const QByteArray hello = "hello";
    const QString notInt = "'abc' is not a valid integer value";
    // The parsers differ where NULs matter. For the body a, NUL, b with content-length 3, the text
    // form stops after one byte, finds it too short and gives nothing, while the byte form takes
    // all three. Without a content-length the byte form drops the last byte and keeps the rest, so
    // a second frame ends up in the body. A content-length that is no integer raises EStomp only
    // when the closing NUL is there.
    const std::vector<ParseCase> cases = {
        {"plain LF frame", Z("MESSAGE\ndestination:/topic/more.queue\nmessage-id:ID:1\n\nhello\0"),
         E("MESSAGE", {{"destination", "/topic/more.queue"}, {"message-id", "ID:1"}}, hello), {},
         E("MESSAGE", {{"destination", "/topic/more.queue"}, {"message-id", "ID:1"}}, hello), {}},
        {"CRLF line ends", Z("MESSAGE\r\ndestination:/topic/x\r\nflag:1\r\n\r\nhello\0"),
         E("MESSAGE", {{"destination", "/topic/x"}, {"flag", "1"}}, hello), {},
         E("MESSAGE", {{"destination", "/topic/x"}, {"flag", "1"}}, hello), {}},
        // The frame layer keeps header text as it came: escape sequences are
        // neither decoded nor refused here (the client undoes them on a 1.1
        // session).
        {"escape sequences kept as they are", "MESSAGE\nk:a\\cb\\\\c\\nd\\re\n\n" + Z("\0"),
         E("MESSAGE", {{"k", "a\\cb\\\\c\\nd\\re"}}, ""), {},
         E("MESSAGE", {{"k", "a\\cb\\\\c\\nd\\re"}}, ""), {}},
        {"undefined escape kept", "MESSAGE\npath:C:\\temp\\x\n\n" + Z("\0"),
         E("MESSAGE", {{"path", "C:\\temp\\x"}}, ""), {},
         E("MESSAGE", {{"path", "C:\\temp\\x"}}, ""), {}},
        {"repeated header: both kept", Z("MESSAGE\nflag:1\nflag:2\n\n\0"),
         E("MESSAGE", {{"flag", "1"}, {"flag", "2"}}, ""), {},
         E("MESSAGE", {{"flag", "1"}, {"flag", "2"}}, ""), {}},
        {"value keeps every colon after the first", Z("MESSAGE\nurl:http://h:80/p\n\n\0"),
         E("MESSAGE", {{"url", "http://h:80/p"}}, ""), {},
         E("MESSAGE", {{"url", "http://h:80/p"}}, ""), {}},
        {"content-length matches", Z("MESSAGE\ncontent-length:5\n\nhello\0"),
         E("MESSAGE", {{"content-length", "5"}}, hello), {},
         E("MESSAGE", {{"content-length", "5"}}, hello), {}},
        {"content-length too large", Z("MESSAGE\ncontent-length:6\n\nhello\0"), {}, {}, {}, {}},
        {"content-length of Chinese text counts bytes",
         "MESSAGE\ncontent-length:9\n\n" + QStringLiteral("问诊单").toUtf8() + Z("\0"),
         E("MESSAGE", {{"content-length", "9"}}, QStringLiteral("问诊单").toUtf8()), {},
         E("MESSAGE", {{"content-length", "9"}}, QStringLiteral("问诊单").toUtf8()), {}},
        {"content-length 0, empty body", Z("MESSAGE\ncontent-length:0\n\n\0"),
         E("MESSAGE", {{"content-length", "0"}}, ""), {},
         E("MESSAGE", {{"content-length", "0"}}, ""), {}},
        {"body with NUL and content-length", Z("MESSAGE\ncontent-length:3\n\na\0b\0"),
         // the text form ends the body at its first NUL
         {}, {}, E("MESSAGE", {{"content-length", "3"}}, Z("a\0b")), {}},
        {"empty content-length is no content-length", Z("MESSAGE\ncontent-length:\n\nab\0"),
         E("MESSAGE", {{"content-length", ""}}, "ab"), {}, E("MESSAGE", {{"content-length", ""}}, "ab"), {}},
        {"missing NUL", "MESSAGE\ndestination:/q\n\nhello",
         // without content-length the byte form loses its last byte, whatever it is
         {}, {}, E("MESSAGE", {{"destination", "/q"}}, "hell"), {}},
        {"missing NUL with content-length", "MESSAGE\ncontent-length:5\n\nhello", {}, {}, {}, {}},
        {"content-length not an integer", Z("MESSAGE\ncontent-length:abc\n\nabc\0"), {}, notInt, {}, notInt},
        {"content-length not an integer, no ending", "MESSAGE\ncontent-length:abc\n\nabc", {}, {}, {}, {}},
        {"header line without colon", Z("MESSAGE\nbroken\n\n\0"), {}, "header line error", {},
         "header line error"},
        {"headers cut short", "MESSAGE\ndestination:/q", {}, {}, {}, {}},
        {"no empty line after the headers", "MESSAGE\ndestination:/q\n", {}, {}, {}, {}},
        {"empty buffer", "", {}, {}, {}, {}},
        {"command only", "CONNECTED", {}, {}, {}, {}},
        {"two frames in one buffer: the text form takes the first", Z("MESSAGE\n\na\0MESSAGE\n\nb\0"),
         E("MESSAGE", {}, "a"), {}, E("MESSAGE", {}, Z("a\0MESSAGE\n\nb")), {}},
    };
    for (const ParseCase& c : cases) {
        // The argument type picks the parser: QString the text form, QByteArray the byte form.
        // fromUtf8 on a QByteArray keeps embedded NULs, so both see the same input.
        Check(c.name, "text", [&] { return StompUtils::CreateFrameWithBuffer(QString::fromUtf8(c.input)); },
              c.text, c.textError);
        Check(c.name, "bytes", [&] { return StompUtils::CreateFrameWithBuffer(c.input); }, c.bytes,
              c.bytesError);
    }
}

TEST(StompParser, WrittenFramesReadBackUnchanged)
{
    IStompFrame f = StompUtils::CreateFrame();
    f->SetCommand("SEND");
    // Fifteen bytes with a NUL inside, one at the end and an ff that is not valid UTF-8, so only
    // the byte form can carry them unchanged.
    const QByteArray body = Z("\x01\x00\xff{\"x\":\"\xe9\x97\xae\"}\x00");
    f->GetHeaders()->Add("destination", "/queue/sample.queue").Add("content-length", QString::number(body.size()));
    f->SetBytesBody(body);
    IStompFrame back = StompUtils::CreateFrameWithBuffer(f->OutputBytes());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetCommand(), "SEND");
    EXPECT_EQ(back->GetHeaders()->Output(), f->GetHeaders()->Output());
    EXPECT_EQ(back->GetBytesBody(), body);

    // The old header says 15, but the new text has 11 bytes; a content-length larger than the body
    // would make the parser give nothing.
    f->GetHeaders()->Remove("content-length");
    f->SetBody(QStringLiteral("中文 text"));
    back = StompUtils::CreateFrameWithBuffer(f->Output());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetBody(), QStringLiteral("中文 text"));
}

TEST(StompUtilsOps, AckModesStripAndTimestamps)
{
    EXPECT_EQ(StompUtils::AckModeToStr(TAckMode::amAuto), "auto");
    EXPECT_EQ(StompUtils::AckModeToStr(TAckMode::amClient), "client");
    EXPECT_EQ(StompUtils::AckModeToStr(TAckMode::amClientIndividual), "client-individual");
    try {
        // A value outside the enumeration must raise an error instead of giving some text. The try
        // block, unlike EXPECT_THROW, lets the message be checked too.
        StompUtils::AckModeToStr(static_cast<TAckMode>(7));
        ADD_FAILURE() << "no error";
    } catch (const EStomp& e) {
        EXPECT_EQ(e.message(), "Unknown AckMode");
    }

    // Despite the name, the text is cut at the first NUL, not just shortened by one character: def
    // is dropped as well.
    EXPECT_EQ(StompUtils::StripLastChar(QString::fromUtf8(Z("abc\0def\0"))), "abc");
    try {
        // Without a NUL there is no frame end to cut at, so this raises an error and does not
        // return the text as it is.
        StompUtils::StripLastChar("abc");
        ADD_FAILURE() << "no error";
    } catch (const EStomp& e) {
        EXPECT_EQ(e.message(), "frame no ending");
    }

    // The argument is a count of milliseconds since 1970 as text. 86400000 is exactly one day, and
    // the last three digits of 1609459200123 come back as .123.
    const auto at = [](const char* v) {
        return StompUtils::TimestampAsDateTime(v).toString("yyyy-MM-dd hh:mm:ss.zzz").toStdString();
    };
    EXPECT_EQ(at("0"), "1970-01-01 00:00:00.000");
    EXPECT_EQ(at("86400000"), "1970-01-02 00:00:00.000");
    EXPECT_EQ(at("1609459200123"), "2021-01-01 00:00:00.123");
    // The whole text has to be a number: leading digits are not enough, and an empty text is an
    // error, not 0.
    EXPECT_THROW(StompUtils::TimestampAsDateTime("12ab"), EConvertError);
    EXPECT_THROW(StompUtils::TimestampAsDateTime(""), EConvertError);
}
