/*
 * Reads and changes the heads of stock bills and of stock-takes. Reads go to QueryOne with the
 * entity's Fields(), and writes go to the shared pss functions with the table and key names of
 * their kind. No method here looks at the audit status, so a caller that must spare audited heads
 * has to test it first, in the same transaction.
 */
#include "utb_pss_billsDao.h"

#include "uPssDaoSupport.h"

using namespace visitrow;

namespace {

// These names serve the writes only; the two SELECT statements below spell their tables out, so a
// renamed table must be changed in both places.
const QString kBills = QStringLiteral("tb_pss_bills");
const QString kCheckBills = QStringLiteral("tb_pss_checkbills");

} // namespace

std::unique_ptr<Ttb_pss_billsEntity> Ttb_pss_billsDao::QueryBybills_id(const QString& bills_id)
{
    return QueryOne(QStringLiteral("SELECT * FROM tb_pss_bills WHERE bills_id = ?"), {bills_id},
                    Ttb_pss_billsEntity::Fields());
}

int Ttb_pss_billsDao::DeleteBybills_id(const QString& bills_id)
{
    return pss::DeleteRows(kBills, QStringLiteral("bills_id"), bills_id);
}

int Ttb_pss_billsDao::Add(const Ttb_pss_billsEntity& e)
{
    return pss::AddEntity(kBills, e, QStringLiteral("function Ttb_pss_billsDao.Add "));
}

int Ttb_pss_billsDao::Update(const Ttb_pss_billsEntity& e, const QString& Abills_id)
{
    // The row is chosen by Abills_id, not by the entity's own bills_id. The key column is left out
    // of the columns set, so a different bills_id in the entity does not renumber the row.
    return pss::UpdateEntity(kBills, e, QStringLiteral("bills_id"), Abills_id,
                             QStringLiteral("function Ttb_pss_billsDao.Update "));
}

int Ttb_pss_billsDao::UpdateCheckStatus(int AcheckStatus, const QString& AcheckUser, const QString& Abills_id)
{
    return pss::UpdateCheckStatus(kBills, QStringLiteral("bills"), AcheckStatus, AcheckUser, Abills_id);
}

std::unique_ptr<Ttb_pss_checkbillsEntity> Ttb_pss_checkbillsDao::QueryBycheckbills_id(const QString& checkbills_id)
{
    return QueryOne(QStringLiteral("SELECT * FROM tb_pss_checkbills WHERE checkbills_id = ?"), {checkbills_id},
                    Ttb_pss_checkbillsEntity::Fields());
}

int Ttb_pss_checkbillsDao::DeleteBycheckbills_id(const QString& checkbills_id)
{
    return pss::DeleteRows(kCheckBills, QStringLiteral("checkbills_id"), checkbills_id);
}

int Ttb_pss_checkbillsDao::Add(const Ttb_pss_checkbillsEntity& e)
{
    return pss::AddEntity(kCheckBills, e, QStringLiteral("function Ttb_pss_checkbillsDao.Add "));
}

int Ttb_pss_checkbillsDao::Update(const Ttb_pss_checkbillsEntity& e, const QString& Acheckbills_id)
{
    return pss::UpdateEntity(kCheckBills, e, QStringLiteral("checkbills_id"), Acheckbills_id,
                             QStringLiteral("function Ttb_pss_checkbillsDao.Update "));
}

int Ttb_pss_checkbillsDao::UpdateCheckStatus(int AcheckStatus, const QString& AcheckUser, const QString& Abills_id)
{
    // The prefix forms the column names: "checkbills" gives checkbills_check_status,
    // checkbills_check_user and checkbills_check_time, and the row is found by checkbills_id,
    // whatever the parameter name Abills_id suggests.
    return pss::UpdateCheckStatus(kCheckBills, QStringLiteral("checkbills"), AcheckStatus, AcheckUser, Abills_id);
}
