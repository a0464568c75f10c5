// The charge window: showing, choosing, discounts and the charge as the user
// drives them (message boxes scripted).
#include "ChargeDb.h"

#include "uModalScript.h"
#include "ufrm_clinic_cost.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QTimer>

using namespace chargetest;

namespace {

// Each test gets its own message script, platform simulator and at most one open window. The tests
// act through the window's handlers and then check three places: the widgets, the database tables
// and the scripted message boxes.
class ChargeWindowTest : public ChargeDbTest {
protected:
    // A fatal failure or skip inside the base SetUp returns from that function alone, so it is
    // checked here before going on. The simulator must run before its address goes into RunConfig,
    // and it starts out knowing one prescription, C1.
    void SetUp() override
    {
        ChargeDbTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        ASSERT_TRUE(sim.start());
        RunConfig.Prescription_Server = sim.url();
        RunConfig.Token.set(QStringLiteral("TOKEN-CHARGE"));
        ASSERT_TRUE(sim.setState({{"prescriptions", QJsonArray{Head("C1", "1")}}}));
    }
    void TearDown() override
    {
        // Runs even when SetUp stopped early; w is then null and the delete does nothing. The
        // window goes first, while the base fixture's environment still exists.
        delete w.data();
        ChargeDbTest::TearDown();
    }
    // Replaces any earlier window, so calling it again makes a new window read the current tables.
    // The visit, flag and list are set before show(), because the tests expect the lines to be
    // loaded and chosen once it is shown.
    Tfrm_clinic_cost* open(int flag, const QString& list = {})
    {
        delete w.data();
        w = new Tfrm_clinic_cost;
        w->outpatient_no = "MZ1";
        w->SetLocalFlag(flag);
        w->SetRecipeNoList(list);
        w->show();
        QApplication::processEvents();
        return w;
    }
    // Gives -1 for a line the grid does not list, so assert on the row before clicking a line that
    // may be absent.
    int row(const QString& id) { return w->cost_model->RowOf(id); }
    // Calls the grid's handler directly instead of sending a mouse event, so the result can be
    // checked as soon as it returns.
    void click(const QString& id, int column = TCostLineModel::colSelect) { w->GridClick(row(id), column); }
    // Reads in_select from the table, not the ticks in the grid, with one digit per id in the
    // order asked: "1100" for K1 to K4 means K1 and K2 are chosen.
    QString chosen(const QStringList& ids)
    {
        QString s;
        for (const QString& id : ids) s += stored("temp_clinic_cost_detail", "in_select", "cost_detail_id", id) == "是" ? "1" : "0";
        return s;
    }
    // Receivable, discount and paid as one text, such as "25.00/1.00/24.00"; three empty boxes
    // give "//".
    QString boxes() { return w->edt_receivable->text() + "/" + w->edt_discount->text() + "/" + w->edt_paid->text(); }
    // An unknown name makes findText return -1, which leaves the box with no method chosen instead
    // of failing here.
    void pay(const QString& name = "现金") { w->cbb_payment->setCurrentIndex(w->cbb_payment->findText(name)); }

