#pragma once
// One row of temp_clinic_case_history: the texts of a visit's case history. Every value is text, stored as it is (an empty text stays empty).
// Fields() lists the columns in table order with the rule that decides each
// written value; the history twin has the same columns.
#include "uVisitRow.h"

#include <QDateTime>
#include <QString>

#include <vector>

class Ttemp_clinic_case_historyEntity {
public:
    QString case_history_id;
    QString outpatient_no;
    QString case_history_no;
    QString patient_id;
    QString pecord_time;
    QString allergic_history;
    QString hpc_encry;
    QString complain_encry;
    QString health_checkup_encry;
    QString auxiliary_examination_encry;
    QString diagnose_encry;
    QString treatment_plan_encry;
    QString dispose_enry;
    QString notice_enry;
    QString recipe_enry;
    QString prn_enry;
    QString else_enry;
    QString operator_id;
    QString morbidity_time;
    QString bp_low;
    QString bp_tall;
    QString past_history_enry;
    QString up_operator_id;
    QString up_time;
    QString institution_code;
    QString create_time;
    QString update_time;
    QString local_flag;
    QString institution_id;
    QString treat_opinion;
    QString tcm_diagnosis;
    QString tcm_diagnosis4;

    // Copies every property; nullptr throws std::invalid_argument.
    void Assign(const Ttemp_clinic_case_historyEntity* Source);

    static const std::vector<visitrow::TField<Ttemp_clinic_case_historyEntity>>& Fields();
};
