// 打印处方 on a scratch clinic database with the simulator serving the
// signature pictures: the printouts read back from real PDF files with
// pdftotext, the signature step, the quoted prescription list, the report
// functions and where a print goes.
#include "PlatformSim.h"
#include "TestDb.h"
#include "reportPreview.h"
#include "reportPrint.h"
#include "uModalScript.h"
#include "uRunConfigEntity.h"
#include "ufrmRecipePrn.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// One simulator serves the whole suite and is null if it could not start. SetUp resets it and
// gives it the four pictures again, so request counts begin at zero for a test. The tests seed a
// visit, open the print window, and compare three things: what the preview or the PDF holds, which
// pictures were requested, and which file names ended up in the header rows. A picture is
// requested when its file is not found in data/, so tests remove files to provoke a download.
TPlatformSim* g_sim = nullptr;

// Text of a PDF as pdftotext lays it out, with a form feed ending each page. An empty result means
// the tool could not be started, took over 30 seconds or reported an error, so callers that check
// for absent text should first check that there is any.
QString PdfText(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

::testing::AssertionResult InOrder(const QString& text, const QStringList& needles)
{
    qsizetype at = 0;
    for (const QString& n : needles) {
        // The search goes on from the end of the previous match, so a needle listed twice must
        // occur twice. In "ab ab" the first "ab" is found at 0, the search resumes at 2 and the
        // second is found at 3.
        const qsizetype i = text.indexOf(n, at);
        if (i < 0)
            return ::testing::AssertionFailure() << "\"" << n.toStdString() << "\" missing after position " << at
                                                 << " in:\n" << text.toStdString();
        at = i + n.size();
    }
    return ::testing::AssertionSuccess();
}

// A one-colour JPEG made in memory. Blue is what the simulator serves, green is what lies in data/
// beforehand, red is the file outside it.
QByteArray Jpeg(QColor c)
{
    QImage img(30, 15, QImage::Format_RGB32);
    img.fill(c);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPG");
    return out;
}

const char* const kFileColumns[4] = {"institution_sign_img_file", "done_doctor_sign_img_file",
                                     "check_doctor_sign_img_file", "doctor_sign_img_file"};
// In the order of the four address columns that addHeader() fills: institution, done, check and
// prescribing doctor. existingFiles() returns its names in this order too.
const char* const kPictures[4] = {"inst.jpg", "done.jpg", "check.jpg", "doc.jpg"};

// Gives a test its own database, program folder and output folder, with one visit already in
// place. RunConfig and the report settings are global, so TearDown puts them back.
class RecipePrint : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        g_sim = new TPlatformSim;
        QString error;
        if (!g_sim->start({}, &error)) {
            // A failed start leaves the pointer null, and SetUp then fails each test with a
            // message instead of crashing on it.
            delete g_sim;
            g_sim = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete g_sim;
        g_sim = nullptr;
    }

    void SetUp() override
    {
        REQUIRE_MYSQL();
        ASSERT_TRUE(g_sim) << "the platform simulator did not start";
        db = std::make_unique<testenv::ClinicDataVisit>();
        ASSERT_TRUE(db->ok()) << db->error();
        ASSERT_TRUE(app.isValid() && out.isValid());
        // The temporary folder's path has no slash at its end, so one is added here.
        RunConfig.appPath = app.path() + u'/';
        ASSERT_TRUE(QDir(app.path()).mkpath(QStringLiteral("reports")));
        ASSERT_TRUE(QDir(app.path()).mkpath(QStringLiteral("data")));
        // The templates are copied so that a test may delete one without touching the source tree.
        for (const char* t : {"RecipeInfo.xml", "CNRecipeInfo.xml"})
            ASSERT_TRUE(QFile::copy(testenv::sourceDir() + "/reports/" + t, app.filePath("reports/") + t)) << t;
        RunConfig.InstitutionId = QStringLiteral("INST1");
        RunConfig.InstitutionName = QStringLiteral("演示诊所");
        RunConfig.PrintName = QStringLiteral("Microsoft XPS Document Writer");
        RunConfig.PrintNum = 1;
        report::SetOutputFolder(out.path());
        // The list does not contain the printer configured above. Replacing the real list makes
        // the outcome the same on a machine with or without printers.
        report::SetInstalledPrinters(QStringList{QStringLiteral("HP LaserJet")});
        // Reset comes before setState, otherwise it would wipe the pictures again.
        ASSERT_TRUE(g_sim->reset());
        QJsonObject files;
        for (const char* p : kPictures)
            files[QString::fromLatin1(p)] =
                QJsonObject{{"base64", QString::fromLatin1(Jpeg(Qt::blue).toBase64())}, {"contentType", "image/jpeg"}};
        ASSERT_TRUE(g_sim->setState({{"files", files}}));
        conn = testenv::openMySql(QStringLiteral("rxprint"), db->name());
        ASSERT_TRUE(conn.isOpen());
        // Last, because it needs the open connection and writes picture files into data/.
        addVisit();
    }
    void TearDown() override
    {
        report::SetOutputFolder(std::nullopt);
        report::SetInstalledPrinters(std::nullopt);
        RunConfig.appPath.clear();
        RunConfig.PrintName.clear();
        // The member's handle must be dropped first: Qt warns about a connection that is removed
        // while still in use.
        conn = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("rxprint"));
    }

    // Runs one statement with its values bound in order to the question marks. A failed ASSERT
    // leaves this helper but not the calling test, which goes on with the failure recorded.
    void exec(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q(conn);
        ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (const QVariant& v : values) q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString() << " " << sql.toStdString();
    }
    // First column of the result as text. NULL reads as an empty string, and a query that fails
    // gives an empty list, so callers use value(0) or check the size before they index.
    QStringList column(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q(conn);
        q.prepare(sql);
        for (const QVariant& v : values) q.addBindValue(v);
        q.exec();
        QStringList out;
        while (q.next()) out << q.value(0).toString();
        return out;
    }
    // With escaped set, every slash gets a backslash, as in http:\/\/host\/files\/doc.jpg. The
    // window has to undo that before it can download.
    QString address(const char* picture, bool escaped = false) const
    {
        QString a = g_sim->url() + QStringLiteral("/files/") + QLatin1String(picture);
        return escaped ? a.replace(u'/', QStringLiteral("\\/")) : a;
    }
    // A header of visit `no` with its four picture addresses and file names.
    void addHeader(const QString& no, const QString& recipe, const QString& money, const QString& flag,
                   const QStringList& files = {})
    {
        exec("INSERT INTO temp_clinic_recipe_collect (recipe_collect_id, recipe_no, outpatient_no, division_name, "
             "receivable_money, create_time, diagnostic, local_flag, institution_id, institution_sign_img, "
             "done_doctor_sign_img, check_doctor_sign_img, doctor_sign_img, institution_sign_img_file, "
             "done_doctor_sign_img_file, check_doctor_sign_img_file, doctor_sign_img_file) "
             "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
             {"C-" + recipe, recipe, no, QStringLiteral("全科"), money, QStringLiteral("2026-12-18 09:30:00"),
              QStringLiteral("上呼吸道感染"), flag, QStringLiteral("INST1"), address(kPictures[0]),
              address(kPictures[1]), address(kPictures[2], true), address(kPictures[3], true),
              files.value(0), files.value(1), files.value(2), files.value(3)});
    }
    void addLine(const QString& recipe, int n, const QString& drug, const QString& size, const QString& count,
                 const QString& unit, const QString& notes = {})
    {
        exec("INSERT INTO temp_clinic_recipe_detail (recipe_detail_id, recipe_no, drug_name, drug_size, drug_count, "
             "dispensing_unit, drug_usage, drug_in_time, unit_measure, measure_unit, dose_number, once_dose, "
             "drug_use_day, overall_dose, special_notes, create_time, institution_id) "
             "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
             {QStringLiteral("D-%1-%2").arg(recipe).arg(n), recipe, drug, size, count, unit, QStringLiteral("口服"),
              QStringLiteral("每日三次"), QStringLiteral("0.5"), QStringLiteral("g"), QStringLiteral("10"),
              QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("7"), notes,
              QStringLiteral("2026-12-18 09:30:0%1").arg(n), QStringLiteral("INST1")});
    }
    void addVisit()
    {
        exec("INSERT INTO temp_clinic_basic_info (basic_info_id, outpatient_no, patient_name, sex, age, home_address, "
             "home_phone, institution_id) VALUES ('B1','MZ1','张三','男','30岁','和平路1号','13800000000','INST1')");
        exec("INSERT INTO temp_clinic_case_history (case_history_id, outpatient_no, allergic_history, institution_id) "
             "VALUES ('H1','MZ1','青霉素','INST1')");
        // The later number first: the print goes by number.
        addHeader("MZ1", "CF2", "25.5000", "1", existingFiles());
        addHeader("MZ1", "CF1", "7.0000", "1", existingFiles());
        // The size is stored with an escaped slash and the count with four decimals; the print has
        // to show 0.25g/粒 and 2.
        addLine("CF1", 1, QStringLiteral("阿莫西林胶囊"), QStringLiteral("0.25g\\/粒"), QStringLiteral("2.0000"),
                QStringLiteral("盒"));
        addLine("CF1", 2, QStringLiteral("布洛芬片"), QStringLiteral("0.1g"), QStringLiteral("1.0000"),
                QStringLiteral("瓶"));
        addLine("CF2", 1, QStringLiteral("维生素C片"), QStringLiteral("100mg"), QStringLiteral("3.0000"),
                QStringLiteral("盒"));
        // A Chinese prescription of the same visit and a header of another visit.
        addHeader("MZ1", "CF3", "30.0000", "1", existingFiles());
        addLine("CF3", 1, QStringLiteral("当归"), QString(), QStringLiteral("70"), QStringLiteral("g"),
                QStringLiteral(";1:X2:YZ"));
        // The other visit has no file names at all, so an update that reached beyond MZ1 would be
        // seen on it.
        addHeader("MZ2", "CF9", "1.0000", "1", {});
    }
    // The four pictures as files in data/ (named as the headers name them).
    QStringList existingFiles()
    {
        QStringList names;
        for (const char* p : kPictures) {
            const QString name = QStringLiteral("old-") + QLatin1String(p);
            QFile f(app.filePath("data/") + name);
            // Written once and then left alone, so the headers share the same four files.
            if (!f.exists() && f.open(QIODevice::WriteOnly)) f.write(Jpeg(Qt::green));
            names << name;
        }
        return names;
    }
    // Requests the simulator has seen since its last reset or clearRequests(), for one picture or,
    // without an argument, the sum over the four.
    int fetches(const char* picture = nullptr) const
    {
        if (picture) return g_sim->requests(QStringLiteral("/files/") + QLatin1String(picture)).size();
        int n = 0;
        for (const char* p : kPictures) n += fetches(p);
        return n;
    }
    int journalRows(const QString& fragment)
    {
        int n = 0;
        // The journal keeps its statements as base64, so a fragment cannot be looked for in SQL;
        // the rows are decoded one by one and searched here.
        for (const QString& s : column("SELECT ds_sql FROM tb_data_sync"))
            if (QString::fromUtf8(QByteArray::fromBase64(s.toLatin1())).contains(fragment)) ++n;
        return n;
    }
    // Opens the window as the opener would, up to the prepared preview.
    std::unique_ptr<TfrmRecipePrn> open(const QString& recipes, bool chinese = false, const QString& no = "MZ1")
    {
        // The fields are filled before show(), as the window works from them. histag 0 stands for
        // the temp_ tables.
        auto f = std::make_unique<TfrmRecipePrn>();
        f->outpatientNo = no;
        f->RecipeNo = recipes;
        f->histag = 0;
        f->IsChinese = chinese;
        f->local_flag = QStringLiteral("1");
        f->show();
        // Lets work that the window queued while showing run. Several rounds are made because
        // handling one event may post another.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        return f;
    }
    // Prints and returns the text of the resulting file. A failed print is recorded here with its
    // error, and the test then continues with whatever text there is.
    QString printed(TfrmRecipePrn& f)
    {
        f.Print();
        EXPECT_TRUE(f.LastPrint.ok) << f.LastPrint.error.toStdString();
        return PdfText(f.LastPrint.target.pdfFile);
    }

    // Declared before the connection and therefore destroyed after it, since members go in reverse
    // order.
    std::unique_ptr<testenv::ClinicDataVisit> db;
    QSqlDatabase conn;
    QTemporaryDir app, out;
    TModalScript script;
    testenv::CaptureLogger log;
};

} // namespace

