// The checks a release passes before anything is touched: digest and
// Ed25519 signature over name, version and digest; plain file names;
// archive entries that stay inside the delivery folder.
#include "ReleaseFixture.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace updtest;
using updater::TReleaseInfo;

namespace {

// Fixture with one well-formed package, the public key it is checked against and a second,
// unrelated key pair. Tests describe the package with InfoFor, change the description, the package
// or the key file, and call check().
class ReleaseCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_key = releasesign::GenerateKeyPair();
        m_otherKey = releasesign::GenerateKeyPair();
        ASSERT_FALSE(m_key.privatePem.isEmpty());
        m_keyFile = m_dir.filePath(QString::fromLatin1(updater::ReleaseKeyFileName));
        ASSERT_TRUE(WriteFile(m_keyFile, m_key.publicPem));
        m_package = m_dir.filePath("r.zip");
        ASSERT_TRUE(MakeZip(m_package, {{"Halvora", "new program", false, true},
                                        {"sub/new.txt", "a file in a new folder"},
                                        {"db/1.sql", "SELECT 1;"}}));
    }

    // Runs the check with an empty digest argument, so that the digest is taken from the package
    // on disk. The reason goes to a local string if the caller does not want it; files may be
    // null.
    bool check(const TReleaseInfo& info, QString* why = nullptr, QStringList* files = nullptr)
    {
        QString w;
        return updater::CheckRelease(m_package, {}, info, m_keyFile, files, why ? why : &w);
    }

    QTemporaryDir m_dir;
    releasesign::KeyPair m_key, m_otherKey;
    QString m_keyFile, m_package;
};

TEST_F(ReleaseCheck, ASignedPackagePassesAndListsItsFiles)
{
    QStringList files;
    QString why;
    ASSERT_TRUE(check(InfoFor(m_package, "r.zip", "1.3", m_key.privatePem), &why, &files)) << why.toStdString();
    // The list keeps the order in which the entries were put into the archive.
    EXPECT_EQ(files, (QStringList{"Halvora", "sub/new.txt", "db/1.sql"}));
    // The digest computed while downloading counts as well as one read now;
    // the reply's letter case of the digest does not matter.
    TReleaseInfo info = InfoFor(m_package, "r.zip", "1.3.0.0", m_key.privatePem);
    // Turns the digits a to f into capitals: the same digest in another spelling.
    info.sha256 = info.sha256.toUpper();
    EXPECT_TRUE(updater::CheckRelease(m_package, updater::FileSha256(m_package), info, m_keyFile, nullptr, &why))
        << why.toStdString();
}

