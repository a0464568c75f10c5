// The sale-record page (药房发药), offscreen with a scripted message box and
// print window.
#include "DispensingFixture.h"
#include "PlatformSim.h"

#include "uModalScript.h"
#include "ufrmDispensingDrug.h"
#include "ufrmDrugSaleRecord.h"
#include "ufrmRecipePrn.h"

#include <QDateEdit>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <QTimeEdit>

using namespace disptest;

namespace {

// The tests seed visits with their charges and prescriptions, open the page, and act on it through
// cell clicks, double clicks and the button. Selecting a row fills the page's outpatient number
// and prescription lists, which printing and dispensing then work from. Modal windows are answered
// by the script: the print window is only recorded, while the dispensing dialog is driven by the
// test that needs it. Data must be seeded before open(), since showing the page runs its query.
class SaleRecordTest : public DispensingTest {
protected:
    void SetUp() override
    {
        DispensingTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        // RunConfig is shared by all tests, so the setting starts from a known value here and is
        // put back in TearDown, as one test turns it on.
        RunConfig.AutoDispendDrug = false;
        script = std::make_unique<TModalScript>();
        // Stands in for the user at the print window: it notes what the page handed over and
        // cancels. An entry such as "MZ1|'R2'|1|0|1" reads visit, prescriptions, Chinese flag,
        // histag and local flag.
        script->OnDialog("TfrmRecipePrn", [this](QDialog* d) {
            auto* p = static_cast<TfrmRecipePrn*>(d);
            prints << QStringLiteral("%1|%2|%3|%4|%5")
                          .arg(p->outpatientNo, p->RecipeNo)
                          .arg(p->IsChinese)
                          .arg(p->histag)
                          .arg(p->local_flag);
            return int(mrCancel);
        });
    }
    void TearDown() override
    {
        // The page is destroyed while the script still exists, and both before the base fixture
        // ends.
        page.reset();
        script.reset();
        RunConfig.AutoDispendDrug = false;
        DispensingTest::TearDown();
    }

