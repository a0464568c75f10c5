// The report layer alone: a template with a master, a detail, a variable, a
// function and a picture filled into pages and written as PDF (read back
// with pdftotext); expressions, pagination, pictures, the printer rule.
#include "reportEngine.h"
#include "reportPreview.h"
#include "reportPrint.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace report;

namespace {

// Text of a PDF as pdftotext gives it; empty when the tool is missing.
QString PdfText(const QString& file)
{
    // The "-" sends the text to standard output, and "-layout" keeps it in its place on the page.
    // A tool that does not start, runs over 30 seconds or exits with an error gives the empty
    // string.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The listing has two heading lines and then one line per image, so three lines mean one image. A
// failed run gives -1, which cannot be taken for a PDF without images.
int PdfImageCount(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return -1;
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).size() - 2;
}

// Each needle found after the previous one.
::testing::AssertionResult InOrder(const QString& text, const QStringList& needles)
{
    qsizetype at = 0;
    for (const QString& n : needles) {
        const qsizetype i = text.indexOf(n, at);
        if (i < 0)
            return ::testing::AssertionFailure() << "\"" << n.toStdString() << "\" missing after position " << at
                                                 << " in:\n" << text.toStdString();
        // The search goes on behind the match, so a needle listed twice must also stand in the
        // text twice. Other text between two needles is allowed.
        at = i + n.size();
    }
    return ::testing::AssertionSuccess();
}

// Each row holds its values in the order of columns.
TReportDataSet Set(const QString& name, const QStringList& columns, const QList<QVector<QVariant>>& rows)
{
    return TReportDataSet{name, columns, rows};
}

// Sizes are in millimetres. The margins leave 148 - 16 = 132 across and 120 - 16 = 104 down. A
// bill with two lines takes 8 + 2 * 7 + 16 = 38, so title, two bills and summary need 10 + 76 + 8
// = 94 and fit one page. The page tests count on these heights: a changed band moves their page
// breaks.
const char* kBill = R"(<report name="Bill" width="148" height="120" margin="8" font="WenQuanYi Micro Hei" size="10">
  <title height="10"><text x="0" y="0" w="132" h="8" align="center">[Shop]入库单</text></title>
  <master dataset="heads">
    <header height="8"><text x="0" y="0" w="132" h="7">单号：[heads.bill_no] [SHOUT(heads.supplier)]</text></header>
    <detail dataset="lines" key="bill_no" masterkey="bill_no" height="7">
      <text x="4" y="0" w="90" h="6">[lines.item]</text>
      <text x="94" y="0" w="38" h="6" align="right">[Money(lines.amount)]元</text>
    </detail>
    <footer height="16">
      <text x="0" y="0" w="40" h="7">签收：</text>
      <picture x="40" y="0" w="30" h="14" file="[heads.sign_file]"/>
    </footer>
  </master>
  <summary height="8"><text x="0" y="0" w="132" h="7">共[Count]张</text></summary>
</report>)";

// Gives each test a report with its function, variables, picture folder and two data sets, but no
// template. A test loads its own template and then prepares, or calls Evaluate() straight away.
class ReportLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A real image, because a test checks that the picture was decoded and not just found.
        QImage sign(40, 20, QImage::Format_RGB32);
        sign.fill(Qt::red);
        ASSERT_TRUE(sign.save(dir.filePath(QStringLiteral("sign.jpg")), "JPG"));
        // Registered as "Shout" while the template calls SHOUT: function names match in any letter
        // case.
        r.RegisterFunction(QStringLiteral("Shout"), [](const QString& s) { return s.toUpper() + u'!'; });
        r.SetVariable(QStringLiteral("Shop"), QStringLiteral("演示诊所"));
        // A plain variable like Shop, set by hand to the number of bills below; it does not follow
        // the data.
        r.SetVariable(QStringLiteral("Count"), QStringLiteral("2"));
        r.SetPictureFolder(dir.path());
        // Lines come in an order of their own: each goes under its master all the same.
        r.SetDataSet(Set(QStringLiteral("lines"), {QStringLiteral("bill_no"), QStringLiteral("item"), QStringLiteral("amount")},
                         {{"RK2", "当归", "3.5"}, {"RK1", "阿莫西林", "12.345"}, {"RK2", "黄芪", "0.005"},
                          {"RK1", "布洛芬", "7"}}));
        r.SetDataSet(Set(QStringLiteral("heads"), {QStringLiteral("bill_no"), QStringLiteral("supplier"), QStringLiteral("sign_file")},
                         {{"RK1", "abc", "sign.jpg"}, {"RK2", "xyz", "../sign.jpg"}}));
    }
    // Declared before r and so destroyed after it: the picture folder lasts as long as the report
    // that reads from it.
    QTemporaryDir dir;
    TReport r;
};

} // namespace

