/*
 * Supplies what a stock-out bill needs on top of TfrmBillsEdit: line fields, grid columns, type
 * names and number counters. A line starts in AddStockLine, which runs the stock picker, rereads
 * the chosen stock row through FBillsEditController and appends a copy of it to fdmtbl_detail
 * without a quantity. CheckLine then judges a line against the stock quantity copied at that time
 * and against the other lines. Fields are tied together by name, so a name has to read the same in
 * TableFields, GridColumns and both methods.
 */
#include "ufrmOutBillsEdit.h"

#include "commfun.h"
#include "uIDataVisit.h"
#include "uModalHost.h"
#include "uVisitRow.h"
#include "ufrmDictRetrievalRrugInventory.h"

#include <QPointer>
#include <QSqlRecord>

// The table holds more than the grid lists: item_id, supplier_id, item_inventory_id and the two
// unit fields have no grid column but are filled by AddStockLine.
QStringList TfrmOutBillsEdit::TableFields() const
{
    return {QStringLiteral("bills_detail_id"), QStringLiteral("is_select"), QStringLiteral("bills_id"),
            QStringLiteral("bills_no"), QStringLiteral("item_orderno"), QStringLiteral("item_id"),
            QStringLiteral("item_no"), QStringLiteral("item_name"), QStringLiteral("item_specification"),
            QStringLiteral("item_manufacture"), QStringLiteral("item_num"), QStringLiteral("item_inventory_num"),
            QStringLiteral("item_price"), QStringLiteral("item_unit"), QStringLiteral("item_cost"),
            QStringLiteral("item_money"), QStringLiteral("item_batchno"), QStringLiteral("item_indate"),
            QStringLiteral("supplier_id"), QStringLiteral("supplier_name"), QStringLiteral("create_time"),
            QStringLiteral("create_user"), QStringLiteral("update_time"), QStringLiteral("update_user"),
            QStringLiteral("item_pack_unit"), QStringLiteral("item_preparation_unit"), QStringLiteral("UnitList"),
            QStringLiteral("item_inventory_id")};
}

QVector<TBillsGridColumn> TfrmOutBillsEdit::GridColumns() const
{
    using C = TBillsGridColumn;
    // is_select and item_num are the two columns whose first flag is true. item_num alone carries
    // a pattern, one to six digits, with no room for a sign or a decimal point: 999999 matches,
    // 1.5 does not.
    return {
        {QStringLiteral("选择"), QStringLiteral("is_select"), C::Check, true, false, {}, 0, 40},
        {QStringLiteral("序号"), QStringLiteral("item_orderno"), C::Text, false, false, {}, 0, 44},
        {QStringLiteral("名称"), QStringLiteral("item_name"), C::Text, false, false, {}, 0, 170},
        {QStringLiteral("生产厂家"), QStringLiteral("item_manufacture"), C::Text, false, false, {}, 0, 130},
        {QStringLiteral("供应商"), QStringLiteral("supplier_name"), C::Text, false, false, {}, 0, 130},
        {QStringLiteral("零售价(￥)"), QStringLiteral("item_price"), C::Money, false, false, {}, 0, 80},
        {QStringLiteral("成本价(￥)"), QStringLiteral("item_cost"), C::Money, false, false, {}, 0, 80},
        {QStringLiteral("批号"), QStringLiteral("item_batchno"), C::Text, false, false, {}, 0, 90},
        {QStringLiteral("有效期"), QStringLiteral("item_indate"), C::Text, false, false, {}, 0, 96},
        {QStringLiteral("库存数量"), QStringLiteral("item_inventory_num"), C::Whole, false, false, {}, 0, 70},
        {QStringLiteral("出库数量"), QStringLiteral("item_num"), C::Whole, true, false, QStringLiteral("\\d{1,6}"), 0, 70},
        {QStringLiteral("出库单位"), QStringLiteral("item_unit"), C::Text, false, false, {}, 0, 66},
        {QStringLiteral("成本合计(￥)"), QStringLiteral("item_money"), C::Money, false, true, {}, 0, 60},
        {QStringLiteral("ID"), QStringLiteral("bills_detail_id"), C::Text, false, true, {}, 0, 60},
        {QStringLiteral("药品编号"), QStringLiteral("item_no"), C::Text, false, true, {}, 0, 60},
        {QStringLiteral("单位列表"), QStringLiteral("UnitList"), C::Text, false, true, {}, 0, 60},
        {QStringLiteral("规格"), QStringLiteral("item_specification"), C::Text, false, true, {}, 0, 60},
    };
}

QStringList TfrmOutBillsEdit::BillTypes() const
{
    return {QStringLiteral("销售出库"), QStringLiteral("退货出库"), QStringLiteral("其他出库")};
}

// StoreBill sends types up to 3 to the stock-in audit, so the numbers used here have to stay above
// 3. An unlisted type gets an empty list.
QStringList TfrmOutBillsEdit::NumberCodes(int type) const
{
    switch (type) {
    case 4: return {QStringLiteral("THCK")};
    case 5: return {QStringLiteral("PKCK")};
    case 6: return {QStringLiteral("QTCK")};
    case 7: return {QStringLiteral("XSCK")};
    default: return {};
    }
}

