// The checkup-report page: the month's query, the selection, the request for
// the selected reports of the range, the states by id, the enabling by host;
// the viewers a double click opens (the PDF report downloaded from the
// simulator, the record site's report).
#include "HealthSim.h"

#include "HealthCheckup.h"
#include "ShowEReport.h"
#include "ShowHealthCkeckupPdf.h"
#include "commfun.h"

#include <QDateEdit>
#include <QMouseEvent>
#include <QPdfDocument>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

using namespace healthtest;

namespace {

const QDateTime kNow(QDate(2026, 12, 15), QTime(9, 0, 0));

class CheckupPage : public HealthSimTest {
protected:
    void SetUp() override
    {
        HealthSimTest::SetUp();
        if (HasFatalFailure()) return;
        page = std::make_unique<TfamHealthCheckup>();
        page->IdNum = kPatient;
        page->ParentWndForm = &host;
        page->Now = [] { return kNow; };
        page->SetPollInterval(60000);
    }
    static QJsonObject report(const QString& id, const QString& institution, const QString& date, int kind,
                              const QString& url)
    {
        return QJsonObject{{"id", id}, {"physicalInstitution", institution}, {"physicalDate", date},
                           {"physicalType", kind}, {"reportUrl", url}, {"physicalTypeDesc", "入职体检 " + id}};
    }
    void reports(const QJsonArray& list) { ASSERT_TRUE(sim.setState({{"physicalReports", QJsonObject{{kPatient, list}}}})); }
    int rowOf(const QString& id) const
    {
        for (int r = 0; r < page->fdmtbl_list->RecordCount(); ++r)
            if (page->fdmtbl_list->Text(r, "id") == id) return r;
        return -1;
    }
    QString state(const QString& id) const { return page->fdmtbl_list->Text(rowOf(id), "zt"); }
    QString mark(const QString& id) const { return page->fdmtbl_list->Text(rowOf(id), "xz"); }
    void click(const QString& id, const QString& field = "xz") { page->cxgrdbtblvw_listCellClick(rowOf(id), field); }
    QJsonObject lastBody(const QString& path) const
    {
        return QJsonDocument::fromJson(sim.requests(path).last().toObject().value("body").toString().toUtf8()).object();
    }
    TPageHost host;
    std::unique_ptr<TfamHealthCheckup> page;
};

TEST_F(CheckupPage, SelectionRequestAndStatesById)
{
    reports({report("R1", "别的医院", "2026-12-01", 1, "u1"), report("R2", "别的医院", "2026-11-30", 1, "u2"),
             report("R3", "测试诊所", "2026-12-02", 2, ""), report("R4", "别的医院", "2026-12-31 08:00:00", 2, "")});
    page->init();
    EXPECT_EQ(page->dtp_sdate->date(), QDate(2026, 12, 1));
    EXPECT_EQ(page->dtp_edate->date(), QDate(2026, 12, 31));
    const QJsonValue q = sim.requests("/api/physical/v1/listBasePhysical").last();
    EXPECT_EQ(queryOf(q, "startDate"), "2026-12-01 00:00:00");
    EXPECT_EQ(queryOf(q, "endDate"), "2026-12-31 23:59:59");
    EXPECT_EQ(queryOf(q, "limit"), "10");
    ASSERT_EQ(page->fdmtbl_list->RecordCount(), 4);
    EXPECT_EQ(state("R3"), "已授权"); // the signed-in institution's own report
    EXPECT_TRUE(page->tmr_poll->isActive());

    // The mark toggles in 未授权 only (and 已拒绝), in the selection column only.
    click("R1");
    EXPECT_EQ(mark("R1"), "是");
    click("R1");
    EXPECT_EQ(mark("R1"), "否");
    click("R1", "tjjg");
    EXPECT_EQ(mark("R1"), "否");
    click("R3");
    EXPECT_EQ(mark("R3"), "否");

    // Marked: R1 in the range, R2 before it; only R1 is asked for.
    click("R1");
    click("R2");
    sim.clearRequests();
    page->tmr_poll->stop();
    ASSERT_TRUE(ClickButton(page.get(), "btn_Apply"));
    EXPECT_EQ(messages(), QStringList{"授权请求已发送！"});
    EXPECT_EQ(lastBody("/dapp/sendOrderOfflineAuthMessage").value("emrNo").toString(), "R1");
    EXPECT_EQ(lastBody("/dapp/sendOrderOfflineAuthMessage").value("authType").toString(), "3");
    ASSERT_EQ(sim.requests("/visitsRecordAuth/customDelete").size(), 1);
    EXPECT_EQ(lastBody("/visitsRecordAuth/customDelete").value("emrNo").toString(), "R1");
    EXPECT_EQ(state("R1"), "已申请");
    EXPECT_EQ(mark("R1"), "否");
    EXPECT_EQ(state("R2"), "未授权");
    EXPECT_EQ(mark("R2"), "是");
    EXPECT_TRUE(page->tmr_poll->isActive());
    click("R1"); // requested: the mark stays
    EXPECT_EQ(mark("R1"), "否");

    // Only the out-of-range report is marked: nothing to ask for.
    modal->Messages.clear();
    sim.clearRequests();
    ASSERT_TRUE(ClickButton(page.get(), "btn_Apply"));
    EXPECT_EQ(messages(), QStringList{"请选择要查看病历授权请求的记录！"});
    EXPECT_EQ(sim.requests("/dapp/sendOrderOfflineAuthMessage").size(), 0);
    EXPECT_TRUE(page->btn_apply->isEnabled());

    // The poll: answers by id (orderNo for the visit form), others untouched;
    // it stops once nothing of the range is pending.
    ASSERT_TRUE(sim.setState({{"visitsAuth", QJsonArray{
        QJsonObject{{"doctorIdNumber", kDoctor}, {"patientIdNumber", kPatient}, {"authType", "3"}, {"orderNo", "R1"},
                    {"emrNo", "X"}, {"isDeny", "1"}}}}}));
    page->SetPollInterval(20);
    page->StartPolling();
    ASSERT_TRUE(WaitFor([&] { return state("R1") == "已拒绝"; }));
    EXPECT_TRUE(WaitFor([&] { return !page->tmr_poll->isActive(); }));
    click("R1"); // refused: it may be marked again
    EXPECT_EQ(mark("R1"), "是");

    // The consultation window's key is emrNo.
    page->Tag = 1;
    ASSERT_TRUE(sim.setState({{"visitsAuth", QJsonArray{
        QJsonObject{{"doctorIdNumber", kDoctor}, {"patientIdNumber", kPatient}, {"authType", "3"}, {"orderNo", "R1"},
                    {"emrNo", "R4"}, {"isDeny", "0"}}}}}));
    page->QueryVisitsAuthState();
    EXPECT_EQ(state("R4"), "已授权");
    EXPECT_EQ(state("R1"), "已拒绝");

    // An empty list, and a range the wrong way round.
    reports({});
    page->btn_findClick();
    EXPECT_EQ(page->fdmtbl_list->RecordCount(), 0);
    modal->Messages.clear();
    page->RequestConsent();
    EXPECT_EQ(messages(), QStringList{"请选择要查看体检报告的记录！"});
    page->dtp_sdate->setDate(QDate(2027, 1, 1));
    modal->Messages.clear();
    sim.clearRequests();
    page->btn_findClick();
    EXPECT_EQ(messages(), QStringList{"开始时间不能大于结束时间，请重选！"});
    EXPECT_EQ(sim.requests("/api/physical/v1/listBasePhysical").size(), 0);
}

TEST_F(CheckupPage, TheHostDecidesWhetherThePageQueriesAndPolls)
{
    reports({report("R1", "别的医院", "2026-12-01", 1, "u1")});
    struct Case { int tag; bool consultation; bool legal; int enable; bool works; } cases[] = {
        {0, false, true, 1, false}, // the visit form shown read-only
        {0, false, false, 1, true},
        {1, true, false, 2, false}, // the consultation window disabled
        {1, true, false, 1, true},
    };
    for (const Case& c : cases) {
        sim.clearRequests();
        TfamHealthCheckup p;
        p.IdNum = kPatient;
        p.ParentWndForm = &host;
        p.SetPollInterval(60000);
        p.Tag = c.tag;
        host.consultation = c.consultation;
        host.legal = c.legal;
        host.enable = c.enable;
        p.init();
        EXPECT_EQ(sim.requests("/api/physical/v1/listBasePhysical").size(), c.works ? 1 : 0) << c.tag << c.legal;
        EXPECT_EQ(p.tmr_poll->isActive(), c.works);
        for (QWidget* w : std::initializer_list<QWidget*>{p.btn_find, p.btn_apply.data(), p.cxgrd_list, p.dtp_sdate,
                                                          p.tedt_etime})
            EXPECT_EQ(w->isEnabled(), c.works) << w->objectName().toStdString();
    }
}

TEST_F(CheckupPage, OfflineRefusesQueryAndRequest)
{
    RunConfig.RunMode = 2;
    page->btn_findClick();
    page->RequestConsent();
    EXPECT_EQ(messages(), (QStringList{"连接失败，请稍后再试！", "连接失败，请稍后再试！"}));
    EXPECT_EQ(sim.requests().size(), 0);
}

// The PDF viewer against the simulator over HTTPS.
class CheckupPdf : public CheckupPage {
protected:
    void SetUp() override
    {
        CheckupPage::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(AddTrustedCaFile(sim.caFile()));
    }
    // Opens the viewer by a double click on an authorised kind-1 report and
    // hands the shown form to `check`.
    void open(const QString& url, const std::function<void(TfrmShowHealthCkeckupPdf*)>& check)
    {
        reports({report("P1", "测试诊所", "2026-12-01", 1, url)});
        page->init();
        ASSERT_EQ(state("P1"), "已授权");
        bool handled = false;
        modal->OnDialog("TfrmShowHealthCkeckupPdf", [&](QDialog* d) {
            auto* f = static_cast<TfrmShowHealthCkeckupPdf*>(d);
            EXPECT_EQ(f->pdfFileName, url);
            f->tmr1->setInterval(10);
            check(f);
            handled = true;
            return int(mrCancel);
        });
        page->cxgrdbtblvw_listCellDblClick(rowOf("P1"));
        EXPECT_TRUE(handled);
    }
};

TEST_F(CheckupPdf, TheReportsPagesAreShown)
{
    const QString url = sim.httpsUrl() + "/physical/report/P1.pdf?pages=3";
    open(url, [&](TfrmShowHealthCkeckupPdf* f) {
        EXPECT_TRUE(f->pnl_waiting->isVisible());
        ASSERT_TRUE(WaitFor([&] { return f->Finished() && f->document->status() == QPdfDocument::Status::Ready; }));
        EXPECT_EQ(f->document->pageCount(), 3);
        EXPECT_FALSE(f->pnl_waiting->isVisible());
        EXPECT_EQ(f->Attempts(), 1);
    });
    const QJsonObject r = sim.requests("/physical/report/P1.pdf").last().toObject();
    EXPECT_TRUE(r.value("tls").toBool(true));
    EXPECT_EQ(r.value("headers").toObject().value("accept").toString(),
              "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    EXPECT_EQ(log->count("获取电子书失败"), 0);
    EXPECT_EQ(TfrmShowHealthCkeckupPdf::Instance(), nullptr);
}

TEST_F(CheckupPdf, ThreeFailedDownloadsLeaveTheViewerEmpty)
{
    // The server fails, and a server whose certificate no one trusts.
    sim.setSwitch("/physical/report/P1.pdf", {{"status", 500}});
    open(sim.httpsUrl() + "/physical/report/P1.pdf", [&](TfrmShowHealthCkeckupPdf* f) {
        ASSERT_TRUE(WaitFor([&] { return f->Finished(); }));
        EXPECT_EQ(f->document->pageCount(), 0);
        EXPECT_FALSE(f->pnl_waiting->isVisible());
    });
    EXPECT_EQ(sim.requests("/physical/report/P1.pdf").size(), 3);
    EXPECT_EQ(log->lines(LOG_DEBUG).filter("获取电子书失败，异常信息=").size(), 3);

    TPlatformSim other;
    QString error;
    ASSERT_TRUE(other.start({}, &error, true)) << error.toStdString();
    log->clear();
    open(other.httpsUrl() + "/physical/report/P1.pdf", [&](TfrmShowHealthCkeckupPdf* f) {
        ASSERT_TRUE(WaitFor([&] { return f->Finished(); }));
        EXPECT_EQ(f->document->pageCount(), 0);
    });
    EXPECT_EQ(log->lines(LOG_DEBUG).filter("获取电子书失败，异常信息=").size(), 3);
    EXPECT_EQ(other.requests("/physical/report/P1.pdf").size(), 0); // never asked: the certificate was refused
}

TEST_F(CheckupPdf, TheWindowWorksWhileItDownloadsAndClosingEndsTheDownload)
{
    sim.setSwitch("/physical/report/P1.pdf", {{"delayMs", 4000}});
    open(sim.httpsUrl() + "/physical/report/P1.pdf", [&](TfrmShowHealthCkeckupPdf* f) {
        QElapsedTimer t;
        t.start();
        ASSERT_TRUE(WaitFor([&] { return sim.requests("/physical/report/P1.pdf").size() == 1; }));
        // While the report is on its way (4 s) the window answers the user: a
        // click on its close button (mouse events queued as the user's are)
        // closes it at once.
        QToolButton* close = f->findChild<QToolButton*>("btn_close");
        ASSERT_TRUE(close);
        const QPointF at(close->width() / 2.0, close->height() / 2.0);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(close, new QMouseEvent(type, at, close->mapToGlobal(at), Qt::LeftButton,
                                                               type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                                 : Qt::NoButton,
                                                               Qt::NoModifier));
        ASSERT_TRUE(WaitFor([&] { return !f->isVisible(); }, 3000));
        EXPECT_LT(t.elapsed(), 3000);
        EXPECT_FALSE(f->Finished());
    });
    // The abandoned download never reaches a viewer.
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(log->count("获取电子书失败"), 0);
}

// The viewer of the record site's report, with the site's address setting.
class CheckupEReport : public CheckupPage {
protected:
    void SetUp() override
    {
        REQUIRE_MYSQL();
        db = std::make_unique<testenv::ClinicDataVisit>();
        ASSERT_TRUE(db->ok()) << db->error();
        CheckupPage::SetUp();
    }
    void TearDown() override
    {
        CheckupPage::TearDown();
        page.reset();
        db.reset();
    }
    std::unique_ptr<testenv::ClinicDataVisit> db;
};

TEST_F(CheckupEReport, TheDoubleClickOpensTheViewerOfTheReportsKind)
{
    QSqlQuery q(db->dv()->GetLongConnection());
    ASSERT_TRUE(q.exec("INSERT INTO tb_sys_param (param_code, param_value, param_name) VALUES "
                       "('caseHistoryUrl', 'https://record.test/r/', 'caseHistoryUrl')"));
    reports({report("A B&1", "测试诊所", "2026-12-01", 2, ""), report("N1", "测试诊所", "2026-12-01", 1, "null"),
             report("N2", "别的医院", "2026-12-01", 1, "https://x/r.pdf"), report("N3", "测试诊所", "2026-12-01", 2, ""),
             report("N4", "测试诊所", "2026-12-01", 3, "https://x/r.pdf")});
    page->init();
    page->fdmtbl_list->SetValue(rowOf("N3"), "id", QString());
    QString shown;
    modal->OnDialog("TfrmShowEReport", [&](QDialog* d) {
        shown = static_cast<TfrmShowEReport*>(d)->eReportUrl;
        return int(mrCancel);
    });
    page->cxgrdbtblvw_listCellDblClick(rowOf("A B&1"));
    EXPECT_EQ(shown, "https://record.test/r/newEmr/healthCheckup.html?mainInfoId=A%20B%261");
    // The "null" address, a report not authorised, a kind-2 report without
    // id and an unknown kind open nothing.
    modal->Dialogs.clear();
    for (int r = 1; r < page->fdmtbl_list->RecordCount(); ++r) page->cxgrdbtblvw_listCellDblClick(r);
    EXPECT_TRUE(modal->Dialogs.isEmpty()) << modal->Dialogs.join(",").toStdString();
}

} // namespace
