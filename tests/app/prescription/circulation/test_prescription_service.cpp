// The prescription service: the dispensing report before the local marks.
#include "PlatformSim.h"
#include "VisitDb.h"

#include "uDbConnection.h"
#include "uPrescriptionService.h"

#include <QJsonDocument>

using namespace visittest;

namespace {

// Each test starts from one prescription, C1 with number R1, stored twice: as two lines on the
// simulated platform and as header and detail rows in the scratch database. The tests compare what
// reached the simulator with what changed in the rows.
class PrescriptionServiceTest : public VisitDbTest {
protected:
    void SetUp() override
    {
        VisitDbTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // lines below would run with no usable schema.
        if (HasFatalFailure() || IsSkipped()) return;
        ASSERT_TRUE(sim.start());
        // The url is read after the simulator has started, and it goes into the shared RunConfig,
        // where the service finds its server.
        RunConfig.Prescription_Server = sim.url();
        RunConfig.Token.set(QStringLiteral("TOKEN-RX-2"));
        // The ids C1, L1 and L2 match the rows inserted below; the report names its lines by these
        // ids.
        ASSERT_TRUE(sim.setState({{"prescriptions",
                                   QJsonArray{QJsonObject{{"prescriptionId", "C1"},
                                                          {"status", "1"},
                                                          {"prescriptionItemList",
                                                           QJsonArray{QJsonObject{{"prescriptionItemId", "L1"}},
                                                                      QJsonObject{{"prescriptionItemId", "L2"}}}}}}}}));
        adminExec("INSERT INTO temp_clinic_recipe_collect (recipe_collect_id, recipe_no, status, is_payment, is_recede_drug, "
                  "local_flag, institution_id) VALUES ('C1', 'R1', '1', '1', '0', '3', 'INST1')");
        // Both lines are paid, but only L1 is selected. This lets the tests tell the report, which
        // carries both, from the marks, which touch L1 alone.
        adminExec("INSERT INTO temp_clinic_recipe_detail (recipe_detail_id, recipe_collect_id, recipe_no, item_status, is_pay, "
                  "in_select, local_flag, institution_id) VALUES ('L1', 'C1', 'R1', '1', 1, '是', '3', 'INST1'), "
                  "('L2', 'C1', 'R1', '1', 1, '否', '3', 'INST1')");
    }
    // Loads the lines of R1 through the service and adds the pharmacist and the institution by
    // hand. Each call reads the rows again.
    std::unique_ptr<TDonePrescriptionReq> request()
    {
        auto r = PrescriptionService->QueryInSelectDetail("R1", "temp");
        // A failed lookup comes back as a null pointer; the tests assert on it before they
        // dereference it.
        if (!r) return r;
        r->doneDoctorIdentNum = QStringLiteral("110101197001010011");
        r->doneDoctorName = QStringLiteral("药师甲");
        r->doneDoctorSignImg = QStringLiteral("http://img/s.png");
        r->doneInstitutionCode = QStringLiteral("C001");
        r->doneInstitutionName = QStringLiteral("社区诊所");
        r->operatorId = QStringLiteral("U9");
        r->operatorName = QStringLiteral("药师甲");
        return r;
    }
    // Joins a dump of both tables into one text, so a before and after comparison notices a change
    // in whichever dumped column it happens.
    QString marks()
    {
        return Rows(admin(), "temp_clinic_recipe_collect") + Rows(admin(), "temp_clinic_recipe_detail");
    }
    TPlatformSim sim;
};

TEST_F(PrescriptionServiceTest, APlatformPrescriptionIsReportedWithEveryLineThenMarked)
{
    const auto r = request();
    ASSERT_TRUE(r);
    // The 3 asks for the report to the platform first; the marks follow only when it succeeds.
    ASSERT_TRUE(PrescriptionService->donePrescriptionUpdateStatus(*r, 3, "temp"));
    const QJsonArray sent = sim.requests("/prescription/donePrescription");
    ASSERT_EQ(sent.size(), 1);
    // The body is compared as text, so key order and spacing count as well. L2 is listed although
    // it is not selected.
    EXPECT_EQ(sent.at(0).toObject().value("body").toString(),
              QString::fromUtf8(R"({"doneDoctorIdentNum":"110101197001010011","doneDoctorName":"药师甲",)"
                                R"("doneDoctorSignImg":"http://img/s.png","doneInstitutionCode":"C001",)"
                                R"("doneInstitutionName":"社区诊所","operatorId":"U9","operatorName":"药师甲",)"
                                R"("prescriptionItemList":[{"prescriptionId":"C1","prescriptionItemId":"L1"},)"
                                R"({"prescriptionId":"C1","prescriptionItemId":"L2"}]})"));
    // The header goes from 1 to 2 even though one of its lines stays at 1.
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "status", "recipe_collect_id", "C1"), "2");
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "item_status", "recipe_detail_id", "L1"), "2");
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "item_status", "recipe_detail_id", "L2"), "1"); // not selected
}

TEST_F(PrescriptionServiceTest, AClinicPrescriptionIsMarkedWithoutARequest)
{
    const auto r = request();
    ASSERT_TRUE(r);
    // The rows still hold local_flag 3 from SetUp; the 1 passed here is what keeps the platform
    // out of it.
    ASSERT_TRUE(PrescriptionService->donePrescriptionUpdateStatus(*r, 1, "temp"));
    EXPECT_TRUE(sim.requests().isEmpty());
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "status", "recipe_collect_id", "C1"), "2");
}

