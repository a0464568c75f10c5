#include "utemp_clinic_cost_detailDao.h"

#include "uRunConfigEntity.h"

using namespace visitrow;

namespace {
const QString kTable = QStringLiteral("temp_clinic_cost_detail");
}

QString Ttemp_clinic_cost_detailDao::QueryColumnBycost_detail_id(const QString& cost_detail_id, const QString& column)
{
    return QueryColumn(kTable, QStringLiteral("cost_detail_id"), cost_detail_id, column,
                       Ttemp_clinic_cost_detailEntity::Fields(),
                       QStringLiteral("function Ttemp_clinic_cost_detailDao.QueryColumnBycost_detail_id"));
}

int Ttemp_clinic_cost_detailDao::Add(const Ttemp_clinic_cost_detailEntity& e, bool UseTrans)
{
    return AddRow(kTable, e, {QStringLiteral("update_time")}, QStringLiteral("function Ttemp_clinic_cost_detailDao.Add "),
                  UseTrans, NoAdjust);
}

int Ttemp_clinic_cost_detailDao::Update(const Ttemp_clinic_cost_detailEntity& e, const QString& Acost_detail_id,
                                        bool UseTrans)
{
    return UpdateRow(kTable, e, QStringLiteral("cost_detail_id"), Acost_detail_id,
                     {QStringLiteral("cost_detail_id"), QStringLiteral("create_time")},
                     QStringLiteral("function Ttemp_clinic_cost_detailDao.Update "), UseTrans, [&](TColumnValues& cv) {
                         cv.set(QStringLiteral("institution_id"), BindText(e.institution_id, TRule::Unchanged));
                     });
}

bool Ttemp_clinic_cost_detailDao::updateMoney(const QString& outpatient_no)
{
    const QString now = NowText();
    return DataVisit()->ExecuteSQL(
               QStringLiteral("UPDATE temp_clinic_cost_detail SET is_payment = '9', payment = '0', receivable_money = 0, "
                              "actual_money = 0, discount_money = 0, update_time = ?, chargeable_time = ?, "
                              "operator_code = ?, operator_name = ? WHERE outpatient_no = ? AND institution_id = ?"),
               true, true,
               {now, now, RunConfig.NowDoctor_loginName, RunConfig.NowDoctor_UserName, outpatient_no,
                RunConfig.InstitutionId}) >= 0;
}