TEST_F(ReportLayer, MasterDetailVariableFunctionAndPictureGoToPdfInOrder)
{
    ASSERT_TRUE(r.LoadFromText(kBill));
    ASSERT_TRUE(r.PrepareReport());
    ASSERT_EQ(r.Prepared().pages.size(), 1);
    // Under each master stand its own lines, in the order they have in the data set. Money rounds
    // half up to two places: 12.345 gives 12.35 and 0.005 gives 0.01.
    EXPECT_EQ(r.Prepared().texts(),
              QStringList({"演示诊所入库单", "单号：RK1 ABC!", "阿莫西林", "12.35元", "布洛芬", "7.00元", "签收：",
                           "单号：RK2 XYZ!", "当归", "3.50元", "黄芪", "0.01元", "签收：", "共2张"}));
    // The picture of RK1 is read; "../sign.jpg" of RK2 is not a plain name in the folder.
    QList<bool> pictures;
    // A picture that could not be read still leaves its item on the page, with a null image, so
    // both bills add an entry to the list.
    for (const TPreparedItem& i : r.Prepared().pages.first().items)
        if (i.kind == TTemplateItem::Picture) pictures << !i.picture.isNull();
    EXPECT_EQ(pictures, QList<bool>({true, false}));

    const QString pdf = dir.filePath(QStringLiteral("bill.pdf"));
    QString error;
    ASSERT_TRUE(ExportPdf(r.Prepared(), pdf, &error)) << error.toStdString();
    const QString text = PdfText(pdf);
    ASSERT_FALSE(text.isEmpty()) << "pdftotext gave nothing (scripts/install-deps installs poppler-utils)";
    // The footer's label is left out of this list, which InOrder permits.
    EXPECT_TRUE(InOrder(text, {"演示诊所入库单", "单号：RK1 ABC!", "阿莫西林", "12.35元", "布洛芬", "7.00元",
                               "单号：RK2 XYZ!", "当归", "3.50元", "黄芪", "0.01元", "共2张"}));
    // Only RK1 has an image to write; the null one of RK2 adds nothing to the PDF.
    EXPECT_EQ(PdfImageCount(pdf), 1);
}

TEST_F(ReportLayer, BandsThatDoNotFitStartANewPageAndNewpageMastersOneEach)
{
    // A copy, so kBill stays as it is for the second half and for other tests.
    QByteArray tall = kBill;
    tall.replace("height=\"120\"", "height=\"64\""); // room for 48 mm of bands: the title and RK1
    ASSERT_TRUE(r.LoadFromText(tall));
    ASSERT_TRUE(r.PrepareReport());
    // 64 - 16 = 48 is exactly the title's 10 and the 38 of RK1, so a band that ends right on the
    // margin must still count as fitting. RK2 and the summary need 38 + 8 = 46 and share the
    // second page.
    ASSERT_EQ(r.Prepared().pages.size(), 2);
    EXPECT_EQ(r.Prepared().pages[0].texts().first(), "演示诊所入库单");
    EXPECT_EQ(r.Prepared().pages[1].texts().first(), "单号：RK2 XYZ!");
    // Item positions are measured from the top of the page, so the lower margin begins at 56. The
    // small allowance takes up rounding in the summed heights.
    for (const TPreparedPage& p : r.Prepared().pages)
        for (const TPreparedItem& i : p.items)
            EXPECT_LE(i.rect.bottom(), 64 - 8 + 0.001) << i.text.toStdString();

    // Back to the full height, where both bills would fit one page; the break now comes from
    // newpage alone. The first master stays under the title, so there are two pages and not three.
    QByteArray each = kBill;
    each.replace("<master dataset=\"heads\">", "<master dataset=\"heads\" newpage=\"true\">");
    ASSERT_TRUE(r.LoadFromText(each));
    ASSERT_TRUE(r.PrepareReport());
    ASSERT_EQ(r.Prepared().pages.size(), 2);
    EXPECT_EQ(r.Prepared().pages[1].texts().first(), "单号：RK2 XYZ!");
}

