/*
 * Stores the lines of a prescription, reads them by recipe_no, deletes them and zeroes their money
 * when a visit is closed. Both statement builders work in a fixed order: ValuesOf collects the
 * entity's values, lineRules replaces some of them, and only then are the SQL and the value list
 * produced. updateMoney finds a visit's lines through the headers in temp_clinic_recipe_collect,
 * so those rows must exist when it runs.
 */
#include "utemp_clinic_recipe_detailDao.h"

#include "uRunConfigEntity.h"

using namespace visitrow;

namespace {

const QString kTable = QStringLiteral("temp_clinic_recipe_detail");

// The three values a line write never takes from the entity.
void lineRules(const Ttemp_clinic_recipe_detailEntity& e, TColumnValues& cv)
{
    // Recomputed on each insert and update: a unit_price of 2.50 and a drug_count of 3 give 7.50,
    // whatever receivable_money the entity holds. fromValue keeps the product in its own numeric
    // type instead of turning it into text.
    cv.set(QStringLiteral("receivable_money"), QVariant::fromValue(e.unit_price * e.drug_count));
    // Applies to updates too, so changing a line puts its item_status back to 1.
    cv.set(QStringLiteral("item_status"), QStringLiteral("1"));
    cv.set(QStringLiteral("in_select"), QStringLiteral("否"));
}

} // namespace

std::unique_ptr<Ttemp_clinic_recipe_detailList> Ttemp_clinic_recipe_detailDao::QueryByrecipe_noObjList(
    const QString& recipe_no)
{
    // Sorted by create_time, unlike QueryRecipeNoToEntity; lines with equal times come in no fixed
    // order. An empty recipe_no is queried like any other.
    return QueryList(QStringLiteral("SELECT * FROM temp_clinic_recipe_detail WHERE recipe_no = ? ORDER BY create_time"),
                     {recipe_no}, Ttemp_clinic_recipe_detailEntity::Fields());
}

int Ttemp_clinic_recipe_detailDao::DeleteByrecipe_detail_id(const QString& recipe_detail_id, bool UseTrans)
{
    return DataVisit()->ExecuteSQL(QStringLiteral("DELETE FROM temp_clinic_recipe_detail WHERE recipe_detail_id = ?"),
                                   UseTrans, true, {recipe_detail_id});
}

QString Ttemp_clinic_recipe_detailDao::QueryColumnByrecipe_detail_id(const QString& recipe_detail_id,
                                                                     const QString& column)
{
    return QueryColumn(kTable, QStringLiteral("recipe_detail_id"), recipe_detail_id, column,
                       Ttemp_clinic_recipe_detailEntity::Fields(),
                       QStringLiteral("function Ttemp_clinic_recipe_detailDao.QueryColumnByrecipe_detail_id"));
}

void Ttemp_clinic_recipe_detailDao::AddStatement(const Ttemp_clinic_recipe_detailEntity& e, QString* sql,
                                                 TSqlParams* values)
{
    // done_time is left out here and in UpdateStatement, so a value set in the entity does not
    // reach the table through either.
    TColumnValues cv = ValuesOf(e, Ttemp_clinic_recipe_detailEntity::Fields(),
                                {QStringLiteral("update_time"), QStringLiteral("done_time")});
    lineRules(e, cv);
    *sql = cv.InsertSql(kTable);
    *values = cv.Values();
}

void Ttemp_clinic_recipe_detailDao::UpdateStatement(const Ttemp_clinic_recipe_detailEntity& e,
                                                    const QString& Arecipe_detail_id, QString* sql, TSqlParams* values)
{
    TColumnValues cv = ValuesOf(e, Ttemp_clinic_recipe_detailEntity::Fields(),
                                {QStringLiteral("recipe_detail_id"), QStringLiteral("create_time"),
                                 QStringLiteral("done_time")});
    lineRules(e, cv);
    // Replaces the update_time that ValuesOf took from the entity. It has to happen before the SQL
    // and values are read from cv.
    cv.set(QStringLiteral("update_time"), NowText());
    *sql = cv.UpdateSql(kTable, QStringLiteral("recipe_detail_id"));
    *values = cv.Values();
    values->append(Arecipe_detail_id);
}

int Ttemp_clinic_recipe_detailDao::Add(const Ttemp_clinic_recipe_detailEntity& e, bool UseTrans)
{
    return Write(QStringLiteral("class function Ttemp_clinic_recipe_detailDao.Add "), UseTrans,
                 [&](QString* sql, TSqlParams* values) { AddStatement(e, sql, values); });
}

int Ttemp_clinic_recipe_detailDao::Update(const Ttemp_clinic_recipe_detailEntity& e, const QString& Arecipe_detail_id,
                                          bool UseTrans)
{
    return Write(QStringLiteral("function Ttemp_clinic_recipe_detailDao.Update "), UseTrans,
                 [&](QString* sql, TSqlParams* values) { UpdateStatement(e, Arecipe_detail_id, sql, values); });
}

std::unique_ptr<Ttemp_clinic_recipe_detailList> Ttemp_clinic_recipe_detailDao::QueryRecipeNoToEntity(
    const QString& recipe_no)
{
    // Without this guard an empty number would match lines stored with an empty recipe_no.
    if (recipe_no.isEmpty()) return nullptr;
    return QueryList(QStringLiteral("SELECT * FROM temp_clinic_recipe_detail WHERE recipe_no = ?"), {recipe_no},
                     Ttemp_clinic_recipe_detailEntity::Fields());
}

bool Ttemp_clinic_recipe_detailDao::updateMoney(const QString& outpatient_no)
{
    // The subquery reads only recipe_no, outpatient_no and institution_id of the headers. The
    // headers' own updateMoney changes none of these, so the two can run in either order. The
    // institution is compared on lines and headers alike and is therefore bound twice, before and
    // after the visit number. For a visit without headers the subquery is empty, no line changes
    // and the result is still true.
    return DataVisit()->ExecuteSQL(
               QStringLiteral("UPDATE temp_clinic_recipe_detail SET is_pay = 9, receivable_money = 0, actual_money = 0, "
                              "discount_money = 0, update_time = ? WHERE institution_id = ? AND recipe_no IN "
                              "(SELECT recipe_no FROM temp_clinic_recipe_collect WHERE outpatient_no = ? AND "
                              "institution_id = ?)"),
               true, true, {NowText(), RunConfig.InstitutionId, outpatient_no, RunConfig.InstitutionId}) >= 0;
}
