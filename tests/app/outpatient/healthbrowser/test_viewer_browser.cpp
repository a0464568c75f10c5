// The record viewer with the browser module: a page of the simulator's
// record site over HTTPS with the test CA trusted, a certificate of another
// CA refused, no new windows, one close request, and the close at the
// program's end; the destroyed form tells the main window.
#include "CaseHistory.h"
#include "PlatformSim.h"
#include "ShowEReport.h"
#include "ShowPicture2.h"
#include "TestDb.h"
#include "WindowMessages.h"
#include "uBrowserRuntime.h"
#include "uGlobalVar.h"
#include "uModalScript.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Waits (events running) until done() or the time is over.
bool waitFor(const std::function<bool()>& done, int ms = 30000)
{
    // The limit is checked only between calls of done(), so a condition that waits itself, as
    // bodyText does, can take longer than ms.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Qt's processEvents leaves deferred deletions pending when no event loop runs above it,
        // so they are sent by hand. Without this, a form freed with deleteLater would never go
        // away during a wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Asked once more after the loop, so a condition that came true in the last pass still counts.
    // The condition must therefore bear being called again after it has held.
    return done();
}

// Turns the callback answer of BodyText into a return value by running events until it arrives.
// Without an answer within 10 seconds the text is empty, so callers poll for a piece of text
// instead of reading once.
QString bodyText(IBrowserView* view)
{
    QString text;
    bool got = false;
    view->BodyText([&](const QString& t) {
        text = t;
        got = true;
    });
    waitFor([&] { return got; }, 10000);
    return text;
}

// A folder that stands for the user's home: the browser trusts the CAs of
// its certificate database.
class TrustedHome {
public:
    bool make(const QString& caFile, QString* error)
    {
        if (!m_dir.isValid())
            return false;
        const QString db = m_dir.filePath(".pki/nssdb");
        // certutil creates the database files but not their folder, so the path has to exist
        // first.
        QDir().mkpath(db);
        auto run = [&](const QStringList& args) {
            QProcess p;
            p.start(QStringLiteral("certutil"), args);
            // A certutil that cannot start, hangs past 30 seconds or exits with another code than
            // 0 counts as failed, and its error output goes to the caller.
            if (!p.waitForFinished(30000) || p.exitCode() != 0) {
                *error = QStringLiteral("certutil ") + args.join(' ') + ": " + QString::fromLocal8Bit(p.readAllStandardError());
                return false;
            }
            return true;
        };
        // The database must be created before the CA can be added, and the || stops at the first
        // failure. An empty password keeps certutil from prompting; the trust "C,," accepts the CA
        // for TLS servers only.
        if (!run({"-N", "-d", "sql:" + db, "--empty-password"}) ||
            !run({"-A", "-d", "sql:" + db, "-n", "clinic test CA", "-t", "C,,", "-i", caFile}))
            return false;
        // HOME is switched once the database is complete, and it stays so for the rest of the
        // process.
        qputenv("HOME", m_dir.path().toLocal8Bit());
        return true;
    }

private:
    // The folder is removed with this object, so the object has to outlive the browser engine that
    // reads it.
    QTemporaryDir m_dir;
};

