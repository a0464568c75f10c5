#pragma once
// Reads and writes of tb_pss_bills_detail (stock bill lines) and
// tb_pss_checkbills_detail (stock-take lines). Class-level operations; every
// change is journaled and runs in a level of its own (a savepoint inside a
// transaction the caller holds open on the work connection). Changes give
// the rows matched, or -1.
#include "utb_pss_bills_detailEntity.h"
#include "utb_pss_checkbills_detailEntity.h"

#include <QString>

#include <memory>

class Ttb_pss_bills_detailDao {
public:
    Ttb_pss_bills_detailDao() = delete;
    // The line, or none; its UnitList stays empty.
    static std::unique_ptr<Ttb_pss_bills_detailEntity> QueryBybills_detail_id(const QString& bills_detail_id);
    static int DeleteBybills_detail_id(const QString& bills_detail_id);
    // Deletes every line of a head.
    static int DeleteBybills_id(const QString& bills_id);
    // One column of the line as text; empty when there is no row, the query
    // fails or column is not a column of the table (refused, logged).
    static QString QueryColumnBybills_detail_id(const QString& bills_detail_id, const QString& column);
    // Inserts every column but update_time and update_user.
    static int Add(const Ttb_pss_bills_detailEntity& Atb_pss_bills_detailEntity);
    // Sets every column but bills_detail_id, create_time and create_user.
    static int Update(const Ttb_pss_bills_detailEntity& Atb_pss_bills_detailEntity, const QString& Abills_detail_id);
};

class Ttb_pss_checkbills_detailDao {
public:
    Ttb_pss_checkbills_detailDao() = delete;
    static std::unique_ptr<Ttb_pss_checkbills_detailEntity> QueryBycheckbills_detail_id(
        const QString& checkbills_detail_id);
    static int DeleteBycheckbills_detail_id(const QString& checkbills_detail_id);
    static QString QueryColumnBycheckbills_detail_id(const QString& checkbills_detail_id, const QString& column);
    static int Add(const Ttb_pss_checkbills_detailEntity& Atb_pss_checkbills_detailEntity);
    static int Update(const Ttb_pss_checkbills_detailEntity& Atb_pss_checkbills_detailEntity,
                      const QString& Acheckbills_detail_id);
};