    TModalScript script;
    TPlatformSim sim;
    // The window can close by itself after a charge. QPointer turns null if it is deleted, so
    // tests check w before using it.
    QPointer<Tfrm_clinic_cost> w;
};

TEST_F(ChargeWindowTest, ShowingChoosesTheUnpaidLines)
{
    seed();
    // The two paid lines start out ticked, so "1100" below proves that showing the window also
    // unticks paid lines, besides ticking the unpaid ones.
    adminExec("UPDATE temp_clinic_cost_detail SET is_payment = '1', in_select = '是' WHERE cost_detail_id IN ('K3', 'K4')");
    open(1);
    EXPECT_EQ(w->windowTitle(), "门诊收费");
    EXPECT_EQ(w->lbl_title->text(), "收费/退费");
    EXPECT_EQ(w->edt_outpatient_no->text(), "MZ1");
    EXPECT_EQ(chosen({"K1", "K2", "K3", "K4"}), "1100");
    // K1 and K2 alone: 20.00 + 5.00 receivable, less 1.00 discount, leaves 24.00.
    EXPECT_EQ(boxes(), "25.00/1.00/24.00");
    EXPECT_EQ(w->cbb_payment->count(), 2);            // the usable ones, by sort
    EXPECT_EQ(w->cbb_payment->itemText(0), "现金");
    EXPECT_EQ(w->cbb_payment->currentIndex(), -1);
    EXPECT_FALSE(w->btn_recede->isVisible());
    EXPECT_EQ(w->cost_model->rowCount(), 4);
    EXPECT_EQ(w->cost_model->index(row("K3"), TCostLineModel::colState).data().toString(), "已收费");
    EXPECT_EQ(w->cost_model->index(row("K1"), TCostLineModel::colState).data().toString(), "未收费");
    EXPECT_EQ(w->cost_model->index(row("K2"), TCostLineModel::colReceivable).data().toString(), "5.00");
    EXPECT_EQ(w->lbl_hint->text(), "温馨提示：选择项目为处方时，系统会自动选取整张处方的全部项目。");

    // an empty visit number shows nothing, and a charge finds nothing chosen
    delete w.data();
    w = new Tfrm_clinic_cost;
    w->show();
    QApplication::processEvents();
    EXPECT_EQ(w->cost_model->rowCount(), 0);
    EXPECT_EQ(boxes(), "//");
    // The test picks no payment method either, yet the message is about the missing lines.
    w->btn_inClick();
    EXPECT_EQ(script.Messages.last().Msg, "未选择需要收费的项目！");
    EXPECT_EQ(script.Messages.last().Caption, "提示");
}

TEST_F(ChargeWindowTest, TickingFollowsTheVisitsFlag)
{
    struct Case {
        int flag;
        QStringList clicks;   // the select column of these lines, in order
        const char* after;    // in_select of K1, K2, K3
    } cases[] = {
        {1, {"K1"}, "000"},          // a clinic prescription: whole
        {1, {"K1", "K2"}, "111"},
        {3, {"K1"}, "011"},          // circulated: line by line
        {3, {"K1", "K1"}, "111"},
        {4, {"K1"}, "000"},          // a sale: unticking clears the prescription
        {4, {"K1", "K2"}, "010"},    // ... ticking takes the one line
    };
    // Every case starts from emptied and reseeded tables, since the clicks write in_select and
    // would otherwise carry over. With flag 4, for example, K1 takes 111 to 000 and K2 then gives
    // 010, where flag 1 would give 111.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.flag << " " << c.clicks.join(',').toStdString());
        clearAll();
        seed(QString::number(c.flag));
        open(c.flag);
        // The expected results assume all three lines start ticked; without this check a wrong
        // start could look like a wrong toggle.
        ASSERT_EQ(chosen({"K1", "K2", "K3"}), "111");
        for (const QString& id : c.clicks) click(id);
        EXPECT_EQ(chosen({"K1", "K2", "K3"}), c.after);
        EXPECT_TRUE(script.Messages.isEmpty()) << script.MessageTexts().join('\n').toStdString();
    }
}

