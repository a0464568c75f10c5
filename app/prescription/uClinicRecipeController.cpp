/*
 * Moves a prescription between the saved lines in temp_clinic_recipe_detail, the editor's
 * in-memory table, and entities for lines, templates, header and charges. GetRecipeList and
 * GetRecipeTemplate read the in-memory table, unsaved changes included, while GetRecipeCollect and
 * GetCostDetail query the saved lines again. The lines must therefore be written before the header
 * or the charges are built, or the sums and charge rows miss the latest edits. Result columns
 * reach entity fields by name, so SQL aliases and field names have to agree. Doctor and
 * institution values come from the shared RunConfig.
 */
#include "uClinicRecipeController.h"

#include "uILogger.h"
#include "uIDataVisit.h"
#include "uRunConfigEntity.h"
#include "uTbDictDrug.h"
#include "uVisitRow.h"

#include <QSqlError>
#include <QSqlRecord>

using namespace visitrow;

namespace {

// Fills every field of the entity that the result carries (by name).
template <class E>
void readByName(E& e, const TQuery& q)
{
    // The record is fetched once per row and searched by field name, so the order of the select
    // list does not matter. A field whose column is absent keeps the value it had, without any
    // message.
    const QSqlRecord rec = q.record();
    for (const TField<E>& f : E::Fields()) {
        const int i = rec.indexOf(QLatin1String(f.name));
        if (i >= 0) ReadField(e, f, q.value(i));
    }
}

} // namespace

void TClinicRecipeController::loadDrugList(TClinicRecipeEditorData& editor)
{
    if (!editor.fdqry_query || !editor.fdmtbl_detail) return;
    TQuery* q = editor.fdqry_query;
    // A connection the query already has is kept; the work connection is set only when there is
    // none.
    if (!q->HasConnection()) q->SetConnection(DataVisit()->GetFnConnection());
    // With no number the statement still runs, for "-1", because CopyFrom takes the column
    // structure from the result. This relies on no saved line carrying "-1" as its recipe_no.
    const QString no = editor.RecipeNo.isEmpty() ? QStringLiteral("-1") : editor.RecipeNo;
    // A failure is only logged and the method goes on, so the old lines are still cleared.
    // CopyFrom then adds no rows, as it reads them only from an active SELECT.
    if (!DataVisit()->ShowQuery(q, QStringLiteral("SELECT * FROM temp_clinic_recipe_detail WHERE recipe_no = ? "
                                                  "ORDER BY create_time, recipe_detail_id"),
                                {no}))
        Logger()->Error(QStringLiteral("TClinicRecipeController.loadDrugList the lines could not be read"));
    if (editor.fdmtbl_detail->Active()) {
        editor.fdmtbl_detail->EmptyDataSet();
        editor.fdmtbl_detail->Close();
    }
    editor.fdmtbl_detail->CopyFrom(q->Query());
}

std::unique_ptr<TRecipeDetailList> TClinicRecipeController::GetRecipeList(const TMemTable& table)
{
    // Callers get null, not an empty list, so they must test the pointer before walking the lines.
    if (table.RecordCount() == 0) return nullptr;
    auto list = std::make_unique<TRecipeDetailList>();
    for (int r = 0; r < table.RecordCount(); ++r) {
        auto e = std::make_unique<Ttemp_clinic_recipe_detailEntity>();
        for (const auto& f : Ttemp_clinic_recipe_detailEntity::Fields()) {
            const QString name = QString::fromLatin1(f.name);
            // The working table may lack some entity columns. The check keeps ReadField from being
            // handed the invalid value that Value returns for a missing column, and the field
            // stays at its default.
            if (table.FieldIndex(name) >= 0) ReadField(*e, f, table.Value(r, name));
        }
        list->push_back(std::move(e));
    }
    return list;
}

