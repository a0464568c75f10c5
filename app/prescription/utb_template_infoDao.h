#pragma once
// Reads and writes of tb_template_info. Class-level operations without
// state; every write is journaled, every value bound.
#include "utb_template_infoEntity.h"

#include <memory>

class Ttb_template_infoDao {
public:
    Ttb_template_infoDao() = delete;
    // The row with that id (the first one), or none when there is no such
    // row or the query fails. The caller owns the entity.
    static std::unique_ptr<Ttb_template_infoEntity> QueryBytemplate_id(const QString& template_id);
    // Deletes the row; rows deleted, or -1.
    static int DeleteBytemplate_id(const QString& template_id, bool UseTrans);
    // Inserts every column but update_time and update_user; rows written,
    // or -1.
    static int Add(const Ttb_template_infoEntity& Atb_template_infoEntity, bool UseTrans);
    // Sets every column but template_id, create_time and create_user on the
    // row Atemplate_id; rows matched (0 when none), or -1.
    static int Update(const Ttb_template_infoEntity& Atb_template_infoEntity, const QString& Atemplate_id,
                      bool UseTrans);
};
