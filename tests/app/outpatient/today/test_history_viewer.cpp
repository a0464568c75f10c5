// The finished-visit viewer: a visit of the history tables read-only.
#include "../visit/VisitForm.h"

#include "uMoveVisitData.h"
#include "ufrmHistoryOutpatients.h"

#include <QListWidget>
#include <QPointer>
#include <QRadioButton>
#include <QTableWidget>

using namespace visitformtest;

namespace {

// The fixture builds a visit in the current tables, optionally moves it to the history tables, and
// opens the viewer on it. The tests differ in whether the move took place and in what they change
// afterwards.
class HistoryViewer : public VisitFormTest {
protected:
    // A registered visit with its case history, three prescriptions (two of
    // the signed-in doctor, the newer one second; one of another doctor) and
    // charge lines; moved to the history tables when `move`.
    QString visit(bool move = true)
    {
        const TRegVisitIds ids = registered();
        const QString no = ids.FOutpatientNo;
        // The outpatient number is part of the keys here and below, so several visits in one test
        // would not collide.
        adminExec("INSERT INTO temp_clinic_case_history (case_history_id, outpatient_no, diagnose_encry, "
                  "allergic_history, complain_encry, hpc_encry, past_history_enry, dispose_enry, institution_id) "
                  "VALUES ('H-" + no + "', '" + no + "', '感冒', '青霉素', '咳嗽', '受凉', '无', '咽炎', 'INST1')");
        // The times rise from A to C, so the other doctor's prescription C is the newest of all: a
        // list that forgot the doctor would show it first.
        const struct {
            const char* rx;
            const char* doctor;
            const char* time;
        } rxs[] = {{"A", "doc1", "2026-01-01 10:00:00"}, {"B", "doc1", "2026-01-01 11:00:00"},
                   {"C", "zhang", "2026-01-01 12:00:00"}};
        for (const auto& r : rxs) {
            const QString rno = no + "-" + r.rx;
            adminExec("INSERT INTO temp_clinic_recipe_collect (recipe_collect_id, recipe_no, outpatient_no, "
                      "doctor_code, institution_code, institution_id, create_time) VALUES ('C-" + rno + "', '" + rno +
                      "', '" + no + "', '" + r.doctor + "', 'C001', 'INST1', '" + r.time + "')");
            adminExec("INSERT INTO temp_clinic_recipe_detail (recipe_detail_id, recipe_no, recipe_collect_id, drug_code, "
                      "drug_name, institution_id) VALUES ('L-" + rno + "', '" + rno + "', 'C-" + rno + "', 'D-" +
                      r.rx + "', '药" + r.rx + "', 'INST1')");
        }
        // The move comes last so that the case history and the prescriptions are already there to
        // go with the registration.
        if (move) EXPECT_TRUE(MoveDataToHistory(no));
        return no;
    }
    std::unique_ptr<TfrmHistoryOutpatients> viewer(const QString& no, const QString& id = kIdMale)
    {
        auto v = std::make_unique<TfrmHistoryOutpatients>();
        // The id and the visit number must be set before show(), because the tests find the visit
        // loaded as soon as this helper returns.
        v->pnl_patient->edt_id_number->setText(id);
        v->outpatient_no = no;
        v->show();
        return v;
    }
    static QStringList items(QListWidget* l)
    {
        QStringList out;
        for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
        return out;
    }
};

TEST_F(HistoryViewer, AMovedVisitShownReadOnly)
{
    const QString no = visit();
    auto v = viewer(no);
    EXPECT_EQ(v->lbl_title->text(), QStringLiteral("历史就诊记录"));
    EXPECT_EQ(v->pnl_patient->edt_name->text(), QStringLiteral("病人甲"));
    EXPECT_EQ(v->edt_outpatient_no->text(), no);
    EXPECT_EQ(v->mmo_complain_encry->toPlainText(), QStringLiteral("咳嗽"));
    EXPECT_EQ(v->mmo_dispose_enry->toPlainText(), QStringLiteral("咽炎"));
    EXPECT_FALSE(v->pnl_patient->edt_name->isEnabled());
    EXPECT_FALSE(v->mmo_complain_encry->isEnabled());
    EXPECT_FALSE(v->pnl_patient->rbtn_w->isEnabled());
    // The address is split at its commas: the third part goes to edt_region3 and the fourth to the
    // home address field.
    EXPECT_EQ(v->pnl_patient->edt_region3->text(), QStringLiteral("东城区")); // 北京市,市辖区,东城区,一号
    EXPECT_EQ(v->pnl_patient->edt_home_address->text(), QStringLiteral("一号"));

    v->pgc->setCurrentIndex(1);
    // Another doctor's prescription is hidden; the newest is chosen first.
    EXPECT_EQ(items(v->lbx_recipelist), (QStringList{no + "-B", no + "-A"}));
    // The grid already holds the one line of B without a click, so the first entry is loaded
    // together with the list.
    ASSERT_EQ(v->grd_recipe->rowCount(), 1);
    EXPECT_EQ(v->grd_recipe->item(0, 0)->text(), QStringLiteral("D-B"));
    v->lbx_recipelist->setCurrentRow(1);
    // Setting the row in code does not emit a click, so the handler is called directly to load
    // prescription A.
    v->lbx_recipelistClick();
    ASSERT_EQ(v->grd_recipe->rowCount(), 1);
    EXPECT_EQ(v->grd_recipe->item(0, 1)->text(), QStringLiteral("药A"));
}

TEST_F(HistoryViewer, AVisitStillCurrentClearsTheHeaderButIdAndNumber)
{
    const QString no = visit(false);
    auto v = viewer(no);
    // The fields are filled with other values first; otherwise empty fields after the load would
    // prove nothing.
    v->pnl_patient->edt_name->setText(QStringLiteral("旧的"));
    v->pnl_patient->rbtn_w->setChecked(true);
    v->LoadHistoryVisit();
    EXPECT_TRUE(v->pnl_patient->edt_name->text().isEmpty());
    EXPECT_TRUE(v->pnl_patient->rbtn_m->isChecked());
    EXPECT_EQ(v->pnl_patient->edt_id_number->text(), kIdMale);
    EXPECT_EQ(v->edt_outpatient_no->text(), no);
    EXPECT_TRUE(v->mmo_complain_encry->toPlainText().isEmpty());
    v->pgc->setCurrentIndex(1);
    // Three prescriptions lie in the current tables, two of them this doctor's, so an empty list
    // shows that the viewer does not fall back to those tables.
    EXPECT_EQ(v->lbx_recipelist->count(), 0);
    EXPECT_EQ(v->grd_recipe->rowCount(), 0);
}

TEST_F(HistoryViewer, SumsAndAddress)
{
    const QString no = visit();
    auto v = viewer(no);
    // Without charge lines the sums read 0.00 and are not left blank.
    EXPECT_EQ(v->lbl_payment->text(), QStringLiteral("0.00"));
    EXPECT_EQ(v->lbl_payment1->text(), QStringLiteral("0.00"));
    // K1 and K2 are unpaid and give 12.5 + 3.3 = 15.80 from receivable_money. K4 is paid and gives
    // 18.40 from actual_money, not its receivable 20. K3 and K5 are refunded and count in neither
    // sum.
    adminExec("INSERT INTO tb_clinic_cost_detail (cost_detail_id, outpatient_no, recipe_no, receivable_money, "
              "actual_money, is_refund, is_payment, institution_id) VALUES "
              "('K1', '" + no + "', '0', 12.5, 0, 0, 0, 'INST1'), ('K2', '" + no + "', '0', 3.3, 0, 0, 0, 'INST1'), "
              "('K3', '" + no + "', '0', 99, 0, 1, 0, 'INST1'), ('K4', '" + no + "', '0', 20, 18.4, 0, 1, 'INST1'), "
              "('K5', '" + no + "', '0', 50, 50, 1, 1, 'INST1')");
    // The rows were inserted after the window opened, so the new sums show that selecting this
    // page reads the charges again.
    v->pgc->setCurrentIndex(2);
    EXPECT_EQ(v->lbl_payment->text(), QStringLiteral("15.80"));
    EXPECT_EQ(v->lbl_payment1->text(), QStringLiteral("18.40"));
    // Refunded lines are left out of the sums but still listed.
    EXPECT_EQ(v->grd_item->rowCount(), 5);

    adminExec("UPDATE tb_clinic_basic_info SET home_address = '省,市' WHERE outpatient_no = '" + no + "'");
    v->LoadHistoryVisit(); // two parts: the address fields stay as they were
    EXPECT_EQ(v->pnl_patient->edt_region3->text(), QStringLiteral("东城区"));
    EXPECT_EQ(v->pnl_patient->edt_home_address->text(), QStringLiteral("一号"));
}

TEST_F(HistoryViewer, OpeningASecondFreesTheFirst)
{
    const QString no = visit();
    // A QPointer turns null when its object is destroyed, which lets the test watch the first
    // window without owning it.
    QPointer<TfrmHistoryOutpatients> first;
    int shown = 0;
    script->OnDialog(QStringLiteral("TfrmHistoryOutpatients"), [&](QDialog* d) {
        // Only the first window is remembered; the second call must not overwrite the pointer
        // being watched.
        if (++shown == 1) first = static_cast<TfrmHistoryOutpatients*>(d);
        EXPECT_EQ(TfrmHistoryOutpatients::Current(), d);
        return int(QDialog::Rejected);
    });
    // The owner outlives both calls, so its destructor can't be what frees the first window.
    QWidget owner;
    ShowHistoryOutpatients(&owner, kIdMale, no, {}, {});
    ASSERT_TRUE(first); // its deletion is still pending
    ShowHistoryOutpatients(&owner, kIdMale, no, {}, {});
    EXPECT_EQ(shown, 2);
    EXPECT_FALSE(first);
}

} // namespace
