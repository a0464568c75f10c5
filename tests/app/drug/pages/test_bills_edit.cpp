// The bill editors: their checks (message and focused cell), storing new
// and changed bills with the audit in one transaction (a failed audit
// leaves nothing and the editor open), the refusal of a bill another
// workstation audited meanwhile, and the lookups that add lines.
#include "DrugFixture.h"

#include "uModalScript.h"
#include "uRunConfigEntity.h"
#include "ufrmCheckBillsEdit.h"
#include "ufrmDictRetrievalRrugInventory.h"
#include "ufrmInBillsEdit.h"
#include "ufrmOutBillsEdit.h"
#include "ufrm_dict_retrieval_general.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>

using namespace drugtest;

namespace {

// Gives the date as the text that the grid cells and the SQL literals here both take. 0 is today
// and a negative number lies in the past. It reads the local clock, while stock() counts from the
// server's CURDATE(), so the edge cases around today need both clocks on the same date.
QString day(int fromToday) { return QDate::currentDate().addDays(fromToday).toString(QStringLiteral("yyyy-MM-dd")); }

// A lookup opens inside the click on btn_add, so its handler must be queued with pickDrug() or
// pickStock() before press() is called. Message texts collect in script and are read back through
// said().
class BillsEditTest : public DrugDbTest {
protected:
    void SetUp() override
    {
        DrugDbTest::SetUp();
        // A fatal assertion or a skip in the base SetUp() returns only from that function, so
        // without this test the inserts below would still run.
        if (HasFatalFailure() || IsSkipped()) return;
        // One number counter per document prefix, starting at 0. The first purchase bill of a test
        // therefore draws 1 and its number ends in 0001.
        for (const char* code : {"RK", "CGRK", "PYRK", "QTRK", "THCK", "PKCK", "QTCK", "XSCK", "PD"})
            adminExec(QStringLiteral("INSERT INTO tb_sys_param (param_code, param_name, param_value, create_time) "
                                     "VALUES ('%1', '%1', '0', '2020-01-01 00:00:00')")
                          .arg(QLatin1String(code)));
        // Two drugs that differ where the tests need it: ID-BLG has is_piece '0' and so offers
        // only its pack unit, ID-AMX has '1'. The pinyin codes are what the lookups type ("blg",
        // "amx"), and the prices 15 and 24 return in the expected values, so a change here reaches
        // many assertions.
        adminExec(QStringLiteral(
            "INSERT INTO tb_dict_drug (drug_id, drug_code, drug_name, py_code, wb_code, specification, "
            "drug_manufacture, preparation_unit_name, pack_name, retail_price, is_piece, is_usable, institution_id) "
            "VALUES ('ID-BLG', 'ZC0001', '板蓝根颗粒', 'BLGKL', 'SASJO', '10g*20袋', '中药厂', '袋', '盒', 15, '0', 1, "
            "'INST1'), ('ID-AMX', 'XY0001', '阿莫西林胶囊', 'AMXLJN', 'BAIW', '0.25g*24粒', '制药厂', '粒', '盒', 24, "
            "'1', 1, 'INST1')"));
    }

    // click() is synchronous: a modal dialog opened by the button has been answered and closed by
    // the time this returns. Qt ignores click() on a disabled button, so a press alone proves
    // nothing; the assertions after it do.
    static void press(QPushButton* b)
    {
        QThread::msleep(110); // past the click guard of the buttons
        b->click();
    }
    // The next general lookup types the text and takes the first row.
    void pickDrug(const QString& typed)
    {
        // The text is captured by value because the handler runs later, during a press(), when the
        // argument of pickDrug() may be gone.
        script.OnDialog(QStringLiteral("Tfrm_dict_retrieval_general"), [typed](QDialog* d) {
            auto* dlg = static_cast<Tfrm_dict_retrieval_general*>(d);
            EXPECT_EQ(dlg->lbl_title->text(), QStringLiteral("常用药品查询"));
            QTest::keyClicks(dlg->edt_js, typed);
            // Down goes to the search field and Return to the grid: the first selects a row of the
            // result, the second accepts it.
            QTest::keyClick(dlg->edt_js, Qt::Key_Down);
            QTest::keyClick(dlg->cxgrdbtblvwTasks, Qt::Key_Return);
            // Hands back the result the key presses produced, so a pick that the dialog did not
            // accept is not turned into a success here.
            return dlg->result();
        });
    }
    // Writes through setData() with the edit role, as a cell editor does, so values that depend on
    // the field, such as the line's money, follow. SetText() is used in the tests where a cell is
    // to be put into a given state directly.
    static void set(TfrmBillsEdit& f, int row, const char* field, const QString& v)
    {
        TBillsMemTable* t = f.fdmtbl_detail;
        // Stops on a field name without a column. The fatal assertion leaves only this helper: the
        // calling test is marked failed but runs on.
        ASSERT_GE(t->ColumnOf(QLatin1String(field)), 0) << field;
        t->setData(t->index(row, t->ColumnOf(QLatin1String(field))), v, Qt::EditRole);
    }
    // A line ready to be stored.
    static void fill(TfrmBillsEdit& f, int row, const QString& num, const QString& cost, const QString& batch,
                     const QString& indate)
    {
        set(f, row, "item_num", num);
        set(f, row, "item_cost", cost);
        set(f, row, "item_batchno", batch);
        set(f, row, "item_indate", indate);
    }
    // The latest message, or an empty string if there is none. Messages pile up over a test, so a
    // check that is expected to pass silently needs script.Messages cleared first, or an older
    // text would be read.
    QString said() const { return script.Messages.isEmpty() ? QString() : script.Messages.last().Msg; }
    // Joins the rows of the drug tables with those of tb_data_sync and of the number counters.
    // Comparing two snapshots thus also catches a refused save that left only a sync row or a
    // drawn number behind.
    QString snapshot()
    {
        QString all;
        for (const QString& t : DrugTables()) all += Rows(admin(), t);
        all += Rows(admin(), QStringLiteral("tb_data_sync"));
        all += Rows(admin(), QStringLiteral("tb_sys_param"));
        return all;
    }
    // A stored stock-in bill with lines L1..Ln (3 boxes each, ordered 1..n).
    void storedInBill(const QString& id, int lines, const char* status = "1")
    {
        // The status is '1' for a stored bill and '2' for an audited one. With the id B1 the bill
        // number becomes CGRK-B1, which lets a test see that a change keeps the number.
        adminExec(QStringLiteral("INSERT INTO tb_pss_bills (bills_id, bills_no, bills_type, bills_date, "
                                 "bills_delivery_date, bills_check_status, supplier_id, supplier_name, warehouse_id, "
                                 "warehouse_name, bills_remark, create_user, create_time) VALUES ('%1', 'CGRK-%1', '1', "
                                 "CURDATE(), CURDATE(), '%2', 'S1', '老供应商', 'W1', '默认仓库', '旧', '制单员', NOW())")
                      .arg(id, QLatin1String(status)));
        // Supplier and warehouse exist in the catalogue under the names the bill carries, so
        // saving the bill again can find them by name instead of adding new ones.
        adminExec(QStringLiteral("INSERT INTO tb_pss_supplier (supplier_id, supplier_no, supplier_name, create_time) "
                                 "VALUES ('S1', '0001', '老供应商', NOW())"));
        adminExec(QStringLiteral("INSERT INTO tb_pss_warehouse (warehouse_id, warehouse_no, warehouse_name, "
                                 "create_time) VALUES ('W1', '0001', '默认仓库', NOW())"));
        // For the bill B1 the second line gets the id B1-L2, order number 2 and batch B2. Its
        // money is 3 * 10 = 30, and the expiry 300 days ahead passes the editor's date check.
        for (int i = 1; i <= lines; ++i)
            adminExec(QStringLiteral("INSERT INTO tb_pss_bills_detail (bills_detail_id, bills_id, bills_no, "
                                     "item_orderno, item_no, item_name, item_num, item_price, item_unit, item_cost, "
                                     "item_money, item_batchno, item_indate, supplier_id, supplier_name, "
                                     "item_pack_unit, item_preparation_unit, create_time, item_id) VALUES ('%1-L%2', "
                                     "'%1', 'CGRK-%1', '%2', 'ZC0001', '板蓝根颗粒', 3, 15, '盒', 10, 30, 'B%2', '%3', "
                                     "'S1', '老供应商', '盒', '袋', NOW(), 'ID-BLG')")
                          .arg(id)
                          .arg(i)
                          .arg(day(300)));
    }

