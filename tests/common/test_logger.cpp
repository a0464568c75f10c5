// The diagnostic log: level filter, enabled switch, hourly files in day
// folders, whole lines from many threads, the viewer post and the format forms.
#include "uLogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// Checks the logger by the bytes it leaves on disk and by the signal it sends to a viewer. Each
// fixture test gets its own TLogger below a temporary folder and a clock that the test moves by
// assigning to a member, so paths and time stamps can be compared as fixed text; the thread test
// goes back to real time. The last two tests do without the fixture: one checks the format
// function alone, the other the process-wide pointer behind Logger().
const QDateTime kNoon(QDate(2024, 1, 5), QTime(12, 34, 56, 789));

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // Only a name at this point: the folder is not created here, which lets one test check
        // that it stays absent and another put a file in its place.
        root = tmp.path() + QStringLiteral("/log");
        logger = std::make_unique<TLogger>(root);
        // The lambda reads the member each time it is called, so assigning to now moves the clock
        // for the next line.
        logger->setClock([this] { return now; });
        // Needed because a new logger starts disabled and would write nothing.
        logger->SetEnabled(true);
    }

    // The sub-folder lies below the day: 2024-01-05, 12 and "sub" give
    // <root>/2024-01-05/sub/12.log.
    QString file(const QString& day, const QString& hour, const QString& sub = {}) const
    {
        QString p = root + QLatin1Char('/') + day;
        if (!sub.isEmpty()) p += QLatin1Char('/') + sub;
        return p + QLatin1Char('/') + hour + QStringLiteral(".log");
    }

    static QByteArray read(const QString& path)
    {
        QFile f(path);
        // A missing file reads as empty, which is what the level 105 case relies on, where no line
        // is written.
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll();
    }

    QTemporaryDir tmp;
    QString root;
    QDateTime now = kNoon;
    // Declared last and so destroyed first, while the clock value its lambda reads and the
    // temporary folder still exist.
    std::unique_ptr<TLogger> logger;
};

// One line for each level in rising order, each with its own letter, so the letters left in the
// output show what a filter let through.
void writeEveryLevel(TLogger& l)
{
    l.Debug(QStringLiteral("d"));
    l.Info(QStringLiteral("i"));
    l.Warn(QStringLiteral("w"));
    l.Error(QStringLiteral("e"));
    l.Fatal(QStringLiteral("f"));
}

} // namespace

TEST_F(LoggerTest, LevelFilterLetsThroughLevelsAtOrAboveIt)
{
    struct Case {
        int level;
        QByteArray expected;
    };
    // The number is the lowest level still written: 101 drops DEBUG, 104 leaves FATAL alone, and
    // 105 silences the logger although it is still enabled.
    const Case cases[] = {
        {0, "[DEBUG] d|[INFO] i|[WARN] w|[ERROR] e|[FATAL] f"},
        {101, "[INFO] i|[WARN] w|[ERROR] e|[FATAL] f"},
        {104, "[FATAL] f"},
        {105, ""},
    };
    for (const Case& c : cases) {
        // Lines are appended, so without this each case would also see those of the cases before
        // it. The same logger then has to create its folders again.
        QDir(root).removeRecursively();
        logger->SetLogerLevel(c.level);
        writeEveryLevel(*logger);
        QByteArrayList got;
        for (const QByteArray& line : read(file("2024-01-05", "12")).split('\n')) {
            // The text ends in a line feed, so the split leaves an empty last part.
            if (line.isEmpty()) continue;
            got << line.mid(13).chopped(1); // behind "hh:mm:ss.zzz ", before "\r"
        }
        EXPECT_EQ(got.join('|'), c.expected) << "level " << c.level;
    }
}

TEST_F(LoggerTest, LineIsTimeBlankPrefixTextCrLfInUtf8WithoutBom)
{
    logger->SetLogerLevel(101);
    logger->Info(QStringLiteral("挂号成功 id=7"));
    // Comparing the whole file also rules out extra bytes in front of the first line.
    EXPECT_EQ(read(file("2024-01-05", "12")), QStringLiteral("12:34:56.789 [INFO] 挂号成功 id=7\r\n").toUtf8());
    EXPECT_EQ(logger->GetLogerLevel(), 101);
}