TEST_F(ReportLayer, MissingTemplateOrDataSetGivesNoPagesAndSaysWhy)
{
    EXPECT_FALSE(r.LoadFromFile(dir.filePath(QStringLiteral("none.xml"))));
    // With no template loaded there is nothing to prepare, and the call reports failure.
    EXPECT_FALSE(r.PrepareReport());
    EXPECT_TRUE(r.Prepared().isEmpty());
    // Well-formed XML is not enough: an element that is no known band makes the load fail.
    EXPECT_FALSE(r.LoadFromText("<report><master dataset=\"heads\"><banner/></master></report>"));
    EXPECT_FALSE(r.LoadFromText("not xml"));

    TReport bare;
    ASSERT_TRUE(bare.LoadFromText(
        "<report><master dataset=\"frxDBDataset2\"><header height=\"5\"><text>x</text></header></master></report>"));
    // A missing data set is not a failure of PrepareReport: it returns true with no pages and
    // leaves the reason in Errors(). Callers must look at Prepared() as well as at the result.
    EXPECT_TRUE(bare.PrepareReport());
    EXPECT_TRUE(bare.Prepared().isEmpty());
    EXPECT_TRUE(bare.Errors().contains("no data set frxDBDataset2"));
    QString error;
    // An empty report is refused before a file appears, so no empty PDF is left behind.
    EXPECT_FALSE(ExportPdf(bare.Prepared(), dir.filePath(QStringLiteral("empty.pdf")), &error));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("empty.pdf"))));
}