    // A stock row of a drug: its id, quantity, batch, expiry (days from
    // today) and supplier.
    void stock(const QString& id, const QString& code, int num, const QString& batch, int expiry,
               const QString& supplier = QStringLiteral("S1"))
    {
        // Name, price, units and drug id come from the catalogue row, so the drug must exist: an
        // unknown code selects nothing and inserts no row, without an SQL error. The cost is fixed
        // at 10 and the money follows it, so 8 boxes are worth 80.
        adminExec(QStringLiteral("INSERT INTO tb_pss_inventory (inventory_id, warehouse_id, warehouse_name, "
                                 "supplier_id, supplier_name, item_no, item_name, item_specification, "
                                 "item_manufacture, item_num, item_price, item_unit, item_cost, item_money, "
                                 "item_batchno, item_indate, item_pack_unit, item_preparation_unit, create_time, "
                                 "item_id) SELECT '%1', 'W1', '默认仓库', '%6', CONCAT('供应商', '%6'), drug_code, "
                                 "drug_name, specification, drug_manufacture, %3, retail_price, pack_name, 10, 10 * %3, "
                                 "'%4', CURDATE() + INTERVAL %5 DAY, pack_name, preparation_unit_name, NOW(), drug_id "
                                 "FROM tb_dict_drug WHERE drug_code = '%2'")
                      .arg(id, code)
                      .arg(num)
                      .arg(batch)
                      .arg(expiry)
                      .arg(supplier));
    }
    // The next stock picker types the text and takes the first row.
    void pickStock(const QString& typed, int row = 0)
    {
        // The row counts from 0 in the order the picker lists the result. Both arguments are
        // captured by value, as the handler runs only when the dialog opens.
        script.OnDialog(QStringLiteral("TfrmDictRetrievalRrugInventory"), [typed, row](QDialog* d) {
            auto* p = static_cast<TfrmDictRetrievalRrugInventory*>(d);
            QTest::keyClicks(p->edt_js, typed);
            // The first Down goes to the search field and the later ones to the grid. Row 0 needs
            // one key press; row 1 needs two, the second of them sent to the grid.
            for (int i = 0; i <= row; ++i) QTest::keyClick(i == 0 ? static_cast<QWidget*>(p->edt_js) : p->cxgrdbtblvwTasks, Qt::Key_Down);
            QTest::keyClick(p->cxgrdbtblvwTasks, Qt::Key_Return);
            return p->result();
        });
    }