TEST_F(ReleaseCheck, TamperedUnsignedTruncatedOrMisdescribedPackagesAreRefused)
{
    const TReleaseInfo good = InfoFor(m_package, "r.zip", "1.3", m_key.privatePem);
    const QByteArray original = ReadFile(m_package);

    // Each case starts from a good description and package; change spoils the description, content
    // replaces the package.
    struct Case {
        const char* what;
        std::function<void(TReleaseInfo&)> change;
        QByteArray content; // package bytes (empty: as made)
    };
    QByteArray flipped = original;
    // Flips the lowest bit of the middle byte, the smallest change possible, with the size
    // unchanged.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x01);
    const Case cases[] = {
        {"a flipped byte", [](TReleaseInfo&) {}, flipped},
        {"truncated", [](TReleaseInfo&) {}, original.left(original.size() - 10)},
        {"another key's signature",
         [&](TReleaseInfo& i) { i = InfoFor(m_package, "r.zip", "1.3", m_otherKey.privatePem); }, {}},
        {"no signature", [](TReleaseInfo& i) { i.signature.clear(); }, {}},
        {"no digest", [](TReleaseInfo& i) { i.sha256.clear(); }, {}},
        {"signature not Base64", [](TReleaseInfo& i) { i.signature = "!!!"; }, {}},
        // An old release, signed for its own version, offered as a newer one.
        {"signed for another version", [](TReleaseInfo& i) { i.version = "1.4.0.0"; }, {}},
        {"signed under another name", [](TReleaseInfo& i) { i.fileName = "s.zip"; }, {}},
        {"digest of another file", [](TReleaseInfo& i) { i.sha256 = QString(64, 'a'); }, {}},
        {"a name with a slash", [](TReleaseInfo& i) { i.fileName = "sub/r.zip"; }, {}},
        {"a name with a backslash", [](TReleaseInfo& i) { i.fileName = "..\\r.zip"; }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Must come before change(): the case with the other key calls InfoFor, which reads the
        // package as it is then. As the intact bytes are back by that time, only the key is wrong
        // in that case, not the digest. It also undoes the damage of the case before.
        ASSERT_TRUE(WriteFile(m_package, c.content.isEmpty() ? original : c.content));
        TReleaseInfo info = good;
        c.change(info);
        QString why;
        EXPECT_FALSE(check(info, &why));
        // A refusal must come with a reason, whichever check it failed.
        EXPECT_FALSE(why.isEmpty());
    }
}

TEST_F(ReleaseCheck, AMissingOrForeignKeyFileRefusesEveryRelease)
{
    // Made once and valid throughout; only the key file changes below, so each refusal is due to
    // the key.
    const TReleaseInfo info = InfoFor(m_package, "r.zip", "1.3", m_key.privatePem);
    QString why;
    ASSERT_TRUE(QFile::remove(m_keyFile));
    EXPECT_FALSE(check(info, &why));
    EXPECT_TRUE(why.contains("release-key.pem")) << why.toStdString();
    // The PEM frame is right but its body is no key, so the file can be read and still yields
    // nothing to verify with.
    ASSERT_TRUE(WriteFile(m_keyFile, "-----BEGIN PUBLIC KEY-----\nnot a key\n-----END PUBLIC KEY-----\n"));
    EXPECT_FALSE(check(info, &why));
    // The other key pair's public key does not verify this signature.
    ASSERT_TRUE(WriteFile(m_keyFile, m_otherKey.publicPem));
    EXPECT_FALSE(check(info, &why));
}

TEST(ReleaseNames, OnlyPlainFileNamesAndInsideEntries)
{
    // Two dots inside a name are fine, as in "a..b.zip"; only a name that is "." or ".." as a
    // whole is refused below.
    for (const char* ok : {"r.zip", "Halvora.exe", "版本 1.3.zip", "a..b.zip"})
        EXPECT_TRUE(updater::IsPlainFileName(QString::fromUtf8(ok))) << ok;
    // "C:b.zip" has no slash but names a drive on Windows, so the colon is refused too. The last
    // name holds a line break.
    for (const char* bad : {"", ".", "..", "a/b.zip", "..\\b.zip", "C:b.zip", "/r.zip", "r\n.zip"})
        EXPECT_FALSE(updater::IsPlainFileName(QString::fromUtf8(bad))) << bad;

    struct Entry {
        const char* name;
        bool link;
        const char* expected; // "" refused
    };
    // Accepted names come back with forward slashes and without "./", so "sub\c.txt" gives
    // "sub/c.txt". For "a/../../x" the first ".." cancels "a" and the second climbs out of the
    // folder, so it is refused although it starts harmlessly. The last entry has a good name and
    // is refused only for being a link.
    const Entry entries[] = {
        {"a.txt", false, "a.txt"},
        {"sub/b.txt", false, "sub/b.txt"},
        {"sub\\c.txt", false, "sub/c.txt"},
        {"./d.txt", false, "d.txt"},
        {"xupdate/a", false, "xupdate/a"},
        {"../x", false, ""},
        {"a/../../x", false, ""},
        {"sub\\..\\..\\x", false, ""},
        {"/etc/x", false, ""},
        {"\\x", false, ""},
        {"C:/x", false, ""},
        {"C:x", false, ""},
        {"ok.txt", true, ""},
    };
    for (const Entry& e : entries)
        EXPECT_EQ(updater::SafeEntryPath({QString::fromUtf8(e.name), e.link, false}), QString::fromUtf8(e.expected))
            << e.name;
}

TEST_F(ReleaseCheck, AnArchiveWithOneHostileEntryIsRefusedWhole)
{
    // Each archive has a good entry first, so a check that stopped after the first entry would let
    // it through.
    const QList<ZipEntry> hostile[] = {
        {{"ok.txt", "x"}, {"../x", "escape"}},
        {{"ok.txt", "x"}, {"/tmp/abs", "absolute"}},
        {{"ok.txt", "x"}, {"link", "/etc/passwd", true}},
        {{"ok.txt", "x"}, {"sub\\..\\..\\x", "escape"}},
    };
    for (const auto& entries : hostile) {
        SCOPED_TRACE(entries.last().name.toStdString());
        ASSERT_TRUE(MakeZip(m_package, entries));
        QString why;
        // InfoFor runs after MakeZip and signs the very archive under test, so digest and
        // signature are right and only the entry can cause the refusal.
        EXPECT_FALSE(check(InfoFor(m_package, "r.zip", "1.3", m_key.privatePem), &why));
        // The reason must give the entry's name as stored in the archive, backslashes included.
        EXPECT_TRUE(why.contains(entries.last().name)) << why.toStdString();
    }
}

TEST_F(ReleaseCheck, ExtractionKeepsFoldersAndExecuteBitsAndStopsAtADamagedEntry)
{
    const QString out = m_dir.filePath("update");
    QStringList done;
    QString why;
    ASSERT_TRUE(updater::ExtractArchive(m_package, out, &why, [&](const QString& f) { done << f; }))
        << why.toStdString();
    // The callback was called once for each file, in archive order.
    EXPECT_EQ(done, (QStringList{"Halvora", "sub/new.txt", "db/1.sql"}));
    EXPECT_EQ(ReadFile(out + "/sub/new.txt"), "a file in a new folder");
    // The execute bit comes from the Unix mode that MakeZip stored: 0755 for Halvora, 0644 for the
    // other file.
    EXPECT_TRUE(QFileInfo(out + "/Halvora").isExecutable());
    EXPECT_FALSE(QFileInfo(out + "/sub/new.txt").isExecutable());

    // An entry whose compressed bytes were changed fails: nothing of it is
    // left under its name.
    QByteArray noise(64 * 1024, '\0');
    // The fixed seed gives the same bytes in every run. Random bytes hardly compress, so the 64
    // KiB fill nearly the whole archive and its middle byte lies in the entry's data, not in a
    // header.
    QRandomGenerator gen(7);
    for (char& c : noise)
        c = char(gen.bounded(256));
    ASSERT_TRUE(MakeZip(m_package, {{"big.bin", noise}}));
    QByteArray bytes = ReadFile(m_package);
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x55);
    ASSERT_TRUE(WriteFile(m_package, bytes));
    const QString out2 = m_dir.filePath("update2");
    // ExtractArchive is called without CheckRelease before it, so the extraction itself has to
    // notice the damage. It writes to a folder of its own, where nothing from the first extraction
    // can be mistaken for its result.
    EXPECT_FALSE(updater::ExtractArchive(m_package, out2, &why));
    EXPECT_FALSE(QFileInfo::exists(out2 + "/big.bin"));
}

} // namespace
