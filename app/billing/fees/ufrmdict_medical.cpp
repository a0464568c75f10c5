/*
 * Fits the general fee-item catalogue into the shared list page. It hands the base page its
 * columns once, at construction, and answers the page's three hooks: loading and deleting go
 * straight to TDictMedicalController, editing opens Tfrmdict_medical_modify. No SQL and no row
 * state are held here.
 */
#include "ufrmdict_medical.h"

#include "uDictMedicalController.h"
#include "uModalHost.h"
#include "ufrmdict_medical_modify.h"

namespace {

QList<TFeeItemColumn> columns()
{
    return {{QStringLiteral("项目编码"), QStringLiteral("item_code"), 10},
            {QStringLiteral("项目名称"), QStringLiteral("item_name"), 10},
            {QStringLiteral("拼音简码"), QStringLiteral("py_code"), 10},
            {QStringLiteral("五笔简码"), QStringLiteral("wb_code"), 10},
            {QStringLiteral("单位"), QStringLiteral("item_unit")},
            {QStringLiteral("单价"), QStringLiteral("item_unit_price")},
            {QStringLiteral("费用类别"), QStringLiteral("cost_name")},
            {QStringLiteral("是否启用"), QStringLiteral("is_usable2"), 0, true},
            {QStringLiteral("创建时间"), QStringLiteral("create_time")},
            {QStringLiteral("修改时间"), QStringLiteral("update_time")}};
}

} // namespace

Tfrmdict_medical::Tfrmdict_medical(QWidget* parent)
    : TFeeItemPage(columns(), parent)
{
    setObjectName(QStringLiteral("frmdict_medical"));
}

bool Tfrmdict_medical::loadList(TQuery* query)
{
    return TDictMedicalController::LoadList(query);
}

// The tag and the id must be in place before ExecModal, because the editor reads both while it is
// being shown. The dialog lives on the stack and is gone when this returns.
void Tfrmdict_medical::openEditor(int tag, const QString& itemId)
{
    Tfrmdict_medical_modify dlg;
    dlg.SetTag(tag);
    dlg.medical_id = itemId;
    ExecModal(&dlg);
}

bool Tfrmdict_medical::deleteItem(const QString& itemId)
{
    // A row of neither the institution's code nor its id is left alone
    // without a word: 0 rows is no failure here.
    return TDictMedicalController::DeleteOwnItem(itemId) >= 0;
}