TEST_F(ChargeWindowTest, PaidAndUnpaidLinesAreNeverChosenTogether)
{
    seed();
    adminExec("UPDATE temp_clinic_cost_detail SET is_payment = '1' WHERE cost_detail_id = 'K4'");
    open(1);
    // Opening has ticked the unpaid lines, so ticking the paid K4 would mix the two kinds. The
    // click is refused and K4 stays unticked.
    click("K4");
    ASSERT_EQ(script.Messages.size(), 1);
    EXPECT_EQ(script.Messages.last().Msg, "不能同时选择[已收费]和[未收费]的项目！");
    EXPECT_EQ(chosen({"K4"}), "0");
    // Turns the choice round behind the open window: now just the paid K4 is ticked. The next
    // click must go by the table, because by the earlier ticks K1 would simply be unticked without
    // a message. This direction has its own wording, without brackets.
    adminExec("UPDATE temp_clinic_cost_detail SET in_select = IF(cost_detail_id = 'K4', '是', '否')");
    click("K1");
    ASSERT_EQ(script.Messages.size(), 2);
    EXPECT_EQ(script.Messages.last().Msg, "不能同时选择已收费和未收费的项目！");
    EXPECT_EQ(chosen({"K1"}), "0");
    // a paid line alone switches to the refund view; a fee line is refundable (no drug handed out)
    click("K4", TCostLineModel::colName);
    EXPECT_TRUE(w->btn_recede->isVisible());
    EXPECT_TRUE(w->btn_recede->isEnabled());
    EXPECT_FALSE(w->btn_in->isVisible());
    EXPECT_EQ(w->lbl_receivable->text(), "应退金额");
    EXPECT_EQ(w->lbl_paid->text(), "实退金额");
}

TEST_F(ChargeWindowTest, DiscountsAreKeptWithinTheReceivableAmount)
{
    const struct {
        const char* text;
        bool accepted;
    } mask[] = {{"1", true}, {"1234567", true}, {"12.5", true}, {"12.50", true}, {"12345678", false},
                {"12.505", false}, {"-1", false}, {"1e3", false}, {".5", false}};
    // Tests the mask alone, without a window. Unfinished input counts as not accepted, because the
    // result is compared with Acceptable. Up to seven whole digits and two decimals pass.
    QRegularExpressionValidator v(QRegularExpression(QString::fromLatin1(TDiscountDelegate::Mask)));
    for (const auto& m : mask) {
        // validate() takes its text by non-const reference, so it needs a QString of its own.
        QString t = m.text;
        int pos = 0;
        EXPECT_EQ(v.validate(t, pos) == QValidator::Acceptable, m.accepted) << m.text;
    }

    seed();
    open(1);
    // The click on the discount column is what opens the cell for editing; the flags and the
    // editor are checked after it.
    click("K4", TCostLineModel::colDiscount);
    const QModelIndex cell = w->cost_model->index(row("K4"), TCostLineModel::colDiscount);
    ASSERT_TRUE(w->cost_model->flags(cell) & Qt::ItemIsEditable);
    EXPECT_TRUE(w->grd_cost->findChild<QLineEdit*>("edt_discount_cell"));
    // Writes to the model as the editor would, bypassing the mask. 12.50 is well formed but
    // exceeds K4's receivable 10.00, so the amount check has to refuse it, and both table and grid
    // must be back at zero.
    w->cost_model->setData(cell, "12.50", Qt::EditRole);
    QApplication::processEvents();
    ASSERT_FALSE(script.Messages.isEmpty());
    EXPECT_EQ(script.Messages.last().Msg, "优惠金额不能大于应收金额！");
    EXPECT_EQ(stored("temp_clinic_cost_detail", "discount_money", "cost_detail_id", "K4"), "0.0000");
    EXPECT_EQ(w->cost_model->index(row("K4"), TCostLineModel::colDiscount).data().toString(), "0.00");

    click("K4", TCostLineModel::colDiscount);
    // The index is fetched again instead of reusing cell, since a QModelIndex must not be kept
    // across changes to its model.
    w->cost_model->setData(w->cost_model->index(row("K4"), TCostLineModel::colDiscount), "2.5", Qt::EditRole);
    QApplication::processEvents();
    EXPECT_EQ(stored("temp_clinic_cost_detail", "discount_money", "cost_detail_id", "K4"), "2.5000");
    // All four lines: 43.00 receivable, discounts 1.00 + 2.50 = 3.50, leaving 39.50.
    EXPECT_EQ(boxes(), "43.00/3.50/39.50");
    // the prescription keeps its own discount
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "discount_money", "recipe_collect_id", "C1"), "0.0000");

    // a paid line's discount is not editable, nor is another column
    click("K1", TCostLineModel::colName);
    EXPECT_FALSE(w->cost_model->flags(w->cost_model->index(row("K1"), TCostLineModel::colDiscount)) & Qt::ItemIsEditable);
    // Marks the lines paid while the window is open; the next click has to notice it.
    adminExec("UPDATE temp_clinic_cost_detail SET is_payment = '1', in_select = '否'");
    click("K1", TCostLineModel::colDiscount);
    EXPECT_FALSE(w->cost_model->flags(w->cost_model->index(row("K1"), TCostLineModel::colDiscount)) & Qt::ItemIsEditable);
}

