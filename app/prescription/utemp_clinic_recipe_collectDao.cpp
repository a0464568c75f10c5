/*
 * Stores prescription headers, reads them by visit and zeroes their money when a visit is closed.
 * AddStatement and UpdateStatement turn an entity into SQL plus a value list; Add and Update run
 * that pair through Write, and a batching caller can take it directly. updateMoney works on the
 * table without an entity and limits itself to the institution in RunConfig.
 */
#include "utemp_clinic_recipe_collectDao.h"

#include "uRunConfigEntity.h"

using namespace visitrow;

namespace {
const QString kTable = QStringLiteral("temp_clinic_recipe_collect");
}

QString Ttemp_clinic_recipe_collectDao::QueryColumnByrecipe_collect_id(const QString& recipe_collect_id,
                                                                       const QString& column)
{
    return QueryColumn(kTable, QStringLiteral("recipe_collect_id"), recipe_collect_id, column,
                       Ttemp_clinic_recipe_collectEntity::Fields(),
                       QStringLiteral("function Ttemp_clinic_recipe_collectDao.QueryColumnByrecipe_collect_id"));
}

void Ttemp_clinic_recipe_collectDao::AddStatement(const Ttemp_clinic_recipe_collectEntity& e, QString* sql,
                                                  TSqlParams* values)
{
    // Writes 61 of the 62 columns. create_time comes from the entity, so the caller has to set it;
    // an empty one is stored as NULL.
    const TColumnValues cv = ValuesOf(e, Ttemp_clinic_recipe_collectEntity::Fields(), {QStringLiteral("update_time")});
    *sql = cv.InsertSql(kTable);
    *values = cv.Values();
}

void Ttemp_clinic_recipe_collectDao::UpdateStatement(const Ttemp_clinic_recipe_collectEntity& e,
                                                     const QString& Arecipe_collect_id, QString* sql,
                                                     TSqlParams* values)
{
    // The two columns left out keep what the insert stored. Unlike in the charge lines,
    // institution_id follows its EmptyNull rule here: an empty one sets the column to NULL, and
    // updateMoney, which compares institution_id, then no longer matches the header.
    const TColumnValues cv = ValuesOf(e, Ttemp_clinic_recipe_collectEntity::Fields(),
                                      {QStringLiteral("recipe_collect_id"), QStringLiteral("create_time")});
    *sql = cv.UpdateSql(kTable, QStringLiteral("recipe_collect_id"));
    *values = cv.Values();
    // Goes last, for the WHERE placeholder: the 61st value after 60 column values.
    values->append(Arecipe_collect_id);
}

int Ttemp_clinic_recipe_collectDao::Add(const Ttemp_clinic_recipe_collectEntity& e, bool UseTrans)
{
    return Write(QStringLiteral("function Ttemp_clinic_recipe_collectDao.Add "), UseTrans,
                 [&](QString* sql, TSqlParams* values) { AddStatement(e, sql, values); });
}

int Ttemp_clinic_recipe_collectDao::Update(const Ttemp_clinic_recipe_collectEntity& e,
                                           const QString& Arecipe_collect_id, bool UseTrans)
{
    return Write(QStringLiteral("function Ttemp_clinic_recipe_collectDao.Update "), UseTrans,
                 [&](QString* sql, TSqlParams* values) { UpdateStatement(e, Arecipe_collect_id, sql, values); });
}

std::unique_ptr<Ttemp_clinic_recipe_collectList> Ttemp_clinic_recipe_collectDao::QueryOutPatientNoToEntity(
    const QString& outpatient_no)
{
    if (outpatient_no.isEmpty()) return nullptr;
    // There is no institution filter here, while updateMoney has one, so the list can hold headers
    // that updateMoney leaves alone.
    return QueryList(QStringLiteral("SELECT * FROM temp_clinic_recipe_collect WHERE outpatient_no = ?"),
                     {outpatient_no}, Ttemp_clinic_recipe_collectEntity::Fields());
}

bool Ttemp_clinic_recipe_collectDao::updateMoney(const QString& outpatient_no)
{
    // The time is the program's, bound, so that the journal row replays to
    // the same row on any server.
    return DataVisit()->ExecuteSQL(
               QStringLiteral("UPDATE temp_clinic_recipe_collect SET is_payment = '9', actual_money = 0, "
                              "receivable_money = 0, discount_money = 0, update_time = ? "
                              "WHERE outpatient_no = ? AND institution_id = ?"),
               true, true, {NowText(), outpatient_no, RunConfig.InstitutionId}) >= 0;
}
