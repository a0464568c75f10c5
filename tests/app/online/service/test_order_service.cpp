// The consultation order service against the scratch MariaDB and the
// platform simulator: cancelling withdrawn orders, the time left, the end
// record, and the end of a consultation (once, all or nothing).
#include "../../outpatient/VisitFixture.h"

#include "PlatformSim.h"
#include "uTb_visits_orderDao.h"
#include "uVisitsOrderService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <atomic>
#include <thread>

using namespace visittest;

QString MaskPersonalData(const QString& Text); // uThreadReceiver.h (its STOMP names clash with the fixture's)

namespace {

// The one simulator of the whole run: created before the first test and deleted after the last, so
// state left in it by one test would reach the next if the fixture did not reset it.
TPlatformSim* g_sim = nullptr;

class SimEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_sim = new TPlatformSim;
        QString error;
        // A fatal failure here makes googletest run none of the tests; TearDown still runs and
        // deletes the simulator.
        ASSERT_TRUE(g_sim->start({}, &error)) << error.toStdString();
    }
    void TearDown() override
    {
        delete g_sim;
        g_sim = nullptr;
    }
};
// The variable exists only so that its initialiser registers the environment during static
// initialisation, before the tests are run. googletest owns the object and deletes it, so nothing
// here may do so.
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new SimEnvironment);

const QString kPatientId = QStringLiteral("110101199003071234");
const QString kPatientName = QStringLiteral("张三丰");
const QString kDoctorId = QStringLiteral("DOC-ID-1");

} // namespace

// Joins three things for each test: the scratch database of VisitDbTest, a freshly reset
// simulator, and a RunConfig signed in as doctor ACC1 and pointed at that simulator. The helpers
// prepare both sides separately: addOrder and addGoldenVisit write local rows, platformOrder
// writes what the platform knows. A test can therefore let the two disagree.
class OrderService : public VisitDbTest {
protected:
    void SetUp() override
    {
        VisitDbTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked here before the database is used.
        if (IsSkipped() || HasFatalFailure()) return;
        // The tests assert exact request counts, which only hold if requests, switches and orders
        // of the test before are gone.
        ASSERT_TRUE(g_sim->reset());
        // An end record already posted for an order is not posted again by a later pass. Most
        // tests reuse the number MZ1, so without this a test could see no post at all because an
        // earlier one had made it.
        ResetPostedEndRecords();
        RunConfig.Platform_server = g_sim->url();
        RunConfig.Token.set(QStringLiteral("TOKEN-1"));
        RunConfig.RunMode = 1;
        RunConfig.NowLoginUserID = QStringLiteral("ACC1");
        // From here to the signature addresses, the values reappear word for word in the expected
        // text of GoldenEndRecord; change them together.
        RunConfig.DoctorIdNumber = kDoctorId;
        RunConfig.InstitutionName = QStringLiteral("康宁诊所");
        RunConfig.divisionCode = QStringLiteral("K01");
        RunConfig.divisionName = QStringLiteral("内科");
        RunConfig.doctor_signature_url = QStringLiteral("http://s/d.png");
        RunConfig.institution_signature_url = QStringLiteral("http://s/i.png");
        // The user id matches NowLoginUserID above. This is the row whose visits_state goes from
        // 'Y' to 'N' when an order is cancelled or finished, and doctorState() reads it without a
        // WHERE, so a second operator row would make that read ambiguous.
        adminExec(QStringLiteral("INSERT INTO tb_dict_operator (user_id, institution_id, visits_state) "
                                 "VALUES ('ACC1', 'INST1', 'Y')"));
    }

