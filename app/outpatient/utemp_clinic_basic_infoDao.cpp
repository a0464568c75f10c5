/*
 * Stores and finds the patient details of a visit by handing the table name, the entity's Fields()
 * list and the columns to leave out to the shared visitrow helpers, so no column is spelled out
 * here except keys and times.
 */
#include "utemp_clinic_basic_infoDao.h"

using namespace visitrow;

namespace {
// Used by the two writes only; the SELECT below spells the table out again, so a rename has to
// change both.
const QString kTable = QStringLiteral("temp_clinic_basic_info");
}

int Ttemp_clinic_basic_infoDao::Add(const Ttemp_clinic_basic_infoEntity& e, bool UseTrans)
{
    return AddRow(kTable, e, {QStringLiteral("update_time")}, QStringLiteral("function Ttemp_clinic_basic_infoDao.Add "),
                  UseTrans, NoAdjust);
}

int Ttemp_clinic_basic_infoDao::Update(const Ttemp_clinic_basic_infoEntity& e, const QString& Abasic_info_id,
                                       bool UseTrans)
{
    // The row is picked by Abasic_info_id, and the entity's own basic_info_id is not written.
    return UpdateRow(kTable, e, QStringLiteral("basic_info_id"), Abasic_info_id,
                     {QStringLiteral("basic_info_id"), QStringLiteral("create_time")},
                     QStringLiteral("function Ttemp_clinic_basic_infoDao.Update "), UseTrans, NoAdjust);
}

std::unique_ptr<Ttemp_clinic_basic_infoEntity> Ttemp_clinic_basic_infoDao::QueryOutPatientNoToEntity(
    const QString& outpatient_no)
{
    if (outpatient_no.isEmpty()) return nullptr;
    return QueryOne(QStringLiteral("SELECT * FROM temp_clinic_basic_info WHERE outpatient_no = ? LIMIT 1"),
                    {outpatient_no}, Ttemp_clinic_basic_infoEntity::Fields());
}
