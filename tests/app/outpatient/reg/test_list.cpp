// The registration page: the day's list, its refusals, and the dialog it
// opens for 挂号, 退费 and 修改.
#include "RegForm.h"

#include "ufrmClincReg.h"

#include <QTableView>
#include <QTimeEdit>

using namespace regtest;

namespace {

// Builds the registration page over rows inserted straight into the current tables and checks what
// it lists, how it words each state and which actions it refuses. addReg writes a registration and
// its patient under one number, and rowOf turns that number back into a grid row. Rows go in
// before the page is built, because the first checks read the list without a search. Dialogs are
// played by callbacks put on script before the button handler runs; they fill in the real dialog,
// save, and hand back its result.
class RegList : public RegFormTest {
protected:
    // A registration of the dialog (tag 0) or a quick visit (tag 1) at a time.
    void addReg(const QString& no, const QString& time, int tag = 0, int state = 2, int back = 0)
    {
        // arg(no, time) fills %1 and %2 in one pass; each number after it takes the lowest marker
        // left, so tag, state and back must stay in the order of %3, %4 and %5.
        adminExec(QStringLiteral("INSERT INTO temp_clinic_reg (register_id, outpatient_no, patient_id, reg_time, "
                                 "reg_tag, clinic_state, is_back_no, division_name, accept_doctor, create_time) VALUES "
                                 "('R-%1', '%1', 'BR-%1', '%2', %3, %4, %5, '内科', '张医生', NOW())")
                      .arg(no, time).arg(tag).arg(state).arg(back));
        // Shares patient_id 'BR-' plus the number with the registration above. The sex '2' is what
        // the list test reads back as 女.
        adminExec(QStringLiteral("INSERT INTO temp_clinic_basic_info (basic_info_id, patient_id, patient_name, sex, "
                                 "id_number, age, create_time) VALUES ('B-%1', 'BR-%1', '病人%1', '2', '%2', '36', NOW())")
                      .arg(no, kIdMale));
    }
    // Looks the number up in the model's hidden column, so tests need not know the sort order. The
    // result -1 also serves as the proof that a row is not listed.
    static int rowOf(TfrmClincReg& page, const QString& no)
    {
        for (int r = 0; r < page.fdqry_ClincReg->rowCount(); ++r)
            if (page.fdqry_ClincReg->Hidden(r, TClincRegListModel::OutpatientNo) == no) return r;
        return -1;
    }
};

TEST_F(RegList, TodaysRegistrationsOfTheDialog)
{
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    const QString yesterday = QDate::currentDate().addDays(-1).toString("yyyy-MM-dd");
    // A and B lie on the first and last second of today and C one second before A, so both ends of
    // the day have to be included.
    addReg("A", today + " 00:00:00");
    addReg("B", today + " 23:59:59", 0, 1, 0);
    addReg("C", yesterday + " 23:59:59");
    addReg("D", today + " 12:00:00", 1);   // a quick visit
    addReg("E", today + " 08:00:00", 0, 2, 1);
    TfrmClincReg page;
    page.show();
    // A, B and E remain: C falls out by its date and D by its tag, while the refunded E is still
    // listed.
    ASSERT_EQ(page.fdqry_ClincReg->rowCount(), 3);
    EXPECT_EQ(page.fdqry_ClincReg->Hidden(0, TClincRegListModel::OutpatientNo), QStringLiteral("B"));   // newest first
    EXPECT_EQ(rowOf(page, "C"), -1);
    EXPECT_EQ(rowOf(page, "D"), -1);
    const int b = rowOf(page, "B");
    const int e = rowOf(page, "E");
    EXPECT_EQ(page.fdqry_ClincReg->Text(b, 3), QStringLiteral("女"));
    // Columns 6 and 8 vary separately: B was stored with state 1 and back 0, E with state 2 and
    // back 1.
    EXPECT_EQ(page.fdqry_ClincReg->Text(b, 6), QStringLiteral("已就诊"));
    EXPECT_EQ(page.fdqry_ClincReg->Text(b, 8), QStringLiteral("已挂号"));
    EXPECT_EQ(page.fdqry_ClincReg->Text(e, 6), QStringLiteral("未就诊"));
    EXPECT_EQ(page.fdqry_ClincReg->Text(e, 8), QStringLiteral("已退费"));
    EXPECT_EQ(page.fdqry_ClincReg->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("姓名"));
    EXPECT_FALSE(page.btn_regedit->isVisible());

    // A wider range finds yesterday's too.
    page.dtp_sdate->setDate(QDate::currentDate().addDays(-1));
    page.btn_find->click();
    // C joins the three. D stays out although it is in the range, so the search keeps the tag
    // condition.
    EXPECT_EQ(page.fdqry_ClincReg->rowCount(), 4);
}

TEST_F(RegList, RefusalsOfRefundAndChange)
{
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    addReg("SEEN", today + " 09:00:00", 0, 1, 0);
    addReg("BACK", today + " 10:00:00", 0, 2, 1);
    addReg("OPEN", today + " 11:00:00", 0, 2, 0);
    TfrmClincReg page;
    page.show();
    page.btn_backClick();
    EXPECT_EQ(lastMessage(), QStringLiteral("请选择要退费的记录！"));
    const struct {
        const char* no;
        bool backEnabled;
        const char* refund;
        const char* change;
    } cases[] = {{"SEEN", false, "当前挂号已就诊，不允许退费！", "当前挂号已就诊，不允许修改！"},
                 {"BACK", false, "当前挂号已退费！", "当前挂号已退费，不允许修改！"}};
    for (const auto& c : cases) {
        page.cxgrdbtblvwTasksCellClick(rowOf(page, c.no));
        EXPECT_EQ(page.btn_back->isEnabled(), c.backEnabled) << c.no;
        // The handler is called directly although the button is disabled, so this reaches the
        // check inside the handler and not just the button's state.
        page.btn_backClick();
        EXPECT_EQ(lastMessage(), QString::fromUtf8(c.refund)) << c.no;
        page.btn_regeditClick();
        EXPECT_EQ(lastMessage(), QString::fromUtf8(c.change)) << c.no;
    }
    // Every refusal above came before a dialog was opened.
    EXPECT_TRUE(script->Dialogs.isEmpty());
    page.cxgrdbtblvwTasksCellClick(rowOf(page, "OPEN"));
    EXPECT_TRUE(page.btn_back->isEnabled());
}

TEST_F(RegList, RegisterThenRefundThroughPageAndDialog)
{
    TfrmClincReg page;
    page.show();
    QString no;
    script->OnDialog("TfrmClincRegEdit", [&](QDialog* dlg) {
        auto* d = static_cast<TfrmClincRegEdit*>(dlg);
        EXPECT_EQ(d->Tag(), 0);
        d->pnl_patient->edt_id_number->setText(kIdMale);
        d->pnl_patient->edt_name->setText(QStringLiteral("新病人"));
        d->pnl_patient->edt_home_phone->setText(QStringLiteral("13800000000"));
        choose(*d, d->edt_DivisionName, QStringLiteral("内科"));
        choose(*d, d->edt_AcceptDoctor, QStringLiteral("张医生"));
        d->cbb_payment->setCurrentText(QStringLiteral("现金"));
        d->btn_SaveRegClick();
        // Kept for the second half, where the refund dialog must arrive with the same number.
        no = d->FOutpatientNo;
        return d->result();
    });
    page.btn_regClick();
    EXPECT_EQ(lastMessage(), QStringLiteral("挂号成功！"));
    ASSERT_EQ(page.fdqry_ClincReg->rowCount(), 1);
    EXPECT_EQ(page.fdqry_ClincReg->Text(0, 0), QStringLiteral("新病人"));

    // 退费 of that row.
    script->OnDialog("TfrmClincRegEdit", [&](QDialog* dlg) {
        auto* d = static_cast<TfrmClincRegEdit*>(dlg);
        // Tag 2 is the refund: number and patient are already loaded, so the callback saves
        // without typing anything.
        EXPECT_EQ(d->Tag(), 2);
        EXPECT_EQ(d->FOutpatientNo, no);
        EXPECT_EQ(d->pnl_patient->edt_name->text(), QStringLiteral("新病人"));
        d->btn_SaveRegClick();
        return d->result();
    });
    page.cxgrdbtblvwTasksCellClick(0);
    page.btn_backClick();
    EXPECT_EQ(lastMessage(), QStringLiteral("退费成功！"));
    ASSERT_EQ(page.fdqry_ClincReg->rowCount(), 1);
    EXPECT_EQ(page.fdqry_ClincReg->Text(0, 8), QStringLiteral("已退费"));
    page.cxgrdbtblvwTasksCellClick(0);
    EXPECT_FALSE(page.btn_back->isEnabled());
    // Registering and refunding leave two cash entries under the one number; the refund does not
    // erase the first.
    EXPECT_EQ(cash(no).size(), 2);
}

} // namespace