    // An order of the signed-in doctor in state 5 for visit `no`.
    TVisitsOrderEntity addOrder(const QString& no, int state = 5)
    {
        TVisitsOrderEntity o;
        o.visits_order_id = QStringLiteral("VO-") + no;
        o.order_no = no;
        o.outpatient_no = no;
        o.record_no = QStringLiteral("RN-") + no;
        o.patient_id_number2 = kPatientId;
        o.patient_real_name2 = kPatientName;
        o.patient_age = QStringLiteral("35");
        o.patient_sex = QStringLiteral("女");
        // In minutes: RemainingTime expects 15 * 60 = 900 seconds from it.
        o.interrogation_access_duration = 15;
        o.item_type = 2;
        o.item_method = 3;
        o.institution_id = QStringLiteral("INST1");
        EXPECT_TRUE(Ttb_visits_orderDao().insertByObject(o));
        // A fresh insert is in state 5, so only another state needs the update. It changes the row
        // alone: the returned object is not read again from the database.
        if (state != 5)
            adminExec(QStringLiteral("UPDATE tb_visits_order SET order_status = %1 WHERE order_no = '%2'").arg(state).arg(no));
        return o;
    }
    void platformOrder(const QString& no, const QJsonObject& fields)
    {
        // The orders are read, extended and written back as a whole, so orders set up earlier in
        // the test stay. Calling it again for the same number replaces all of that order's fields,
        // not just those given.
        QJsonObject orders = g_sim->state().value(QStringLiteral("orders")).toObject();
        QJsonObject o = fields;
        o.insert(QStringLiteral("orderNo"), no);
        orders.insert(no, o);
        ASSERT_TRUE(g_sim->setState({{"orders", orders}}));
    }
    int orderState(const QString& no)
    {
        return scalar(QStringLiteral("SELECT order_status FROM tb_visits_order WHERE order_no = '%1'").arg(no)).toInt();
    }
    QString doctorState() { return scalar(QStringLiteral("SELECT visits_state FROM tb_dict_operator")).toString(); }
    int requests(const QString& path) { return g_sim->requests(path).size(); }
    // A visit of two prescriptions (the second without lines) with known
    // values; drug D1 usable ("西药"), D2 not usable.
    void addGoldenVisit(const QString& no)
    {
        // Two prescriptions of two lines each. The assertion returns only from this helper, so
        // after a failure the test itself goes on, without the golden values.
        ASSERT_TRUE(AddVisit(no, QStringLiteral("INST1"), QStringLiteral("v"), {2, 2}));
        // Prefix of the line ids: for visit MZ1 the first line of the first prescription is
        // INST1.MZ1.L1.1.
        const QString id = QStringLiteral("INST1.") + no + u'.';
        // Leaves the second prescription without lines, so that the record must show it with no
        // detail array and the history must end up with 2 lines instead of 4.
        adminExec(QStringLiteral("DELETE FROM temp_clinic_recipe_detail WHERE recipe_no = '%1-CF2'").arg(no));
        adminExec(QStringLiteral("UPDATE temp_clinic_case_history SET complain_encry = '咳嗽', diagnose_encry = '感冒', "
                                 "allergic_history = '无', dispose_enry = '多喝水' WHERE outpatient_no = '%1'").arg(no));
        adminExec(QStringLiteral("UPDATE temp_clinic_basic_info SET home_address = '北京市东城区一号', "
                                 "home_phone = '13812345678' WHERE outpatient_no = '%1'").arg(no));
        adminExec(QStringLiteral("UPDATE temp_clinic_recipe_collect SET prescription_type = '1' WHERE outpatient_no = '%1'").arg(no));
        // The numbers mix whole and fractional values to pin their text form: a count of 2 must
        // come out as "2" and a dose of 0.5 as "0.5", without padding zeros.
        adminExec(QStringLiteral("UPDATE temp_clinic_recipe_detail SET drug_code = 'D1', drug_name = '阿莫西林', "
                                 "drug_count = 2, unit_measure = 0.5, drug_use_day = 3, drug_in_time = 'tid', "
                                 "drug_size = '0.25g*24', dispensing_unit = '盒', drug_usage = '口服', measure_unit = 'g' "
                                 "WHERE recipe_detail_id = '%1L1.1'").arg(id));
        adminExec(QStringLiteral("UPDATE temp_clinic_recipe_detail SET drug_code = 'D2', drug_name = '停用药', "
                                 "drug_count = 1.25, unit_measure = 10, drug_use_day = 0.5, drug_in_time = 'qd', "
                                 "drug_size = '10ml', dispensing_unit = '瓶', drug_usage = '外用', measure_unit = 'ml' "
                                 "WHERE recipe_detail_id = '%1L1.2'").arg(id));
        // D2 has a type name here but is not usable, so the record must carry an empty drugType
        // for it, while D1 gets its type.
        adminExec(QStringLiteral("INSERT INTO tb_dict_drug (drug_id, drug_code, drug_name, type_name, is_usable) VALUES "
                                 "('X1', 'D1', '阿莫西林', '西药', 1), ('X2', 'D2', '停用药', '外用药', 0)"));
    }
};