TEST_F(RecipePrint, WesternPrintOfTwoPrescriptionsInNumberOrder)
{
    auto f = open("'CF2','CF1'");
    EXPECT_EQ(f->lbl_title->text(), "打印处方");
    // One page for each of the two prescriptions.
    EXPECT_EQ(f->frxPreview1->PageCount(), 2);
    EXPECT_EQ(fetches(), 0); // every picture is there
    const QString text = printed(*f);
    ASSERT_FALSE(text.isEmpty()) << "no PDF text (poppler-utils missing?)";
    // The second 演示诊所 has to follow the first total, so the letterhead is repeated for CF2. CF1
    // comes first although the list names CF2 first. The amounts 7.0000 and 25.5000 are printed
    // with two decimals.
    EXPECT_TRUE(InOrder(text, {"演示诊所", "处方笺", "张三", "男", "30岁", "全科", "2026-12-18", "CF1", "MZ1",
                               "上呼吸道感染", "和平路1号", "13800000000", "青霉素", "Rp.",
                               "阿莫西林胶囊", "0.25g/粒", "X 2盒", "用法：口服", "每日三次", "用量：每次0.5g",
                               "布洛芬片", "X 1瓶", "金额：￥7.00元",
                               "演示诊所", "处方笺", "CF2", "维生素C片", "X 3盒", "金额：￥25.50元"}));
    EXPECT_FALSE(text.contains("\\/"));
    // The form feed after the last page would leave an empty part, which is skipped.
    const QStringList pages = text.split(u'\f', Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 2);
    EXPECT_FALSE(pages[0].contains("维生素C片"));
    EXPECT_FALSE(pages[1].contains("阿莫西林胶囊"));
    // The XPS printer: a file named by the time in the documents folder, logged, nobody asked.
    EXPECT_TRUE(f->LastPrint.target.toPdf);
    EXPECT_EQ(QFileInfo(f->LastPrint.target.pdfFile).absolutePath(), QFileInfo(out.path()).absoluteFilePath());
    // Seventeen digits are a date and time down to the millisecond: 4 + 2 + 2 for the day, 2 + 2 +
    // 2 + 3 for the time.
    EXPECT_TRUE(QRegularExpression("^\\d{17}\\.pdf$").match(QFileInfo(f->LastPrint.target.pdfFile).fileName()).hasMatch());
    EXPECT_TRUE(script.MessageTexts().isEmpty());
    EXPECT_EQ(log.count(f->LastPrint.target.pdfFile), 1);
    // The preview shows what is printed.
    EXPECT_EQ(f->frxPreview1->Report().texts(), f->frxReport2.Prepared().texts());
}