TEST_F(LoggerTest, StartsDisabledAtLevelZeroAndWritesNothingWhileDisabled)
{
    TLogger fresh(root);
    EXPECT_FALSE(fresh.GetEnabled());
    EXPECT_EQ(fresh.GetLogerLevel(), 0);

    logger->SetEnabled(false);
    logger->SetFormHandle(42);
    int posted = 0;
    // Connected without a context object, so the lambda runs directly when the signal is emitted;
    // processEvents below covers a post that was queued.
    QObject::connect(logger.get(), &TLogger::viewerLine, [&](TWindowHandle, TWindowHandle, const TMsgRecord&) { ++posted; });
    writeEveryLevel(*logger);
    logger->ErrorFmt(QStringLiteral("x=%s"), {1});
    QCoreApplication::processEvents();
    // A disabled logger must not even create its root folder.
    EXPECT_FALSE(QDir(root).exists());
    EXPECT_EQ(posted, 0);
}

TEST_F(LoggerTest, TextWithLineBreaksIsWrittenUnchanged)
{
    // Breaks inside a text are neither escaped nor given a new time stamp, so a reader of the log
    // cannot assume that each line begins with a time.
    logger->Warn(QStringLiteral("first\nsecond\r\nthird"));
    EXPECT_EQ(read(file("2024-01-05", "12")), QByteArray("12:34:56.789 [WARN] first\nsecond\r\nthird\r\n"));
}

TEST_F(LoggerTest, NewHourAndNewDayStartNewFiles)
{
    logger->SetLogFileDir(QStringLiteral("sub"));
    // The three times lie just before a full hour, exactly on one and just after midnight. The
    // file follows the clock line by line: 22.log, then 23.log, then 00.log in the next day's
    // folder.
    now = QDateTime(QDate(2024, 1, 5), QTime(22, 59, 59, 999));
    logger->Info(QStringLiteral("a"));
    now = QDateTime(QDate(2024, 1, 5), QTime(23, 0, 0, 0));
    logger->Info(QStringLiteral("b"));
    now = QDateTime(QDate(2024, 1, 6), QTime(0, 0, 0, 1));
    logger->Info(QStringLiteral("c"));

    EXPECT_EQ(read(file("2024-01-05", "22", "sub")), QByteArray("22:59:59.999 [INFO] a\r\n"));
    EXPECT_EQ(read(file("2024-01-05", "23", "sub")), QByteArray("23:00:00.000 [INFO] b\r\n"));
    EXPECT_EQ(read(file("2024-01-06", "00", "sub")), QByteArray("00:00:00.001 [INFO] c\r\n"));
}

