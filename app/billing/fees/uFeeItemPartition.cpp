/*
 * Builds the two partition descriptions from which the list page, the editor and the controller
 * take their differences. Each builder fills a condition with its bound values, the titles, the
 * columns and the editor settings. The public accessors build a description on first use and then
 * hand out the same object, so callers may keep the reference.
 */
#include "uFeeItemPartition.h"

#include "uFeeItemRules.h"

namespace {

// Appended after a partition's own columns, so their numbers do not shift. Being hidden, these
// columns are neither displayed nor searched by the find panel.
QList<TFeeItemColumn> hiddenTail()
{
    return {{QStringLiteral("是否启用"), QStringLiteral("is_usable2"), 0, true},
            {QStringLiteral("创建时间"), QStringLiteral("create_time"), 0, true},
            {QStringLiteral("修改时间"), QStringLiteral("update_time"), 0, true}};
}

TFeeItemPartition examination()
{
    TFeeItemPartition p;
    p.pageName = QStringLiteral("frmAccessoryExamination");
    p.condition = QStringLiteral("cost_name = ?");
    p.conditionParams = {QStringLiteral("检查费")};
    // The same text as the bound value above: the editor saves it as cost_name, so a new item
    // falls into the partition that lists it.
    p.fixedCostName = QStringLiteral("检查费");
    p.addTitle = QStringLiteral("添加辅助检查");
    p.editTitle = QStringLiteral("修改辅助检查");
    p.columns = {{QStringLiteral("检查编码"), QStringLiteral("item_code"), 10},
                 {QStringLiteral("检查名称"), QStringLiteral("item_name"), 10},
                 {QStringLiteral("检查部位"), QStringLiteral("inspection_area")},
                 {QStringLiteral("拼音简码"), QStringLiteral("py_code"), 10},
                 {QStringLiteral("五笔简码"), QStringLiteral("wb_code"), 10},
                 {QStringLiteral("单位"), QStringLiteral("item_unit")},
                 {QStringLiteral("单价"), QStringLiteral("item_unit_price")},
                 {QStringLiteral("费用类别"), QStringLiteral("cost_name"), 0, true}};
    p.columns += hiddenTail();
    p.hasInspectionArea = true;
    p.costTypeRefusal = QStringLiteral("请选择费用类别！");
    p.lookupHeight = 0;
    return p;
}

TFeeItemPartition otherExpenses()
{
    TFeeItemPartition p;
    p.pageName = QStringLiteral("frmOtherExpenses");
    // An item without a cost type is an other fee too, as the visit's fee
    // pages read it.
    p.condition = QStringLiteral("COALESCE(cost_name, '') NOT IN (?, ?, ?, ?, ?)");
    // The condition above has five "?" marks, one for each name, so the list and the marks must
    // change together.
    for (const QString& n : feeitem::PartitionCostNames())
        p.conditionParams << n;
    // fixedCostName stays empty here, which makes the editor offer the cost types for choice.
    p.addTitle = QStringLiteral("添加其他收费");
    p.editTitle = QStringLiteral("修改其他收费");
    p.columns = {{QStringLiteral("费用编码"), QStringLiteral("item_code"), 10},
                 {QStringLiteral("费用名称"), QStringLiteral("item_name"), 10},
                 {QStringLiteral("单位"), QStringLiteral("item_unit")},
                 {QStringLiteral("单价"), QStringLiteral("item_unit_price")},
                 {QStringLiteral("费用类别"), QStringLiteral("cost_name")},
                 {QStringLiteral("拼音简码"), QStringLiteral("py_code"), 10, true},
                 {QStringLiteral("五笔简码"), QStringLiteral("wb_code"), 10, true}};
    p.columns += hiddenTail();
    p.costTypeRefusal = QStringLiteral("请输入费用类别！");
    p.lookupHeight = 0;
    return p;
}

} // namespace

const TFeeItemPartition& TFeeItemPartition::Examination()
{
    // Built once, on the first call, and kept until the program ends.
    static const TFeeItemPartition p = examination();
    return p;
}

const TFeeItemPartition& TFeeItemPartition::OtherExpenses()
{
    static const TFeeItemPartition p = otherExpenses();
    return p;
}