TEST_F(OrderService, CancelFollowsThePlatformState)
{
    // The platform's state decides, not the local one: every order starts locally in state 5.
    // Platform states 2 and 3 both end as local state 2; state 5 or a refused query leaves the
    // order and the doctor as they were.
    struct Case {
        const char* platform; // orderStatus on the platform; nullptr: no answer
        bool cancelled;
    } cases[] = {{"2", true}, {"3", true}, {"5", false}, {nullptr, false}};
    int n = 0;
    for (const Case& c : cases) {
        const QString no = QStringLiteral("C%1").arg(++n);
        // A cancelled case leaves the doctor at 'N', so the flag is set back before the next case
        // can be judged.
        adminExec(QStringLiteral("UPDATE tb_dict_operator SET visits_state = 'Y'"));
        const TVisitsOrderEntity o = addOrder(no);
        // The refusal stays switched on once set, so the case without an answer has to remain the
        // last in the table.
        if (c.platform)
            platformOrder(no, {{"orderStatus", QString::fromLatin1(c.platform)}, {"hasEmr", "false"}});
        else
            ASSERT_TRUE(g_sim->setSwitch(QStringLiteral("/visitsOrder/detail"), {{"refuse", true}}));
        EXPECT_EQ(VisitsOrderService.CancelVisitOrder(&o), c.cancelled) << no.toStdString();
        EXPECT_EQ(orderState(no), c.cancelled ? 2 : 5) << no.toStdString();
        EXPECT_EQ(doctorState(), c.cancelled ? QStringLiteral("N") : QStringLiteral("Y")) << no.toStdString();
    }
    EXPECT_GE(log->count(QStringLiteral("查询订单状态接口失败！")), 1);
}

TEST_F(OrderService, RemainingTime)
{
    // The platform's answer is used when it is not negative; for -5 the order's own duration is
    // taken instead, 15 minutes giving "900". The answer 42 is passed on unchanged.
    TVisitsOrderEntity o = addOrder(QStringLiteral("R1"));
    platformOrder(QStringLiteral("R1"), {{"remainingDuration", -5}});
    EXPECT_EQ(VisitsOrderService.getRemainingTime(&o).toStdString(), "900");
    platformOrder(QStringLiteral("R1"), {{"remainingDuration", 42}});
    EXPECT_EQ(VisitsOrderService.getRemainingTime(&o).toStdString(), "42");
    // Refused (unknown order) and no answer: empty.
    o.order_no = QStringLiteral("UNKNOWN");
    // An empty result tells the caller that the time is not known, which differs from a time of
    // zero.
    EXPECT_EQ(VisitsOrderService.getRemainingTime(&o), QString());
    o.order_no = QStringLiteral("R1");
    ASSERT_TRUE(g_sim->setSwitch(QStringLiteral("/visitsOrder/getRemainingDuration"), {{"refuse", true}}));
    EXPECT_EQ(VisitsOrderService.getRemainingTime(&o), QString());
    // One line for the unknown order and one for the refused request; the two successful queries
    // add none.
    EXPECT_EQ(log->count(QStringLiteral("获取订单或者问诊剩余时长信息接口失败！")), 2);
    // The first recorded request is the one for R1. Its type must be sent as a JSON number, so a
    // quoted "1" would fail the check below.
    const QJsonObject body =
        QJsonDocument::fromJson(g_sim->requests(QStringLiteral("/visitsOrder/getRemainingDuration"))[0]
                                    .toObject().value("body").toString().toUtf8()).object();
    EXPECT_TRUE(body.value("type").isDouble());
}