TEST_F(LoggerTest, LinesAreAppendedToAnExistingHourFile)
{
    // Folder and file are made by hand, as an earlier run within the same hour would have left
    // them.
    QDir().mkpath(root + QStringLiteral("/2024-01-05"));
    QFile f(file("2024-01-05", "12"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("earlier\r\n");
    f.close();
    logger->Error(QStringLiteral("later"));
    EXPECT_EQ(read(file("2024-01-05", "12")), QByteArray("earlier\r\n12:34:56.789 [ERROR] later\r\n"));
}

int ModeOf(const QString& path)
{
    struct stat st {};
    // The -1 for a failed stat keeps a missing folder or file from passing as one with the right
    // mode.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Lines carry patients' names and identity numbers: whatever the umask, the
// logger's folders are 0700 and its files 0600, down to a sub-folder.
TEST_F(LoggerTest, FoldersAndFilesAreTheOwnersOnlyWhateverTheUmask)
{
    // A umask of 0 takes no bits away, so 0700 and 0600 can only come from the logger itself. The
    // umask belongs to the whole process and is put back before the checks.
    const mode_t old = ::umask(0);
    logger->SetLogFileDir(QStringLiteral("sub/deeper"));
    logger->Info(QStringLiteral("a"));
    ::umask(old);
    for (const QString& dir : {root, root + QStringLiteral("/2024-01-05"), root + QStringLiteral("/2024-01-05/sub"),
                               root + QStringLiteral("/2024-01-05/sub/deeper")})
        EXPECT_EQ(ModeOf(dir), 0700) << dir.toStdString();
    EXPECT_EQ(ModeOf(file("2024-01-05", "12", QStringLiteral("sub/deeper"))), 0600);
    EXPECT_EQ(read(file("2024-01-05", "12", QStringLiteral("sub/deeper"))), QByteArray("12:34:56.789 [INFO] a\r\n"));
}

TEST_F(LoggerTest, EightThreadsWritingAtOnceGiveWholeLines)
{
    logger->setClock({}); // the real clock: the threads really race
    constexpr int kThreads = 8;
    constexpr int kLines = 400;
    // Makes each line over 200 characters long, so that pieces of two lines mixed together would
    // show.
    const QString pad(200, QLatin1Char('x'));
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing it; the rest is
        // captured by reference and outlives the joins. The threads spin on go until all of them
        // exist, so that they start writing together.
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < kLines; ++i)
                logger->InfoFmt(QStringLiteral("t%d n%d %s"), {t, i, pad});
        });
    }
    go = true;
    // The files may be read only after every thread has ended.
    for (auto& th : threads) th.join();

    // The run may cross an hour or a day: gather every file.
    QByteArray all;
    // entryList sorts by name, and these day and hour names sort by time, so lines stay in order
    // across files, as the order check at the end needs.
    for (const QString& day : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& f : QDir(root + QLatin1Char('/') + day).entryList(QDir::Files))
            all += read(root + QLatin1Char('/') + day + QLatin1Char('/') + f);

    // Tied to the constants above: t(\d) takes a single digit, enough for threads 0 to 7, and
    // x{200} must equal the length of pad.
    const QRegularExpression whole(QStringLiteral(R"(^\d\d:\d\d:\d\d\.\d{3} \[INFO\] t(\d) n(\d+) x{200}$)"));
    std::vector<std::vector<int>> seen(kThreads);
    int count = 0;
    const QList<QByteArray> lines = all.split('\n');
    // The part behind the last line feed must be empty; the loop below leaves it out by stopping
    // one short.
    ASSERT_TRUE(lines.last().isEmpty()) << "the log ends in the middle of a line";
    for (qsizetype k = 0; k + 1 < lines.size(); ++k) {
        const QByteArray& line = lines.at(k);
        ASSERT_TRUE(line.endsWith('\r')) << line.constData();
        const auto m = whole.match(QString::fromUtf8(line.chopped(1)));
        ASSERT_TRUE(m.hasMatch()) << line.constData();
        // A line with t3 n17 adds 17 to the list of thread 3.
        seen[m.captured(1).toInt()].push_back(m.captured(2).toInt());
        ++count;
    }
    EXPECT_EQ(count, kThreads * kLines);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(int(seen[t].size()), kLines) << "thread " << t;
        // Order is required within a thread only; lines of different threads may alternate freely.
        for (int i = 0; i < kLines; ++i) EXPECT_EQ(seen[t][i], i) << "thread " << t; // in order per thread
    }
}

