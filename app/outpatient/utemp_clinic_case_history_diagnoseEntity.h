#pragma once
// One row of temp_clinic_case_history_diagnose: a diagnosis of a visit with its ICD code.
// Fields() lists the columns in table order with the rule that decides each
// written value; the history twin has the same columns.
#include "uVisitRow.h"

#include <QDateTime>
#include <QString>

#include <vector>

class Ttemp_clinic_case_history_diagnoseEntity {
public:
    QString diagnose_id;
    QString outpatient_no;
    QString icd_code;
    QString icd_name;
    QString doctor_code;
    QString doctor_name;
    QString py_code;
    QString wb_code;
    QDateTime icd_time;
    QString institution_code;
    QDateTime create_time;
    QDateTime update_time;
    QString local_flag;
    QString institution_id;

    // Copies every property; nullptr throws std::invalid_argument.
    void Assign(const Ttemp_clinic_case_history_diagnoseEntity* Source);

    static const std::vector<visitrow::TField<Ttemp_clinic_case_history_diagnoseEntity>>& Fields();
};
