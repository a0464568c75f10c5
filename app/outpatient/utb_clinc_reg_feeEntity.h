#pragma once
// One registration fee (table tb_clinc_reg_fee): the fee of one doctor.
#include "uDecimal.h"

#include <QDateTime>
#include <QString>

class Ttb_clinc_reg_feeEntity {
public:
    QString crf_id;          // 32 hexadecimal characters
    QString user_id;         // the doctor's tb_dict_operator row
    TDecimal amount;         // yuan
    int is_usable = 1;       // 1 enabled (启用), 0 disabled (禁用)
    QDateTime create_time;
    QString create_user;
    QDateTime update_time;
    QString update_user;
    QString institution_id;
};
