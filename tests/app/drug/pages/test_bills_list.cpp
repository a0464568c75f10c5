// The bill list pages: the lists (types, dates, status and type names, cut
// remarks), the selection that only a click makes and everything clears,
// the refusals of an audited bill (also one audited from another
// workstation after the click), the audits and deletes with their
// messages, and the stock-out audit's page transaction.
#include "DrugFixture.h"

#include "uModalScript.h"
#include "reportPreview.h"
#include "reportPrint.h"
#include "uRunConfigEntity.h"
#include "ufrmBillsList.h"
#include "ufrmBillsView.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>
#include <QThread>

using namespace drugtest;

namespace {

// Drives the bill list and detail windows with real mouse clicks and button presses over a live
// database. Bills are inserted by SQL, a window is shown, a row is clicked, and the outcome is
// read back from the grid cells, the recorded messages and the tables. Stock row I1 and the
// message list are shared by the steps of a test, so quantities add up from one audit to the next
// and the messages are cleared between stages. A button acts on the row last clicked, which is why
// nearly every press follows a fresh click.
class BillsListTest : public DrugDbTest {
protected:
    void SetUp() override
    {
        DrugDbTest::SetUp();
        // A fatal failure or a skip in the base set-up returns only from that function, so without
        // this check the inserts below would still run.
        if (HasFatalFailure() || IsSkipped()) return;
        adminExec(QStringLiteral("INSERT INTO tb_dict_drug (drug_id, drug_code, drug_name, preparation_unit_name, "
                                 "pack_name, is_usable, institution_id) VALUES ('ID-D1', 'D1', '布洛芬缓释胶囊', '粒', "
                                 "'盒', 1, 'INST1')"));
        // I1 starts at 2 boxes, the base of the later figures: one audited stock-in line of 3
        // gives 5, a second gives 8, and a stock-out of 5 is short.
        adminExec(QStringLiteral("INSERT INTO tb_pss_inventory (inventory_id, warehouse_id, warehouse_name, supplier_id, "
                                 "supplier_name, item_no, item_name, item_specification, item_num, item_price, item_unit, "
                                 "item_cost, item_money, item_batchno, item_indate, create_time, item_id) VALUES ('I1', "
                                 "'W1', '库房', 'S1', '供应商', 'D1', '布洛芬缓释胶囊', '10g', 2, 1, '盒', 1, 2, 'B', "
                                 "'2030-01-01', '2026-01-01 00:00:00', 'ID-D1')"));
    }

    // A bill dated `daysAgo` days before today with one line of 3 boxes of
    // batch B (a stock-out line takes from I1).
    void bill(const QString& id, const char* type, const char* status, int daysAgo = 0, const QString& remark = {})
    {
        // The three-argument arg() fills %1 to %3 in one pass; each later arg() takes the lowest
        // number left, so the days must come before the remark. The server works out the date,
        // while the tests compare it with this machine's date, so both clocks must agree on the
        // day.
        adminExec(QStringLiteral("INSERT INTO tb_pss_bills (bills_id, bills_no, bills_type, bills_date, "
                                 "bills_check_status, supplier_name, warehouse_id, warehouse_name, bills_remark, "
                                 "create_user, create_time) VALUES ('%1', 'NO-%1', '%2', CURDATE() - INTERVAL %4 DAY, "
                                 "'%3', '供应商', 'W1', '库房', '%5', '制单员', NOW())")
                      .arg(id, QLatin1String(type), QLatin1String(status))
                      .arg(daysAgo)
                      .arg(remark));
        // Item, batch, expiry, supplier and price match I1, and the tests count on an audited
        // stock-in raising I1 itself.
        adminExec(QStringLiteral("INSERT INTO tb_pss_bills_detail (bills_detail_id, bills_id, item_orderno, item_no, "
                                 "item_name, item_specification, item_num, item_price, item_unit, item_cost, item_batchno, "
                                 "item_indate, supplier_id, supplier_name, item_inventory_id, create_time, item_id) VALUES "
                                 "('%1-L', '%1', '0', 'D1', '布洛芬缓释胶囊', '10g', 3, 1, '盒', 1, 'B', '2030-01-01', "
                                 "'S1', '供应商', 'I1', NOW(), 'ID-D1')")
                      .arg(id));
    }

