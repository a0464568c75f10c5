// Pictures: signatures, download as JPEG inside the data folder, showing.
#include "NetTestEnv.h"
#include "commfun.h"
#include "uImageFile.h"
#include "uRunConfigEntity.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

using namespace nettest;

namespace {

// Qt writes no GIF; the signature is all that counts here.
const QByteArray kGif("GIF89a\x06\x00\x04\x00\x80\x00\x00", 13);

// Makes a one-coloured picture of 6 x 4 pixels in memory. The size is used later to recognise it
// in a label, and the same arguments have to give the same bytes, because a stored file is
// compared with a second call.
QByteArray Encoded(const char* format, QColor color = Qt::blue)
{
    QImage img(6, 4, QImage::Format_ARGB32);
    img.fill(color);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, format);
    return out;
}

// The simulator serves the pictures and the application path lies in a temporary folder, so a test
// can compare what was offered with what was stored. Each test gets its own fixture object and
// with it a new, empty folder.
class PictureTest : public NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        RunConfig.appPath = dir.path() + "/";
        QJsonObject files;
        // Serves p.png, p.bmp and p.jpg. The content type "image/x" names none of them, so the
        // type has to be found from the bytes.
        for (const char* f : {"PNG", "BMP", "JPG"})
            files[QString("p.") + QString(f).toLower()] =
                QJsonObject{{"base64", QString::fromLatin1(Encoded(f).toBase64())}, {"contentType", "image/x"}};
        files["p.gif"] = QJsonObject{{"base64", QString::fromLatin1(kGif.toBase64())}};
        // A file that exists but has no bytes, for the failure test.
        files["empty"] = QJsonObject{{"base64", ""}};
        ASSERT_TRUE(sim().setState({{"files", files}}));
    }
    void TearDown() override
    {
        // The folder is deleted with the fixture object, after TearDown, so the global path must
        // not go on pointing to it.
        RunConfig.appPath.clear();
        NetTest::TearDown();
    }
    QString FileUrl(const QString& name) { return sim().url() + "/files/" + name; }
    QTemporaryDir dir;
};

TEST(PictureType, SignatureTable)
{
    QTemporaryDir dir;
    struct Case { unsigned char a, b; const char* type; };
    // The first two bytes decide, in this order: 0x89 0x50 is a PNG, while the same bytes the
    // other way round in the last case are "NONE".
    const Case cases[] = {
        {0x0A, 0x05, "PCX"}, {0x38, 0x42, "PSD"}, {0x47, 0x49, "GIF"}, {0x49, 0x49, "TIFF"}, {0x42, 0x4D, "BMP"},
        {0x89, 0x50, "PNG"}, {0x59, 0xA6, "RAS"}, {0xFF, 0xD8, "JPG"}, {0x01, 0xDA, "SGI"}, {0x00, 0x00, "NONE"},
        {0x50, 0x89, "NONE"},
    };
    for (const Case& c : cases) {
        const QString f = dir.filePath(QString("f%1%2").arg(c.a).arg(c.b));
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The three extra bytes make the file long enough that only the signature counts.
        file.write(QByteArray() + char(c.a) + char(c.b) + "xyz");
        file.close();
        EXPECT_EQ(GetImageFileType(f), c.type) << c.type;
    }
    // Files of one and two bytes are too short to judge and give an empty text, not "NONE",
    // although the second holds the complete PNG pair.
    for (const QByteArray& shortContent : {QByteArray("\x89"), QByteArray("\x89P")}) {
        QFile file(dir.filePath("short"));
        // Both rounds use the same file name, so the old content has to be cut off.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(shortContent);
        file.close();
        EXPECT_EQ(GetImageFileType(file.fileName()), "");
    }
}

