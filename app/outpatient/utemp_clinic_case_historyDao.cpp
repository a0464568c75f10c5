/*
 * Stores and finds the case history of a visit through the shared visitrow helpers, which get the
 * column list from the entity and, for writes, the names of the columns to skip.
 */
#include "utemp_clinic_case_historyDao.h"

using namespace visitrow;

namespace {
const QString kTable = QStringLiteral("temp_clinic_case_history");
}

int Ttemp_clinic_case_historyDao::Add(const Ttemp_clinic_case_historyEntity& e, bool UseTrans)
{
    // An update_time set in the entity is left out here; create_time is the reverse case, written
    // on insert and skipped by Update.
    return AddRow(kTable, e, {QStringLiteral("update_time")}, QStringLiteral("function Ttemp_clinic_case_historyDao.Add "),
                  UseTrans, NoAdjust);
}

int Ttemp_clinic_case_historyDao::Update(const Ttemp_clinic_case_historyEntity& e, const QString& Acase_history_id,
                                         bool UseTrans)
{
    return UpdateRow(kTable, e, QStringLiteral("case_history_id"), Acase_history_id,
                     {QStringLiteral("case_history_id"), QStringLiteral("create_time")},
                     QStringLiteral("function Ttemp_clinic_case_historyDao.Update "), UseTrans, NoAdjust);
}

std::unique_ptr<Ttemp_clinic_case_historyEntity> Ttemp_clinic_case_historyDao::QueryOutPatientNoToEntity(
    const QString& outpatient_no)
{
    if (outpatient_no.isEmpty()) return nullptr;
    // With several rows for one visit the database may return whichever it likes, as no order is
    // given.
    return QueryOne(QStringLiteral("SELECT * FROM temp_clinic_case_history WHERE outpatient_no = ? LIMIT 1"),
                    {outpatient_no}, Ttemp_clinic_case_historyEntity::Fields());
}