    // A member of the fixture and not a local, so it exists before the forms of a test body are
    // made and outlives them.
    TModalScript script;
};

// After one refused save the test calls CheckInput() directly and spoils one field of the first
// line per case, so each message can be tied to its field and to the cell that gets the focus.
TEST_F(BillsEditTest, StockInChecksTheHeaderAndEachLineInOrder)
{
    TfrmInBillsEdit f;
    f.show();
    press(f.btn_save);
    EXPECT_EQ(said(), QStringLiteral("请先添加药品！"));
    EXPECT_EQ(script.Messages.last().Caption, QStringLiteral("操作提示"));
    EXPECT_TRUE(f.isVisible()); // a refused check leaves the form open

    // Queued before the press, because the lookup runs inside the click. The second pickDrug()
    // below replaces the text to type for the next line.
    pickDrug(QStringLiteral("blg"));
    press(f.btn_add);
    ASSERT_EQ(f.fdmtbl_detail->Rows(), 1);
    pickDrug(QStringLiteral("amx"));
    press(f.btn_add);
    ASSERT_EQ(f.fdmtbl_detail->Rows(), 2);
    fill(f, 1, QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("B"), day(30)); // the second line is fine

    // Blank and out of range have separate messages for quantity and cost. An expiry must lie
    // after today: day(0) is refused and day(1) accepted. 2031-02-30 has the right shape but is no
    // calendar date, so the check has to parse the text and not just match its form.
    const struct {
        const char* field;
        QString value;
        QString message;
    } cases[] = {
        {"item_unit", QString(), QStringLiteral("请选择单位 ！")},
        {"item_num", QString(), QStringLiteral("请输入数量 ！")},
        {"item_num", QStringLiteral("0"), QStringLiteral("请输入正确的数量 ！")},
        {"item_cost", QString(), QStringLiteral("请输入成本价格 ！")},
        {"item_cost", QStringLiteral("-1"), QStringLiteral("请输入正确的成本价格 ！")},
        {"item_batchno", QString(), QStringLiteral("请输入批号 ！")},
        {"item_indate", QString(), QStringLiteral("请输入或选择有效期限 ！")},
        {"item_indate", day(0), QStringLiteral("请输入正确的有效期限 ！")},
        {"item_indate", QStringLiteral("2031-02-30"), QStringLiteral("请输入正确的有效期限 ！")},
        {"item_indate", day(1), QString()}, // tomorrow passes
    };
    for (const auto& c : cases) {
        // Restores the whole line first. Otherwise the bad value of the previous case would still
        // be there and could be reported before the one under test.
        fill(f, 0, QStringLiteral("10"), QStringLiteral("12.5"), QStringLiteral("BLG-9"), day(200));
        // fill() does not touch the unit, which the first case blanks, so it is put back
        // separately.
        f.fdmtbl_detail->SetText(0, QStringLiteral("item_unit"), QStringLiteral("盒"));
        f.fdmtbl_detail->SetText(0, QLatin1String(c.field), c.value);
        script.Messages.clear();
        // Drops the focused cell of the previous round. Two cases in a row spoil the same field,
        // and a leftover index would let the second pass without the check having moved the focus.
        f.cxgrdbtblvw_detail->setCurrentIndex({});
        // Runs the checks without saving. That is why the count of bills after the loop is 0 even
        // though the last case passes.
        const bool passed = f.CheckInput();
        EXPECT_EQ(passed, c.message.isEmpty()) << c.field << " " << c.value.toStdString();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(script.Messages.isEmpty());
            continue;
        }
        EXPECT_EQ(said(), c.message);
        const QModelIndex at = f.cxgrdbtblvw_detail->currentIndex();
        // The spoiled line is row 0 and the other line is valid, so the focus must land in row 0,
        // in the column of the field named by the message.
        EXPECT_EQ(at.row(), 0) << c.field;
        EXPECT_EQ(at.column(), f.fdmtbl_detail->ColumnOf(QLatin1String(c.field))) << c.field;
    }
    // Nothing was stored by the refusals.
    EXPECT_EQ(count(QStringLiteral("tb_pss_bills")), 0);
}

// Follows one new bill from typing to stock: the fields after show(), a quantity typed with real
// mouse and key events, the computed money, then the stored rows. A second, only saved bill shows
// what is reused, and a replay closes the test.
TEST_F(BillsEditTest, StockInSaveAndAuditStoresTheBillAndItsTwoBatches)
{
    // With no warehouse stored, the default name shown below must come from the form, and the row
    // found after saving must have been made by the save.
    ASSERT_EQ(count(QStringLiteral("tb_pss_warehouse")), 0);
    TfrmInBillsEdit f;
    // 1 opens a new bill, 2 a stored one. The flag is set before show(), since title, type and
    // warehouse are expected to be filled as soon as the form is shown.
    f.SetAddFlag(1);
    f.show();
    EXPECT_EQ(f.lbl_title->text(), QStringLiteral("新增入库单"));
    EXPECT_EQ(f.cbb_bills_type->currentText(), QStringLiteral("采购入库"));
    EXPECT_EQ(f.edt_WareHouseName->currentText(), QStringLiteral("默认仓库"));
    EXPECT_TRUE(f.edt_SupplierName->currentText().isEmpty());
    // One queued handler answers both presses, so the same drug lands on two lines. Stock-in
    // accepts that, since the lines get different batches further down.
    pickDrug(QStringLiteral("blg"));
    press(f.btn_add);
    press(f.btn_add);
    ASSERT_EQ(f.fdmtbl_detail->Rows(), 2);
    EXPECT_EQ(f.fdmtbl_detail->Text(0, QStringLiteral("item_unit")), QStringLiteral("盒"));
    EXPECT_EQ(f.fdmtbl_detail->Text(0, QStringLiteral("item_price")), QStringLiteral("15"));

    // The quantity typed in the grid: a click opens the cell, Enter takes it
    // and moves on to the next column; the money follows.
    TBillsGrid* g = f.cxgrdbtblvw_detail;
    const QModelIndex qty = f.fdmtbl_detail->index(0, f.fdmtbl_detail->ColumnOf(QStringLiteral("item_num")));
    // visualRect() gives a place inside the viewport only for a visible cell; without scrolling,
    // the click could miss a column that lies further right.
    g->scrollTo(qty);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(qty).center());
    QWidget* editor = g->indexWidget(qty);
    // Null means that the click opened no cell editor. The test must stop here, as the key events
    // below need a widget to go to.
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("1x0")); // the mask keeps digits only
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the cell takes its value on the next turn
    EXPECT_EQ(f.fdmtbl_detail->Text(0, QStringLiteral("item_num")), QStringLiteral("10"));
    EXPECT_EQ(g->currentIndex().column(), f.fdmtbl_detail->ColumnOf(QStringLiteral("item_price")));
    set(f, 0, "item_cost", QStringLiteral("12.5"));
    // 10 * 12.5 = 125: setting the cost recomputes the line from the quantity typed before.
    EXPECT_EQ(f.fdmtbl_detail->Text(0, QStringLiteral("item_money")), QStringLiteral("125"));
    set(f, 0, "item_batchno", QStringLiteral("BLG-1"));
    set(f, 0, "item_indate", day(400));
    // The second line is worth 4 * 11 = 44, so the footer has to show 125 + 44 = 169.00.
    fill(f, 1, QStringLiteral("4"), QStringLiteral("11"), QStringLiteral("BLG-2"), day(500));
    EXPECT_EQ(f.pnl_footer->TextUnder(QStringLiteral("item_money")), QStringLiteral("169.00"));
    EXPECT_EQ(f.pnl_footer->TextUnder(QStringLiteral("item_name")), QStringLiteral("合 计(￥)"));

    press(f.scGPButton1);
    EXPECT_EQ(said(), QStringLiteral("保存并审核成功！"));
    EXPECT_FALSE(f.isVisible());

    // Taken from the server, because the expected bill number is the prefix, the year and a
    // four-digit counter: CGRK, the year, 0001.
    const QString year = scalar(QStringLiteral("SELECT YEAR(NOW())")).toString();
    EXPECT_EQ(stored("tb_sys_param", "param_value", "param_code", "RK"), QStringLiteral("1")); // drawn, thrown away
    // One string covers several facts. A second bill would appear after a comma, and a row with a
    // NULL in any joined column would be left out, so the empty end after the last bar means that
    // the supplier name is stored as '' and not as NULL.
    EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(bills_no, '|', bills_type, '|', bills_check_status, '|', "
                                    "bills_check_user, '|', bills_money, '|', warehouse_name, '|', supplier_name) "
                                    "FROM tb_pss_bills")).toString(),
              QStringLiteral("CGRK") + year + QStringLiteral("0001|1|2|王医生|169.0000|默认仓库|"));
    // The warehouse made on first use; the supplier of the empty name too.
    EXPECT_EQ(count(QStringLiteral("tb_pss_warehouse"), QStringLiteral("WHERE warehouse_name = '默认仓库'")), 1);
    EXPECT_EQ(count(QStringLiteral("tb_pss_supplier"), QStringLiteral("WHERE supplier_name = ''")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(item_orderno, ':', item_batchno ORDER BY item_orderno) "
                                    "FROM tb_pss_bills_detail")).toString(),
              QStringLiteral("1:BLG-1,2:BLG-2"));
    // Each batch gets its own stock row with the quantity of its line, although both lines are the
    // same drug.
    EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(item_batchno, '=', item_num ORDER BY item_batchno) FROM "
                                    "tb_pss_inventory")).toString(),
              QStringLiteral("BLG-1=10.0000,BLG-2=4.0000"));

    // A second bill without a supplier reuses the one of the empty name.
    TfrmInBillsEdit g2;
    // Shown without SetAddFlag(): the form then opens for a new bill as well.
    g2.show();
    pickDrug(QStringLiteral("blg"));
    press(g2.btn_add);
    fill(g2, 0, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("X"), day(10));
    // Plain save: the bill stays at status '1', which is what tells it from the audited first bill
    // in the count below.
    press(g2.btn_save);
    EXPECT_EQ(said(), QStringLiteral("保存成功！"));
    EXPECT_EQ(count(QStringLiteral("tb_pss_supplier")), 1);
    EXPECT_EQ(count(QStringLiteral("tb_pss_bills"), QStringLiteral("WHERE bills_check_status = '1'")), 1);
    // The catalogue rows were written by hand; what the editors wrote replays.
    expectReplayIdentical({"tb_pss_inventory", "tb_pss_bills", "tb_pss_bills_detail", "tb_pss_supplier",
                           "tb_pss_warehouse"});
}

