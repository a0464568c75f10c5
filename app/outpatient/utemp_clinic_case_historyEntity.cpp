/*
 * Ties the texts of a visit's case history to their table columns. Fields() gives the Dao one list
 * for inserts, updates and reads, and here every column has the same rule, Unchanged, even the
 * times, which are plain text in this entity. Assign() copies a whole record from a pointer.
 */
#include "utemp_clinic_case_historyEntity.h"

#include <stdexcept>

void Ttemp_clinic_case_historyEntity::Assign(const Ttemp_clinic_case_historyEntity* Source)
{
    // Without this check a null Source would be dereferenced by the copy below.
    if (!Source) throw std::invalid_argument("Cannot assign nothing to a Ttemp_clinic_case_historyEntity");
    *this = *Source;
}

const std::vector<visitrow::TField<Ttemp_clinic_case_historyEntity>>& Ttemp_clinic_case_historyEntity::Fields()
{
    using visitrow::TRule;
    using E = Ttemp_clinic_case_historyEntity;
    // The quoted names go with the table's columns, so spellings such as pecord_time and
    // dispose_enry have to stay unless the table changes too. All members are QString, so the
    // compiler can't notice a name paired with the wrong member. Built once, on the first call.
    static const std::vector<visitrow::TField<E>> fields{
        {"case_history_id", TRule::Unchanged, &E::case_history_id},
        {"outpatient_no", TRule::Unchanged, &E::outpatient_no},
        {"case_history_no", TRule::Unchanged, &E::case_history_no},
        {"patient_id", TRule::Unchanged, &E::patient_id},
        {"pecord_time", TRule::Unchanged, &E::pecord_time},
        {"allergic_history", TRule::Unchanged, &E::allergic_history},
        {"hpc_encry", TRule::Unchanged, &E::hpc_encry},
        {"complain_encry", TRule::Unchanged, &E::complain_encry},
        {"health_checkup_encry", TRule::Unchanged, &E::health_checkup_encry},
        {"auxiliary_examination_encry", TRule::Unchanged, &E::auxiliary_examination_encry},
        {"diagnose_encry", TRule::Unchanged, &E::diagnose_encry},
        {"treatment_plan_encry", TRule::Unchanged, &E::treatment_plan_encry},
        {"dispose_enry", TRule::Unchanged, &E::dispose_enry},
        {"notice_enry", TRule::Unchanged, &E::notice_enry},
        {"recipe_enry", TRule::Unchanged, &E::recipe_enry},
        {"prn_enry", TRule::Unchanged, &E::prn_enry},
        {"else_enry", TRule::Unchanged, &E::else_enry},
        {"operator_id", TRule::Unchanged, &E::operator_id},
        {"morbidity_time", TRule::Unchanged, &E::morbidity_time},
        {"bp_low", TRule::Unchanged, &E::bp_low},
        {"bp_tall", TRule::Unchanged, &E::bp_tall},
        {"past_history_enry", TRule::Unchanged, &E::past_history_enry},
        {"up_operator_id", TRule::Unchanged, &E::up_operator_id},
        {"up_time", TRule::Unchanged, &E::up_time},
        {"institution_code", TRule::Unchanged, &E::institution_code},
        {"create_time", TRule::Unchanged, &E::create_time},
        {"update_time", TRule::Unchanged, &E::update_time},
        {"local_flag", TRule::Unchanged, &E::local_flag},
        {"institution_id", TRule::Unchanged, &E::institution_id},
        {"treat_opinion", TRule::Unchanged, &E::treat_opinion},
        {"tcm_diagnosis", TRule::Unchanged, &E::tcm_diagnosis},
        {"tcm_diagnosis4", TRule::Unchanged, &E::tcm_diagnosis4},
    };
    // Callers share this one list and get it as const; nothing is copied per query or write.
    return fields;
}