TEST_F(OrderService, GoldenEndRecord)
{
    addGoldenVisit(QStringLiteral("MZ1"));
    const TVisitsOrderEntity o = addOrder(QStringLiteral("MZ1"));
    const auto r = BuildEndVisitsRecord(&o);
    ASSERT_TRUE(r);
    // Compared as text and not as parsed JSON, so the order of the keys, the quoting of numbers
    // and the absence of an empty array count too. MZ1-CF2 has no lines and therefore no
    // visitsPrescriptionDetailEntities key.
    const QString expected = QStringLiteral(
        R"({"chiefComplaint":"咳嗽","diagnostic":"感冒","illnessHistory":"无","interrogationConclusion":"多喝水",)"
        R"("orderNo":"MZ1","recordNo":"RN-MZ1","addPrescriptionIdentInfo":{"address":"北京市东城区一号","age":"35",)"
        R"("createDoctorIdentNum":"DOC-ID-1","createDoctorName":"王医生","createDoctorSignImg":"http://s/d.png",)"
        R"("createInstitutionCode":"C001","createInstitutionName":"康宁诊所","createInstitutionSignImg":"http://s/i.png",)"
        R"("department":"K01","departmentName":"内科","identNum":"110101199003071234","phone":"13812345678",)"
        R"("realName":"张三丰","sex":"女"},"visitsPrescriptions":[{"prescriptionNo":"MZ1-CF1","prescriptionType":"1",)"
        R"("visitsPrescriptionDetailEntities":[{"drugCode":"D1","drugDosage":"0.5","drugFrequency":"tid",)"
        R"("drugName":"阿莫西林","drugNum":"2","drugSpec":"0.25g*24","drugType":"西药","drugUnit":"盒",)"
        R"("drugUsage":"口服","measureUnit":"g","medicationDays":"3"},{"drugCode":"D2","drugDosage":"10",)"
        R"("drugFrequency":"qd","drugName":"停用药","drugNum":"1.25","drugSpec":"10ml","drugType":"","drugUnit":"瓶",)"
        R"("drugUsage":"外用","measureUnit":"ml","medicationDays":"0.5"}]},)"
        R"({"prescriptionNo":"MZ1-CF2","prescriptionType":"1"}]})");
    EXPECT_EQ(r->ToJson().toStdString(), expected.toStdString());

    // Without prescriptions and without patient row: no array, empty identity.
    TEndVisitsRecord bare;
    // The quote inside the number checks the escaping: x"y has to be written as x\"y.
    bare.orderNo = QStringLiteral("x\"y");
    EXPECT_EQ(bare.ToJson().toStdString(),
              R"({"chiefComplaint":"","diagnostic":"","illnessHistory":"","interrogationConclusion":"","orderNo":"x\"y",)"
              R"("recordNo":"","addPrescriptionIdentInfo":{"address":"","age":"","createDoctorIdentNum":"",)"
              R"("createDoctorName":"","createDoctorSignImg":"","createInstitutionCode":"","createInstitutionName":"",)"
              R"("createInstitutionSignImg":"","department":"","departmentName":"","identNum":"","phone":"",)"
              R"("realName":"","sex":""}})");
    // Without an outpatient number there is no visit to read, so no record is built at all, as for
    // a null order. FinishVisitOrder relies on this to stop before it sends anything.
    TVisitsOrderEntity none = o;
    none.outpatient_no.clear();
    EXPECT_FALSE(BuildEndVisitsRecord(&none));
    EXPECT_FALSE(BuildEndVisitsRecord(nullptr));
}