    // A visit registered `minutesAgo` before now, with its patient and
    // case history.
    void visit(const QString& no, const QString& inType, const QString& flag, int minutesAgo,
               const QString& prefix = QStringLiteral("temp"), const QString& institution = QStringLiteral("INST1"))
    {
        // The time is taken from the database clock, so visits stay inside or outside the page's
        // range whatever day the test runs. Each further arg() fills the lowest placeholder left,
        // so the order of the calls matters.
        seed(QStringLiteral("INSERT INTO %1_clinic_reg (register_id, outpatient_no, reg_time, in_type, local_flag, "
                            "institution_id) VALUES ('REG-%2', '%2', NOW() - INTERVAL %3 MINUTE, '%4', '%5', '%6')")
                 .arg(prefix, no)
                 .arg(minutesAgo)
                 .arg(inType, flag, institution));
        seed(QStringLiteral("INSERT INTO %1_clinic_basic_info (basic_info_id, outpatient_no, patient_name, "
                            "institution_id) VALUES ('B-%2', '%2', '病人%2', '%3')")
                 .arg(prefix, no, institution));
        // The diagnosis text carries the table prefix, which lets the list show whether it was
        // read from the current or the history tables.
        seed(QStringLiteral("INSERT INTO %1_clinic_case_history (case_history_id, outpatient_no, diagnose_encry, "
                            "institution_id) VALUES ('CH-%2', '%2', '%1诊断%2', '%3')")
                 .arg(prefix, no, institution));
    }
    // A charge line of the visit.
    void cost(const QString& no, const QString& id, const char* receivable, const char* actual, const char* paid,
              const char* payment, const QString& prefix = QStringLiteral("temp"),
              const QString& institution = QStringLiteral("INST1"))
    {
        // The discount is worked out in the SQL from the two amounts: 10 receivable and 9 actual
        // store 1. The amounts go in unquoted, so they must be plain numbers.
        seed(QStringLiteral("INSERT INTO %1_clinic_cost_detail (cost_detail_id, outpatient_no, recipe_no, "
                            "receivable_money, actual_money, discount_money, is_payment, payment, institution_id) "
                            "VALUES ('%2', '%3', '0', %4, %5, %4 - %5, '%6', '%7', '%8')")
                 .arg(prefix, id, no, QLatin1String(receivable), QLatin1String(actual), QLatin1String(paid),
                      QLatin1String(payment), institution));
    }
    // Sets a prescription's header to the visit and its lines' drug type.
    void attach(const QString& recipe, const QString& no, const QString& drugType,
                const QString& prefix = QStringLiteral("temp"))
    {
        // These are updates, so prescription() must have created the rows first; otherwise they
        // match nothing and the visit stays without prescriptions. The visit number sits on the
        // header, the drug type on the lines.
        adminExec(QStringLiteral("UPDATE %1_clinic_recipe_collect SET outpatient_no = '%2' WHERE recipe_no = '%3'")
                      .arg(prefix, no, recipe));
        adminExec(QStringLiteral("UPDATE %1_clinic_recipe_detail SET drug_type = '%2' WHERE recipe_no = '%3'")
                      .arg(prefix, drugType, recipe));
    }
    TfrmDrugSaleRecord* open()
    {
        page = std::make_unique<TfrmDrugSaleRecord>();
        page->show(); // runs init
        return page.get();
    }
    int rowOf(const QString& no)
    {
        // Gives -1 for a visit that is not listed, so callers should pass only visits they expect
        // to see.
        for (int r = 0; r < page->fdqry_sale->rowCount(); ++r)
            if (page->fdqry_sale->Row(r).outpatient_no2 == no) return r;
        return -1;
    }
    // The shown cells of every row, "|"-joined.
    QString listed()
    {
        QStringList out;
        for (int r = 0; r < page->fdqry_sale->rowCount(); ++r) {
            QStringList cells;
            // The registration time is left out because it changes with every run, and the loop
            // stops before the hidden in_type column.
            for (int c = 0; c < TSaleRecordModel::colInType; ++c)
                if (c != TSaleRecordModel::colRegTime) cells << page->fdqry_sale->Text(r, c);
            out << cells.join(u'|');
        }
        return out.join(u'\n');
    }