    // Reads through the view's own model, so text typed in the find panel narrows the result, and
    // skips hidden columns, so the cells are those a user sees. Rows come in grid order; sort them
    // where the order is not being tested.
    static QStringList rows(TfrmBillsList& f)
    {
        QStringList out;
        auto* m = f.cxgrdbtblvw_list->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c)
                if (!f.cxgrdbtblvw_list->isColumnHidden(c)) cells << m->index(r, c).data().toString();
            out << cells.join(u'|');
        }
        return out;
    }
    // A click on the row of that bill number (or on the empty grid).
    static void click(TfrmBillsList& f, const QString& number = {})
    {
        QThread::msleep(110); // past the click guard of the buttons
        QTableView* g = f.cxgrdbtblvw_list;
        for (int r = 0; r < g->model()->rowCount(); ++r)
            if (g->model()->index(r, 0).data().toString() == number) {
                // A real mouse event is sent because setting the current index would not count as
                // a click. The row must lie inside the viewport for its rectangle to be hit.
                QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(r, 1)).center());
                return;
            }
        // Five pixels in from the bottom left corner, below the last row while the list is short.
        // A number that is not listed ends here too, so check the selection after the click.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, QPoint(5, g->viewport()->height() - 5));
    }
    static void press(QPushButton* b)
    {
        // The pause comes before the click so that presses in a row each get past the click guard.
        QThread::msleep(110);
        b->click();
    }
    // Gives all messages since the last clear as text@caption, in the order they appeared; reading
    // does not empty the list.
    QStringList said() const
    {
        QStringList out;
        for (const auto& m : script.Messages) out << m.Msg + u'@' + m.Caption;
        return out;
    }
    // Meant for comparing before and after. With the sync table included, equal snapshots also
    // show that no sync record was left behind by a failed audit.
    QString snapshotOfStock()
    {
        QString all;
        for (const char* t : {"tb_pss_inventory", "tb_pss_bills", "tb_data_sync"}) all += Rows(admin(), QLatin1String(t));
        return all;
    }
    // Returned as the database's text with four decimals, hence "5.0000" in the comparisons.
    QString num() { return stored("tb_pss_inventory", "item_num", "inventory_id", "I1"); }

    TModalScript script;
};

