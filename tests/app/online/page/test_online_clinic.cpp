// The order list page (在线问诊) against the scratch MariaDB and the platform
// simulator: the list of a range and state with its labels, the head's view,
// the refresh thread the page owns, and the opening of an order (the page's
// form of the acceptance).
#include "../../outpatient/VisitFixture.h"

#include "PlatformSim.h"
#include "uAcceptOrderController.h"
#include "uModalScript.h"
#include "uOnlineClinic.h"
#include "uVisitsOrderService.h"

#include <QComboBox>
#include <QDate>
#include <QElapsedTimer>
#include <QTableView>
#include <QTimeEdit>
#include <QTimer>
#include <QTest>

using namespace visittest;

namespace {

TPlatformSim* g_sim = nullptr;

class SimEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_sim = new TPlatformSim;
        QString error;
        ASSERT_TRUE(g_sim->start({}, &error)) << error.toStdString();
    }
    void TearDown() override
    {
        delete g_sim;
        g_sim = nullptr;
    }
};
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new SimEnvironment);

const QString kDoctorId = QStringLiteral("DOC-ID-1");

QString Today(const char* time) { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd ")) + QLatin1String(time); }

} // namespace

class OnlineClinic : public VisitDbTest {
protected:
    void SetUp() override
    {
        VisitDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(g_sim->reset());
        // Passes far apart: the page's thread does its first pass only.
        TfrmOnlineClinic::RefreshIntervals() = {60000, 1000};
        RunConfig.Platform_server = g_sim->url();
        RunConfig.Token.set(QStringLiteral("TOKEN-1"));
        RunConfig.RunMode = 1;
        RunConfig.NowLoginUserID = QStringLiteral("ACC1");
        RunConfig.DoctorIdNumber = kDoctorId;
        RunConfig.legal_account = QStringLiteral("boss");
        RunConfig.InstitutionCertificationState = QStringLiteral("0");
        RunConfig.DoctorCertificationState = QStringLiteral("0");
        RunConfig.visits_state = QStringLiteral("N");
        RunConfig.authority.insert(QStringLiteral("在线问诊"), true);
        adminExec(QStringLiteral(
            "INSERT INTO tb_dict_operator (user_id, institution_id, institution_code, id_number, visits_state, "
            "support_online_visits) VALUES ('ACC1', 'INST1', 'C001', 'DOC-ID-1', 'N', 'Y'), "
            "('ACC2', 'INST1', 'C001', 'DOC-ID-2', 'N', 'Y'), ('ACC3', 'INST2', 'C999', 'DOC-ID-3', 'N', 'Y')"));
    }
    void TearDown() override
    {
        RunConfig.authority.clear();
        OnlineVisitsOpener() = nullptr;
        VisitDbTest::TearDown();
    }

    void addRow(const QString& no, const QString& doctor, int state, const QString& visitsTime, int method = 1,
                int type = 2, const QString& complaint = QStringLiteral("咳嗽"), int integralPay = 0)
    {
        adminExec(QStringLiteral(
                      "INSERT INTO tb_visits_order (visits_order_id, order_no, doctor_id_number, order_status, "
                      "visits_time, item_method, item_type, illness_description, integralPay, patient_real_name, "
                      "amount_doctor_obtain, outpatient_no, institution_id) VALUES ('VO-%1', '%1', '%2', %3, '%4', "
                      "%5, %6, '%7', %8, '张*', 12.5, 'MZ-%1', 'INST1')")
                      .arg(no, doctor)
                      .arg(state)
                      .arg(visitsTime)
                      .arg(method)
                      .arg(type)
                      .arg(complaint)
                      .arg(integralPay));
    }
    static QStringList Column(TfrmOnlineClinic& page, int column)
    {
        QStringList v;
        for (int r = 0; r < page.fdqry_list->rowCount(); ++r) v << page.fdqry_list->Text(r, column);
        return v;
    }
    int orderState(const QString& no)
    {
        return scalar(QStringLiteral("SELECT order_status FROM tb_visits_order WHERE order_no = '%1'").arg(no)).toInt();
    }
};