// Copies a fixed set of columns, converting each with one of two small readers, text or number.
// Unlike GetRecipeList it does not check that a column exists: a missing one reaches the
// conversion as an invalid value. An empty table gives an empty list, not null.
TDrugRecipeTemplateList TClinicRecipeController::GetRecipeTemplate(const TMemTable& table)
{
    TDrugRecipeTemplateList out;
    for (int r = 0; r < table.RecordCount(); ++r) {
        const auto text = [&](const char* c) { return ColumnText(table.Value(r, QLatin1String(c))); };
        const auto number = [&](const char* c) { return ColumnMoney(table.Value(r, QLatin1String(c))); };
        TDrugRecipeTemplateEntity t;
        t.drug_code = text("drug_code");
        t.drug_name = text("drug_name");
        t.dispensing_unit = text("dispensing_unit");
        t.drug_size = text("drug_size");
        t.dosage_form = text("dosage_form");
        t.drug_count = number("drug_count");
        t.drug_usage = text("drug_usage");
        t.drug_in_time = text("drug_in_time");
        t.drug_use_day = number("drug_use_day");
        t.measure_unit = text("measure_unit");
        t.unit_measure = number("unit_measure");
        t.drug_repertory_id = text("drug_repertory_id");
        t.cost_name = text("cost_name");
        t.drug_type = text("drug_type");
        out.push_back(t);
    }
    return out;
}

std::unique_ptr<Ttemp_clinic_recipe_collectEntity>
TClinicRecipeController::GetRecipeCollect(const TClinicRecipeEditorData& editor)
{
    // The sums come from the lines; the fixed and the editor's values are
    // set here (values bound into a select list come back cut by the driver).
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT SUM(receivable_money) AS receivable_money, SUM(actual_money) AS actual_money, "
                       "SUM(discount_money) AS discount_money, SUM(dose_number) AS dose_number, "
                       "MIN(institution_id) AS institution_id FROM temp_clinic_recipe_detail "
                       "WHERE recipe_no = ? AND institution_id = ? GROUP BY recipe_no"),
        0, {editor.RecipeNo, QString(RunConfig.InstitutionId)});
    if (!q) return nullptr;
    // Declared after q and so destroyed before it, which means the query object still exists when
    // the closer runs, whichever return is taken.
    TQueryCloser closer(q.get());
    // Because of the GROUP BY, a prescription without lines yields no row at all. Without it, SUM
    // would return one row of NULLs and a header would be built for nothing.
    if (!q->next()) return nullptr;
    // Taken once, so that to_price_time, create_time and update_time of the header are identical.
    const QString now = NowText();
    auto e = std::make_unique<Ttemp_clinic_recipe_collectEntity>();
    // Fills the four sums and institution_id; two lines with receivable_money 10 and 5.5 give
    // 15.5. The assignments below set other fields, so they do not overwrite these values.
    readByName(*e, *q);
    e->recipe_collect_id = editor.RecipeCollectId;
    e->recipe_no = editor.RecipeNo;
    e->outpatient_no = editor.outpatient_no;
    e->division_code = RunConfig.divisionCode;
    e->division_name = RunConfig.divisionName;
    e->doctor_code = RunConfig.NowDoctor_loginName;
    e->doctor_name = RunConfig.NowDoctor_UserName;
    e->is_payment = QStringLiteral("0");
    e->pharmacy_code = QStringLiteral("00");
    e->to_price_time = now;
    e->charge_time.clear();
    e->dispensing_time.clear();
    e->refund_drug_time.clear();
    e->refund_time.clear();
    e->to_price_code = RunConfig.NowDoctor_loginName;
    e->to_price_name = RunConfig.NowDoctor_UserName;
    e->is_recede_drug = QStringLiteral("0");
    e->is_refund = QStringLiteral("0");
    e->recipe_type = QStringLiteral("1");
    e->institution_code = RunConfig.InstitutionCode;
    e->create_time = now;
    e->update_time = now;
    e->status = QStringLiteral("1");
    e->institution_name = RunConfig.InstitutionName;
    e->institution_sign_img = RunConfig.institution_signature_url;
    e->doctor_ident_num = RunConfig.DoctorIdNumber;
    e->doctor_sign_img = RunConfig.doctor_signature_url;
    e->diagnostic = editor.Diagnostic;
    e->create_source = QStringLiteral("1");
    e->check_source = QStringLiteral("1");
    e->done_source = QStringLiteral("1");
    e->local_flag = QString::number(editor.local_flag);
    e->is_prescription = QStringLiteral("1");
    e->prescription_type = QStringLiteral("2");
    return e;
}

