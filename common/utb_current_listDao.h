#pragma once
// The cash journal tb_current_list: lookup of a document's row by direction,
// insert and overwrite. Both writes are journaled.
#include "utb_current_listEntity.h"

#include <QString>

#include <memory>

// What a lookup found: ok false when the query failed (the caller must not
// take that for "no row" and add one); otherwise row is the row, or nullptr
// when there is none.
struct Ttb_current_listLookup {
    bool ok = false;
    std::unique_ptr<Ttb_current_listEntity> row;
};

class Ttb_current_listDao {
public:
    // The first row with that order number and direction (the table may
    // hold several: the charge window writes more rows of one document).
    static Ttb_current_listLookup QueryByorder_no(const QString& AOrderNo, const QString& ADirection);
    // Inserts all 22 columns (empty texts as NULL); rows written, or -1.
    static int Add(const Ttb_current_listEntity& Atb_current_listEntity, bool UseTrans);
    // Overwrites every column but tcl_id and create_time of the row Atcl_id;
    // rows matched, or -1.
    static int Update(const Ttb_current_listEntity& Atb_current_listEntity, const QString& Atcl_id, bool UseTrans);
};
