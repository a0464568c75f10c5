/*
 * Reads one finished visit from the history tables and hands the values on as text. The functions
 * build a statement with bound values and run it through firstRow, for a single record by column
 * name, or rows, for a list by column position. The prescription reads share one condition that
 * ties them to the signed-in doctor in RunConfig. A failed query is not reported apart: it looks
 * like a visit without data.
 */
#include "uHistoryOutpatientsController.h"

#include "uGlobalVar.h"
#include "uIDataVisit.h"
#include "uRunConfigEntity.h"
#include "uVisitRow.h"

#include <QSqlRecord>

namespace historyvisit {

namespace {

// Clears out before the query, so a false result leaves no values of an earlier call behind. The
// keys are the column names as the server returns them.
bool firstRow(const QString& sql, const QVariantList& params, TRow* out)
{
    out->clear();
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(sql, 0, params);
    if (!q) return false;
    // Declared after q and therefore destroyed before it, so the query still exists when the
    // closer ends.
    visitrow::TQueryCloser closer(q.get());
    if (!q->next()) return false;
    const QSqlRecord r = q->record();
    for (int i = 0; i < r.count(); ++i) out->insert(r.fieldName(i), visitrow::ColumnText(q->value(i)));
    return true;
}

QVector<QStringList> rows(const QString& sql, const QVariantList& params)
{
    QVector<QStringList> out;
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(sql, 0, params);
    if (!q) return out;
    visitrow::TQueryCloser closer(q.get());
    const int n = q->record().count();
    while (q->next()) {
        QStringList row;
        for (int i = 0; i < n; ++i) row << visitrow::ColumnText(q->value(i));
        out.push_back(row);
    }
    return out;
}

// Needs the alias c for tb_clinic_recipe_collect and three bound values in this order: institution
// code, doctor's login, outpatient number.
const QString kDoctorsRecipes = QStringLiteral(
    "c.institution_code IN ('0', ?) AND c.doctor_code = ? AND c.outpatient_no = ?");

} // namespace

bool Patient(const QString& idNumber, const QString& outpatientNo, TRow* out)
{
    QString sql = QStringLiteral("SELECT * FROM tb_clinic_basic_info WHERE id_number = ?");
    QVariantList params{idNumber.trimmed()};
    // The condition and its value are added together, which keeps the placeholders and params in
    // step: one value without a visit number, two with it.
    if (!outpatientNo.isEmpty()) {
        sql += QStringLiteral(" AND outpatient_no = ?");
        params << outpatientNo;
    }
    sql += QStringLiteral(" ORDER BY update_time DESC LIMIT 100");
    return firstRow(sql, params, out);
}

bool CaseHistory(const QString& outpatientNo, TRow* out)
{
    return firstRow(QStringLiteral("SELECT diagnose_encry, allergic_history, complain_encry, hpc_encry, "
                                   "past_history_enry, dispose_enry FROM tb_clinic_case_history "
                                   "WHERE outpatient_no = ? LIMIT 1"),
                    {outpatientNo}, out);
}

// Rows outside a CASE count as NULL, which SUM skips, and COALESCE turns a sum without rows into
// 0. Two unpaid rows of 30 and 20 and a paid one of 45 give toPay 50 and paid 45. The sums travel
// as text, the form TDecimal::fromString takes. Both results are set to their default first and
// keep it when the query fails.
void PaymentSums(const QString& outpatientNo, TDecimal* toPay, TDecimal* paid)
{
    *toPay = TDecimal();
    *paid = TDecimal();
    TRow r;
    if (!firstRow(QStringLiteral(
                      "SELECT CAST(COALESCE(SUM(CASE WHEN is_refund = 0 AND is_payment = 0 THEN receivable_money END), 0) "
                      "AS CHAR) AS to_pay, CAST(COALESCE(SUM(CASE WHEN is_refund = 0 AND is_payment = 1 THEN actual_money "
                      "END), 0) AS CHAR) AS paid FROM tb_clinic_cost_detail WHERE outpatient_no = ?"),
                  {outpatientNo}, &r))
        return;
    *toPay = TDecimal::fromString(r.value(QStringLiteral("to_pay")));
    *paid = TDecimal::fromString(r.value(QStringLiteral("paid")));
}

// Grouping lists a number once even if it has several collect rows; its newest row then decides
// its place.
QStringList RecipeNumbers(const QString& outpatientNo)
{
    QStringList out;
    for (const QStringList& r :
         rows(QStringLiteral("SELECT c.recipe_no FROM tb_clinic_recipe_collect c WHERE ") + kDoctorsRecipes +
                  QStringLiteral(" GROUP BY c.recipe_no ORDER BY MAX(c.create_time) DESC"),
              {QString(RunConfig.InstitutionCode), QString(RunConfig.NowDoctor_loginName), outpatientNo}))
        out << r.value(0);
    return out;
}

// recipeNo is bound first because its placeholder stands before the shared condition. EXISTS
// checks that the prescription belongs to this doctor and visit without repeating a line for each
// matching collect row, as a join would.
QVector<QStringList> RecipeLines(const QString& outpatientNo, const QString& recipeNo)
{
    return rows(QStringLiteral("SELECT d.drug_code, d.drug_name, d.drug_count, d.dispensing_unit, d.unit_price, "
                               "d.receivable_money, d.drug_size FROM tb_clinic_recipe_detail d WHERE d.recipe_no = ? "
                               "AND EXISTS (SELECT 1 FROM tb_clinic_recipe_collect c WHERE c.recipe_no = d.recipe_no "
                               "AND ") + kDoctorsRecipes + QStringLiteral(") ORDER BY d.create_time"),
                {recipeNo, QString(RunConfig.InstitutionCode), QString(RunConfig.NowDoctor_loginName), outpatientNo});
}

// The LEFT JOIN keeps a fee whose item is not in the dictionary; its code and name are then empty.
QVector<QStringList> FeeItems(const QString& outpatientNo)
{
    return rows(QStringLiteral("SELECT m.item_code, m.item_name AS item_name2, k.item_count, k.item_unit, "
                               "k.item_unit_price, k.receivable_money, k.medical_describe FROM tb_clinic_cost_detail k "
                               "LEFT JOIN tb_dict_medical m ON m.item_id = k.item_id "
                               "WHERE k.outpatient_no = ? AND k.recipe_no = '0' ORDER BY k.create_time"),
                {outpatientNo});
}

} // namespace historyvisit