TEST_F(PrescriptionServiceTest, ARefusedOrLostReportChangesNothing)
{
    const QJsonObject faults[] = {QJsonObject{{"reply", QJsonObject{{"code", "1"}, {"message", "no"}}}},
                                  QJsonObject{{"refuse", true}}, QJsonObject{{"nonJson", true}}};
    // Taken once for all the rounds: each refused call must leave the rows as they were, so a
    // change in one round would also show in the next.
    const QString before = marks();
    for (const QJsonObject& f : faults) {
        SCOPED_TRACE(QJsonDocument(f).toJson().toStdString());
        ASSERT_TRUE(sim.setSwitch("/prescription/donePrescription", f));
        const auto r = request();
        ASSERT_TRUE(r);
        EXPECT_FALSE(PrescriptionService->donePrescriptionUpdateStatus(*r, 3, "temp"));
        EXPECT_EQ(marks(), before);
    }
}

// The combined call refuses to run while a transaction is open, and does so before it sends
// anything. A caller with its own transaction uses the two halves instead: DonePrescription
// outside it, then UpdateDoneLocal inside it.
TEST_F(PrescriptionServiceTest, InsideAnOpenTransactionTheReportFailsUnsent)
{
    const QString before = marks();
    const auto r = request();
    ASSERT_TRUE(r);
    {
        TDbTransaction tr;
        ASSERT_TRUE(tr.Active());
        EXPECT_FALSE(PrescriptionService->donePrescriptionUpdateStatus(*r, 3, "temp"));
        EXPECT_TRUE(sim.requests().isEmpty());
        // The caller's order: report first, then the marks with its own writes.
    }
    // The first transaction has ended with its block, so the report goes out here with none open.
    // It writes no marks by itself.
    ASSERT_TRUE(PrescriptionService->DonePrescription(*r));
    {
        TDbTransaction tr;
        ASSERT_TRUE(PrescriptionService->UpdateDoneLocal(*r, 3, "temp"));
        // rolled back by the caller: no mark stays
    }
    EXPECT_EQ(marks(), before);
    // The sync table is empty too, so nothing queued along with the marks outlives the rollback.
    EXPECT_EQ(count("tb_data_sync"), 0);
}

// The Western editor stores its lines without the header's id (empty or
// NULL): dispensing them still marks their header done.
TEST_F(PrescriptionServiceTest, LinesWithoutTheHeaderIdStillMarkTheirHeader)
{
    adminExec("UPDATE temp_clinic_recipe_collect SET local_flag = '1'");
    adminExec("UPDATE temp_clinic_recipe_detail SET local_flag = '1', recipe_collect_id = ''");
    // Runs after the update above, which sets both lines to an empty id; in the other order the
    // NULL would be overwritten and only one of the two forms tested.
    adminExec("UPDATE temp_clinic_recipe_detail SET recipe_collect_id = NULL WHERE recipe_detail_id = 'L2'");
    // A header of the same number elsewhere is not this prescription's.
    adminExec("INSERT INTO temp_clinic_recipe_collect (recipe_collect_id, recipe_no, status, local_flag, institution_id) "
              "VALUES ('C0', 'R1', '1', '1', 'INST2')");
    const auto r = request();
    ASSERT_TRUE(r);
    ASSERT_EQ(r->prescriptionItemList.size(), 2u);
    // The lines store an empty id and a NULL, so C1 must come from the header found by recipe
    // number, and not from C0, which shares the number R1.
    for (const TDonePrescriptionItem& i : r->prescriptionItemList) EXPECT_EQ(i.prescriptionId, "C1");
    ASSERT_TRUE(PrescriptionService->donePrescriptionUpdateStatus(*r, 1, "temp"));
    EXPECT_TRUE(sim.requests().isEmpty());
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "status", "recipe_collect_id", "C1"), "2");
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "done_doctor_name", "recipe_collect_id", "C1"), "药师甲");
    // The dispensing code is the operatorId of the request, U9.
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "dispensing_code", "recipe_collect_id", "C1"), "U9");
    EXPECT_NE(stored("temp_clinic_recipe_collect", "done_time", "recipe_collect_id", "C1"), "<null>");
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "status", "recipe_collect_id", "C0"), "1");
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "item_status", "recipe_detail_id", "L1"), "2");
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "item_status", "recipe_detail_id", "L2"), "1"); // not selected
}

TEST_F(PrescriptionServiceTest, AReturnNeverCallsThePlatform)
{
    // A return starts from a dispensed prescription, so the header and both lines are first put
    // into that state, with both lines selected.
    adminExec("UPDATE temp_clinic_recipe_collect SET status = '2'");
    adminExec("UPDATE temp_clinic_recipe_detail SET item_status = '2', in_select = '是'");
    // The recipe number is passed with its SQL quotes already around it.
    ASSERT_TRUE(PrescriptionService->TuiYaoUpdateStatus("'R1'", "U9", "药师甲", "temp"));
    EXPECT_TRUE(sim.requests().isEmpty());
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "is_recede_drug", "recipe_collect_id", "C1"), "1");
}

} // namespace