TEST_F(OrderService, FinishEndsTheVisitAndNotifiesOnce)
{
    addGoldenVisit(QStringLiteral("MZ1"));
    // State 6 can be finished as well as state 5, which the other tests use.
    const TVisitsOrderEntity o = addOrder(QStringLiteral("MZ1"), 6);
    platformOrder(QStringLiteral("MZ1"), {{"orderStatus", "6"}});
    ASSERT_TRUE(VisitsOrderService.FinishVisitOrder(&o)) << log->lines().join(u'\n').toStdString();
    // The visit is moved, not copied: its case history leaves the temp_ table and appears once in
    // the tb_ table. The 2 recipe lines are those of the first prescription.
    EXPECT_EQ(count(QStringLiteral("temp_clinic_case_history")), 0);
    EXPECT_EQ(count(QStringLiteral("tb_clinic_case_history")), 1);
    EXPECT_EQ(count(QStringLiteral("tb_clinic_recipe_detail")), 2);
    // Charges zeroed before the move: the history holds state 9, nothing owed.
    EXPECT_EQ(count(QStringLiteral("tb_clinic_cost_detail"), QStringLiteral("WHERE is_payment <> '9' OR actual_money <> 0 OR receivable_money <> 0 OR payment <> '0'")), 0);
    EXPECT_EQ(count(QStringLiteral("tb_clinic_recipe_detail"), QStringLiteral("WHERE is_pay <> '9' OR actual_money <> 0")), 0);
    EXPECT_EQ(count(QStringLiteral("tb_clinic_recipe_collect"), QStringLiteral("WHERE is_payment <> '9' OR actual_money <> 0")), 0);
    EXPECT_EQ(orderState(QStringLiteral("MZ1")), 1);
    EXPECT_EQ(doctorState(), QStringLiteral("N"));
    // The flag held in memory has to follow the one in the database, or this process would go on
    // with the old value.
    EXPECT_EQ(RunConfig.visits_state, QStringLiteral("N"));
    const QJsonArray notices = g_sim->requests(QStringLiteral("/dapp/sendOrderCompletedMessage"));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].toObject().value("body").toString().toStdString(),
              R"({"orderNo":"MZ1","isOffline":"1","patientIdNumber":"110101199003071234"})");
    EXPECT_EQ(requests(QStringLiteral("/visitsRecord/endRecord")), 1);
    // The patient's authorisation is withdrawn with the ID number in the query string, not in the
    // body; the log therefore has to mask addresses as well.
    const QJsonArray auth = g_sim->requests(QStringLiteral("/visitsRecordAuth/deleteByDidAndPid"));
    ASSERT_EQ(auth.size(), 1);
    EXPECT_TRUE(auth[0].toObject().value("rawQuery").toString().contains(kPatientId));
    // The platform reads the order completed.
    EXPECT_EQ(g_sim->state()["orders"].toObject()["MZ1"].toObject()["orderStatus"].toString(), QStringLiteral("1"));
    // The patient's whole ID number and name reach the platform, never the log.
    const QString logText = log->lines().filter(QStringLiteral("接口")).join(u'\n');
    // Checked first, because the negative checks below would also pass on a log that holds no
    // request lines.
    EXPECT_TRUE(logText.contains(QStringLiteral("/visitsRecord/endRecord")));
    EXPECT_FALSE(logText.contains(kPatientId)) << logText.toStdString();
    EXPECT_FALSE(logText.contains(kPatientName)) << logText.toStdString();
    EXPECT_FALSE(logText.contains(QStringLiteral("13812345678")));
    EXPECT_FALSE(logText.contains(QStringLiteral("北京市东城区一号")));

    // Ended: a second finish changes nothing and sends nothing.
    EXPECT_FALSE(VisitsOrderService.FinishVisitOrder(&o));
    EXPECT_EQ(requests(QStringLiteral("/dapp/sendOrderCompletedMessage")), 1);
}

TEST_F(OrderService, NothingLocalWithoutOutpatientNumberOrWhenRefused)
{
    addGoldenVisit(QStringLiteral("MZ1"));
    TVisitsOrderEntity o = addOrder(QStringLiteral("MZ1"));
    // The whole table as text, to show below that not one charge was zeroed.
    const QString before = Rows(admin(), QStringLiteral("temp_clinic_cost_detail"));
    TVisitsOrderEntity noVisit = o;
    // The record cannot be built, so the finish fails before any request: the count of posts stays
    // 0, though the same error line is logged as for a refused post.
    noVisit.outpatient_no.clear();
    EXPECT_FALSE(VisitsOrderService.FinishVisitOrder(&noVisit));
    EXPECT_EQ(requests(QStringLiteral("/visitsRecord/endRecord")), 0);
    EXPECT_EQ(log->count(QStringLiteral("查询结束问诊修改问诊概要记录信息接口失败！")), 1);

    // This time the request does go out and the platform says no. The local end comes after the
    // platform's acceptance, so charges, history, order and doctor must all be untouched.
    ASSERT_TRUE(g_sim->setState({{"endRecordRefused", true}}));
    EXPECT_FALSE(VisitsOrderService.FinishVisitOrder(&o));
    EXPECT_EQ(requests(QStringLiteral("/visitsRecord/endRecord")), 1);
    // The log is counted over the whole test: one line from the missing number and one from the
    // refusal.
    EXPECT_EQ(log->count(QStringLiteral("查询结束问诊修改问诊概要记录信息接口失败！")), 2);
    EXPECT_EQ(Rows(admin(), QStringLiteral("temp_clinic_cost_detail")).toStdString(), before.toStdString());
    EXPECT_EQ(count(QStringLiteral("tb_clinic_case_history")), 0);
    EXPECT_EQ(orderState(QStringLiteral("MZ1")), 5);
    EXPECT_EQ(doctorState(), QStringLiteral("Y"));
    EXPECT_EQ(requests(QStringLiteral("/dapp/sendOrderCompletedMessage")), 0);
}