TEST_F(RecipePrint, ChinesePrintUsesItsTemplateAndReadableNotes)
{
    auto f = open("'CF3'", true);
    EXPECT_TRUE(f->TemplateFile().endsWith("reports/CNRecipeInfo.xml"));
    EXPECT_EQ(f->frxPreview1->PageCount(), 1);
    const QString text = printed(*f);
    // The stored note ;1:X2:YZ comes out as X,YZ, without its numbers and colons.
    EXPECT_TRUE(InOrder(text, {"演示诊所", "处方笺", "张三", "CF3", "当归", "10g", "X,YZ", "用法：口服", "每日剂量：1",
                               "天数：7", "总剂数：7", "金额：￥30.00元"}));
    EXPECT_FALSE(text.contains(";1:X2:YZ"));
}

TEST_F(RecipePrint, HistoryTablesAndTheVisitKind)
{
    // A visit moved to the history tables prints from there (histag 1), and its signature
    // names are written there.
    for (const char* t : {"clinic_basic_info", "clinic_case_history", "clinic_recipe_collect", "clinic_recipe_detail"}) {
        // SELECT * works here because the temp_ and tb_ tables have matching columns in the same
        // order; a column added to one of them alone would break the copy.
        exec(QStringLiteral("INSERT INTO tb_%1 SELECT * FROM temp_%1").arg(QLatin1String(t)));
        // The source rows are removed, so a window that still read the temp_ tables would show
        // nothing.
        exec(QStringLiteral("DELETE FROM temp_%1").arg(QLatin1String(t)));
    }
    exec("UPDATE tb_clinic_recipe_collect SET local_flag = '2' WHERE recipe_no = 'CF2'");
    QFile::remove(app.filePath("data/old-doc.jpg"));
    // CF1 keeps flag 1 and CF2 now has 2, so a flag picks one of them. An empty flag does not
    // filter, and both appear.
    const struct { const char* flag; QStringList numbers; } cases[] = {
        {"1", {"CF1"}}, {"2", {"CF2"}}, {"", {"CF1", "CF2"}},
    };
    for (const auto& c : cases) {
        // Built by hand because open() fixes histag 0 and flag 1.
        auto f = std::make_unique<TfrmRecipePrn>();
        f->outpatientNo = QStringLiteral("MZ1");
        f->RecipeNo = QStringLiteral("'CF1','CF2'");
        f->histag = 1;
        f->local_flag = QString::fromLatin1(c.flag);
        f->show();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        QStringList shown;
        // The label 处方号： is four characters long, so mid(4) leaves the bare number.
        for (const QString& t : f->frxPreview1->Report().texts())
            if (t.startsWith(QStringLiteral("处方号："))) shown << t.mid(4);
        EXPECT_EQ(shown, c.numbers) << c.flag;
    }
    EXPECT_EQ(fetches("doc.jpg"), 1); // the first print fetched it; the later ones found it
    const QStringList names = column("SELECT DISTINCT doctor_sign_img_file FROM tb_clinic_recipe_collect "
                                     "WHERE outpatient_no = 'MZ1'");
    // The first window showed CF1 alone, yet CF1, CF2 and CF3 now share one name: it is written
    // for the whole visit, here in the history table.
    ASSERT_EQ(names.size(), 1);
    EXPECT_TRUE(QFileInfo(app.filePath("data/") + names[0]).isFile());
}