TEST_F(OnlineClinic, ListsTheRangeAndStateWithTheirLabels)
{
    addRow(QStringLiteral("R1"), kDoctorId, 5, Today("00:00:00"), 3, 2, QStringLiteral("NULL"), 1);
    addRow(QStringLiteral("R2"), kDoctorId, 1, Today("23:59:59"), 1, 1, QStringLiteral("头痛"));
    addRow(QStringLiteral("R3"), kDoctorId, 6, QDate::currentDate().addDays(-1).toString("yyyy-MM-dd 23:59:59"));
    addRow(QStringLiteral("R4"), QStringLiteral("DOC-ID-2"), 5, Today("12:00:00"));
    addRow(QStringLiteral("R5"), kDoctorId, 7, Today("10:00:00"), 9, 3, QStringLiteral("null"));
    addRow(QStringLiteral("R6"), kDoctorId, 2, Today("09:00:00"), 2, 7);
    addRow(QStringLiteral("R7"), QStringLiteral("DOC-ID-3"), 5, Today("12:00:00"));

    TfrmOnlineClinic page;
    EXPECT_FALSE(page.bFZR);
    page.init();
    EXPECT_EQ(page.cbb_orderState->count(), 5);
    EXPECT_EQ(page.cbb_orderState->currentText(), QStringLiteral("全部"));
    EXPECT_EQ(page.beginTime, Today("00:00:00"));
    EXPECT_EQ(page.endTime, Today("23:59:59"));
    // Newest first; the range's edges belong to it, yesterday does not;
    // only the signed-in doctor's orders.
    EXPECT_EQ(Column(page, 1), (QStringList{"R2", "R5", "R6", "R1"}));
    EXPECT_EQ(Column(page, 0), (QStringList{"张*", "张*", "张*", "张*"}));
    EXPECT_EQ(Column(page, 3), (QStringList{"图文", "其他", "语音", "视频"}));
    EXPECT_EQ(Column(page, 4), (QStringList{"极速问诊", "复诊处方", "其他", "普通问诊"}));
    EXPECT_EQ(Column(page, 5), (QStringList{"12.50", "12.50", "12.50", "12.50"}));
    EXPECT_EQ(Column(page, 6), (QStringList{"元", "元", "元", "积分"}));
    EXPECT_EQ(Column(page, 7), (QStringList{"头痛", "", "咳嗽", ""}));
    EXPECT_EQ(Column(page, 8), (QStringList{"已完成", "未知", "已取消", "待处理"}));
    EXPECT_EQ(page.fdqry_list->Text(0, 2), Today("23:59:59"));

    // Each query runs a new refresh thread.
    TRefreshVisitOrderThread* first = page.RefreshThread();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isRunning());
    page.cbb_orderState->setCurrentIndex(3); // 待处理
    page.btn_findClick();
    EXPECT_EQ(Column(page, 1), (QStringList{"R1"}));
    EXPECT_NE(page.RefreshThread(), nullptr);

    // A range of one second at the end of the day.
    page.cbb_orderState->setCurrentIndex(0);
    page.tedt_stime->setTime(QTime(23, 59, 59));
    page.btn_findClick();
    EXPECT_EQ(Column(page, 1), (QStringList{"R2"}));

    // The head sees every doctor of his institution.
    RunConfig.legal_account = RunConfig.NowDoctor_loginName;
    TfrmOnlineClinic head;
    EXPECT_TRUE(head.bFZR);
    head.init();
    EXPECT_EQ(Column(head, 1), (QStringList{"R2", "R4", "R5", "R6", "R1"}));
}