TEST_F(PictureTest, PngAndBmpBecomeJpgJpgIsKeptOtherTypesAreNotStored)
{
    EXPECT_TRUE(DownloadPicture(FileUrl("p.png"), "portrait.png"));
    EXPECT_FALSE(QFile::exists(DataFolder() + "portrait.png"));
    ASSERT_TRUE(QFile::exists(DataFolder() + "portrait.jpg"));
    // The content is checked as well as the name: a PNG merely renamed to .jpg would fail here.
    EXPECT_EQ(GetImageFileType(DataFolder() + "portrait.jpg"), "JPG");

    // The sub-folder does not exist yet and is made by the download. The ending is replaced
    // whatever its case.
    EXPECT_TRUE(DownloadPicture(FileUrl("p.bmp"), "sub/sign.BMP"));
    EXPECT_EQ(GetImageFileType(DataFolder() + "sub/sign.jpg"), "JPG");

    EXPECT_TRUE(DownloadPicture(FileUrl("p.jpg"), "cert.jpg"));
    QFile jpg(DataFolder() + "cert.jpg");
    ASSERT_TRUE(jpg.open(QIODevice::ReadOnly));
    // Equal bytes show that a JPEG is stored as received; encoding it again would cost quality.
    EXPECT_EQ(jpg.readAll(), Encoded("JPG"));

    // The result is true although no file is written. It speaks for the download only, so a caller
    // who needs the picture has to look for the file.
    EXPECT_TRUE(DownloadPicture(FileUrl("p.gif"), "anim.gif"));
    EXPECT_FALSE(QFile::exists(DataFolder() + "anim.gif"));
    EXPECT_FALSE(QFile::exists(DataFolder() + "anim.jpg"));

    const QJsonObject h = sim().requests("/files/p.png").at(0).toObject().value("headers").toObject();
    EXPECT_EQ(h.value("user-agent").toString(), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)");
    EXPECT_EQ(h.value("accept-language").toString(), "zh-cn");
}

TEST_F(PictureTest, NamesOutsideTheDataFolderAndFailuresAreRefused)
{
    const int before = sim().requests().size();
    // The names climb out directly, climb out after going down one folder, use backslashes, are
    // absolute, carry a drive letter or are blank. All are refused before a request is made, as
    // the unchanged count shows.
    for (const QString& bad : {QString("../evil.jpg"), QString("a/../../evil.jpg"), QString("..\\evil.jpg"),
                               dir.filePath("abs.jpg"), QString("/tmp/abs.jpg"), QString("C:\\x.jpg"), QString(" ")})
        EXPECT_FALSE(DownloadPicture(FileUrl("p.jpg"), bad)) << bad.toStdString();
    EXPECT_FALSE(DownloadPicture(" ", "x.jpg"));
    EXPECT_EQ(sim().requests().size(), before);
    EXPECT_FALSE(QFile::exists(dir.filePath("evil.jpg")));

    markLog();
    EXPECT_FALSE(DownloadPicture(FileUrl("missing"), "m.jpg"));
    // A reply without bytes is a failure just like a missing file, and each writes one error line.
    EXPECT_FALSE(DownloadPicture(FileUrl("empty"), "e.jpg"));
    EXPECT_EQ(logCount(LOG_ERROR, "获取图片失败！"), 2);
}