TEST_F(BillsListTest, TheStockInPageListsSelectsAndRefusesAuditedBills)
{
    // The remark has 25 characters; the list shows the first 23 and "...".
    bill("B1", "1", "1", 0, QStringLiteral("一二三四五六七八九十一二三四五六七八九十一二三四五"));
    bill("B2", "3", "2");
    bill("B3", "1", "3");
    bill("B4", "1", "1", 3); // before today
    bill("B5", "6", "1");    // a stock-out bill
    TfrmInBills f;
    f.resize(1200, 500);
    f.show();
    // Fatal, because the pointer is used on the next line and a page may have no type box, as the
    // stock-take page shows.
    ASSERT_NE(f.cbb_type, nullptr);
    EXPECT_EQ(f.cbb_type->objectName(), QStringLiteral("cbb_in_type"));
    // With the first entry chosen the list holds all types of the page, already quoted and
    // separated by commas; one chosen type narrows it to that one.
    EXPECT_EQ(f.TypeList(), QStringLiteral("'1','2','3'"));
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // Sorted because the three bills share a date. B4 is missing since the page opens on today
    // only, and B5 because type 6 is not a stock-in type. B3 ends in two bars: status 3 has no
    // name and the remark is empty.
    QStringList all = rows(f);
    all.sort();
    EXPECT_EQ(all, (QStringList{"NO-B1|" + today + "|采购入库|供应商|制单员|未审核|一二三四五六七八九十一二三四五六七八九十一二三...",
                                "NO-B2|" + today + "|其他入库|供应商|制单员|已审核|",
                                "NO-B3|" + today + "|采购入库|供应商|制单员||"}));
    f.cbb_type->setCurrentText(QStringLiteral("其他入库"));
    EXPECT_EQ(f.TypeList(), QStringLiteral("'3'"));
    press(f.btn_query);
    EXPECT_EQ(rows(f).size(), 1);
    f.cbb_type->setCurrentIndex(0);
    f.dte_sdate->setDate(QDate::currentDate().addDays(1)); // start after end: nothing
    press(f.btn_query);
    EXPECT_TRUE(rows(f).isEmpty());

    // An empty list: a click selects nothing, the buttons ask for a selection.
    click(f);
    EXPECT_TRUE(f.FNowSelectBillsId.isEmpty());
    press(f.btn_edit);
    press(f.btn_check);
    press(f.btn_delete);
    EXPECT_EQ(said(), (QStringList{"请选择入库单！@操作提示", "请选择审核的记录！@操作提示", "请选择要删除的单据！@操作提示"}));
    script.Messages.clear();

    // Seven days back takes in B4, dated three days ago, so B1 to B4 are listed; B5 stays out by
    // its type.
    f.dte_sdate->setDate(QDate::currentDate().addDays(-7));
    press(f.btn_query);
    EXPECT_EQ(rows(f).size(), 4);
    // Only a click selects; the keyboard does not; the find panel clears.
    click(f, "NO-B1");
    // The selection holds the bill's id, not the number shown in the grid.
    EXPECT_EQ(f.FNowSelectBillsId, QStringLiteral("B1"));
    EXPECT_EQ(f.FNowCheckStatus, 1);
    QTest::keyClick(f.cxgrdbtblvw_list, Qt::Key_Down);
    EXPECT_EQ(f.FNowSelectBillsId, QStringLiteral("B1"));
    // Filtering needs no new query, yet it drops the selection, so a button cannot act on a bill
    // that the filter has hidden.
    f.FindPanel->setText(QStringLiteral("NO-B1"));
    EXPECT_EQ(rows(f).size(), 1);
    EXPECT_TRUE(f.FNowSelectBillsId.isEmpty());
    f.FindPanel->clear();

    // An audited bill: each button refuses and clears the selection.
    for (QPushButton* b : {f.btn_edit, f.btn_check, f.btn_delete}) {
        // Each refusal clears the selection, so the row is clicked again; otherwise the next
        // button would ask for a selection instead of refusing.
        click(f, "NO-B2");
        EXPECT_EQ(f.FNowCheckStatus, 2);
        press(b);
        EXPECT_TRUE(f.FNowSelectBillsId.isEmpty());
    }
    EXPECT_EQ(said(), (QStringList{"已审核单据不能修改！@操作提示", "此单据已审核！@操作提示", "已审核单据不能删除！@操作提示"}));
    script.Messages.clear();

    // Audited on another workstation after the click: refused, nothing moves.
    const QString before = num();
    for (QPushButton* b : {f.btn_edit, f.btn_check, f.btn_delete}) {
        // The order matters: reset, query and click make the page remember status 1, then the
        // table changes without a new query. The page's copy is now stale, so only a fresh read of
        // the bill can refuse.
        adminExec(QStringLiteral("UPDATE tb_pss_bills SET bills_check_status = '1' WHERE bills_id = 'B1'"));
        press(f.btn_query);
        click(f, "NO-B1");
        EXPECT_EQ(f.FNowCheckStatus, 1);
        adminExec(QStringLiteral("UPDATE tb_pss_bills SET bills_check_status = '2' WHERE bills_id = 'B1'"));
        // Only the delete asks a question; the answer is set in every round so that one loop body
        // serves all three buttons.
        script.Answer(mrYes);
        press(b);
        EXPECT_TRUE(f.FNowSelectBillsId.isEmpty());
    }
    // Four messages for three buttons: the delete asks first and finds the bill audited only after
    // the yes.
    EXPECT_EQ(said(), (QStringList{"已审核单据不能修改！@操作提示", "此单据已审核！@操作提示", "确定要删除该单据？@操作提示",
                                   "已审核单据不能删除！@操作提示"}));
    EXPECT_EQ(num(), before);
    EXPECT_EQ(count("tb_pss_bills", "WHERE bills_id = 'B1'"), 1);
    script.Messages.clear();

    // An audit and the delete question: 否 keeps the bill, 是 deletes it.
    adminExec(QStringLiteral("UPDATE tb_pss_bills SET bills_check_status = '1' WHERE bills_id = 'B1'"));
    press(f.btn_query);
    click(f, "NO-B1");
    press(f.btn_check);
    // 2 in stock plus the bill's 3.
    EXPECT_EQ(num(), QStringLiteral("5.0000"));
    click(f, "NO-B4");
    script.Answer(mrNo);
    press(f.btn_delete);
    EXPECT_TRUE(f.FNowSelectBillsId.isEmpty());
    // Answering no cleared the selection as well, so the bill is clicked again before the second
    // attempt.
    click(f, "NO-B4");
    script.Answer(mrYes);
    press(f.btn_delete);
    EXPECT_EQ(said(), (QStringList{"审核成功！@操作提示", "确定要删除该单据？@操作提示", "确定要删除该单据？@操作提示",
                                   "删除成功！@操作提示"}));
    EXPECT_EQ(count("tb_pss_bills", "WHERE bills_id = 'B4'"), 0);
    // B1, B2 and B3 remain; the list was queried again by the delete itself.
    EXPECT_EQ(rows(f).size(), 3);
    script.Messages.clear();

    // A status neither "1" nor "2" shows blank and can be edited, audited
    // and deleted.
    bill("B6", "2", "0");
    press(f.btn_query);
    click(f, "NO-B3");
    // The raw status number is kept even though the grid shows no name for it.
    EXPECT_EQ(f.FNowCheckStatus, 3);
    press(f.btn_edit); // no editor yet: the list is queried again, nothing said
    EXPECT_TRUE(said().isEmpty());
    click(f, "NO-B3");
    press(f.btn_check);
    EXPECT_EQ(stored("tb_pss_bills", "bills_check_status", "bills_id", "B3"), QStringLiteral("2"));
    // 5 after B1's audit plus B3's 3.
    EXPECT_EQ(num(), QStringLiteral("8.0000"));
    click(f, "NO-B6");
    script.Answer(mrYes);
    press(f.btn_delete);
    EXPECT_EQ(said(), (QStringList{"审核成功！@操作提示", "确定要删除该单据？@操作提示", "删除成功！@操作提示"}));
    EXPECT_EQ(count("tb_pss_bills", "WHERE bills_id = 'B6'"), 0);
}