TEST_F(RecipePrint, AMissingSignatureIsFetchedUnderANewNameForTheWholeVisit)
{
    // The prescribing doctor's file of CF1 is gone; its address is stored as "http:\/\/...".
    QFile::remove(app.filePath("data/old-doc.jpg"));
    // The count from before, so that the check below measures what this one window added to the
    // journal.
    const int journalBefore = column("SELECT COUNT(*) FROM tb_data_sync").value(0).toInt();
    auto f = open("'CF1'");
    EXPECT_EQ(fetches("doc.jpg"), 1); // the one header printed; unescaped address
    EXPECT_EQ(fetches(), 1);
    const QStringList names = column("SELECT DISTINCT doctor_sign_img_file FROM temp_clinic_recipe_collect "
                                     "WHERE outpatient_no = 'MZ1'");
    ASSERT_EQ(names.size(), 1); // CF1, CF2 and CF3: every header of the visit
    // A fresh name of 32 upper-case hex digits, a GUID without braces and dashes, and not the old
    // name again.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}\\.jpg$").match(names[0]).hasMatch()) << names[0].toStdString();
    EXPECT_TRUE(QFileInfo(app.filePath("data/") + names[0]).isFile());
    // The header of the other visit stays empty, so the update was limited to MZ1.
    EXPECT_EQ(column("SELECT doctor_sign_img_file FROM temp_clinic_recipe_collect WHERE outpatient_no = 'MZ2'"),
              QStringList({""}));
    // One journal entry carries the new name: a single statement covers the visit, not one per
    // header.
    EXPECT_EQ(journalRows(names[0]), 1);
    EXPECT_EQ(column("SELECT COUNT(*) FROM tb_data_sync").value(0).toInt(), journalBefore + 1);
    // The other three columns are untouched.
    EXPECT_EQ(column("SELECT DISTINCT institution_sign_img_file FROM temp_clinic_recipe_collect "
                     "WHERE outpatient_no = 'MZ1'"), QStringList({"old-inst.jpg"}));
    // The next print finds the new file.
    f.reset();
    // Forgets the download above, so the zero below speaks for the second window alone.
    g_sim->clearRequests();
    open("'CF1','CF2'");
    EXPECT_EQ(fetches(), 0);
}