TEST_F(OrderService, AFailedMoveRollsAllBackAndTheNextPassEndsWithoutASecondRecord)
{
    addGoldenVisit(QStringLiteral("MZ1"));
    const TVisitsOrderEntity o = addOrder(QStringLiteral("MZ1"));
    const QString costs = Rows(admin(), QStringLiteral("temp_clinic_cost_detail"));
    const QString lines = Rows(admin(), QStringLiteral("temp_clinic_recipe_detail"));
    const int journalBefore = count(QStringLiteral("tb_data_sync"));
    // Makes the move fail in the database after the platform has accepted the end record. Charges
    // are zeroed before the move, so finding them unchanged below shows a rollback and not merely
    // that nothing had begun.
    adminExec(QStringLiteral("CREATE TRIGGER trg_fail BEFORE INSERT ON tb_clinic_basic_info FOR EACH ROW "
                             "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by test'"));
    EXPECT_FALSE(VisitsOrderService.FinishVisitOrder(&o));
    EXPECT_EQ(Rows(admin(), QStringLiteral("temp_clinic_cost_detail")).toStdString(), costs.toStdString());
    EXPECT_EQ(Rows(admin(), QStringLiteral("temp_clinic_recipe_detail")).toStdString(), lines.toStdString());
    EXPECT_EQ(count(QStringLiteral("tb_clinic_case_history")), 0);
    // The journal rows belong to the same transaction. If they survived the rollback, the journal
    // would report changes that never took place.
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), journalBefore);
    EXPECT_EQ(orderState(QStringLiteral("MZ1")), 5);
    EXPECT_EQ(doctorState(), QStringLiteral("Y"));
    // The notice waits for the local end, so a failed move must not announce a completed order.
    EXPECT_EQ(requests(QStringLiteral("/dapp/sendOrderCompletedMessage")), 0);

    adminExec(QStringLiteral("DROP TRIGGER trg_fail"));
    EXPECT_TRUE(VisitsOrderService.FinishVisitOrder(&o)) << log->lines().join(u'\n').toStdString();
    // Still 1 after two passes: the first one posted the record before its move failed, and the
    // second goes straight on to the local end.
    EXPECT_EQ(requests(QStringLiteral("/visitsRecord/endRecord")), 1);
    EXPECT_EQ(requests(QStringLiteral("/dapp/sendOrderCompletedMessage")), 1);
    EXPECT_EQ(orderState(QStringLiteral("MZ1")), 1);
    EXPECT_EQ(count(QStringLiteral("tb_clinic_case_history")), 1);
}

