/*
 * Stores and finds the diagnosis of a visit, leaving the SQL of the writes and the mapping of rows
 * to the visitrow helpers and the entity's Fields().
 */
#include "utemp_clinic_case_history_diagnoseDao.h"

using namespace visitrow;

namespace {
const QString kTable = QStringLiteral("temp_clinic_case_history_diagnose");
}

std::unique_ptr<Ttemp_clinic_case_history_diagnoseEntity> Ttemp_clinic_case_history_diagnoseDao::QueryByOutpatientNo(
    const QString& AOutpatientNo)
{
    // The number is bound to the placeholder, not pasted into the SQL, so quotes in it do no harm.
    // Unlike the patient and case history lookups, there is no early return for an empty number.
    return QueryOne(QStringLiteral("SELECT * FROM temp_clinic_case_history_diagnose WHERE outpatient_no = ? LIMIT 1"),
                    {AOutpatientNo}, Ttemp_clinic_case_history_diagnoseEntity::Fields());
}

int Ttemp_clinic_case_history_diagnoseDao::Add(const Ttemp_clinic_case_history_diagnoseEntity& e, bool UseTrans)
{
    return AddRow(kTable, e, {QStringLiteral("update_time")},
                  QStringLiteral("function Ttemp_clinic_case_history_diagnoseDao.Add "), UseTrans, NoAdjust);
}

int Ttemp_clinic_case_history_diagnoseDao::Update(const Ttemp_clinic_case_history_diagnoseEntity& e,
                                                  const QString& Adiagnose_id, bool UseTrans)
{
    // diagnose_id only selects the row, and the creation time survives later changes.
    return UpdateRow(kTable, e, QStringLiteral("diagnose_id"), Adiagnose_id,
                     {QStringLiteral("diagnose_id"), QStringLiteral("create_time")},
                     QStringLiteral("function Ttemp_clinic_case_history_diagnoseDao.Update "), UseTrans, NoAdjust);
}