TEST_F(RecipePrint, AFailedDownloadLeavesTheColumnAndTheRestGoesOn)
{
    QFile::remove(app.filePath("data/old-doc.jpg"));
    QFile::remove(app.filePath("data/old-inst.jpg"));
    // The whole set is read, changed and handed back, so the other three pictures are still
    // served.
    QJsonObject files = g_sim->state().value("files").toObject();
    files.remove("doc.jpg"); // 404
    ASSERT_TRUE(g_sim->setState({{"files", files}}));
    auto f = open("'CF1'");
    // Exactly one request: a failed download is not tried again within the same opening.
    EXPECT_EQ(fetches("doc.jpg"), 1);
    EXPECT_EQ(fetches("inst.jpg"), 1);
    // The old name stays although its file is gone. The next opening therefore finds it missing
    // and can try again.
    EXPECT_EQ(column("SELECT DISTINCT doctor_sign_img_file FROM temp_clinic_recipe_collect WHERE outpatient_no = 'MZ1'"),
              QStringList({"old-doc.jpg"}));
    const QStringList inst = column("SELECT DISTINCT institution_sign_img_file FROM temp_clinic_recipe_collect "
                                    "WHERE outpatient_no = 'MZ1'");
    ASSERT_EQ(inst.size(), 1);
    // The institution's picture got its new name in spite of the other failure, so the columns are
    // handled independently.
    EXPECT_NE(inst[0], "old-inst.jpg");
    EXPECT_EQ(f->frxPreview1->PageCount(), 1); // the print goes on without that picture
}