// A body above 20 MiB, a body that stops arriving and one that never ends
// all fail the download and store nothing. The time-outs are shortened for
// the test; their defaults are 30 s without a byte and 120 s in all.
TEST_F(PictureTest, TheSizeCapAndBothTimeOutsEndTheDownload)
{
    // The call returns the values that were in force before. Passing the expected defaults reads
    // them without changing anything.
    const std::pair<int, int> defaults = SetPictureTimeouts(30000, 120000);
    EXPECT_EQ(defaults, std::make_pair(30000, 120000));
    const qint64 cap = 20 * 1024 * 1024;
    // The first four bytes of a JPEG. The simulator pads them up to padTo, which is enough because
    // the type is read from the start of the file.
    const QString head = QString::fromLatin1(QByteArray("\xFF\xD8\xFF\xE0", 4).toBase64());
    QJsonObject files;
    files["max"] = QJsonObject{{"base64", head}, {"padTo", double(cap)}};
    files["over"] = QJsonObject{{"base64", head}, {"padTo", double(cap + 1)}};
    files["stall"] = QJsonObject{{"base64", head}, {"padTo", 1000}, {"stallAfter", 2}};
    files["drip"] = QJsonObject{{"base64", head}, {"padTo", 80}, {"dripMs", 100}};
    ASSERT_TRUE(sim().setState({{"files", files}}));

    EXPECT_TRUE(DownloadPicture(FileUrl("max"), "max.jpg"));
    // The limit is inclusive: 20971520 bytes are stored, and one more byte is refused below.
    EXPECT_EQ(QFileInfo(DataFolder() + "max.jpg").size(), cap);

    markLog();
    EXPECT_FALSE(DownloadPicture(FileUrl("over"), "over.jpg"));
    EXPECT_FALSE(QFile::exists(DataFolder() + "over.jpg"));
    EXPECT_EQ(logCount(LOG_ERROR, "获取图片失败！"), 1);

    // No byte for a while: the idle time-out ends it, long before the overall one.
    SetPictureTimeouts(300, 20000);
    markLog();
    EXPECT_FALSE(DownloadPicture(FileUrl("stall"), "stall.jpg"));
    EXPECT_FALSE(QFile::exists(DataFolder() + "stall.jpg"));
    EXPECT_EQ(logCount(LOG_ERROR, "获取图片失败！"), 1);
    // This text belongs to the overall time-out, so its absence shows that the idle one ended the
    // download.
    EXPECT_EQ(logCount(LOG_ERROR, "no complete reply"), 0);

    // A byte every 100 ms keeps the idle time-out away; the overall one ends it
    // (the whole body would take 8 s).
    SetPictureTimeouts(2000, 700);
    markLog();
    EXPECT_FALSE(DownloadPicture(FileUrl("drip"), "drip.jpg"));
    EXPECT_FALSE(QFile::exists(DataFolder() + "drip.jpg"));
    // At one byte every 100 ms only about 7 of the 80 bytes arrive within 700 ms. The idle limit
    // of 2000 ms is the longer one here, so it cannot end the download first.
    EXPECT_EQ(logCount(LOG_ERROR, "no complete reply within 700 ms"), 1);

    // The time-outs outlive the test, so they are put back. No ASSERT stands after the first
    // shortened value, so this line is reached even when a check fails.
    SetPictureTimeouts(defaults.first, defaults.second);
}

TEST_F(PictureTest, PngToJpegAndShowingAFile)
{
    QImage transparent(5, 3, QImage::Format_ARGB32);
    // Qt::transparent is black with no opacity. JPEG has no transparency, so simply dropping it
    // would leave a black picture.
    transparent.fill(Qt::transparent);
    const QByteArray jpg = PictureToJpeg(transparent);
    QImage back;
    ASSERT_TRUE(back.loadFromData(jpg, "JPG"));
    EXPECT_EQ(back.size(), QSize(5, 3));
    // JPEG is lossy, so nearly white is accepted instead of exactly 255.
    EXPECT_GT(qGray(back.pixel(2, 1)), 240); // transparent became white

    QDir().mkpath(DataFolder());
    // 7 x 9 differs from the 6 x 4 of the other pictures, so the size of the label's pixmap tells
    // which one is shown.
    QImage nopic(7, 9, QImage::Format_RGB32);
    nopic.fill(Qt::gray);
    ASSERT_TRUE(nopic.save(DataFolder() + "nopic.png", "PNG"));
    QLabel label;
    // For a missing file the picture nopic.png of the data folder takes its place.
    LoadImageFile(dir.filePath("missing.jpg"), &label);
    EXPECT_EQ(label.pixmap().size(), QSize(7, 9));

    QFile f(dir.filePath("shown.jpg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Encoded("JPG"));
    f.close();
    LoadImageFile(f.fileName(), &label);
    EXPECT_EQ(label.pixmap().size(), QSize(6, 4));

    QFile g(dir.filePath("other.gif"));
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(kGif);
    g.close();
    // A file that exists but has an unsupported type does not bring up nopic.png: the label keeps
    // what it showed before.
    LoadImageFile(g.fileName(), &label);
    EXPECT_EQ(label.pixmap().size(), QSize(6, 4)); // unchanged
}

} // namespace