// First removes a line from a stored bill and saves, then opens the same bill again and has it
// audited behind the form's back. The second half relies on the two lines that the first half
// left.
TEST_F(BillsEditTest, StockInChangedBillDeletesRemovedLinesRenumbersAndRefusesAnAuditedOne)
{
    storedInBill(QStringLiteral("B1"), 3);
    {
        TfrmInBillsEdit f;
        // Flag and bill id both go in before show(), which loads the header and the lines.
        f.SetAddFlag(2);
        f.SetNowBillsId(QStringLiteral("B1"));
        f.show();
        EXPECT_EQ(f.lbl_title->text(), QStringLiteral("修改入库单"));
        EXPECT_EQ(f.edt_SupplierName->currentText(), QStringLiteral("老供应商"));
        EXPECT_EQ(f.mmo_remark->toPlainText(), QStringLiteral("旧"));
        ASSERT_EQ(f.fdmtbl_detail->Rows(), 3);
        EXPECT_EQ(f.fdmtbl_detail->Text(1, QStringLiteral("UnitList")), QStringLiteral("盒")); // not sold by the piece
        press(f.btn_delete);
        EXPECT_EQ(said(), QStringLiteral("请勾选要删除的记录！"));
        // Ticks the box in column 0 of the second line, B1-L2. The delete button works on ticked
        // lines, not on the focused one, as the refusal just before shows.
        f.fdmtbl_detail->setData(f.fdmtbl_detail->index(1, 0), Qt::Checked, Qt::CheckStateRole);
        press(f.btn_delete);
        ASSERT_EQ(f.fdmtbl_detail->Rows(), 2);
        // Not stored until the bill is.
        EXPECT_EQ(count(QStringLiteral("tb_pss_bills_detail")), 3);
        press(f.btn_save);
        EXPECT_EQ(said(), QStringLiteral("保存成功！"));
    }
    // L3 moves from order number 3 to 2 and keeps its id, so the numbers are again without a gap
    // and the line was not replaced by a new one.
    EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(bills_detail_id, '=', item_orderno ORDER BY item_orderno) "
                                    "FROM tb_pss_bills_detail")).toString(),
              QStringLiteral("B1-L1=1,B1-L3=2"));
    EXPECT_EQ(stored("tb_pss_bills", "bills_no", "bills_id", "B1"), QStringLiteral("CGRK-B1"));
    EXPECT_EQ(count(QStringLiteral("tb_pss_supplier")), 1); // the stored supplier, found by name

    // Another workstation audits the bill while it is open here.
    {
        TfrmInBillsEdit f;
        f.SetAddFlag(2);
        f.SetNowBillsId(QStringLiteral("B1"));
        f.show();
        set(f, 0, "item_num", QStringLiteral("99"));
        // Done after show(), so the form still holds the bill as not audited. Only a look at the
        // stored status while saving can refuse it.
        adminExec(QStringLiteral("UPDATE tb_pss_bills SET bills_check_status = '2' WHERE bills_id = 'B1'"));
        // Taken after the foreign audit, so any difference later on would come from the editor
        // itself.
        const QString before = snapshot();
        for (QPushButton* b : {f.btn_save, f.scGPButton1}) {
            // Shown again for each button, so the second round does not depend on what the first
            // refusal did to the window.
            f.show();
            press(b);
            EXPECT_EQ(said(), QStringLiteral("已审核单据不能修改！"));
            EXPECT_EQ(snapshot(), before);
        }
    }
}

