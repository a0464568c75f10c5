#pragma once
// Reads and writes of tb_clinc_reg_fee; every write is journaled.
#include "utb_clinc_reg_feeEntity.h"

#include <memory>

class Ttb_clinc_reg_feeDao {
public:
    // The row of that crf_id; none when there is none or the query failed.
    static std::unique_ptr<Ttb_clinc_reg_feeEntity> QueryBycrf_id(const QString& crf_id);
    // Inserts crf_id, user_id, amount, is_usable, create_time, create_user
    // and institution_id (empty texts and invalid times as NULL); rows
    // written or -1.
    static int Add(const Ttb_clinc_reg_feeEntity& AEntity, bool UseTrans);
    // Sets user_id, amount, is_usable, update_time, update_user and
    // institution_id of the row Acrf_id; rows matched or -1.
    static int Update(const Ttb_clinc_reg_feeEntity& AEntity, const QString& Acrf_id, bool UseTrans);
    // Rows deleted or -1.
    static int DeleteBycrf_id(const QString& crf_id, bool UseTrans);
};