void TfrmOutBillsEdit::AddStockLine()
{
    // The form can be destroyed while the modal loop runs, and the picker, its child, goes with
    // it. QPointers turn null on deletion, so self is tested before any member is touched.
    const QPointer<TfrmOutBillsEdit> self(this);
    const QPointer<TfrmDictRetrievalRrugInventory> picker = new TfrmDictRetrievalRrugInventory(this);
    picker->js_inventoryId.clear();
    picker->dict_sqlstr = TBillsEditController::InventoryPickerSql();
    ExecModal(picker);
    if (!self) return;
    if (!picker) return;
    const QString id = picker->js_inventoryId.trimmed();
    picker->deleteLater();
    if (id.isEmpty()) return;

    TQuery q;
    // A result of 0 says only that the statement ran. next() has to find the row as well, and
    // fails when the stock row is gone or its drug is no longer usable.
    if (FBillsEditController->GetInventoryDrugProperty(&q, id) != 0 || !q.next()) return;
    // The stock row's columns follow the drug's in the row: read by position.
    const QSqlRecord rec = q.record();
    // The loop runs on after a match, so the last column of that name wins: a name found at
    // positions 5 and 40 is read from 40. A name that does not occur gives an empty text.
    auto last = [&](const char* f) {
        QString v;
        for (int i = 0; i < rec.count(); ++i)
            if (rec.fieldName(i) == QLatin1String(f)) v = visitrow::ColumnText(q.value(i)).trimmed();
        return v;
    };
    auto first = [&](const char* f) { return visitrow::ColumnText(q.value(QString::fromLatin1(f))).trimmed(); };
    const QString price = last("item_price");
    // The stock row's item_num becomes item_inventory_num, the ceiling CheckLine applies, while
    // the line's own item_num is left out for the user to type. The order number is worked out
    // before the row is added, so two existing lines give 3. left(10) keeps the yyyy-MM-dd part of
    // the expiry.
    const int row = fdmtbl_detail->AppendRow({
        {QStringLiteral("bills_detail_id"), NewGUIDStr()},
        {QStringLiteral("is_select"), QStringLiteral("N")},
        {QStringLiteral("item_inventory_id"), id},
        {QStringLiteral("item_orderno"), QString::number(fdmtbl_detail->Rows() + 1)},
        {QStringLiteral("item_id"), last("item_id")},
        {QStringLiteral("item_no"), last("item_no")},
        {QStringLiteral("item_name"), last("item_name")},
        {QStringLiteral("supplier_id"), last("supplier_id")},
        {QStringLiteral("supplier_name"), last("supplier_name")},
        {QStringLiteral("item_specification"), last("item_specification")},
        {QStringLiteral("item_manufacture"), last("item_manufacture")},
        {QStringLiteral("item_batchno"), last("item_batchno")},
        {QStringLiteral("item_unit"), last("item_unit")},
        {QStringLiteral("item_price"), price.isEmpty() ? QStringLiteral("0") : numberText(TDecimal::fromString(price))},
        {QStringLiteral("item_indate"), last("item_indate").left(10)},
        {QStringLiteral("item_cost"), numberText(TDecimal::fromString(last("item_cost")))},
        {QStringLiteral("item_inventory_num"), numberText(TDecimal::fromString(last("item_num")))},
        {QStringLiteral("UnitList"), last("item_preparation_unit") + u',' + last("item_pack_unit")},
        {QStringLiteral("item_pack_unit"), first("pack_name")},
        {QStringLiteral("item_preparation_unit"), first("preparation_unit_name")},
    });
    q.Close();
    cxgrdbtblvw_detail->setCurrentIndex(fdmtbl_detail->index(row, fdmtbl_detail->ColumnOf(QStringLiteral("item_num"))));
    cxgrdbtblvw_detail->setFocus();
}

// Returns true when line r passes, otherwise the result of refuse, which is handed the message and
// the cell concerned. The tests stop at the first failure.
bool TfrmOutBillsEdit::CheckLine(int r)
{
    const TBillsMemTable& t = *fdmtbl_detail;
    const QString num = QStringLiteral("item_num");
    if (t.IsBlank(r, num)) return refuse(QStringLiteral("请输入出库数量 ！"), r, num);
    const TDecimal n = t.Dec(r, num);
    // The whole stock may go out but no more: with 20 in stock, 20 passes while 0 and 21 are
    // refused.
    if (n <= TDecimal() || n > t.Dec(r, QStringLiteral("item_inventory_num")))
        return refuse(QStringLiteral("请输入正确的出库数量 ！"), r, num);
    // One goods once: the same name, batch, retail price, expiry and unit
    // (supplier and stock row take no part).
    int same = 0;
    // Line r is compared with itself too, so the count is 1 for a line without a twin and 2 or
    // more for a repeat.
    for (int o = 0; o < t.Rows(); ++o) {
        bool eq = true;
        for (const char* f : {"item_name", "item_batchno", "item_indate", "item_unit"})
            eq = eq && t.Text(o, QLatin1String(f)) == t.Text(r, QLatin1String(f));
        eq = eq && t.Dec(o, QStringLiteral("item_price")) == t.Dec(r, QStringLiteral("item_price"));
        if (eq) ++same;
    }
    if (same >= 2) return refuse(QStringLiteral("同一商品不能重复出库，请检查！"), r, num);
    return true;
}
