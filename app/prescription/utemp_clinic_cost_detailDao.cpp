/*
 * Writes charge lines, looks up single values of them and closes the charges of a visit. Add and
 * Update give Write a callback that fills in the SQL and its values through AddStatement or
 * UpdateStatement, so a single write and a batched one use the same statement. updateMoney
 * bypasses the entity and changes all matching lines with one UPDATE. It takes the signed-in user
 * and institution from the global RunConfig, which has to be filled before.
 */
#include "utemp_clinic_cost_detailDao.h"

#include "uRunConfigEntity.h"

using namespace visitrow;

namespace {
const QString kTable = QStringLiteral("temp_clinic_cost_detail");
}

QString Ttemp_clinic_cost_detailDao::QueryColumnBycost_detail_id(const QString& cost_detail_id, const QString& column)
{
    // A column name cannot be bound as a parameter, so the Fields() list goes along to check it
    // against.
    return QueryColumn(kTable, QStringLiteral("cost_detail_id"), cost_detail_id, column,
                       Ttemp_clinic_cost_detailEntity::Fields(),
                       QStringLiteral("function Ttemp_clinic_cost_detailDao.QueryColumnBycost_detail_id"));
}

void Ttemp_clinic_cost_detailDao::AddStatement(const Ttemp_clinic_cost_detailEntity& e, QString* sql,
                                               TSqlParams* values)
{
    const TColumnValues cv = ValuesOf(e, Ttemp_clinic_cost_detailEntity::Fields(), {QStringLiteral("update_time")});
    *sql = cv.InsertSql(kTable);
    *values = cv.Values();
}

void Ttemp_clinic_cost_detailDao::UpdateStatement(const Ttemp_clinic_cost_detailEntity& e,
                                                  const QString& Acost_detail_id, QString* sql, TSqlParams* values)
{
    TColumnValues cv = ValuesOf(e, Ttemp_clinic_cost_detailEntity::Fields(),
                                {QStringLiteral("cost_detail_id"), QStringLiteral("create_time")});
    // Fields() marks institution_id as EmptyNull. Setting it again as Unchanged keeps an empty id
    // as empty text in an update, while Add follows the EmptyNull rule.
    cv.set(QStringLiteral("institution_id"), BindText(e.institution_id, TRule::Unchanged));
    *sql = cv.UpdateSql(kTable, QStringLiteral("cost_detail_id"));
    *values = cv.Values();
    // The key belongs to the WHERE clause, whose placeholder follows the SET list: 37 column
    // values come first, the key is the 38th.
    values->append(Acost_detail_id);
}

int Ttemp_clinic_cost_detailDao::Add(const Ttemp_clinic_cost_detailEntity& e, bool UseTrans)
{
    return Write(QStringLiteral("function Ttemp_clinic_cost_detailDao.Add "), UseTrans,
                 [&](QString* sql, TSqlParams* values) { AddStatement(e, sql, values); });
}

int Ttemp_clinic_cost_detailDao::Update(const Ttemp_clinic_cost_detailEntity& e, const QString& Acost_detail_id,
                                        bool UseTrans)
{
    return Write(QStringLiteral("function Ttemp_clinic_cost_detailDao.Update "), UseTrans,
                 [&](QString* sql, TSqlParams* values) { UpdateStatement(e, Acost_detail_id, sql, values); });
}

bool Ttemp_clinic_cost_detailDao::updateMoney(const QString& outpatient_no)
{
    // Read once, so that update_time and chargeable_time hold exactly the same moment.
    const QString now = NowText();
    // Zero changed lines still count as success; only a negative result is a failure. The values
    // must stay in the order of the question marks.
    return DataVisit()->ExecuteSQL(
               QStringLiteral("UPDATE temp_clinic_cost_detail SET is_payment = '9', payment = '0', receivable_money = 0, "
                              "actual_money = 0, discount_money = 0, update_time = ?, chargeable_time = ?, "
                              "operator_code = ?, operator_name = ? WHERE outpatient_no = ? AND institution_id = ?"),
               true, true,
               {now, now, RunConfig.NowDoctor_loginName, RunConfig.NowDoctor_UserName, outpatient_no,
                RunConfig.InstitutionId}) >= 0;
}