// Makes the audit fail at its stock insert, then removes the cause and presses the same button on
// the same form. This covers both the rollback in the database and the state kept in the editor.
TEST_F(BillsEditTest, StockInFailedAuditLeavesNothingAndKeepsTheEditorOpen)
{
    // Lets every insert of a stock row fail while the other tables still accept rows, so what the
    // save writes before that point has to be rolled back.
    adminExec(QStringLiteral("CREATE TRIGGER no_stock BEFORE INSERT ON tb_pss_inventory FOR EACH ROW "
                             "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'stock refused'"));
    const QString before = snapshot();
    TfrmInBillsEdit f;
    f.show();
    // A supplier that is not in the catalogue makes the save add one, which gives the rollback a
    // further row to undo.
    f.edt_SupplierName->setEditText(QStringLiteral("新供应商"));
    pickDrug(QStringLiteral("blg"));
    press(f.btn_add);
    fill(f, 0, QStringLiteral("10"), QStringLiteral("12.5"), QStringLiteral("BLG-1"), day(100));
    press(f.scGPButton1);
    EXPECT_EQ(said(), QStringLiteral("保存并审核失败！"));
    EXPECT_EQ(snapshot(), before); // no bill, line, supplier, warehouse, number or stock
    EXPECT_TRUE(f.isVisible());
    ASSERT_EQ(f.fdmtbl_detail->Rows(), 1);
    EXPECT_EQ(f.fdmtbl_detail->Text(0, QStringLiteral("item_batchno")), QStringLiteral("BLG-1"));
    EXPECT_EQ(f.edt_SupplierName->currentText(), QStringLiteral("新供应商"));

    // Once the fault is gone the same typed bill is stored and audited.
    adminExec(QStringLiteral("DROP TRIGGER no_stock"));
    // The retry uses the same form object. If the failed attempt had left it believing that the
    // bill was stored, there would be no new row; exactly one audited bill, supplier and stock row
    // must result.
    press(f.scGPButton1);
    EXPECT_EQ(said(), QStringLiteral("保存并审核成功！"));
    EXPECT_EQ(count(QStringLiteral("tb_pss_bills"), QStringLiteral("WHERE bills_check_status = '2'")), 1);
    EXPECT_EQ(count(QStringLiteral("tb_pss_supplier"), QStringLiteral("WHERE supplier_name = '新供应商'")), 1);
    EXPECT_EQ(count(QStringLiteral("tb_pss_inventory")), 1);
}

// The quantity is checked against the stock noted on the line when it was picked. Picking the same
// goods twice is possible; it is CheckInput() that refuses the second line.
TEST_F(BillsEditTest, StockOutChecksQuantityAgainstStockAndRefusesTheSameGoodsTwice)
{
    // Both rows have the same drug and batch and differ only in supplier, S1 and S2, so they count
    // as one goods in the last part of the test.
    stock(QStringLiteral("I1"), QStringLiteral("XY0001"), 2, QStringLiteral("AMX-A"), 20);
    stock(QStringLiteral("I2"), QStringLiteral("XY0001"), 2, QStringLiteral("AMX-A"), 20, QStringLiteral("S2"));
    TfrmOutBillsEdit f;
    f.show();
    EXPECT_EQ(f.lbl_title->text(), QStringLiteral("新增出库单"));
    EXPECT_EQ(f.cbb_bills_type->currentText(), QStringLiteral("销售出库"));
    EXPECT_FALSE(f.edt_SupplierName->isVisible());
    pickStock(QStringLiteral("amx"));
    press(f.btn_add);
    ASSERT_EQ(f.fdmtbl_detail->Rows(), 1);
    EXPECT_EQ(f.fdmtbl_detail->Text(0, QStringLiteral("item_inventory_num")), QStringLiteral("2"));
    EXPECT_EQ(f.fdmtbl_detail->Text(0, QStringLiteral("item_batchno")), QStringLiteral("AMX-A"));
    EXPECT_TRUE(f.fdmtbl_detail->IsBlank(0, QStringLiteral("item_num")));

    const struct {
        QString num;
        QString message;
    } cases[] = {
        {QString(), QStringLiteral("请输入出库数量 ！")},
        {QStringLiteral("0"), QStringLiteral("请输入正确的出库数量 ！")},
        {QStringLiteral("3"), QStringLiteral("请输入正确的出库数量 ！")}, // stock + 1
        {QStringLiteral("2"), QString()},                                // all of the stock
    };
    for (const auto& c : cases) {
        set(f, 0, "item_num", c.num);
        // Needed for the passing case: its expected message is empty, and said() would otherwise
        // return the refusal of the case before.
        script.Messages.clear();
        EXPECT_EQ(f.CheckInput(), c.message.isEmpty()) << c.num.toStdString();
        EXPECT_EQ(said(), c.message) << c.num.toStdString();
        if (!c.message.isEmpty())
            EXPECT_EQ(f.cxgrdbtblvw_detail->currentIndex().column(), f.fdmtbl_detail->ColumnOf(QStringLiteral("item_num")));
    }
    // The same stock row again, or the batch of another supplier: one goods.
    for (const QString& id : {QStringLiteral("I1"), QStringLiteral("I2")}) {
        // Takes the first offered row in one round and the second in the other. Between them both
        // stock rows are tried, whichever order the picker lists them in.
        pickStock(QStringLiteral("amx"), id == QLatin1String("I1") ? 0 : 1);
        press(f.btn_add);
        ASSERT_EQ(f.fdmtbl_detail->Rows(), 2);
        set(f, 1, "item_num", QStringLiteral("1"));
        script.Messages.clear();
        EXPECT_FALSE(f.CheckInput());
        EXPECT_EQ(said(), QStringLiteral("同一商品不能重复出库，请检查！"));
        // Back to the single valid line, so the next round again adds its row at index 1.
        f.fdmtbl_detail->RemoveRow(1);
    }
}