TEST_F(BillsListTest, AStockOutShortageFailsInThePagesTransactionAndTheStockTakePageAudits)
{
    bill("O1", "6", "1");
    adminExec(QStringLiteral("UPDATE tb_pss_bills_detail SET item_num = 5 WHERE bills_id = 'O1'")); // 2 in stock
    TfrmOutBills out;
    out.show();
    EXPECT_EQ(out.TypeList(), QStringLiteral("'4','5','6','7'"));
    EXPECT_TRUE(out.cxgrdbtblvw_list->isColumnHidden(3)); // 供应商
    // Taken after the line was raised to 5, so any later difference comes from the audit alone.
    const QString before = snapshotOfStock();
    click(out, "NO-O1");
    press(out.btn_check);
    EXPECT_EQ(said(), QStringList{"审核失败！“布洛芬缓释胶囊”库存不足@操作提示"});
    // The failed audit must roll back completely, leaving stock, bills and sync records as they
    // were.
    EXPECT_EQ(snapshotOfStock(), before);
    EXPECT_EQ(stored("tb_pss_bills", "bills_check_status", "bills_id", "O1"), QStringLiteral("1"));
    script.Messages.clear();

    adminExec(QStringLiteral("INSERT INTO tb_pss_checkbills (checkbills_id, checkbills_no, checkbills_date, "
                             "checkbills_check_status, warehouse_id, warehouse_name, checkbills_remark, create_user, "
                             "create_time) VALUES ('C1', 'PD1', CURDATE(), '1', 'W1', '库房', '%1', '盘点员', NOW())")
                  .arg(QString(50, u'注')));
    // One counted line: a box more than the book.
    adminExec(QStringLiteral("INSERT INTO tb_sys_param (param_code, param_name, param_value, create_time) VALUES "
                             "('PYRK', 'PYRK', '0', NOW()), ('PKCK', 'PKCK', '0', NOW())"));
    // The book says 2 and the count 3, so the variance is 1 and, at a price of 1, its money is 1
    // too.
    adminExec(QStringLiteral("INSERT INTO tb_pss_checkbills_detail (checkbills_detail_id, checkbills_id, item_orderno, "
                             "item_no, item_specification, item_name, item_num, item_price, item_unit, item_cost, "
                             "item_batchno, item_indate, item_checknum, item_variance_num, item_variance_money, "
                             "supplier_id, supplier_name, create_time, item_id) VALUES ('C1-0', 'C1', '0', 'D1', '10g', "
                             "'布洛芬缓释胶囊', 2, 1, '盒', 1, 'B', '2030-01-01', 3, 1, 1, 'S1', '供应商', NOW(), 'ID-D1')"));
    TfrmCheckBills take;
    take.show();
    EXPECT_EQ(take.cbb_type, nullptr);
    // This page has no type or supplier column, and its remark limit is wider: of 50 characters 47
    // are kept before "...".
    EXPECT_EQ(rows(take), QStringList{"PD1|" + QDate::currentDate().toString("yyyy-MM-dd") + "|盘点员|未审核|" +
                                      QString(47, u'注') + "..."});
    click(take, "PD1");
    press(take.btn_check);
    EXPECT_EQ(stored("tb_pss_checkbills", "checkbills_check_status", "checkbills_id", "C1"), QStringLiteral("2"));
    // Clicked again so that the second press meets the audited bill rather than an empty
    // selection.
    click(take, "PD1");
    press(take.btn_check);
    EXPECT_EQ(said(), (QStringList{"审核成功！@操作提示", "此单据已审核！@操作提示"}));
}