    std::unique_ptr<TModalScript> script;
    std::unique_ptr<TfrmDrugSaleRecord> page;
    QStringList prints;
};

TEST_F(SaleRecordTest, TheListShowsPaidVisitsOfTheRangeWithTheSumsOfTheirPaidLines)
{
    visit("MZ1", "线下就诊", "1", 10); // paid in part, Western and herbal
    cost("MZ1", "c1", "10", "9", "1", "4");
    cost("MZ1", "c2", "5", "5", "1", "4");
    // This line is unpaid and must not count: MZ1 sums to 10 + 5 = 15 receivable, 9 + 5 = 14
    // actual and 1 discount.
    cost("MZ1", "c3", "7", "7", "0", "4");
    prescription("R1", "1", {"L1a:D1:5:粒"});
    prescription("R2", "1", {"L2a:D1:5:粒"});
    attach("R1", "MZ1", "西药");
    attach("R2", "MZ1", "中草药");
    visit("MZ2", "线下就诊", "1", 20); // paid lines sum to 0
    // The line is paid, yet an actual sum of 0 keeps the visit off the list.
    cost("MZ2", "c4", "3", "0", "1", "1");
    visit("MZ3", "药房售药", "4", 30); // a sale: no print links
    // Payment code 9 has no text of its own and is shown as 未知.
    cost("MZ3", "c5", "8", "8", "1", "9");
    prescription("R3", "4", {"L3a:D1:1:粒"});
    attach("R3", "MZ3", "西药");
    visit("MZ4", "处方流转", "3", 40, "tb"); // history
    cost("MZ4", "c6", "6", "6", "1", "2", "tb");
    // 60 * 24 * 4 minutes are four days, while the range starts at midnight two days back.
    visit("MZ5", "线下就诊", "1", 60 * 24 * 4); // before the range
    cost("MZ5", "c7", "6", "6", "1", "2");
    visit("MZ6", "线下就诊", "1", 50, "temp", "INST2"); // another institution
    cost("MZ6", "c8", "6", "6", "1", "2", "temp", "INST2");
    visit("MZ7", "网络问诊", "2", 50); // not a kind of this page
    cost("MZ7", "c9", "6", "6", "1", "2");

    open();
    EXPECT_TRUE(page->btn_dispensing->isVisibleTo(page.get()));
    EXPECT_EQ(page->dtp_start->date(), QDate::currentDate().addDays(-2));
    EXPECT_EQ(page->tm_start->time(), QTime(0, 0, 0));
    EXPECT_EQ(page->tm_end->time(), QTime(23, 59, 59));
    EXPECT_TRUE(page->cxgrd_sale->isColumnHidden(TSaleRecordModel::colInType));
    // The comparison covers the row order too, which the fixed row numbers below rely on: row 0 is
    // MZ1 and row 2 is MZ4.
    EXPECT_EQ(listed(), QString::fromUtf8("MZ1|病人MZ1|temp诊断MZ1|15.00|14.00|1.00|现金|已支付|打印|打印\n"
                                          "MZ3|病人MZ3|temp诊断MZ3|8.00|8.00|0.00|未知|已支付||\n"
                                          "MZ4|病人MZ4|tb诊断MZ4|6.00|6.00|0.00|支付宝|已支付||"));
    // The types of both prescriptions are gathered into one text, and MZ1 offers both print links.
    EXPECT_EQ(page->fdqry_sale->Row(0).drug_type, "中草药,西药");
    EXPECT_EQ(page->fdqry_sale->Row(2).histag, 1);

    // Every payment code's text.
    const char* codes[] = {"1", "2", "3", "4", "5", "0", ""};
    QStringList texts;
    for (const char* c : codes) texts << TDrugSaleRecordController::PaymentText(QString::fromLatin1(c));
    EXPECT_EQ(texts.join(u','), "微信,支付宝,积分,现金,银行卡,未知,未知");

    // A sale's print cells do nothing.
    page->CellClick(rowOf("MZ3"), TSaleRecordModel::colWesternPrint);
    page->CellClick(rowOf("MZ3"), TSaleRecordModel::colChinesePrint);
    EXPECT_TRUE(script->Messages.isEmpty());
    EXPECT_TRUE(script->Dialogs.isEmpty());
    // The clicks open nothing but still select the row, so its prescription is in the list.
    EXPECT_EQ(page->recipe_no_list, "'R3'");
}

TEST_F(SaleRecordTest, EachPrintTakesItsOwnPrescriptionsOnceAllAreDispensed)
{
    visit("MZ1", "线下就诊", "1", 10);
    cost("MZ1", "c1", "10", "10", "1", "4");
    prescription("R1", "1", {"L1a:D1:5:粒"});
    prescription("R2", "1", {"L2a:D1:1:粒"});
    prescription("R3", "1", {"L3a:D1:2:粒"});
    attach("R1", "MZ1", "西药");
    attach("R2", "MZ1", "中草药");
    attach("R3", "MZ1", "中成药");
    open();
    page->CellClick(0, TSaleRecordModel::colOutpatientNo);
    EXPECT_EQ(page->outpatient_no, "MZ1");
    EXPECT_EQ(page->recipe_no_list, "'R1','R2','R3'");
    EXPECT_EQ(page->recipe_collect_id_list, "'C-R1','C-R2','C-R3'");
    // 中成药 is printed with the Western prescriptions, and herbal ones go to a list of their own. R3
    // comes before R1 here although recipe_no_list has them the other way round, and the print
    // window receives this order.
    EXPECT_EQ(page->wdRecipeList, QStringList({"R3", "R1"}));
    EXPECT_EQ(page->cnRecipeList, QStringList({"R2"}));

    page->CellClick(0, TSaleRecordModel::colWesternPrint);
    EXPECT_EQ(script->MessageTexts(), QStringList({"请发药以后再打印处方！"}));
    // Only the two prescriptions of the Western print are marked dispensed; R2 stays issued to
    // show that it holds back its own print alone.
    adminExec("UPDATE temp_clinic_recipe_detail SET item_status = '2' WHERE recipe_no IN ('R1', 'R3')");
    page->CellClick(0, TSaleRecordModel::colWesternPrint);
    page->CellClick(0, TSaleRecordModel::colChinesePrint); // R2 still issued
    // One message came from the first Western click and one from the Chinese click; the Western
    // click between them printed without a word.
    EXPECT_EQ(script->MessageTexts().size(), 2);
    EXPECT_EQ(prints, QStringList({"MZ1|'R3','R1'|0|0|1"}));
    adminExec("UPDATE temp_clinic_recipe_detail SET item_status = '2' WHERE recipe_no = 'R2'");
    page->CellClick(0, TSaleRecordModel::colChinesePrint);
    EXPECT_EQ(prints.last(), "MZ1|'R2'|1|0|1");

    // A count that fails is not "all dispensed": a message, no window.
    adminExec("RENAME TABLE temp_clinic_recipe_detail TO temp_clinic_recipe_detail_away");
    // The last click's lists are still in place and their lines are all dispensed, so only the
    // failing count can stop this print.
    page->PrintRecipe(false);
    adminExec("RENAME TABLE temp_clinic_recipe_detail_away TO temp_clinic_recipe_detail");
    EXPECT_EQ(script->MessageTexts().last(), "读取处方的发药状态时发生错误，无法打印处方！");
    EXPECT_EQ(prints.size(), 2);
}

TEST_F(SaleRecordTest, DispensingOpensFromTheButtonOrADoubleClickOnlyWithAutomaticDispensingOff)
{
    visit("MZ1", "线下就诊", "1", 10);
    cost("MZ1", "c1", "10", "10", "1", "4");
    prescription("R1", "1", {"L1a:D1:5:粒"});
    attach("R1", "MZ1", "西药");
    visit("MZ2", "线下就诊", "1", 20); // no prescription
    cost("MZ2", "c2", "10", "10", "1", "4");
    // Runs when the page opens the dispensing dialog: it checks what was handed over and presses
    // the button as a user would, so the real dispensing happens inside the page's modal call.
    script->OnDialog("TfrmDispensingDrug", [&](QDialog* d) {
        auto* f = static_cast<TfrmDispensingDrug*>(d);
        EXPECT_EQ(f->RecipeNoList, "'R1'");
        EXPECT_EQ(f->recipe_collect_id_list, "'C-R1'");
        EXPECT_EQ(f->OutpatientNo, "MZ1");
        EXPECT_EQ(f->local_flag, "1");
        EXPECT_EQ(f->histag, 0);
        f->btn_inClick();
        return int(mrOk);
    });
    open();
    // No row has been selected yet, so there is nothing to dispense and the page only prompts.
    page->btn_dispensingClick();
    EXPECT_EQ(script->MessageTexts(), QStringList({"请选择要发药/退药的处方！"}));
    EXPECT_EQ(script->Messages.last().Icon, int(miPrompt));
    // The double click selects MZ2, but without prescriptions its list is empty and the same kind
    // of prompt follows.
    page->CellDblClick(rowOf("MZ2"));
    EXPECT_EQ(script->MessageTexts().size(), 2);

    QThread::msleep(150); // a second press within 100 ms is ignored
    page->CellDblClick(rowOf("MZ1"));
    EXPECT_EQ(script->Dialogs, QStringList({"TfrmDispensingDrug"}));
    EXPECT_EQ(script->MessageTexts().last(), "发药成功！");
    EXPECT_EQ(lineStates(), "L1a=2/0");
    // Reloading after the dialog drops the selection, so a further press needs a row chosen again.
    EXPECT_TRUE(page->outpatient_no.isEmpty()); // 查询 ran again

    // Automatic dispensing on: hidden, and a double click opens nothing.
    RunConfig.AutoDispendDrug = true;
    // The setting changed while the page was open; init() has to run again for the button to
    // follow it.
    page->init();
    EXPECT_FALSE(page->btn_dispensing->isVisibleTo(page.get()));
    // Waits out the 100 ms again, so that a dialog failing to open below is due to the setting and
    // not to the repeat guard.
    QThread::msleep(150);
    page->CellDblClick(rowOf("MZ1"));
    // The double click still selects the visit; it just goes no further.
    EXPECT_EQ(page->recipe_no_list, "'R1'");
    page->btn_dispensingClick();
    // The one dialog is from before the switch. Calling the button's handler directly opens none
    // either, so hiding the button is not the only barrier.
    EXPECT_EQ(script->Dialogs.size(), 1);
}

TEST_F(SaleRecordTest, ACirculatedVisitOffersWhatThePlatformStillLeavesToThisInstitution)
{
    TPlatformSim sim;
    ASSERT_TRUE(sim.start());
    RunConfig.Prescription_Server = sim.url();
    RunConfig.Token.set(QStringLiteral("TOKEN-SALE"));
    visit("LZ1", "处方流转", "3", 10);
    cost("LZ1", "c1", "10", "10", "1", "4");
    // Four prescriptions with one line each, such as P1 with line LP1, all belong to the same
    // visit, so one selection has to sort them all.
    for (const char* r : {"P1", "P2", "P3", "P4"}) {
        const QString no = QString::fromLatin1(r);
        prescription(no, "3", {u'L' + no + QStringLiteral(":D1:1:粒")});
        attach(no, "LZ1", "西药");
    }
    // Builds the platform's answer for one prescription. Status 1 is open and 2 is done, with
    // doneBy telling which institution did it; C001 is this one.
    auto head = [](const char* id, const char* status, const char* doneBy) {
        return QJsonObject{{"prescriptionId", id},  {"status", status},   {"doneInstitutionCode", doneBy},
                           {"age", 30},             {"expire", false},    {"prescriptionItemList", QJsonArray{}}};
    };
    // P1 open, P2 done here, P3 done by another institution, P4 unknown.
    ASSERT_TRUE(sim.setState({{"prescriptions", QJsonArray{head("C-P1", "1", ""), head("C-P2", "2", "C001"),
                                                           head("C-P3", "2", "C999")}}}));
    open();
    // The second round shows that selecting again gives the same lists after the first has removed
    // local rows.
    for (int round = 0; round < 2; ++round) {
        page->CellClick(0, TSaleRecordModel::colOutpatientNo);
        EXPECT_EQ(page->recipe_no_list, "'P1','P2'");
        EXPECT_EQ(page->recipe_collect_id_list, "'C-P1','C-P2'");
    }
    // The first selection asks about four prescriptions and the second about three, since P3 is
    // gone by then: 4 + 3 = 7.
    EXPECT_EQ(sim.requests("/prescription/getPrescription").size(), 7); // asked again on each selection
    // What another institution has dispensed is deleted locally, header and lines alike.
    EXPECT_EQ(count("temp_clinic_recipe_collect", "WHERE recipe_no = 'P3'"), 0);
    EXPECT_EQ(count("temp_clinic_recipe_detail", "WHERE recipe_no = 'P3'"), 0);
    // A prescription unknown to the platform is not offered, but its rows are kept, so it is asked
    // about again.
    EXPECT_EQ(count("temp_clinic_recipe_collect", "WHERE recipe_no = 'P4'"), 1);
}

} // namespace