TEST_F(RecipePrint, ASignatureBehindAnUntrustedCertificateIsNotFetched)
{
    // A server whose certificate no one was told to trust: the download fails, the column stays.
    TPlatformSim untrusted;
    QString error;
    ASSERT_TRUE(untrusted.start({}, &error, true)) << error.toStdString();
    // It serves the same pictures, so a missing file cannot be the reason for the failure.
    ASSERT_TRUE(untrusted.setState({{"files", g_sim->state().value("files")}}));
    exec("UPDATE temp_clinic_recipe_collect SET doctor_sign_img = ? WHERE outpatient_no = 'MZ1'",
         {untrusted.httpsUrl() + "/files/doc.jpg"});
    QFile::remove(app.filePath("data/old-doc.jpg"));
    open("'CF1'");
    // The connection fails during the TLS handshake, before any HTTP request is sent, so the
    // server's log stays empty.
    EXPECT_EQ(untrusted.requests(QStringLiteral("/files/doc.jpg")).size(), 0);
    EXPECT_EQ(column("SELECT DISTINCT doctor_sign_img_file FROM temp_clinic_recipe_collect WHERE outpatient_no = 'MZ1'"),
              QStringList({"old-doc.jpg"}));
    // The same picture over plain HTTP of that server is fetched: only the certificate stood in the way.
    exec("UPDATE temp_clinic_recipe_collect SET doctor_sign_img = ? WHERE outpatient_no = 'MZ1'",
         {untrusted.url() + "/files/doc.jpg"});
    // The file is still missing and the column unchanged, so this opening differs from the one
    // before in the scheme of the address.
    open("'CF1'");
    EXPECT_EQ(untrusted.requests(QStringLiteral("/files/doc.jpg")).size(), 1);
}

