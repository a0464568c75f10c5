/*
 * Supplies the shared bill editor with what is particular to stock-in bills: the fields of a line,
 * the grid's columns, the counters for bill numbers, the adding of a drug and the check of a line.
 * A line comes either from a saved bill through LoadedLine or from the drug lookup through
 * AddDrugLine. The user then fills in quantity, cost, batch and expiry, and CheckLine tests those
 * values for one row. Fields are addressed by name, so a name must read the same in TableFields,
 * GridColumns and the methods that fill or check a line.
 */
#include "ufrmInBillsEdit.h"

#include "PssCommFun.h"
#include "commfun.h"
#include "uIDataVisit.h"
#include "uModalHost.h"
#include "uVisitRow.h"
#include "ufrm_dict_retrieval_general.h"

#include <QDate>
#include <QLabel>
#include <QPointer>

// Some of these fields, such as item_id and item_pack_unit, have no grid column and are simply
// carried with the line. GridColumns, AddDrugLine and CheckLine use the same names, so a rename
// here has to be made there as well.
QStringList TfrmInBillsEdit::TableFields() const
{
    return {QStringLiteral("bills_detail_id"), QStringLiteral("is_select"), QStringLiteral("bills_id"),
            QStringLiteral("bills_no"), QStringLiteral("item_orderno"), QStringLiteral("item_id"),
            QStringLiteral("item_no"), QStringLiteral("item_name"), QStringLiteral("item_specification"),
            QStringLiteral("item_manufacture"), QStringLiteral("item_num"), QStringLiteral("item_price"),
            QStringLiteral("item_unit"), QStringLiteral("item_cost"), QStringLiteral("item_money"),
            QStringLiteral("item_batchno"), QStringLiteral("item_indate"), QStringLiteral("supplier_id"),
            QStringLiteral("supplier_name"), QStringLiteral("create_time"), QStringLiteral("create_user"),
            QStringLiteral("update_time"), QStringLiteral("update_user"), QStringLiteral("item_pack_unit"),
            QStringLiteral("item_preparation_unit"), QStringLiteral("UnitList")};
}

// The first flag is set for the select box and the four fields the user types; the second is set
// for the ID, drug code, unit list and specification.
QVector<TBillsGridColumn> TfrmInBillsEdit::GridColumns() const
{
    using C = TBillsGridColumn;
    // Tests the shape of the text, not the calendar: it lets through a two-digit year or day 31 of
    // month 02. CheckLine does the strict parse later.
    const QString date = QStringLiteral("([123][0-9])?[0-9][0-9]-(0?[1-9]|1[012])-([012]?[1-9]|[123]0|31)");
    return {
        {QStringLiteral("选择"), QStringLiteral("is_select"), C::Check, true, false, {}, 0, 40},
        {QStringLiteral("序号"), QStringLiteral("item_orderno"), C::Text, false, false, {}, 0, 44},
        {QStringLiteral("名称"), QStringLiteral("item_name"), C::Text, false, false, {}, 0, 180},
        {QStringLiteral("单位"), QStringLiteral("item_unit"), C::Text, false, false, {}, 0, 50},
        {QStringLiteral("生产厂家"), QStringLiteral("item_manufacture"), C::Text, false, false, {}, 0, 150},
        {QStringLiteral("入库数量"), QStringLiteral("item_num"), C::Whole, true, false, QStringLiteral("\\d{1,6}"), 0, 76},
        {QStringLiteral("零售价(￥)"), QStringLiteral("item_price"), C::Money, false, false, {}, 0, 84},
        {QStringLiteral("成本价(￥)"), QStringLiteral("item_cost"), C::Money, true, false,
         QStringLiteral("\\d{1,7}|\\d{1,7}(\\.\\d{1,2})"), 0, 84},
        {QStringLiteral("成本合计(￥)"), QStringLiteral("item_money"), C::Money, false, false, {}, 0, 96},
        {QStringLiteral("批号"), QStringLiteral("item_batchno"), C::Text, true, false, {}, 32, 100},
        {QStringLiteral("有效期"), QStringLiteral("item_indate"), C::Date, true, false, date, 10, 110},
        {QStringLiteral("ID"), QStringLiteral("bills_detail_id"), C::Text, false, true, {}, 0, 60},
        {QStringLiteral("药品编号"), QStringLiteral("item_no"), C::Text, false, true, {}, 0, 60},
        {QStringLiteral("单位列表"), QStringLiteral("UnitList"), C::Text, false, true, {}, 0, 60},
        {QStringLiteral("规格"), QStringLiteral("item_specification"), C::Text, false, true, {}, 0, 60},
    };
}

QStringList TfrmInBillsEdit::BillTypes() const { return {QStringLiteral("采购入库"), QStringLiteral("其他入库")}; }

// Lists the counters in the order they are drawn: type 1 gives RK, then CGRK. A type outside 1 to
// 3 gives an empty list.
QStringList TfrmInBillsEdit::NumberCodes(int type) const
{
    // RK is drawn and thrown away before the type's own counter.
    switch (type) {
    case 1: return {QStringLiteral("RK"), QStringLiteral("CGRK")};
    case 2: return {QStringLiteral("RK"), QStringLiteral("PYRK")};
    case 3: return {QStringLiteral("RK"), QStringLiteral("QTRK")};
    default: return {};
    }
}

QHash<QString, QString> TfrmInBillsEdit::LoadedLine(const Ttb_pss_bills_detailEntity& l) const
{
    // The base class fills the common fields first; the unit list is then set on top of its
    // result.
    QHash<QString, QString> v = TfrmBillsEdit::LoadedLine(l);
    // A drug sold by the piece offers both units, any other its pack alone.
    const QString piece = GetDrugFieldByCode(l.item_no, QStringLiteral("is_piece")).trimmed();
    // Just the exact text 0 restricts the line to its pack unit; other text, an empty one
    // included, gives both units, preparation unit first, separated by a comma.
    v[QStringLiteral("UnitList")] = piece != QLatin1String("0")
                                        ? l.item_preparation_unit + u',' + l.item_pack_unit
                                        : l.item_pack_unit;
    return v;
}

