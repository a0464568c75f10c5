/*
 * Stores registrations and finds them by register_id, with the entity's Fields() as the column
 * list for the visitrow helpers.
 */
#include "utemp_clinic_regDao.h"

using namespace visitrow;

namespace {
const QString kTable = QStringLiteral("temp_clinic_reg");
}

std::unique_ptr<Ttemp_clinic_regEntity> Ttemp_clinic_regDao::QueryByregister_id(const QString& register_id)
{
    return QueryOne(QStringLiteral("SELECT * FROM temp_clinic_reg WHERE register_id = ? LIMIT 1"), {register_id},
                    Ttemp_clinic_regEntity::Fields());
}

int Ttemp_clinic_regDao::Add(const Ttemp_clinic_regEntity& e, bool UseTrans)
{
    // create_time is inserted from the entity, so the caller has to set it beforehand.
    return AddRow(kTable, e, {QStringLiteral("update_time")}, QStringLiteral("function Ttemp_clinic_regDao.Add "), UseTrans,
                  NoAdjust);
}

int Ttemp_clinic_regDao::Update(const Ttemp_clinic_regEntity& e, const QString& Aregister_id, bool UseTrans)
{
    // A different register_id in the entity does not renumber the row.
    return UpdateRow(kTable, e, QStringLiteral("register_id"), Aregister_id,
                     {QStringLiteral("register_id"), QStringLiteral("create_time")},
                     QStringLiteral("function Ttemp_clinic_regDao.Update "), UseTrans, NoAdjust);
}