std::unique_ptr<TCostDetailList> TClinicRecipeController::GetCostDetail(const TClinicRecipeEditorData& editor,
                                                                        const QString& receipt_no,
                                                                        const QString& clinic_no,
                                                                        const QString& invoice_no)
{
    // The aliases rename line columns to the field names of the charge entity, for example
    // drug_code to item_id. A misspelt alias raises no error: readByName finds no match and leaves
    // that field at its default.
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT recipe_detail_id AS cost_detail_id, drug_code AS item_id, drug_name AS item_name, "
                       "dispensing_unit AS item_unit, drug_count AS item_count, unit_price AS item_unit_price, "
                       "receivable_money, actual_money, discount_money, recipe_no, institution_code, cost_name, "
                       "local_flag, institution_id FROM temp_clinic_recipe_detail "
                       "WHERE recipe_no = ? AND institution_id = ?"),
        0, {editor.RecipeNo, QString(RunConfig.InstitutionId)});
    if (!q) return nullptr;
    TQueryCloser closer(q.get());
    // Read before the loop, so all charge rows of one call share the same create_time and
    // update_time.
    const QDateTime now = QDateTime::currentDateTime();
    auto list = std::make_unique<TCostDetailList>();
    while (q->next()) {
        auto e = std::make_unique<Ttemp_clinic_cost_detailEntity>();
        readByName(*e, *q);
        e->receipt_no = receipt_no;
        e->patient_id = editor.PatientId;
        e->invoice_no = invoice_no;
        e->outpatient_no = editor.outpatient_no;
        e->clinic_no = clinic_no;
        e->division_code.clear();
        e->division_name.clear();
        e->doctor_code = RunConfig.NowDoctor_loginName;
        e->doctor_name = RunConfig.NowDoctor_UserName;
        e->operator_code = RunConfig.NowDoctor_loginName;
        e->operator_name = RunConfig.NowDoctor_UserName;
        e->chargeable_time = ZeroDateTime();
        e->is_refund = QStringLiteral("0");
        e->refund_operator_code.clear();
        e->refund_operator_name.clear();
        e->refund_time.clear();
        e->exec_division_code.clear();
        e->exec_division_name.clear();
        e->medical_advice_no.clear();
        e->payment = QStringLiteral("0");
        e->create_time = now;
        e->update_time = now;
        e->is_payment = QStringLiteral("0");
        e->in_select = QStringLiteral("是");
        list->push_back(std::move(e));
    }
    // No lines and a failed statement both come back as null; the caller cannot tell them apart
    // from the result.
    if (list->empty()) return nullptr;
    return list;
}

bool TClinicRecipeController::DeleteByCostDetailID(const QString& recipe_no, const QString& patient_id,
                                                   bool UseTrans, const QString& item_id)
{
    // Counts as success from 0 upwards, so finding nothing to delete is not a failure; only a
    // negative result is. GetCostDetail stores the line's drug_code as item_id, so that is the
    // value to pass, and if two lines hold the same drug, one call removes the charge rows of
    // both.
    return DataVisit()->ExecuteSQL(QStringLiteral("DELETE FROM temp_clinic_cost_detail WHERE recipe_no = ? AND "
                                                  "patient_id = ? AND item_id = ? AND institution_id = ?"),
                                   UseTrans, true, {recipe_no, patient_id, item_id, QString(RunConfig.InstitutionId)})
           >= 0;
}

QString TClinicRecipeController::QueryColumnBydrug_id(const QString& drug_id, const QString& column)
{
    // A column name cannot be bound as a parameter the way drug_id can, so the drug's field list
    // is passed along to check the name against.
    return QueryColumn(QStringLiteral("tb_dict_drug"), QStringLiteral("drug_id"), drug_id, column,
                       TTbDictDrug::Fields(), QStringLiteral("TClinicRecipeController.QueryColumnBydrug_id"));
}
