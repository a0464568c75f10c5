#pragma once
// Reads and writes of tb_pss_bills (stock bill heads) and tb_pss_checkbills
// (stock-take heads). Class-level operations; every change is journaled and
// runs in a level of its own (a savepoint inside a transaction the caller
// holds open on the work connection). Changes give the rows matched, or -1.
#include "utb_pss_billsEntity.h"
#include "utb_pss_checkbillsEntity.h"

#include <QString>

#include <memory>

class Ttb_pss_billsDao {
public:
    Ttb_pss_billsDao() = delete;
    // The head with that identifier, or none.
    static std::unique_ptr<Ttb_pss_billsEntity> QueryBybills_id(const QString& bills_id);
    // Deletes the head (its lines: Ttb_pss_bills_detailDao::DeleteBybills_id).
    static int DeleteBybills_id(const QString& bills_id);
    // Inserts every column but update_time and update_user.
    static int Add(const Ttb_pss_billsEntity& Atb_pss_billsEntity);
    // Sets every column but bills_id, create_time and create_user.
    static int Update(const Ttb_pss_billsEntity& Atb_pss_billsEntity, const QString& Abills_id);
    // bills_check_status := the number as text, bills_check_user and
    // update_user := AcheckUser, bills_check_time and update_time := now.
    static int UpdateCheckStatus(int AcheckStatus, const QString& AcheckUser, const QString& Abills_id);
};

class Ttb_pss_checkbillsDao {
public:
    Ttb_pss_checkbillsDao() = delete;
    static std::unique_ptr<Ttb_pss_checkbillsEntity> QueryBycheckbills_id(const QString& checkbills_id);
    static int DeleteBycheckbills_id(const QString& checkbills_id);
    static int Add(const Ttb_pss_checkbillsEntity& Atb_pss_checkbillsEntity);
    static int Update(const Ttb_pss_checkbillsEntity& Atb_pss_checkbillsEntity, const QString& Acheckbills_id);
    // As for bill heads; Abills_id is the stock-take's identifier.
    static int UpdateCheckStatus(int AcheckStatus, const QString& AcheckUser, const QString& Abills_id);
};