// Tests the picker alone, with its real statement, and then inside the stock-out form. The sixty
// drugs come from seq_1_to_60, a virtual table of MariaDB's Sequence engine, so the server must
// provide it.
TEST_F(BillsEditTest, StockPickerSearchesPrefixesLiterallyFiftyRowsAtMost)
{
    // 60 stocked drugs whose pinyin starts with ZZ, two with a % and a _.
    adminExec(QStringLiteral(
        "INSERT INTO tb_dict_drug (drug_id, drug_code, drug_name, py_code, wb_code, pack_name, is_usable) "
        "SELECT CONCAT('ID-Z', seq), CONCAT('Z', seq), CONCAT('药', seq), CONCAT('ZZ', seq), 'W', '盒', 1 "
        "FROM seq_1_to_60"));
    // Each pair holds a literal and a decoy. If % kept its meaning in LIKE, typing A% would also
    // find AXB; if _ did, C_ would also find CXD.
    adminExec(QStringLiteral(
        "INSERT INTO tb_dict_drug (drug_id, drug_code, drug_name, py_code, wb_code, pack_name, is_usable) VALUES "
        "('ID-P1', 'P1', '百分', 'A%B', 'W', '盒', 1), ('ID-P2', 'P2', '百X', 'AXB', 'W', '盒', 1), "
        "('ID-U1', 'U1', '下划', 'C_D', 'W', '盒', 1), ('ID-U2', 'U2', '下X', 'CXD', 'W', '盒', 1)"));
    // Gives the 60 ZZ drugs and the four special ones 5 boxes each. That is 64 rows with stock,
    // enough to make the limit of 50 visible even before anything is typed.
    adminExec(QStringLiteral(
        "INSERT INTO tb_pss_inventory (inventory_id, item_no, item_name, item_num, item_unit, item_batchno, "
        "item_indate, create_time) SELECT CONCAT('S-', drug_code), drug_code, drug_name, 5, '盒', 'B', "
        "CURDATE() + INTERVAL 9 DAY, NOW() FROM tb_dict_drug WHERE drug_id LIKE 'ID-Z%' OR drug_code IN "
        "('P1', 'P2', 'U1', 'U2')"));
    stock(QStringLiteral("OLD"), QStringLiteral("XY0001"), 4, QStringLiteral("EXPIRED"), -30);
    stock(QStringLiteral("NONE"), QStringLiteral("ZC0001"), 0, QStringLiteral("EMPTY"), 30); // nothing to issue

    TfrmDictRetrievalRrugInventory p;
    // Set before show(), because the first result is expected as soon as the picker is shown.
    p.dict_sqlstr = TBillsEditController::InventoryPickerSql();
    p.show();
    EXPECT_EQ(p.lbl_title->text(), QStringLiteral("常用字典查询"));
    EXPECT_EQ(p.fdqry_dict_diagnose_rows->rowCount(), 50); // the first statement too
    // Sorts the codes before joining them, so the comparison is about which rows are found and not
    // about their order.
    auto shown = [&] {
        QStringList codes;
        for (int r = 0; r < p.fdqry_dict_diagnose_rows->rowCount(); ++r)
            codes << p.fdqry_dict_diagnose_rows->Text(r, QStringLiteral("drug_code"));
        codes.sort();
        return codes.join(u',');
    };
    const struct {
        QString typed;
        QString codes;
    } cases[] = {
        {QStringLiteral("AMX"), QStringLiteral("XY0001")}, // pinyin initials; the expired batch is offered
        {QStringLiteral("BAIW"), QStringLiteral("XY0001")}, // Wubi initials
        {QStringLiteral("阿莫"), QStringLiteral("XY0001")},
        {QStringLiteral("XY00"), QStringLiteral("XY0001")},
        {QStringLiteral("A%"), QStringLiteral("P1")},
        {QStringLiteral("C_"), QStringLiteral("U1")},
        {QStringLiteral("板蓝根"), QString()}, // no stock to issue
        {QStringLiteral("MX"), QString()},    // a prefix, not a part
    };
    for (const auto& c : cases) {
        // Changing the text runs the search at once, and the rows are read on the next line
        // without waiting for events.
        p.edt_js->setText(c.typed);
        EXPECT_EQ(shown(), c.codes) << c.typed.toStdString();
    }
    // All 60 drugs match this prefix, so 50 rows show that the limit also holds for a typed
    // search.
    p.edt_js->setText(QStringLiteral("ZZ"));
    EXPECT_EQ(p.fdqry_dict_diagnose_rows->rowCount(), 50);

    // A click takes the row; Esc then clears the pick: no line is added.
    stock(QStringLiteral("I1"), QStringLiteral("XY0001"), 2, QStringLiteral("AMX-A"), 20);
    TfrmOutBillsEdit f;
    f.show();
    script.OnDialog(QStringLiteral("TfrmDictRetrievalRrugInventory"), [](QDialog* d) {
        auto* p = static_cast<TfrmDictRetrievalRrugInventory*>(d);
        QTest::keyClicks(p->edt_js, QStringLiteral("AMX"));
        QTableView* g = p->cxgrdbtblvwTasks;
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(0, 1)).center());
        // The click alone already fills the picked id while the dialog is still open. Esc must
        // therefore clear it again, or the stock-out form would add a line for a cancelled pick.
        EXPECT_FALSE(p->js_inventoryId.isEmpty());
        QTest::keyClick(g, Qt::Key_Escape);
        return p->result();
    });
    press(f.btn_add);
    EXPECT_EQ(f.fdmtbl_detail->Rows(), 0);
    // The expired batch can be written off.
    f.cbb_bills_type->setCurrentText(QStringLiteral("其他出库"));
    pickStock(QStringLiteral("AMX"), 0);
    press(f.btn_add);
    ASSERT_EQ(f.fdmtbl_detail->Rows(), 1);
    // Two batches match, OLD and I1, and the test does not rely on their order: if the first pick
    // was not the expired one, the line is removed and the second row is taken.
    if (f.fdmtbl_detail->Text(0, QStringLiteral("item_batchno")) != QLatin1String("EXPIRED")) {
        f.fdmtbl_detail->RemoveRow(0);
        pickStock(QStringLiteral("AMX"), 1);
        press(f.btn_add);
    }
    ASSERT_EQ(f.fdmtbl_detail->Text(0, QStringLiteral("item_batchno")), QStringLiteral("EXPIRED"));
    set(f, 0, "item_num", QStringLiteral("4"));
    press(f.scGPButton1);
    EXPECT_EQ(said(), QStringLiteral("保存并审核成功！"));
    // 4 on stock less 4 issued: the row stays in the table with quantity 0 and is not deleted.
    EXPECT_EQ(stored("tb_pss_inventory", "item_num", "inventory_id", "OLD"), QStringLiteral("0.0000"));
    // Reads as type 6, status 2 (audited) and the prefix QTCK, which belongs to the chosen bill
    // type.
    EXPECT_EQ(scalar(QStringLiteral("SELECT CONCAT(bills_type, bills_check_status, LEFT(bills_no, 4)) FROM "
                                    "tb_pss_bills")).toString(),
              QStringLiteral("62QTCK"));
}