// Evaluate() works without a template and without preparing. A column named outside any band is
// read from the first row, here "abc" of RK1.
TEST_F(ReportLayer, ExpressionsFunctionsByAnyCaseAndBuiltIns)
{
    // The invalid QVariant stands for a NULL from the database and must print as nothing.
    r.SetDataSet(Set(QStringLiteral("frxDBDataset1"), {QStringLiteral("create_time"), QStringLiteral("n")},
                     {{QDateTime(QDate(2026, 12, 18), QTime(9, 5, 7)), QVariant()}}));
    // The Money cases mark the edges. The double nearest to 9.995 lies a little below it, so plain
    // two-digit printing would give 9.99 where 10.00 is wanted. -0.004 rounds to zero and must
    // lose its sign. Text that is no number comes back unchanged. Num drops zeros only behind a
    // decimal point, so 10 stays 10.
    const struct { const char* expr; const char* value; } cases[] = {
        {"shout(heads.SUPPLIER)", "ABC!"},
        {"SHOUT('x y')", "X Y!"},
        {"frxdbdataset1.create_time", "2026-12-18 09:05:07"},
        {"Date(frxDBDataset1.create_time)", "2026-12-18"},
        {"frxDBDataset1.n", ""},
        {"money('12.345')", "12.35"}, {"Money('-0.004')", "0.00"}, {"Money('9.995')", "10.00"},
        {"Money('abc')", "abc"}, {"Money('')", ""},
        {"Num('2.5000')", "2.5"}, {"Num('3.0000')", "3"}, {"Num('10')", "10"},
        {"shop", "演示诊所"},
        {"Nowhere(shop)", ""}, {"heads.nothing", ""}, {"nothing", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(r.Evaluate(QString::fromUtf8(c.expr)), QString::fromUtf8(c.value)) << c.expr;
    // Unknown names gave an empty value above and did not stop the evaluation; each left its
    // message here.
    EXPECT_TRUE(r.Errors().contains("no function Nowhere"));
    EXPECT_TRUE(r.Errors().contains("no column heads.nothing"));
    EXPECT_TRUE(r.Errors().contains("no variable nothing"));
}

TEST(ReportPictures, OnlyAPlainNameOfAnExistingFileInTheFolder)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("data/sub"));
    // Empty files will do, as PictureFile is asked only for a path. x.jpg lies beside the folder
    // and really exists, so "../x.jpg" is refused for its form and not for want of a file.
    for (const char* f : {"data/a.jpg", "data/sub/b.jpg", "x.jpg"}) {
        QFile file(dir.filePath(QString::fromLatin1(f)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString data = dir.filePath(QStringLiteral("data"));
    EXPECT_EQ(PictureFile(data, QStringLiteral("a.jpg")), data + "/a.jpg");
    // "sub/b.jpg" exists but has a folder part, and "sub" exists but is a folder: both give the
    // empty string, like a name that is missing.
    for (const char* bad : {"", " ", "missing.jpg", "../x.jpg", "sub/b.jpg", "sub\\b.jpg", "..", ".", "sub"})
        EXPECT_EQ(PictureFile(data, QString::fromLatin1(bad)), QString()) << bad;
    // A full path to an existing file is no plain name either.
    EXPECT_EQ(PictureFile(data, dir.filePath(QStringLiteral("x.jpg"))), QString());
}

TEST(ReportPrinting, ThePrinterRule)
{
    QTemporaryDir dir;
    // The output folder and the printer list are settings of the whole process. They replace the
    // real ones until they are reset at the end of the test.
    SetOutputFolder(dir.path());
    SetInstalledPrinters(QStringList{QStringLiteral("HP LaserJet"), QStringLiteral("xps")});
    const QDateTime now(QDate(2026, 12, 18), QTime(9, 5, 7, 42));
    // The name is the time down to the millisecond, padded: 09:05:07 and 42 ms become 090507042.
    const QString file = dir.filePath(QStringLiteral("20261218090507042.pdf"));
    // Names are trimmed but compared with their letter case. With this list the empty name takes
    // the first printer. A name that is not installed goes to a PDF and the user is told; the XPS
    // writer goes there too, but without a word, because a file was asked for.
    const struct { const char* name; bool toPdf; const char* printer; bool tell; } cases[] = {
        {"Microsoft XPS Document Writer", true, "", false},
        {"xps", false, "xps", false},                       // installed; "XPS" counts as written only
        {"HP LaserJet", false, "HP LaserJet", false},
        {" HP LaserJet ", false, "HP LaserJet", false},
        {"Canon", true, "", true},                          // never silently another printer
        {"hp laserjet", true, "", true},
        {"", false, "HP LaserJet", false},                  // the default printer
    };
    for (const auto& c : cases) {
        const TPrintTarget t = ChoosePrintTarget(QString::fromUtf8(c.name), now);
        EXPECT_EQ(t.toPdf, c.toPdf) << c.name;
        EXPECT_EQ(t.printer, QString::fromUtf8(c.printer)) << c.name;
        EXPECT_EQ(t.tellUser, c.tell) << c.name;
        // The same file name comes back in each PDF case, which shows that choosing a target
        // creates no file; otherwise the next case would get a later name.
        EXPECT_EQ(t.pdfFile, c.toPdf ? file : QString()) << c.name;
    }
    // No printer at all: the empty name gives the file too, and the user hears of it.
    SetInstalledPrinters(QStringList{});
    const TPrintTarget none = ChoosePrintTarget(QString(), now);
    EXPECT_TRUE(none.toPdf);
    EXPECT_TRUE(none.tellUser);
    EXPECT_EQ(none.pdfFile, file);
    // A taken name moves to the next millisecond.
    QFile taken(file);
    // The file only has to exist to make the name taken: 042 is passed over for 043.
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    EXPECT_EQ(QFileInfo(AutoNameXpsOutput(now)).fileName(), "20261218090507043.pdf");
    // Without an argument the current time is used: 14 digits down to the second and 3 for the
    // milliseconds.
    EXPECT_TRUE(QRegularExpression("^\\d{17}\\.pdf$").match(QFileInfo(AutoNameXpsOutput()).fileName()).hasMatch());
    // Without this reset the tests that follow would see an empty printer list and a folder that
    // is already gone.
    SetInstalledPrinters(std::nullopt);
    SetOutputFolder(std::nullopt);
}

TEST(ReportPrinting, PrintToAnUnknownPrinterWritesTheFile)
{
    QTemporaryDir dir;
    SetOutputFolder(dir.path());
    SetInstalledPrinters(QStringList{QStringLiteral("HP LaserJet")});
    TReport r;
    r.SetVariable(QStringLiteral("V"), QStringLiteral("处方笺"));
    ASSERT_TRUE(r.LoadFromText("<report font=\"WenQuanYi Micro Hei\"><title height=\"10\"><text x=\"0\" y=\"0\" w=\"80\" h=\"8\">[V]</text></title></report>"));
    ASSERT_TRUE(r.PrepareReport());
    // The two copies asked for still make a single PDF, as the count of files at the end confirms.
    const TPrintResult p = PrintReport(r.Prepared(), QStringLiteral("Canon"), 2);
    EXPECT_TRUE(p.ok) << p.error.toStdString();
    EXPECT_TRUE(p.target.toPdf);
    EXPECT_TRUE(p.target.tellUser);
    EXPECT_EQ(QFileInfo(p.target.pdfFile).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    EXPECT_TRUE(PdfText(p.target.pdfFile).contains("处方笺"));
    // Nothing prepared: nothing written, a failure.
    const TPrintResult empty = PrintReport(TPreparedReport(), QStringLiteral("Canon"), 1);
    EXPECT_FALSE(empty.ok);
    // Still the one file of the first print.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    SetInstalledPrinters(std::nullopt);
    SetOutputFolder(std::nullopt);
}

TEST_F(ReportLayer, PreviewShowsThePages)
{
    ASSERT_TRUE(r.LoadFromText(kBill));
    ASSERT_TRUE(r.PrepareReport());
    TReportPreview view;
    view.resize(600, 500);
    view.show();
    view.SetReport(r.Prepared());
    EXPECT_EQ(view.PageCount(), 1);
    // Grabbing makes the widget paint itself, so the drawing code runs even where no screen shows
    // it.
    const QImage shot = view.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    view.Clear();
    EXPECT_EQ(view.PageCount(), 0);
}