// The browser engine lives for the whole suite, while the clinic database, the simulator and the
// captured log are new for each test.
class ViewerBrowser : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        program = new QTemporaryDir;
        SetBrowserModuleFile(QStringLiteral(HALVORA_BROWSER_MODULE));
        CreateGlobalCEFApp(program->path());
    }
    static void TearDownTestSuite()
    {
        // The engine goes down first, because its program folder and the certificate database must
        // exist as long as it runs.
        DestroyGlobalCEFApp();
        delete program;
        program = nullptr;
        delete home;
        home = nullptr;
    }
    void SetUp() override
    {
        REQUIRE_MYSQL();
        // Skipped before anything is started, since no page could load without the test CA in the
        // database.
        if (QStandardPaths::findExecutable("certutil").isEmpty())
            GTEST_SKIP() << "certutil (libnss3-tools) is not installed";
        db = std::make_unique<testenv::ClinicDataVisit>();
        ASSERT_TRUE(db->ok()) << db->error();
        QString error;
        ASSERT_TRUE(sim.start({}, &error)) << error.toStdString();
        // one certificate database for the engine's life
        if (!home) {
            // Made by the first test that gets here, because the CA file comes from a running
            // simulator. Later tests reuse it and so count on their simulators using the same CA.
            home = new TrustedHome;
            ASSERT_TRUE(home->make(sim.caFile(), &error)) << error.toStdString();
        }
        RunConfig.Platform_server = sim.url();
        RunConfig.RunMode = 1;
        log = std::make_unique<testenv::CaptureLogger>();
        QSqlQuery q(db->dv()->GetLongConnection());
        // The two %s take the site's base address and the record id; with M1 the address ends in
        // /record/outpatient?id=M1.
        ASSERT_TRUE(q.exec("INSERT INTO tb_case_history_function VALUES "
                           "(1, '门诊病历', '%s/record/outpatient?id=%s', 1, 'outpatientRecord')"));
        // The key outpatientRecord is the same as in the function row above, which ties that row
        // to an existing record of M1.
        ASSERT_TRUE(sim.setState({{"emrItems", QJsonObject{{"M1", QJsonObject{{"outpatientRecord", true}}}}}}));
    }
    void TearDown() override
    {
        log.reset();
        RunConfig.RunMode = 2;
        db.reset();
    }
    // Uses REPLACE with a fixed param_id, since one test sets the site twice and the second
    // address has to take the place of the first.
    void setSite(const QString& base)
    {
        QSqlQuery q(db->dv()->GetLongConnection());
        q.prepare("REPLACE INTO tb_sys_param (param_id, param_code, param_value) VALUES (1, 'caseHistoryUrl', ?)");
        q.addBindValue(base);
        ASSERT_TRUE(q.exec());
    }
    std::unique_ptr<TfrmCaseHistory> viewer()
    {
        auto f = std::make_unique<TfrmCaseHistory>();
        f->case_history_id = QStringLiteral("M1");
        f->visits_type = QStringLiteral("1");
        return f;
    }

    static QTemporaryDir* program;
    static TrustedHome* home;
    TPlatformSim sim;
    std::unique_ptr<testenv::ClinicDataVisit> db;
    std::unique_ptr<testenv::CaptureLogger> log;
};

QTemporaryDir* ViewerBrowser::program = nullptr;
TrustedHome* ViewerBrowser::home = nullptr;

TEST_F(ViewerBrowser, ShowsTheRecordSiteOverHttpsAndRefusesWhatItMust)
{
    setSite(sim.httpsUrl());
    auto f = viewer();
    // This form is built by hand and not through Open, so it is registered here explicitly.
    RegisterBrowserForm(f.get());
    f->show();
    ASSERT_TRUE(f->chrm1) << "the browser module gave no view";
    EXPECT_EQ(f->gURL, sim.httpsUrl() + "/record/outpatient?id=M1");
    ASSERT_TRUE(waitFor([&] { return bodyText(f->chrm1).contains("/record/outpatient?id=M1"); }))
        << bodyText(f->chrm1).toStdString();
    // The simulator's own note of the request shows that it came in over TLS.
    EXPECT_TRUE(sim.requests("/record/outpatient").at(0).toObject().value("tls").toBool());

    // window.open gives no window: refused, the address never asked for, the page stays.
    const int windows = int(QApplication::topLevelWidgets().size());
    // The marker is written after openOther() in the same script, so seeing it in the page proves
    // that the call came back and the page is still alive.
    f->chrm1->RunScript("openOther(); document.getElementById('addr').textContent = 'asked';");
    ASSERT_TRUE(waitFor([&] { return bodyText(f->chrm1).contains("asked"); }));
    EXPECT_TRUE(waitFor([&] { return log->count("a new window refused") == 1; }, 5000));
    EXPECT_EQ(int(QApplication::topLevelWidgets().size()), windows);
    EXPECT_EQ(sim.requests("/record/popup").size(), 0);
    EXPECT_EQ(f->chrm1->Url().path(), "/record/outpatient");

    // Two close requests: the browser is asked once.
    f->close();
    f->close();
    f->done(2);
    // The second close() and the done(2) find a close already under way and add no request.
    EXPECT_EQ(f->chrm1->CloseRequests(), 1);
    EXPECT_FALSE(f->isVisible());
    // The form is hidden at once, but FCanClose may follow only after more events, hence the wait.
    EXPECT_TRUE(waitFor([&] { return f->FCanClose; }, 5000));

    // A record site whose certificate comes from another CA is refused.
    TPlatformSim other;
    QString error;
    // Its CA was never put into the certificate database, which holds only the CA of the fixture's
    // simulator.
    ASSERT_TRUE(other.start({}, &error, /*ownCa=*/true)) << error.toStdString();
    // The same record exists here too, so a missing record cannot be the reason that the page
    // stays away.
    ASSERT_TRUE(other.setState({{"emrItems", QJsonObject{{"M1", QJsonObject{{"outpatientRecord", true}}}}}}));
    setSite(other.httpsUrl());
    auto g = viewer();
    g->show();
    ASSERT_TRUE(g->chrm1);
    EXPECT_TRUE(waitFor([&] { return log->count("certificate refused for 127.0.0.1") > 0; }))
        << log->lines().join('\n').toStdString();
    // The TLS handshake comes before the HTTP request, so a refused certificate means that the
    // path was never asked for.
    EXPECT_EQ(other.requests("/record/outpatient").size(), 0);
    EXPECT_FALSE(bodyText(g->chrm1).contains("电子病历"));
}