// The form's own check and the audit look at different figures: the line remembers 2 boxes from
// the pick, while the stored row has dropped to 1.
TEST_F(BillsEditTest, StockOutShortageFoundByTheAuditLeavesNothing)
{
    stock(QStringLiteral("I1"), QStringLiteral("XY0001"), 2, QStringLiteral("AMX-A"), 20);
    TfrmOutBillsEdit f;
    f.show();
    pickStock(QStringLiteral("amx"));
    press(f.btn_add);
    set(f, 0, "item_num", QStringLiteral("2"));
    // Another workstation takes one box after the line was added.
    adminExec(QStringLiteral("UPDATE tb_pss_inventory SET item_num = 1 WHERE inventory_id = 'I1'"));
    // Taken after the other workstation's change, so the comparison covers only what the failed
    // audit might leave.
    const QString before = snapshot();
    // CheckInput() lets this through, as 2 does not exceed the 2 noted on the line. The shortage
    // comes to light only when the audit meets the stored quantity of 1.
    press(f.scGPButton1);
    EXPECT_EQ(said(), QStringLiteral("保存并审核失败！“阿莫西林胶囊”库存不足"));
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(f.isVisible());
    // Saved alone it is stored, not audited, and the stock stays.
    press(f.btn_save);
    EXPECT_EQ(said(), QStringLiteral("保存成功！"));
    // Three values run together: type 7, status 1 and money 20.0000, which is 2 boxes at the cost
    // of 10 and not at the retail price of 24.
    EXPECT_EQ(scalar(QStringLiteral("SELECT CONCAT(bills_type, bills_check_status, bills_money) FROM tb_pss_bills"))
                  .toString(),
              QStringLiteral("7120.0000"));
    // The line keeps the id of the picked stock row, which ties it to that row and not just to the
    // drug and batch.
    EXPECT_EQ(stored("tb_pss_bills_detail", "item_inventory_id", "item_orderno", "1"), QStringLiteral("I1"));
    EXPECT_EQ(stored("tb_pss_inventory", "item_num", "inventory_id", "I1"), QStringLiteral("1.0000"));
}

// The row of the count sheet of that batch.
int sheetRow(TfrmCheckBillsEdit& f, const QString& batch)
{
    // Searches by batch, so the tests need not know the order of the sheet. The first match wins;
    // batches must be unique within a test.
    for (int r = 0; r < f.fdmtbl_inventory->Rows(); ++r)
        if (f.fdmtbl_inventory->Text(r, QStringLiteral("item_batchno")) == batch) return r;
    // No such batch. countRow() checks for this value; other callers pass the result on as a row,
    // so they must name a batch that is on the sheet.
    return -1;
}

// Enters a count through the edit role, so the variance is computed as for a typed value. A row
// counts as counted only after this, even if the number equals the book quantity.
void countRow(TfrmCheckBillsEdit& f, const QString& batch, const QString& n)
{
    TBillsMemTable* t = f.fdmtbl_inventory;
    const int r = sheetRow(f, batch);
    ASSERT_GE(r, 0) << batch.toStdString();
    t->setData(t->index(r, t->ColumnOf(QStringLiteral("item_checknum"))), n, Qt::EditRole);
}