// The views: the printed page of a bill in the window, 打印 with the
// printer rule; a double click with nothing selected opens an empty view.
TEST_F(BillsListTest, TheViewsShowAndPrintTheBill)
{
    RunConfig.appPath = QStringLiteral(CLINIC_SOURCE_DIR "/");
    RunConfig.InstitutionName = QStringLiteral("演示诊所");
    QTemporaryDir out;
    // Printed files go to the temporary folder, which is removed when the test ends.
    report::SetOutputFolder(out.path());
    bill("B1", "1", "1");
    bill("B2", "1", "2");
    adminExec(QStringLiteral("UPDATE tb_pss_bills SET bills_check_time = '2026-05-03 10:11:12', bills_check_user = "
                             "'审核员' WHERE bills_id = 'B2'"));
    // This date stands for "not audited yet" and must print as an empty time, as checked below.
    adminExec(QStringLiteral("UPDATE tb_pss_bills SET bills_check_time = '1899-12-30 00:00:00' WHERE bills_id = 'B1'"));

    auto texts = [](const QString& id) {
        TfrmBillsView v(TfrmBillsList::InBills, nullptr);
        // The id must be set before show(), which prepares the page from it. The checks in this
        // lambda are EXPECT because a fatal ASSERT cannot be used where a value is returned.
        v.NowBillsId = id;
        v.show();
        EXPECT_EQ(v.lbl_title->text(), QStringLiteral("入库单详情"));
        EXPECT_EQ(v.frxPreview1->PageCount(), v.frxReport2.Prepared().pages.size());
        return v.frxReport2.Prepared().texts().join(u'\n');
    };
    const QString open = texts("B1"), audited = texts("B2");
    for (const QString& t : {open, audited}) {
        EXPECT_TRUE(t.contains(QStringLiteral("演示诊所入库单"))) << t.toStdString();
        EXPECT_TRUE(t.contains(QStringLiteral("入库类型：采购入库"))) << t.toStdString();
        EXPECT_TRUE(t.contains(QStringLiteral("布洛芬缓释胶囊"))) << t.toStdString();
    }
    EXPECT_TRUE(open.contains(QStringLiteral("单号：NO-B1")));
    // Two forms, because the empty label may be followed by another text or be the last one on the
    // page.
    EXPECT_TRUE(open.contains(QStringLiteral("审核时间：\n")) || open.endsWith(QStringLiteral("审核时间："))) << open.toStdString();
    EXPECT_TRUE(audited.contains(QStringLiteral("审核时间：2026-05-03 10:11:12"))) << audited.toStdString();
    // An unknown id prepares no text at all instead of failing.
    EXPECT_TRUE(texts(QStringLiteral("NONE")).isEmpty());

    // 打印 on an XPS printer: the named PDF of the same page.
    RunConfig.PrintName = QStringLiteral("Microsoft XPS Document Writer");
    {
        // B2 is a stock-in bill opened in a stock-out view: the heading checked below follows the
        // kind of the view, not the bill's type.
        TfrmBillsView v(TfrmBillsList::OutBills, nullptr);
        v.NowBillsId = QStringLiteral("B2");
        v.show();
        v.btn_print->click();
        ASSERT_TRUE(v.LastPrint.ok) << v.LastPrint.error.toStdString();
        EXPECT_TRUE(QFileInfo(v.LastPrint.target.pdfFile).fileName().contains(QRegularExpression("^\\d{17}\\.pdf$")));
        QProcess p;
        // The "-" sends the text to standard output. Without the pdftotext tool the text stays
        // empty and the checks below fail.
        p.start(QStringLiteral("pdftotext"), {v.LastPrint.target.pdfFile, QStringLiteral("-")});
        p.waitForFinished(30000);
        const QString pdf = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_TRUE(pdf.contains(QStringLiteral("NO-B2"))) << pdf.toStdString();
        EXPECT_TRUE(pdf.contains(QStringLiteral("演示诊所出库单"))) << pdf.toStdString();
    }
    // Both settings are global, so they are put back before the next part and later tests.
    RunConfig.PrintName.clear();
    report::SetOutputFolder(std::nullopt);

    // A double click with nothing selected: an empty view.
    TfrmInBills page;
    page.show();
    int views = 0;
    script.OnDialog(QStringLiteral("TfrmBillsView"), [&](QDialog* d) {
        auto* v = qobject_cast<TfrmBillsView*>(d);
        EXPECT_NE(v, nullptr);
        // EXPECT does not stop the handler, so the pointer is tested again before use.
        if (v) EXPECT_EQ(v->frxPreview1->PageCount(), 0);
        ++views;
        return 2;
    });
    // Called directly, since a real double click would start with a click and select a row.
    page.gridDblClick();
    // Shows that the dialog did open; otherwise the checks inside the handler could be passed over
    // unnoticed.
    EXPECT_EQ(views, 1);
}

} // namespace