// Runs the lookup, reads the picked drug again by its code and appends one line in the pack unit.
// Quantity, cost, batch and expiry stay unset, so CheckLine refuses the line until the user has
// filled them in.
void TfrmInBillsEdit::AddDrugLine()
{
    // The modal lookup runs its own event loop, in which this form can be destroyed. Both pointers
    // turn null in that case, so they are tested before a member or the dialog is touched again.
    const QPointer<TfrmInBillsEdit> self(this);
    const QPointer<Tfrm_dict_retrieval_general> dlg = new Tfrm_dict_retrieval_general(this);
    dlg->lbl_title->setText(QStringLiteral("常用药品查询"));
    dlg->dict_sqlstr = TBillsEditController::DrugLookupSql();
    dlg->ts3_caption = QStringLiteral("规格");
    dlg->ts3_FieldName = QStringLiteral("specification");
    dlg->ts3_visble = true;
    dlg->ts4_caption = QStringLiteral("药品厂商");
    dlg->ts4_FieldName = QStringLiteral("drug_manufacture");
    dlg->ts4_visble = true;
    ExecModal(dlg);
    if (!self) return;
    if (!dlg) return;
    const QString name = dlg->js_name.trimmed();
    const QString code = dlg->js_code.trimmed();
    dlg->deleteLater();
    // Leaving the lookup without a pick adds nothing; both the name and the code have to be there.
    if (name.isEmpty() || code.isEmpty()) return;

    // The line takes the drug as it is stored now.
    TQuery q;
    // A non-zero result or an empty answer ends the method with the bill unchanged.
    if (FBillsEditController->GetDrugProperty(&q, code) != 0 || !q.next()) return;
    auto col = [&](const char* f) { return visitrow::ColumnText(q.value(QString::fromLatin1(f))).trimmed(); };
    const QString price = col("retail_price");
    const QString pack = col("pack_name");
    const QString prep = col("preparation_unit_name");
    // The line number is taken before the row exists, hence the + 1: with three lines present the
    // new one gets 4. A drug without a retail price is entered at 0.
    const int row = fdmtbl_detail->AppendRow({
        {QStringLiteral("bills_detail_id"), NewGUIDStr()},
        {QStringLiteral("is_select"), QStringLiteral("N")},
        {QStringLiteral("item_orderno"), QString::number(fdmtbl_detail->Rows() + 1)},
        {QStringLiteral("item_id"), col("drug_id")},
        {QStringLiteral("item_no"), col("drug_code")},
        {QStringLiteral("item_name"), col("drug_name")},
        {QStringLiteral("item_specification"), col("specification")},
        {QStringLiteral("item_manufacture"), col("drug_manufacture")},
        {QStringLiteral("item_price"), price.isEmpty() ? QStringLiteral("0") : numberText(TDecimal::fromString(price))},
        {QStringLiteral("UnitList"), prep + u',' + pack},
        {QStringLiteral("item_pack_unit"), pack},
        {QStringLiteral("item_unit"), pack},
        {QStringLiteral("item_preparation_unit"), prep},
    });
    // Must come after AppendRow, because col reads the cells from the query's current row.
    q.Close();
    // Puts the cursor on the quantity, the first value the user has to type.
    cxgrdbtblvw_detail->setCurrentIndex(fdmtbl_detail->index(row, fdmtbl_detail->ColumnOf(QStringLiteral("item_num"))));
    cxgrdbtblvw_detail->setFocus();
}

// Tests run in a fixed order and the first failure ends the check, so the user is told of one
// problem at a time, with the row and field it belongs to.
bool TfrmInBillsEdit::CheckLine(int r)
{
    const TBillsMemTable& t = *fdmtbl_detail;
    const QString num = QStringLiteral("item_num"), cost = QStringLiteral("item_cost"),
                  batch = QStringLiteral("item_batchno"), indate = QStringLiteral("item_indate");
    if (t.IsBlank(r, QStringLiteral("item_unit")))
        return refuse(QStringLiteral("请选择单位 ！"), r, QStringLiteral("item_unit"));
    if (t.IsBlank(r, num)) return refuse(QStringLiteral("请输入数量 ！"), r, num);
    // Zero is refused as well as a negative quantity.
    if (t.Dec(r, num) <= TDecimal()) return refuse(QStringLiteral("请输入正确的数量 ！"), r, num);
    if (t.IsBlank(r, cost)) return refuse(QStringLiteral("请输入成本价格 ！"), r, cost);
    bool ok = false;
    // Parsed with a flag so that text which is no number can be told from 0, since a cost of 0 is
    // accepted.
    const TDecimal c = TDecimal::fromString(t.Text(r, cost), &ok);
    if (!ok || c < TDecimal()) return refuse(QStringLiteral("请输入正确的成本价格 ！"), r, cost);
    if (t.IsBlank(r, batch)) return refuse(QStringLiteral("请输入批号 ！"), r, batch);
    if (t.IsBlank(r, indate)) return refuse(QStringLiteral("请输入或选择有效期限 ！"), r, indate);
    const QDate d = QDate::fromString(t.Text(r, indate), QStringLiteral("yyyy-MM-dd"));
    // The batch must outlast today: an expiry of today is refused, tomorrow is the earliest
    // accepted.
    if (!d.isValid() || d <= QDate::currentDate()) return refuse(QStringLiteral("请输入正确的有效期限 ！"), r, indate);
    return true;
}
