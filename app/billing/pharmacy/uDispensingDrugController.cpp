/*
 * Counts, marks and lists the detail lines of a set of prescriptions for dispensing. The caller's
 * list of recipe numbers is parsed into bound markers by listPart, and TTableSet picks the table
 * that is worked on. The choice itself lives in the database, in the in_select column:
 * PrepareChoice sets it for whole recipes, SetChoice for one line, and LoadLines reads it back.
 */
#include "uDispensingDrugController.h"

#include "uIDataVisit.h"
#include "uRunConfigEntity.h"
#include "uVisitRow.h"
#include "utb_prescriptionDao.h"

namespace {

using dispensing::TTableSet;

// The numbers of the list with one marker each, or nothing.
struct TListPart {
    QString markers;
    TSqlParams params;
};
// Two numbers give the markers "?,?" and two parameters in the same order. A blank, unparsable or
// empty list gives nullopt, which keeps the callers from building "IN ()", a syntax error in SQL.
std::optional<TListPart> listPart(const QString& RecipeNoList)
{
    if (RecipeNoList.trimmed().isEmpty()) return std::nullopt;
    const auto numbers = rxdao::ParseRecipeNoList(RecipeNoList);
    if (!numbers || numbers->isEmpty()) return std::nullopt;
    TListPart out;
    QStringList m;
    for (const QString& n : *numbers) {
        m << QStringLiteral("?");
        out.params << n;
    }
    out.markers = m.join(u',');
    return out;
}

// A table name cannot be a bound parameter, so it is put into the text from the enum's prefix.
QString detailTable(TTableSet set)
{
    return dispensing::TablePrefix(set) + QStringLiteral("_clinic_recipe_detail");
}

// " AND local_flag = ?" with its value, when the flag is given.
QString flagCondition(const QString& local_flag, TSqlParams* params)
{
    // Appends its value to params as well, so the returned text must follow every marker bound so
    // far.
    if (local_flag.isEmpty()) return {};
    *params << local_flag;
    return QStringLiteral(" AND local_flag = ?");
}

} // namespace

int TDispensingDrugController::CountToDispense(const QString& RecipeNoList, TTableSet set, const QString& local_flag)
{
    const auto list = listPart(RecipeNoList);
    if (!list) return 0;
    TSqlParams p = list->params;
    // The sum is built in its own statement because flagCondition also extends p, which must be
    // complete before it is handed to ShowRecordCount.
    const QString sql = QStringLiteral("SELECT recipe_detail_id FROM %1 WHERE recipe_no IN (%2) AND is_pay = 1 AND "
                                       "item_status = '1'")
                            .arg(detailTable(set), list->markers) +
                        flagCondition(local_flag, &p);
    return DataVisit()->ShowRecordCount(sql, 0, p);
}

// With local_flag "1" the paid lines that are not returned are set to '是'; with any other value
// all lines of the recipes are set to '否', paid or not. Lines that miss the first condition keep
// their mark. Zero rows updated is still a success.
bool TDispensingDrugController::PrepareChoice(const QString& RecipeNoList, TTableSet set, const QString& local_flag)
{
    const auto list = listPart(RecipeNoList);
    if (!list) return false;
    TSqlParams p = list->params;
    p << RunConfig.InstitutionId.shared();
    const QString sql =
        local_flag == QLatin1String("1")
            ? QStringLiteral("UPDATE %1 SET in_select = '是' WHERE recipe_no IN (%2) AND is_pay = 1 AND "
                             "is_recede_drug = 0 AND institution_id = ?")
            : QStringLiteral("UPDATE %1 SET in_select = '否' WHERE recipe_no IN (%2) AND institution_id = ?");
    return DataVisit()->ExecuteSQL(sql.arg(detailTable(set), list->markers), true, true, p) >= 0;
}

// Lists the paid lines: those of status '1' when isFaYao is set, otherwise those of status '2'
// that are not returned. An empty recipe list is a success with no lines; false means that the
// query could not be opened.
bool TDispensingDrugController::LoadLines(const QString& RecipeNoList, TTableSet set, const QString& local_flag,
                                          bool isFaYao, QVector<TDispensingLine>* lines)
{
    lines->clear();
    const auto list = listPart(RecipeNoList);
    if (!list) return true;
    TSqlParams p = list->params;
    QString sql = QStringLiteral("SELECT recipe_detail_id, recipe_no, in_select, item_status, drug_code, drug_name, "
                                 "drug_count, dispensing_unit, unit_price, receivable_money, drug_size FROM %1 WHERE "
                                 "recipe_no IN (%2) AND is_pay = 1 AND ")
                      .arg(detailTable(set), list->markers);
    sql += isFaYao ? QStringLiteral("item_status = '1'") : QStringLiteral("item_status = '2' AND is_recede_drug = 0");
    sql += flagCondition(local_flag, &p);
    // recipe_detail_id settles the order of lines created at the same time.
    sql += QStringLiteral(" ORDER BY recipe_no, create_time, recipe_detail_id");
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(sql, 0, p);
    if (!q) return false;
    visitrow::TQueryCloser closer(q.get());
    using visitrow::ColumnMoney;
    using visitrow::ColumnText;
    // The values fill TDispensingLine by position, so the SELECT list, these indexes and the
    // struct's fields must keep one order.
    while (q->next())
        lines->push_back({ColumnText(q->value(0)), ColumnText(q->value(1)), ColumnText(q->value(2)),
                          ColumnText(q->value(3)), ColumnText(q->value(4)), ColumnText(q->value(5)),
                          ColumnMoney(q->value(6)), ColumnText(q->value(7)), ColumnMoney(q->value(8)),
                          ColumnMoney(q->value(9)), ColumnText(q->value(10))});
    return true;
}

// The institution id in the condition keeps the change to the institution's own lines. Only a
// negative count is reported as failure.
bool TDispensingDrugController::SetChoice(const QString& recipe_detail_id, TTableSet set, const QString& in_select)
{
    return DataVisit()->ExecuteSQL(
               QStringLiteral("UPDATE %1 SET in_select = ? WHERE recipe_detail_id = ? AND institution_id = ?")
                   .arg(detailTable(set)),
               true, true, {in_select, recipe_detail_id, RunConfig.InstitutionId.shared()}) >= 0;
}