TEST_F(ChargeWindowTest, ChargingFromTheWindow)
{
    seed();
    // the visit's registration fee has its cash row already: the charge's rows join it
    adminExec("INSERT INTO tb_current_list (tcl_id, balance, direction, order_no, remark, deal_type, institution_id) "
              "VALUES ('REG1', 10, '收入', 'MZ1', '收费', '6', 'INST1')");
    open(1);
    // no payment method chosen: nothing written
    const QString before = snapshot();
    // Lines are chosen but no method is, so the charge must stop before its first write; the
    // snapshot proves it.
    w->btn_inClick();
    EXPECT_EQ(script.Messages.last().Msg, "请选择支付方式！");
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(w->btn_in->isEnabled());

    // a failing cash row: nothing changed, the message, 收费 enabled again
    adminExec("CREATE TRIGGER trg_fail BEFORE INSERT ON tb_current_list FOR EACH ROW "
              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'no cash row'");
    pay();
    w->btn_inClick();
    EXPECT_TRUE(script.Messages.last().Msg.startsWith("处理数据时生发错误！")) << script.Messages.last().Msg.toStdString();
    // The cash row is one of several writes in a charge. When it fails, the others must be undone
    // too, or lines would count as paid without a cash entry.
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(w->btn_in->isEnabled());
    adminExec("DROP TRIGGER trg_fail");

    // the fee line left for later; 否 keeps the window with the grid re-read
    click("K4");
    ASSERT_EQ(chosen({"K1", "K2", "K3", "K4"}), "1110");
    pay();
    // Answers are queued in the order the boxes appear: first the completion message, then the
    // question about unpaid lines.
    script.Answer(mrOk);
    script.Answer(mrNo);
    w->btn_inClick();
    const QStringList texts = script.MessageTexts();
    ASSERT_GE(texts.size(), 2);
    // Messages from the earlier attempts are still in the list, so the newest two are addressed
    // from its end.
    EXPECT_EQ(texts.at(texts.size() - 2), "收费完成！");
    EXPECT_EQ(texts.last(), "还有未收费项目，是否退出？");
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->cost_model->index(row("K1"), TCostLineModel::colState).data().toString(), "已收费");
    // K1 to K3 come to 33.00 less 1.00 discount. The registration row is excluded because it
    // belongs to the same visit.
    EXPECT_EQ(scalar("SELECT CAST(balance AS CHAR) FROM tb_current_list WHERE tcl_id <> 'REG1'").toString(), "32.0000");

    // the rest: the window closes by itself after "收费完成！"
    click("K4");
    pay("微信");
    // K4 was the last unpaid line, so no question follows and no answer is queued.
    w->btn_inClick();
    EXPECT_EQ(script.MessageTexts().last(), "收费完成！");
    EXPECT_FALSE(w && w->isVisible());
    // The registration row plus one row for each of the two successful charges.
    EXPECT_EQ(count("tb_current_list", "WHERE order_no = 'MZ1' AND direction = '收入'"), 3);
    // an empty payment list
    adminExec("DELETE FROM tb_dict_basics");
    // Makes K4 chargeable again, so that the charge gets past the check for chosen lines and
    // reaches the empty payment list.
    adminExec("UPDATE temp_clinic_cost_detail SET is_payment = '0', in_select = '是' WHERE cost_detail_id = 'K4'");
    open(1);
    w->btn_inClick();
    EXPECT_EQ(script.MessageTexts().last(), "请添加收款方式字典！");
}