TEST_F(LoggerTest, ViewerGetsQueuedLineWithColourOnlyWithFormHandle)
{
    struct Post {
        TWindowHandle shower, form;
        TMsgRecord rec;
    };
    std::vector<Post> posts;
    // With a queued connection the lambda runs only from the event loop, so posts stays empty
    // until processEvents.
    QObject::connect(logger.get(), &TLogger::viewerLine, qApp,
                     [&](TWindowHandle s, TWindowHandle f, const TMsgRecord& r) { posts.push_back({s, f, r}); },
                     Qt::QueuedConnection);

    logger->Info(QStringLiteral("no viewer"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(posts.empty());

    // Two different numbers, so that swapped arguments of the signal would be noticed.
    logger->SetLogShowerHandle(7);
    logger->SetFormHandle(9);
    writeEveryLevel(*logger);
    EXPECT_TRUE(posts.empty()) << "the post must be queued";
    QCoreApplication::processEvents();

    const QColor green(0, 128, 0), blue(0, 0, 255), red(255, 0, 0);
    const struct {
        const char* text;
        QColor colour;
    } expected[] = {{"d", green}, {"i", green}, {"w", blue}, {"e", red}, {"f", red}};
    // Must stop the test on a difference, because the loop runs over posts and uses the same index
    // for expected.
    ASSERT_EQ(posts.size(), std::size(expected));
    for (size_t k = 0; k < posts.size(); ++k) {
        EXPECT_EQ(posts[k].shower, 7u);
        EXPECT_EQ(posts[k].form, 9u);
        // The viewer text carries the full date but no level prefix, unlike the line in the file;
        // there the level shows only as a colour.
        EXPECT_EQ(posts[k].rec.ShowMsg, QStringLiteral("2024-01-05 12:34:56.789 ") + QLatin1String(expected[k].text));
        EXPECT_EQ(posts[k].rec.ShowColor, expected[k].colour) << expected[k].text;
    }
}

TEST_F(LoggerTest, FolderThatCannotBeCreatedLosesTheLineQuietly)
{
    // A plain file in the way makes creating the folder fail even for a superuser, whom missing
    // write permission would not stop.
    QFile blocker(root); // a file where the log folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_NO_THROW(logger->Error(QStringLiteral("lost")));
    EXPECT_TRUE(QFileInfo(root).isFile());
    EXPECT_EQ(blocker.size(), 0);
}

TEST_F(LoggerTest, FormatFormsWriteTheFormattedTextAtTheirLevel)
{
    logger->DebugFmt(QStringLiteral("a=%s"), {QStringLiteral("x")});
    logger->InfoFmt(QStringLiteral("b=%d"), {2});
    logger->WarnFmt(QStringLiteral("c=%s%%"), {3});
    logger->ErrorFmt(QStringLiteral("d=%s, e=%d"), {QStringLiteral("张三"), qlonglong(-5)});
    // A value that does not fit neither throws nor loses the line: the raw format is written with
    // the value behind it, still at its own level.
    logger->FatalFmt(QStringLiteral("bad %d"), {QStringLiteral("x")});
    EXPECT_EQ(read(file("2024-01-05", "12")),
              QStringLiteral("12:34:56.789 [DEBUG] a=x\r\n"
                             "12:34:56.789 [INFO] b=2\r\n"
                             "12:34:56.789 [WARN] c=3%\r\n"
                             "12:34:56.789 [ERROR] d=张三, e=-5\r\n"
                             "12:34:56.789 [FATAL] bad %d [format mismatch: x]\r\n")
                  .toUtf8());
}

TEST(FormatLogText, PlaceholdersAndMismatches)
{
    const QString marker = QStringLiteral(" [format mismatch: ");
    struct Case {
        const char* format;
        QVariantList params;
        QString expected;
    };
    // %d takes a value only if it is a whole number: the text "34" and 5.0 pass, while "abc" and
    // 3.7 are mismatches, so nothing is cut off silently. Widths as in %5s and a single % at the
    // end are mismatches too. With no values the marker closes at once, as in "50% [format
    // mismatch: ]".
    const Case cases[] = {
        {"plain", {}, QStringLiteral("plain")},
        {"%s-%d", {QStringLiteral("a"), 12}, QStringLiteral("a-12")},
        {"%d", {QStringLiteral("34")}, QStringLiteral("34")},
        {"%d", {5.0}, QStringLiteral("5")},
        {"100%%", {}, QStringLiteral("100%")},
        {"%s", {QVariant()}, QString()},
        // mismatches: the raw text, the marker and every value
        {"%s %s", {QStringLiteral("a")}, QStringLiteral("%s %s") + marker + QStringLiteral("a]")},
        {"%s", {1, 2}, QStringLiteral("%s") + marker + QStringLiteral("1, 2]")},
        {"n=%d", {QStringLiteral("abc")}, QStringLiteral("n=%d") + marker + QStringLiteral("abc]")},
        {"n=%d", {3.7}, QStringLiteral("n=%d") + marker + QStringLiteral("3.7]")},
        {"%x", {1}, QStringLiteral("%x") + marker + QStringLiteral("1]")},
        {"%5s", {QStringLiteral("a")}, QStringLiteral("%5s") + marker + QStringLiteral("a]")},
        {"50%", {}, QStringLiteral("50%") + marker + QStringLiteral("]")},
        {"%d", {}, QStringLiteral("%d") + marker + QStringLiteral("]")},
    };
    for (const Case& c : cases) {
        QString got;
        EXPECT_NO_THROW(got = FormatLogText(QString::fromUtf8(c.format), c.params));
        EXPECT_EQ(got, c.expected) << c.format;
    }
}

TEST(LoggerGlobal, NullLoggerStandsInUntilOneIsInstalledAndAfterItIsGone)
{
    QTemporaryDir tmp;
    EXPECT_NO_THROW(Logger()->ErrorFmt(QStringLiteral("%s %s"), {1}));
    {
        TLogger l(tmp.path());
        l.SetEnabled(true);
        // The logger lives on the stack of this block, so the global pointer refers to it without
        // owning it.
        SetLogger(&l);
        EXPECT_EQ(Logger(), &l);
    }
    EXPECT_FALSE(Logger()->GetEnabled()); // the destroyed logger uninstalled itself
    EXPECT_NO_THROW(Logger()->Info(QStringLiteral("nowhere")));
}