TEST_F(OrderService, TwoFinishesAtOnceEndOnce)
{
    addGoldenVisit(QStringLiteral("MZ1"));
    const TVisitsOrderEntity o = addOrder(QStringLiteral("MZ1"));
    // Empties the journal of the set-up's own entries, so that the counts below come from the two
    // ends alone.
    adminExec(QStringLiteral("DELETE FROM tb_data_sync"));
    // Two workstations ending one order, each on its own connection (the
    // register of this process left out): the row lock lets one end it.
    std::atomic<int> ended{0}, notOpen{0};
    // Both threads spin on this flag, so they start together even if one thread was created
    // noticeably later than the other.
    std::atomic<bool> go{false};
    auto run = [&] {
        while (!go) std::this_thread::yield();
        // Called directly, beneath the register that would turn the second caller away within one
        // process; only the database is left to decide.
        const TLocalEnd end = EndVisitInTransaction(o);
        if (end == TLocalEnd::Ended) ++ended;
        if (end == TLocalEnd::NotOpen) ++notOpen;
    };
    std::thread a(run), b(run);
    go = true;
    a.join();
    b.join();
    EXPECT_EQ(ended.load(), 1);
    // The loser must find the order already ended, which is not an error. Any other outcome is
    // counted in neither variable and makes one of these two checks fail.
    EXPECT_EQ(notOpen.load(), 1);
    EXPECT_EQ(count(QStringLiteral("tb_clinic_case_history")), 1);
    // Each change must be journalled once. A second entry would mean that the loser had also
    // written before it noticed.
    EXPECT_EQ(journal().filter(QStringLiteral("REPLACE INTO tb_clinic_case_history (")).size(), 1);
    EXPECT_EQ(journal().filter(QStringLiteral("UPDATE tb_visits_order SET order_status")).size(), 1);
    EXPECT_EQ(journal().filter(QStringLiteral("UPDATE temp_clinic_cost_detail")).size(), 1);

    // Two finishes of one order in this process while the platform takes
    // its time with the end record: one end record, one end, one notice.
    const TVisitsOrderEntity o2 = addOrder(QStringLiteral("MZ2"));
    ASSERT_TRUE(AddVisit(QStringLiteral("MZ2"), QStringLiteral("INST1")));
    // Holds the first finish inside its request for half a second, so the second one surely
    // arrives while the first is still under way.
    ASSERT_TRUE(g_sim->setSwitch(QStringLiteral("/visitsRecord/endRecord"), {{"delayMs", 500}}));
    std::atomic<int> finished{0};
    // Must be set back before the new threads are created, or the first would run off alone.
    go = false;
    auto finish = [&] {
        while (!go) std::this_thread::yield();
        if (VisitsOrderService.FinishVisitOrder(&o2)) ++finished;
    };
    std::thread c(finish), d(finish);
    go = true;
    c.join();
    d.join();
    g_sim->clearSwitch(QStringLiteral("/visitsRecord/endRecord"));
    EXPECT_EQ(finished.load(), 1);
    EXPECT_EQ(requests(QStringLiteral("/visitsRecord/endRecord")), 1);
    EXPECT_EQ(requests(QStringLiteral("/visitsRecordAuth/deleteByDidAndPid")), 1);
    // One in total for the test, so the two direct calls of EndVisitInTransaction above sent no
    // notice: that is left to FinishVisitOrder.
    EXPECT_EQ(g_sim->requests(QStringLiteral("/dapp/sendOrderCompletedMessage")).size(), 1);
    EXPECT_EQ(orderState(QStringLiteral("MZ2")), 1);
}

TEST_F(OrderService, ARegisteredOrderIsSkipped)
{
    addGoldenVisit(QStringLiteral("MZ1"));
    const TVisitsOrderEntity o = addOrder(QStringLiteral("MZ1"));
    {
        // Stands for a finish under way elsewhere in this process. The order is registered for as
        // long as the guard lives, which is to the end of this block.
        TEndingOrderGuard held(QStringLiteral("MZ1"));
        ASSERT_TRUE(held.Held());
        EXPECT_FALSE(VisitsOrderService.FinishVisitOrder(&o));
        // Busy is kept apart from NotOpen: the order is still open and may be tried again later,
        // as the finish after the block shows.
        EXPECT_EQ(EndVisitLocally(o), TLocalEnd::Busy);
        EXPECT_EQ(requests(QStringLiteral("/visitsRecord/endRecord")), 0);
        EXPECT_EQ(orderState(QStringLiteral("MZ1")), 5);
    }
    // The guard's destructor has released the number, so the same call that was turned away now
    // succeeds.
    EXPECT_TRUE(VisitsOrderService.FinishVisitOrder(&o));
    // Not open any more: nothing.
    EXPECT_EQ(EndVisitLocally(o), TLocalEnd::NotOpen);
}

