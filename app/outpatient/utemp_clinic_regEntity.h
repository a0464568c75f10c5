#pragma once
// One row of temp_clinic_reg: the registration of a visit (doctor, fee, payment, refund, state).
// Fields() lists the columns in table order with the rule that decides each
// written value; the history twin has the same columns.
#include "uVisitRow.h"

#include <QDateTime>
#include <QString>

#include <vector>

class Ttemp_clinic_regEntity {
public:
    QString register_id;
    QString outpatient_no;
    QString case_history_no;
    QString patient_id;
    QString division_code;
    QString division_name;
    QString doctor_code;
    QString doctor_name;
    QDateTime reg_time;
    QString clinic_no;
    TDecimal reg_amount;
    qint8 reg_tag = 0;
    QString accept_doctor;
    QString operator_code;
    int is_back_no = 0;
    QDateTime back_no_time;
    QString back_operator_code;
    int is_pay = 0;
    int is_up = 0;
    QString payment;
    TDecimal receivable_money;
    TDecimal else_money;
    TDecimal receivable_reg_money;
    TDecimal receivable_therapy_money;
    TDecimal receivable_else_money;
    QString receipt_number;
    QString institution_code;
    QDateTime create_time;
    QDateTime update_time;
    QString back_operator_name;
    QString operator_name;
    QString in_type;
    QString visits_type;
    qint8 clinic_state = 0;
    QString local_flag;
    QString institution_id;

    // Copies every property; nullptr throws std::invalid_argument.
    void Assign(const Ttemp_clinic_regEntity* Source);

    static const std::vector<visitrow::TField<Ttemp_clinic_regEntity>>& Fields();
};