// Flag 3: the window lists, totals and charges only the prescriptions still
// open here; while the platform is asked it takes no input and says so.
TEST_F(ChargeWindowTest, CirculatedPrescriptionsOnlyTheListedOnesAreCharged)
{
    seed("3");
    // R2 exists in the clinic's tables, unpaid and ticked, but the simulator was told about C1
    // alone.
    adminExec("INSERT INTO temp_clinic_recipe_collect (recipe_collect_id, recipe_no, outpatient_no, status, is_payment, "
              "local_flag, institution_id) VALUES ('C2', 'R2', 'MZ1', '1', '0', '3', 'INST1')");
    adminExec("INSERT INTO temp_clinic_cost_detail (cost_detail_id, outpatient_no, recipe_no, item_id, receivable_money, "
              "is_payment, in_select, local_flag, institution_id) VALUES ('K20', 'MZ1', 'R2', 'D9', 3, '0', '是', '3', 'INST1')");
    adminExec("DELETE FROM temp_clinic_cost_detail WHERE cost_detail_id = 'K4'");
    open(3);
    EXPECT_EQ(w->cost_model->rowCount(), 3);   // R2 is unknown to the platform: not listed
    EXPECT_EQ(row("K20"), -1);
    // K20's 3.00 is missing from the total although its row is ticked.
    EXPECT_EQ(boxes(), "33.00/1.00/32.00");

    ASSERT_TRUE(sim.setSwitch("/prescription/payPrescription", QJsonObject{{"delayMs", 800}}));
    QString waitText;
    bool gridEnabled = true, inEnabled = true;
    // Fires halfway through the 800 ms delay, while btn_inClick() is still waiting, and records
    // what the user would see. The starting values are the opposite of those expected, so a timer
    // that did not fire in time fails the test.
    QTimer::singleShot(400, [&] {
        waitText = w->lbl_wait->isVisible() ? w->lbl_wait->text() : QString();
        gridEnabled = w->grd_cost->isEnabled();
        inEnabled = w->btn_in->isEnabled();
        EXPECT_TRUE(script.Messages.isEmpty());
    });
    pay();
    w->btn_inClick();
    EXPECT_FALSE(waitText.isEmpty());
    EXPECT_FALSE(gridEnabled);
    EXPECT_FALSE(inEnabled);
    EXPECT_EQ(script.MessageTexts().value(0), "收费完成！");
    // A line that was not listed must stay unpaid even though its in_select is 是.
    EXPECT_EQ(stored("temp_clinic_cost_detail", "is_payment", "cost_detail_id", "K20"), "0");
    EXPECT_EQ(scalar("SELECT CAST(balance AS CHAR) FROM tb_current_list WHERE tcl_id <> 'REG1'").toString(), "32.0000");

    // charged here and refunded: listed, but not chargeable again
    adminExec("UPDATE temp_clinic_cost_detail SET is_payment = '0', in_select = '是', actual_money = 0");
    ASSERT_TRUE(sim.setState({{"prescriptions", QJsonArray{Head("C1", "2", "C001")}}}));
    // The local rows say unpaid and ticked again, so the disabled charge below can come only from
    // what the platform now reports.
    open(3);
    EXPECT_EQ(row("K20"), -1);
    ASSERT_GE(row("K1"), 0);
    click("K1", TCostLineModel::colName);
    EXPECT_FALSE(w->btn_in->isEnabled());
    EXPECT_FALSE(w->cbb_payment->isVisible());
    EXPECT_FALSE(w->lbl_payment->isVisible());
    click("K1", TCostLineModel::colDiscount);
    EXPECT_FALSE(w->cost_model->flags(w->cost_model->index(row("K1"), TCostLineModel::colDiscount)) & Qt::ItemIsEditable);
}

} // namespace