TEST_F(RecipePrint, AFileNameOutsideDataCountsAsMissing)
{
    // A file outside data/ that the header names with "..": fetched anew into data/.
    QFile outside(app.filePath("x.jpg"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write(Jpeg(Qt::red));
    outside.close();
    // A path upwards, an absolute path, a subfolder and an empty name count as missing. The last
    // case is the counterpart: a plain name whose file is in data/ is used as it stands.
    const struct { const char* stored; int fetched; } cases[] = {
        {"../x.jpg", 1}, {"/etc/hostname", 1}, {"sub/old-check.jpg", 1}, {"", 1}, {"old-check.jpg", 0},
    };
    for (const auto& c : cases) {
        // Set anew for each case, because a download in the case before has replaced the stored
        // name.
        exec("UPDATE temp_clinic_recipe_collect SET check_doctor_sign_img_file = ? WHERE outpatient_no = 'MZ1'",
             {QString::fromLatin1(c.stored)});
        g_sim->clearRequests();
        open("'CF1'");
        EXPECT_EQ(fetches("check.jpg"), c.fetched) << c.stored;
        const QString now = column("SELECT check_doctor_sign_img_file FROM temp_clinic_recipe_collect "
                                   "WHERE recipe_no = 'CF1'").value(0);
        if (c.fetched) {
            EXPECT_TRUE(QFileInfo(app.filePath("data/") + now).isFile()) << c.stored;
            // The new name has no folder part, so the next opening accepts it.
            EXPECT_FALSE(now.contains(u'/')) << c.stored;
        } else {
            EXPECT_EQ(now, QString::fromLatin1(c.stored));
        }
    }
    EXPECT_TRUE(outside.exists());
}

TEST_F(RecipePrint, NothingToShowWithoutTemplateOrVisitAndNothingRunForABadList)
{
    // Removes the Western template from the test's own copy of reports/. The later windows in this
    // test use the Chinese one, which is still there, so their blank previews have another cause.
    QFile::remove(app.filePath("reports/RecipeInfo.xml"));
    auto noTemplate = open("'CF1'");
    EXPECT_EQ(noTemplate->frxPreview1->PageCount(), 0);
    EXPECT_GE(log.count("RecipeInfo.xml"), 1);
    noTemplate->Print(); // nothing to print: no file, no crash
    EXPECT_FALSE(noTemplate->LastPrint.ok);
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());

    // An empty visit number with a valid list and a present template.
    auto noVisit = open("'CF1'", true, QString());
    EXPECT_EQ(noVisit->frxPreview1->PageCount(), 0);

    // A quote inside the list: nothing run, nothing fetched, an ERROR line.
    QFile::remove(app.filePath("data/old-doc.jpg"));
    g_sim->clearRequests();
    const int journalBefore = column("SELECT COUNT(*) FROM tb_data_sync").value(0).toInt();
    // Emptied so that the counts below cover the five bad lists alone.
    log.clear();
    // A quote closed early with more text behind it, doubled quotes, a number without quotes, a
    // trailing comma and an empty list. What is accepted is a comma-separated list of quoted
    // numbers.
    for (const char* bad : {"'CF1') OR ('1'='1'", "'CF1'' OR ''1''=''1'", "CF1", "'CF1',", ""}) {
        auto f = open(QString::fromLatin1(bad), true);
        EXPECT_EQ(f->frxPreview1->PageCount(), 0) << bad;
        EXPECT_TRUE(f->frxReport2.Prepared().isEmpty()) << bad;
    }
    EXPECT_EQ(fetches(), 0);
    EXPECT_EQ(log.count("clinic_recipe"), 0); // no statement ran
    EXPECT_EQ(column("SELECT COUNT(*) FROM tb_data_sync").value(0).toInt(), journalBefore);
    // One error line for each of the five lists, the empty one included.
    EXPECT_EQ(log.lines(LOG_ERROR).filter("处方号列表不正确").size(), 5);
}

// Both functions are static and work on text alone, so no database, simulator or window is needed.
TEST(RecipePrintFunctions, FMTSpecialNotesAndDelEscape)
{
    // Up to three digits and the colon after them turn into a comma, and none is left at the
    // front. In ;1:X2:YZ the 1: at the start vanishes and the 2: becomes the comma of X,YZ. In
    // 1234:AB the part 234: is replaced and the 1 stays, giving 1,AB. Text without such a mark is
    // returned as it is.
    const struct { const char* in; const char* out; } notes[] = {
        {"", ""}, {";2:AB", "AB"}, {";1:X2:YZ", "X,YZ"}, {";3:先煎4:后下包", "先煎,后下包"},
        {";;1:X", "X"}, {"12:AB", "AB"}, {"1234:AB", "1,AB"}, {"AB", "AB"},
    };
    for (const auto& c : notes)
        EXPECT_EQ(TfrmRecipePrn::FMTSpecialNotes(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // A backslash goes only when a slash follows, so a\b keeps its own. The text is gone through
    // once: two backslashes and a slash become one backslash and a slash, and that result is not
    // shortened again.
    const struct { const char* in; const char* out; } escapes[] = {
        {"", ""}, {"0.25g\\/粒", "0.25g/粒"}, {"http:\\/\\/a\\/b", "http://a/b"}, {"a\\b", "a\\b"}, {"a/b", "a/b"},
        {"\\\\/", "\\/"},
    };
    for (const auto& c : escapes)
        EXPECT_EQ(TfrmRecipePrn::DelEscape(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST_F(RecipePrint, AnUnknownPrinterGivesTheFileAndTellsWhere)
{
    // A printer that is neither the XPS one nor in the installed list: the print must still end in
    // a file.
    RunConfig.PrintName = QStringLiteral("Canon LBP");
    auto f = open("'CF1'");
    f->Print();
    ASSERT_TRUE(f->LastPrint.ok);
    const QString file = f->LastPrint.target.pdfFile;
    EXPECT_TRUE(QFileInfo(file).isFile());
    // One message, and it has to name both the printer that was not found and the file, with the
    // path written the way the platform shows it.
    ASSERT_EQ(script.MessageTexts().size(), 1);
    EXPECT_TRUE(script.MessageTexts()[0].contains("Canon LBP"));
    EXPECT_TRUE(script.MessageTexts()[0].contains(QDir::toNativeSeparators(file)));
    EXPECT_TRUE(PdfText(file).contains("阿莫西林胶囊"));
}

TEST_F(RecipePrint, TheEntryOpensPrintsAndCloses)
{
    RunConfig.PrintName.clear(); // the given list has a printer: it is the default
    // With no name configured and an empty list there is no printer to fall back on, so the print
    // goes to a file.
    report::SetInstalledPrinters(QStringList{});
    int pages = -1;
    // Runs while Execute() waits on the window: lets the preview get ready, then prints and leaves
    // through the real buttons. The exit click has set the result by the time it is returned.
    script.OnDialog(QStringLiteral("TfrmRecipePrn"), [&](QDialog* d) {
        auto* f = static_cast<TfrmRecipePrn*>(d);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        pages = f->frxPreview1->PageCount();
        f->btn_print->click();
        f->btn_exit->click();
        return d->result();
    });
    TfrmRecipePrn::Execute(nullptr, QStringLiteral("MZ1"), QStringLiteral("'CF1','CF2'"), 0, false, QStringLiteral("1"));
    // Still -1 if the window was never opened.
    EXPECT_EQ(pages, 2);
    const QStringList files = QDir(out.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1); // no printer on this machine: the file, and the user hears of it
    ASSERT_EQ(script.MessageTexts().size(), 1);
    EXPECT_TRUE(script.MessageTexts()[0].contains(files[0]));
    // Carries out pending deleteLater() calls now, while the database and the temporary folders
    // still exist. processEvents() alone does not handle deferred deletes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
