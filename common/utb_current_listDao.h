#pragma once
// The cash journal tb_current_list: lookup of a document's row by direction,
// insert and overwrite. Both writes are journaled.
#include "utb_current_listEntity.h"

#include <QString>

#include <memory>

class Ttb_current_listDao {
public:
    // The first row with that order number and direction, or nullptr when
    // there is none or the query fails.
    static std::unique_ptr<Ttb_current_listEntity> QueryByorder_no(const QString& AOrderNo, const QString& ADirection);
    // Inserts all 22 columns (empty texts as NULL); rows written, or -1.
    static int Add(const Ttb_current_listEntity& Atb_current_listEntity, bool UseTrans);
    // Overwrites every column but tcl_id and create_time of the row Atcl_id;
    // rows matched, or -1.
    static int Update(const Ttb_current_listEntity& Atb_current_listEntity, const QString& Atcl_id, bool UseTrans);
};