TEST(OrderDetail, DefaultsAndBadNumbers)
{
    // The platform sends numbers as strings. A missing one gets a default that differs by field:
    // -1 for item_type, valid_duration and integralPay, but 0 for expert_level, so an absent value
    // is not always recognisable.
    const auto o = OrderDetailFromJson(QJsonObject{{"orderNo", "A1"}, {"orderStatus", "3"}, {"orderAmount", "12.5"}});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->order_status, 3);
    EXPECT_EQ(o->item_type, -1);
    EXPECT_EQ(o->valid_duration, -1);
    EXPECT_EQ(o->expert_level, 0);
    EXPECT_EQ(o->integralPay, -1);
    EXPECT_FALSE(o->hasEmr);
    // Amounts are held with four decimals: "12.5" reads back as 12.5000 and a missing amount as
    // 0.0000.
    EXPECT_EQ(o->order_amount.toString(), QStringLiteral("12.5000"));
    EXPECT_EQ(o->amount_doctor_obtain.toString(), QStringLiteral("0.0000"));
    // Text that is no number is not treated like a missing value: it throws, so a caller has to be
    // ready for an exception.
    EXPECT_THROW(OrderDetailFromJson(QJsonObject{{"orderStatus", "x"}}), std::exception);
}

TEST(RequestLog, PersonalDataMasked)
{
    const QString url = QStringLiteral("http://p/visitsRecordAuth/deleteByDidAndPid?patientIdNumber=110101199003071234&doctorIdNumber=D1");
    const QString masked = MaskPersonalData(url);
    EXPECT_FALSE(masked.contains(QStringLiteral("110101199003071234"))) << masked.toStdString();
    // Only the value is masked. Host, path and parameter name stay readable, so that a log line
    // can still be traced to its request.
    EXPECT_TRUE(masked.startsWith(QStringLiteral("http://p/visitsRecordAuth/deleteByDidAndPid?patientIdNumber=")));
    const QString body = QStringLiteral(R"({"identNum":"110101199003071234","realName":"张三丰","phone":"13812345678","address":"北京市东城区一号","orderNo":"A1"})");
    const QString m2 = MaskPersonalData(body);
    for (const char* whole : {"110101199003071234", "张三丰", "13812345678", "北京市东城区一号"})
        EXPECT_FALSE(m2.contains(QString::fromUtf8(whole))) << m2.toStdString();
    // Masking goes by field: the order number stays whole, being needed to find the order in the
    // log.
    EXPECT_TRUE(m2.contains(QStringLiteral(R"("orderNo":"A1")")));
}

// The platform cannot be reached: the request layer's error lines carry the
// address and the body, masked as its debug lines are; nothing local.
TEST_F(OrderService, ErrorLinesOfTheRequestLogAreMaskedToo)
{
    addGoldenVisit(QStringLiteral("MZ1"));
    const TVisitsOrderEntity o = addOrder(QStringLiteral("MZ1"));
    // Nothing answers at this address, so each request ends in the connection error branch, which
    // writes its log lines apart from the normal ones.
    RunConfig.Platform_server = QStringLiteral("http://127.0.0.1:9");
    EXPECT_FALSE(VisitsOrderService.FinishVisitOrder(&o));
    RunConfig.RunMode = 1;
    const QString errors = log->lines().filter(QStringLiteral("数据平台服务器连接失败")).join(u'\n');
    // The two positive checks prove that the failed requests were logged with their addresses;
    // without them, the search for personal data could pass on empty text.
    EXPECT_TRUE(errors.contains(QStringLiteral("/visitsRecord/endRecord"))) << log->lines().join(u'\n').toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("/visitsRecordAuth/deleteByDidAndPid?patientIdNumber=")));
    for (const QString& whole : {kPatientId, kPatientName, QStringLiteral("13812345678"), QStringLiteral("北京市东城区一号")})
        EXPECT_FALSE(errors.contains(whole)) << errors.toStdString();
    EXPECT_EQ(orderState(QStringLiteral("MZ1")), 5);
    EXPECT_EQ(count(QStringLiteral("tb_clinic_case_history")), 0);
}