// Opening an order, one case per row: the checks of a waiting normal
// consultation, the platform's answers, and the orders that open at once.
TEST_F(OnlineClinic, OpeningAnOrderFollowsTheChecksAndThePlatform)
{
    struct Case {
        const char* no;
        int type, state;            // the local row
        const char* platform;       // the platform's orderStatus; nullptr: unknown order; "-": no answer
        std::function<void()> setup;
        int opened;                 // consultation windows opened
        const char* box;            // message shown ("" none)
        int stateAfter;
        int requests;               // acceptance requests sent (-1: some)
        const char* support = "Y";  // the run configuration's online switch after
    };
    const auto cert = [] { RunConfig.InstitutionCertificationState = QStringLiteral("1"); };
    const auto doctor = [] { RunConfig.DoctorCertificationState = QStringLiteral("2"); };
    const auto busy = [] { RunConfig.visits_state = QStringLiteral("Y"); };
    const auto noRight = [] { RunConfig.authority.remove(QStringLiteral("在线问诊")); };
    const auto offline = [] { RunConfig.RunMode = 2; };
    const auto switchOff = [this] { adminExec(QStringLiteral("UPDATE tb_dict_operator SET support_online_visits = 'N' WHERE user_id = 'ACC1'")); };
    const auto notHis = [] { RunConfig.DoctorIdNumber = QStringLiteral("DOC-ID-9"); };
    const auto nullData = [] {
        ASSERT_TRUE(g_sim->setSwitch(QStringLiteral("/orderConfirm/acceptOrder"),
                                     {{"reply", QJsonObject{{"code", "101"}, {"message", "x"}, {"data", "null"}}}}));
    };
    // The order is cancelled here while the platform takes its time with the
    // acceptance: its confirmation writes nothing into the row.
    const auto cancelledMeanwhile = [this] {
        ASSERT_TRUE(g_sim->setSwitch(QStringLiteral("/orderConfirm/acceptOrder"), {{"delayMs", 800}}));
        QTimer::singleShot(300, [this] {
            adminExec(QStringLiteral("UPDATE tb_visits_order SET order_status = 2 WHERE order_no = 'K20'"));
        });
    };
    const auto nonJson = [] { ASSERT_TRUE(g_sim->setSwitch(QStringLiteral("/orderConfirm/acceptOrder"), {{"nonJson", true}})); };
    const Case cases[] = {
        {"K1", 2, 5, "5", {}, 1, "", 5, 1},
        {"K2", 2, 5, "2", {}, 0, "订单已取消！", 2, 1},
        {"K3", 2, 5, "3", {}, 0, "订单已退款！", 2, 1},
        {"K4", 2, 5, "1", {}, 0, "订单已完成！", 1, 1},
        {"K5", 2, 5, "6", {}, 1, "", 5, 1},
        {"K6", 2, 5, "4", {}, 0, "", 5, 1},
        {"K7", 2, 5, nullptr, {}, 0, "", 5, 1},
        {"K8", 2, 5, "-", {}, 1, "", 5, -1},
        {"K9", 2, 5, "5", cert, 0, "对不起，您尚未通过机构认证，无法在线接单！", 5, 0},
        {"K10", 2, 5, "5", doctor, 0, "对不起，您尚未通过医生认证，无法在线接单！", 5, 0},
        {"K11", 2, 5, "5", switchOff, 0, "对不起，您在线问诊开关未打开，无法在线接单！", 5, 0, "N"},
        {"K12", 2, 5, "5", noRight, 0, "对不起，您没有在线问诊权限，无法在线接单！", 5, 0},
        {"K13", 2, 5, "5", busy, 0, "对不起，您当前有正在问诊中的订单，无法在线接单！", 5, 0},
        {"K14", 1, 5, "5", {}, 1, "", 5, 0},
        {"K15", 2, 6, "5", {}, 1, "", 6, 0},
        {"K16", 2, 5, "5", offline, 0, "连接失败，请稍后再试！", 5, 0},
        {"K17", 2, 5, "5", notHis, 0, "对不起，您不是当前订单所指向医生，无法在线接单！", 5, 0},
        {"K18", 2, 5, "5", nullData, 1, "", 5, 1},
        {"K19", 2, 5, "5", nonJson, 0, "", 5, 1},
        {"K20", 2, 5, "5", cancelledMeanwhile, 1, "", 2, 1},
    };
    int minute = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.no);
        const QString no = QString::fromLatin1(c.no);
        addRow(no, kDoctorId, c.state, Today("08:00:00").left(11) + QStringLiteral("08:%1:00").arg(++minute, 2, 10, QChar(u'0')), 1, c.type);
        ASSERT_TRUE(g_sim->setState({{"orders", QJsonObject{}}}));
        QList<TOnlineVisitOpening> opened;
        OnlineVisitsOpener() = [&](const TOnlineVisitOpening& o) { opened << o; };
        TModalScript script;
        TfrmOnlineClinic page;
        page.init();
        // The page's thread has looked at the orders once (the platform
        // knows none of them yet) and waits for its next pass.
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.RefreshThread()->Passes() >= 1; }, 5000));
        if (c.platform && QLatin1String(c.platform) != QLatin1String("-"))
            ASSERT_TRUE(g_sim->setState(
                {{"orders", QJsonObject{{no, QJsonObject{{"orderNo", no}, {"orderStatus", QString::fromLatin1(c.platform)}}}}}}));
        if (c.platform && QLatin1String(c.platform) == QLatin1String("-"))
            ASSERT_TRUE(g_sim->setSwitch(QStringLiteral("/orderConfirm/acceptOrder"), {{"refuse", true}}));
        ASSERT_TRUE(g_sim->clearRequests());
        int row = -1;
        for (int r = 0; r < page.fdqry_list->rowCount(); ++r)
            if (page.fdqry_list->Value(r, QStringLiteral("order_no")) == no) row = r;
        ASSERT_GE(row, 0);
        page.cxgrdbtblvwTasks->setCurrentIndex(page.fdqry_list->index(row, 0));
        if (c.setup) c.setup();
        QTest::qWait(120); // the click guard's 100 ms
        page.cxgrdbtblvwTasksCellDblClick(row);

        EXPECT_EQ(opened.size(), c.opened);
        if (!opened.isEmpty()) {
            EXPECT_EQ(opened[0].patient_orderNo, no);
            EXPECT_EQ(opened[0].FTbVisitsOrderOvid, QStringLiteral("VO-") + no);
            EXPECT_EQ(opened[0].outpatient_no, QStringLiteral("MZ-") + no);
            EXPECT_EQ(opened[0].Tag, 0);
        }
        EXPECT_EQ(script.MessageTexts(), c.box[0] ? QStringList{QString::fromUtf8(c.box)} : QStringList{});
        EXPECT_EQ(orderState(no), c.stateAfter);
        const int requests = int(g_sim->requests(QStringLiteral("/orderConfirm/acceptOrder")).size());
        if (c.requests < 0)
            EXPECT_GE(requests, 1); // the request layer's attempts
        else
            EXPECT_EQ(requests, c.requests);
        EXPECT_TRUE(page.cxgrdbtblvwTasks->isEnabled());
        EXPECT_EQ(RunConfig.supportOnlineVisits, QString::fromLatin1(c.support));
        // After a window the list is queried again (its thread runs again);
        // a refusal leaves it without one until the next query.
        // (Offline the opening is refused before the thread is stopped.)
        EXPECT_EQ(page.RefreshThread() != nullptr,
                  c.opened > 0 || c.stateAfter != c.state || QLatin1String(c.no) == QLatin1String("K16"));

        g_sim->clearSwitch(QStringLiteral("/orderConfirm/acceptOrder"));
        RunConfig.InstitutionCertificationState = QStringLiteral("0");
        RunConfig.DoctorCertificationState = QStringLiteral("0");
        RunConfig.visits_state = QStringLiteral("N");
        RunConfig.supportOnlineVisits = QStringLiteral("Y");
        RunConfig.authority.insert(QStringLiteral("在线问诊"), true);
        RunConfig.RunMode = 1;
        RunConfig.DoctorIdNumber = kDoctorId;
        adminExec(QStringLiteral("UPDATE tb_dict_operator SET support_online_visits = 'Y', visits_state = 'N'"));
    }
    // The confirmation is kept in the order's row, one journaled write.
    EXPECT_EQ(scalar(QStringLiteral("SELECT CONCAT(visits_record_id, '|', record_no, '|', doctor_id_number, '|', "
                                    "interrogation_access_duration) FROM tb_visits_order WHERE order_no = 'K1'"))
                  .toString(),
              QStringLiteral("VR-K1|REC-K1|DOC-ID-1|15"));
    EXPECT_EQ(journal().filter(QStringLiteral("VR-K1")).size(), 1);
    EXPECT_TRUE(scalar(QStringLiteral("SELECT visits_record_id FROM tb_visits_order WHERE order_no = 'K20'")).isNull());
    EXPECT_FALSE(scalar(QStringLiteral("SELECT visits_start_time FROM tb_visits_order WHERE order_no = 'K1'")).isNull());
    // The record id of the last confirmation is kept, written or not.
    EXPECT_EQ(RobvisitsRecordId(), QStringLiteral("VR-K20"));
}