// Five rows cover the cases: counted and shown, counted but hidden, and not counted. Only the
// first kind, and only with a difference, may reach the stored sheet and the stock.
TEST_F(BillsEditTest, StockTakeStoresOnlyCountedShownRowsWithDifferencesAndKeepsPriceAndCost)
{
    adminExec(QStringLiteral("UPDATE tb_dict_drug SET is_piece = '0'"));
    stock(QStringLiteral("A"), QStringLiteral("XY0001"), 10, QStringLiteral("A1"), 0);  // expires today
    stock(QStringLiteral("B"), QStringLiteral("XY0001"), 5, QStringLiteral("B1"), -1);  // expired
    stock(QStringLiteral("C"), QStringLiteral("XY0001"), 0, QStringLiteral("C1"), 90);  // nothing on the books
    stock(QStringLiteral("D"), QStringLiteral("ZC0001"), 8, QStringLiteral("D1"), 90);
    stock(QStringLiteral("E"), QStringLiteral("ZC0001"), 6, QStringLiteral("E1"), 90);  // never touched
    // Moves price and cost of A away from the catalogue price 24 and the usual cost 10. Otherwise
    // the last check could not tell kept values from ones fetched anew.
    adminExec(QStringLiteral("UPDATE tb_pss_inventory SET item_price = 30, item_cost = 12.5 WHERE inventory_id = 'A'"));
    TfrmCheckBillsEdit f;
    f.show();
    EXPECT_EQ(f.lbl_title->text(), QStringLiteral("新增盘点单"));
    // Both switches start off, so the row without stock and the expired row are on the sheet as
    // well.
    ASSERT_EQ(f.fdmtbl_inventory->Rows(), 5);
    EXPECT_FALSE(f.sw_NoZeroNum->isChecked());
    EXPECT_FALSE(f.sw_ItemIndate->isChecked());

    press(f.btn_save);
    EXPECT_EQ(said(), QStringLiteral("未盘点或账目数量与实际数量无差异，无需保存 ！"));
    countRow(f, QStringLiteral("D1"), QStringLiteral("8")); // counted at its book quantity
    press(f.scGPButton1);
    EXPECT_EQ(said(), QStringLiteral("未盘点或账目数量与实际数量无差异，无需保存 ！"));
    EXPECT_TRUE(f.isVisible());

    countRow(f, QStringLiteral("A1"), QStringLiteral("7"));
    countRow(f, QStringLiteral("D1"), QString()); // a cleared cell counts 0
    // The row number is kept for the colour checks further down, which works because counting does
    // not reorder the sheet.
    const int d = sheetRow(f, QStringLiteral("D1"));
    EXPECT_EQ(f.fdmtbl_inventory->Text(d, QStringLiteral("item_checknum")), QStringLiteral("0"));
    // Counted 0 less 8 on the books gives -8.
    EXPECT_EQ(f.fdmtbl_inventory->Text(d, QStringLiteral("item_variance_num")), QStringLiteral("-8"));
    countRow(f, QStringLiteral("C1"), QStringLiteral("2"));
    countRow(f, QStringLiteral("B1"), QStringLiteral("1"));
    // The variance colours: less green and bold, more red.
    const int var = f.fdmtbl_inventory->ColumnOf(QStringLiteral("item_variance_num"));
    EXPECT_EQ(f.fdmtbl_inventory->index(d, var).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 128, 0));
    EXPECT_TRUE(f.fdmtbl_inventory->index(d, var).data(Qt::FontRole).value<QFont>().bold());
    // Counted 2 with 0 on the books is a surplus of 2, hence red.
    EXPECT_EQ(f.fdmtbl_inventory->index(sheetRow(f, QStringLiteral("C1")), var).data(Qt::ForegroundRole).value<QColor>(),
              QColor(255, 0, 0));
    // E1 was not counted, so its variance cell has the neutral grey.
    EXPECT_EQ(f.fdmtbl_inventory->index(sheetRow(f, QStringLiteral("E1")), var).data(Qt::ForegroundRole).value<QColor>(),
              QColor(102, 102, 102));

    // The switches hide C (nothing on the books) and B (expired); A, which
    // expires today, stays.
    f.sw_NoZeroNum->setChecked(true);
    f.sw_ItemIndate->setChecked(true);
    EXPECT_TRUE(f.cxgrdbtblvw_inventory->isRowHidden(sheetRow(f, QStringLiteral("C1"))));
    EXPECT_TRUE(f.cxgrdbtblvw_inventory->isRowHidden(sheetRow(f, QStringLiteral("B1"))));
    EXPECT_FALSE(f.cxgrdbtblvw_inventory->isRowHidden(sheetRow(f, QStringLiteral("A1"))));
    // C1 and B1 have been counted with differences of 2 and -4 but are hidden now, so this save
    // has to pass over them.
    press(f.scGPButton1);
    EXPECT_EQ(said(), QStringLiteral("保存并审核成功！"));
    EXPECT_FALSE(f.isVisible());

    // Order numbers start at 0 here, unlike the stock-in lines. A1 is 7 - 10 = -3 at its own cost,
    // so -3 * 12.5 = -37.5; D1 is -8 * 10 = -80. B1 and C1 are missing because they were hidden,
    // E1 because it was not counted.
    EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(item_orderno, ':', item_batchno, ':', item_variance_num, ':', "
                                    "item_cost, ':', item_variance_money, ':', item_id ORDER BY item_orderno) FROM "
                                    "tb_pss_checkbills_detail")).toString(),
              QStringLiteral("0:A1:-3.0000:12.5000:-37.5000:ID-AMX,1:D1:-8.0000:10.0000:-80.0000:ID-BLG"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT CONCAT(checkbills_check_status, LEFT(checkbills_no, 2)) FROM "
                                    "tb_pss_checkbills")).toString(),
              QStringLiteral("2PD"));
    // The audit moved A and D and kept their price and cost; B, C, E stay.
    EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(inventory_id, '=', item_num, '/', item_price, '/', item_cost "
                                    "ORDER BY inventory_id) FROM tb_pss_inventory")).toString(),
              QStringLiteral("A=7.0000/30.0000/12.5000,B=5.0000/24.0000/10.0000,C=0.0000/24.0000/10.0000,"
                             "D=0.0000/15.0000/10.0000,E=6.0000/15.0000/10.0000"));
    // The audit books both differences in a single bill of type 5, which is stored as audited
    // already.
    EXPECT_EQ(count(QStringLiteral("tb_pss_bills"), QStringLiteral("WHERE bills_type = '5' AND bills_check_status = '2'")),
              1);
}

// Three forms work on one sheet in turn: the first stores two differences, the second counts one
// of them back to the book, the third meets a sheet that was audited after it was opened.
TEST_F(BillsEditTest, StockTakeChangedDeletesLinesCountedBackAndRefusesAnAuditedOne)
{
    stock(QStringLiteral("A"), QStringLiteral("XY0001"), 10, QStringLiteral("A1"), 30);
    stock(QStringLiteral("D"), QStringLiteral("ZC0001"), 8, QStringLiteral("D1"), 90);
    QString id;
    {
        TfrmCheckBillsEdit f;
        f.show();
        // 9 against 10 and 9 against 8: one shortage and one surplus, so both rows differ and are
        // stored.
        countRow(f, QStringLiteral("A1"), QStringLiteral("9"));
        countRow(f, QStringLiteral("D1"), QStringLiteral("9"));
        press(f.btn_save);
        EXPECT_EQ(said(), QStringLiteral("保存成功！"));
        // Read while the form still exists; the later blocks need the id to open the same sheet.
        id = f.NowCheckBillsId();
    }
    ASSERT_EQ(count(QStringLiteral("tb_pss_checkbills_detail")), 2);
    {
        TfrmCheckBillsEdit f;
        f.SetAddFlag(2);
        f.SetNowCheckBillsId(id);
        f.show();
        EXPECT_EQ(f.lbl_title->text(), QStringLiteral("修改盘点单"));
        ASSERT_EQ(f.fdmtbl_inventory->Rows(), 2);
        // A loaded line is marked as counted from the start, so it takes part in the next save
        // without being typed again.
        EXPECT_EQ(f.fdmtbl_inventory->Text(0, QStringLiteral("check_flag")), QStringLiteral("Y"));
        countRow(f, QStringLiteral("A1"), QStringLiteral("10")); // back to the book
        press(f.btn_save);
        EXPECT_EQ(said(), QStringLiteral("保存成功！"));
    }
    // A1 has no difference any more, so its line is deleted and not kept with 0. D1 is the one
    // line left and carries order number 0.
    EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(item_batchno, ':', item_orderno) FROM tb_pss_checkbills_detail"))
                  .toString(),
              QStringLiteral("D1:0"));
    {
        TfrmCheckBillsEdit f;
        f.SetAddFlag(2);
        f.SetNowCheckBillsId(id);
        f.show();
        // A real difference, 5 against 8, so the save cannot be turned down for lack of one and
        // the refusal must come from the audited status.
        countRow(f, QStringLiteral("D1"), QStringLiteral("5"));
        // Needs no condition, since the test has stored just one sheet. It runs after show(), so
        // the form still believes the sheet is open.
        adminExec(QStringLiteral("UPDATE tb_pss_checkbills SET checkbills_check_status = '2'"));
        const QString before = snapshot();
        press(f.scGPButton1);
        EXPECT_EQ(said(), QStringLiteral("已审核单据不能修改！"));
        EXPECT_EQ(snapshot(), before);
    }
}

} // namespace
