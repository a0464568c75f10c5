// Circulated prescriptions (local flag 3): the platform is told first, with
// nothing locked, and the local steps follow only what it accepted.
#include "DispensingFixture.h"
#include "PlatformSim.h"

#include <QJsonDocument>
#include <QTimer>
#include <QUuid>

using namespace disptest;
using namespace dispensing;

namespace {

class CirculatedTest : public DispensingTest {
protected:
    void SetUp() override
    {
        DispensingTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        ASSERT_TRUE(sim.start());
        RunConfig.Prescription_Server = sim.url();
        RunConfig.Token.set(QStringLiteral("TOKEN-DISP"));
        prescription("R1", "3", {"L1a:D1:5:粒", "L1b:D2:1:盒"});
        prescription("R2", "3", {"L2a:D1:2:粒"});
        QJsonArray heads;
        for (const auto& [id, items] : {std::pair{"C-R1", QStringList{"L1a", "L1b"}}, std::pair{"C-R2", QStringList{"L2a"}}}) {
            QJsonArray list;
            for (const QString& i : items) list << QJsonObject{{"prescriptionItemId", i}, {"itemStatus", "1"}};
            heads << QJsonObject{{"prescriptionId", id}, {"status", "1"}, {"prescriptionItemList", list}};
        }
        ASSERT_TRUE(sim.setState({{"prescriptions", heads}}));
    }
    // The prescriptions of the done reports, in order.
    QStringList reportedIds()
    {
        QStringList out;
        for (const QJsonValue& r : sim.requests("/prescription/donePrescription")) {
            const QJsonObject body = QJsonDocument::fromJson(r.toObject().value("body").toString().toUtf8()).object();
            out << body.value("prescriptionItemList").toArray().at(0).toObject().value("prescriptionId").toString();
        }
        return out;
    }
    // Whether another connection can lock the stock rows and the lines of
    // R1 and R2 at once (lock wait 1 s).
    bool lockableElsewhere()
    {
        const QString name = QStringLiteral("other_") + QUuid::createUuid().toString(QUuid::Id128);
        bool ok = false;
        {
            QSqlDatabase o = testenv::openMySql(name, db->name());
            QSqlQuery q(o);
            ok = q.exec("SET SESSION innodb_lock_wait_timeout = 1") && q.exec("START TRANSACTION") &&
                 q.exec("SELECT * FROM tb_pss_inventory WHERE item_no IN ('D1', 'D2') FOR UPDATE") &&
                 q.exec("SELECT * FROM temp_clinic_recipe_detail WHERE recipe_no IN ('R1', 'R2') FOR UPDATE");
            q.exec("ROLLBACK");
        }
        QSqlDatabase::removeDatabase(name);
        return ok;
    }
    TPlatformSim sim;
};

TEST_F(CirculatedTest, EachPrescriptionIsReportedBeforeItsOwnTransaction)
{
    // The platform does not know R1 (its report is refused): R1 is skipped,
    // unchanged; R2 goes through. Each reply is held 1.5 s; meanwhile
    // another connection locks the stock rows and lines at once.
    ASSERT_TRUE(sim.setState({{"prescriptions", QJsonArray{sim.state().value("prescriptions").toArray().at(1)}}}));
    ASSERT_TRUE(sim.setSwitch("/prescription/donePrescription", {{"delayMs", 1500}}));
    QList<bool> free;
    QObject probes; // the probes die with the test
    for (int at : {700, 2200})
        QTimer::singleShot(at, &probes, [&] { free << lockableElsewhere(); });
    const TDispenseResult r = DispenseEach("'R1','R2'", TTableSet::Current, 3);
    EXPECT_EQ(r.status, TDispenseStatus::Skipped);
    EXPECT_EQ(r.skipped, QStringList({"R1"}));
    EXPECT_EQ(r.dispensed, QStringList({"R2"}));
    EXPECT_EQ(r.reported, QStringList({"R2"}));
    EXPECT_EQ(reportedIds(), QStringList({"C-R1", "C-R2"}));
    EXPECT_EQ(free, QList<bool>({true, true}));
    EXPECT_EQ(lineStates(), "L1a=1/0 L1b=1/0 L2a=2/0");
    EXPECT_EQ(headerStates(), "R1=2/-/0 R2=2/done/0");
    EXPECT_EQ(stockOf("D1"), "B1/粒:98");
    EXPECT_EQ(stockOf("D2"), "B2/盒:10");
}

TEST_F(CirculatedTest, AnAcceptedReportWhoseDecreaseFailsLeavesTheLinesIssuedAndSaysWhatThePlatformAccepted)
{
    failing("t_fail_l1b", "INSERT", "tb_pss_inventory_dec_record", "NEW.recipe_detail_id = 'L1b'");
    const QString before = state();
    const TDispenseResult r = DispenseEach("'R1','R2'", TTableSet::Current, 3);
    EXPECT_EQ(r.status, TDispenseStatus::DecreaseFailed);
    EXPECT_EQ(r.recipeNo, "R1");
    EXPECT_EQ(r.reported, QStringList({"R1"}));
    EXPECT_EQ(reportedIds(), QStringList({"C-R1"})); // the run stopped there
    EXPECT_EQ(state(), before);
    EXPECT_EQ(log->count(QStringLiteral("平台已接受发药，本地未能发药：R1 (C-R1: L1a, L1b)")), 1);
    EXPECT_EQ(log->lines(LOG_ERROR).filter("Dispensing.DispenseEach").size(), 2);
}

// A circulated visit charged with automatic dispensing: every report, then
// the accepted ones' marks and decreases in one transaction.
TEST_F(CirculatedTest, AfterTheChargeTheAcceptedOnesAreDispensedTogether)
{
    {
        // Refused report: that prescription stays charged and issued.
        ASSERT_TRUE(sim.setSwitch("/prescription/donePrescription",
                                  {{"reply", QJsonObject{{"code", "1"}, {"message", "no"}}}, {"times", 1}}));
        const TDispenseResult r = DispenseReported("'R1','R2'");
        EXPECT_EQ(r.status, TDispenseStatus::Skipped);
        EXPECT_EQ(r.skipped, QStringList({"R1"}));
        EXPECT_EQ(r.dispensed, QStringList({"R2"}));
        EXPECT_EQ(lineStates(), "L1a=1/0 L1b=1/0 L2a=2/0");
    }
    prescription("R3", "3", {"L3a:D1:1:粒"});
    QJsonArray heads = sim.state().value("prescriptions").toArray();
    heads << QJsonObject{{"prescriptionId", "C-R3"},
                         {"status", "1"},
                         {"prescriptionItemList", QJsonArray{QJsonObject{{"prescriptionItemId", "L3a"}}}}};
    ASSERT_TRUE(sim.clearSwitch("/prescription/donePrescription"));
    ASSERT_TRUE(sim.setState({{"prescriptions", heads}}));
    ASSERT_TRUE(sim.clearRequests());
    {
        // Both accepted; R3's decrease fails: R1's marks and stock go too.
        failing("t_fail_l3a", "INSERT", "tb_pss_inventory_dec_record", "NEW.recipe_detail_id = 'L3a'");
        const QString before = state();
        const TDispenseResult r = DispenseReported("'R1','R2','R3'");
        EXPECT_EQ(r.status, TDispenseStatus::DecreaseFailed);
        EXPECT_EQ(r.recipeNo, "R3");
        EXPECT_EQ(r.reported, QStringList({"R1", "R3"}));
        EXPECT_TRUE(r.dispensed.isEmpty());
        EXPECT_EQ(reportedIds(), QStringList({"C-R1", "C-R3"}));
        EXPECT_EQ(state(), before);
        EXPECT_EQ(log->count(QStringLiteral("平台已接受发药，本地未能发药：R1 (C-R1: L1a, L1b); R3 (C-R3: L3a)")), 1);
        adminExec("DROP TRIGGER t_fail_l3a");
    }
    const TDispenseResult r = DispenseReported("'R1','R2','R3'");
    EXPECT_EQ(r.status, TDispenseStatus::Dispensed);
    EXPECT_EQ(lineStates(), "L1a=2/0 L1b=2/0 L2a=2/0 L3a=2/0");
    EXPECT_EQ(stockOf("D1"), "B1/粒:92");
    // A return never calls the platform.
    ASSERT_TRUE(sim.clearRequests());
    EXPECT_EQ(TakeBack("'R1','R2','R3'", TTableSet::Current).status, TReturnStatus::Returned);
    EXPECT_TRUE(sim.requests().isEmpty());
    EXPECT_EQ(stockOf("D1"), "B1/粒:100");
    // Inside an open transaction nothing is sent.
    TDbTransaction open;
    EXPECT_EQ(DispenseReported("'R1'").status, TDispenseStatus::Failed);
    EXPECT_TRUE(sim.requests().isEmpty());
}

} // namespace