TEST_F(ViewerBrowser, TheProgramsEndClosesAnOpenViewerAndTheMainWindowHearsOfIt)
{
    QObject mainWindow;
    int resets = 0;
    // Only the reset message is counted; others may arrive without disturbing the test.
    platform::WindowRegistration reg(&mainWindow, [&](const platform::WindowMessage& m) -> qintptr {
        if (m.msg == platform::USER_RESET_CAN_CLOSE)
            ++resets;
        return 0;
    });
    RunConfig.MainWindowHandle = reg.handle();
    setSite(sim.httpsUrl());
    TModalScript modal;
    bool closedByEnd = false;
    int requests = -1;
    // The viewer shown modally; while it is open the program ends.
    modal.OnDialog("TfrmCaseHistory", [&](QDialog* d) {
        auto* f = static_cast<TfrmCaseHistory*>(d);
        EXPECT_EQ(OpenBrowserFormOf("TfrmCaseHistory"), f);
        // The page has to be there before the program's end is played, so that a live browser is
        // closed and not one still loading.
        waitFor([&] { return f->chrm1 && bodyText(f->chrm1).contains("/record/outpatient"); });
        CloseOpenBrowserForms();
        closedByEnd = !f->isVisible();
        // Results are copied to locals because the form is freed after Open returns; -1 tells a
        // missing view from zero requests.
        requests = f->chrm1 ? f->chrm1->CloseRequests() : -1;
        return f->result();
    });
    TfrmCaseHistory::Open(nullptr, "M1", "E1", "C001", "1", "1");
    EXPECT_TRUE(closedByEnd);
    EXPECT_EQ(requests, 1);
    // Freed after the showing: one $8101 to the main window, the class has no open instance.
    EXPECT_TRUE(waitFor([&] { return resets == 1 && !OpenBrowserFormOf("TfrmCaseHistory"); }, 5000));
    // The registration ends with this test, so the global handle must not keep pointing to it.
    RunConfig.MainWindowHandle = 0;
}

TEST_F(ViewerBrowser, TheCheckupReportOfTheRecordSite)
{
    TModalScript modal;
    QString body;
    int requests = -1;
    modal.OnDialog("TfrmShowEReport", [&](QDialog* d) {
        auto* f = static_cast<TfrmShowEReport*>(d);
        EXPECT_EQ(OpenBrowserFormOf("TfrmShowEReport"), f);
        EXPECT_EQ(f->lbl_title->text(), "电子体检报告预览");
        waitFor([&] { return f->chrm1 && bodyText(f->chrm1).contains("mainInfoId="); });
        body = f->chrm1 ? bodyText(f->chrm1) : QString();
        f->close();
        f->close();
        requests = f->chrm1 ? f->chrm1->CloseRequests() : -1;
        return f->result();
    });
    // The space and the & test the encoding: unescaped, the & would end the value at "R 1" and
    // leave a stray "2" as another parameter.
    const QString address = TfrmShowEReport::ReportAddress(sim.httpsUrl() + "/record/", "R 1&2");
    TfrmShowEReport::Open(nullptr, address);
    EXPECT_TRUE(body.contains("电子体检报告")) << body.toStdString();
    EXPECT_TRUE(body.contains("mainInfoId=R 1&2")) << body.toStdString();
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(log->count("随访包地址：" + address), 1);
    const QJsonArray asked = sim.requests("/record/newEmr/healthCheckup.html");
    // Asserted and not just expected, because the lines below read the first entry.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.at(0).toObject().value("tls").toBool());
    // The raw query is split before it is decoded, so an escaped & stays inside the value.
    EXPECT_EQ(QUrlQuery(asked.at(0).toObject().value("rawQuery").toString()).queryItemValue("mainInfoId", QUrl::FullyDecoded),
              "R 1&2");
    EXPECT_TRUE(waitFor([&] { return !OpenBrowserFormOf("TfrmShowEReport"); }, 5000));
}

} // namespace
