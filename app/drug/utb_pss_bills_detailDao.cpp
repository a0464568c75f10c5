/*
 * Stores and fetches the lines of stock bills and of stock-takes, each kind through its own class
 * of static calls. None of them builds its own write statement: a table name, a key column and an
 * id or entity go to the pss helpers, which return the row count, while reads pass the entity's
 * Fields() so that columns can be matched to members. No state is kept between calls, so they can
 * be made in any order. The log name handed along tells which operation an error came from.
 */
#include "utb_pss_bills_detailDao.h"

#include "uPssDaoSupport.h"

using namespace visitrow;

namespace {

// Used for the deletes, the writes and the one-column read; the SELECT in QueryBybills_detail_id
// spells the table out again, so both must change together.
const QString kLines = QStringLiteral("tb_pss_bills_detail");
const QString kCheckLines = QStringLiteral("tb_pss_checkbills_detail");

} // namespace

std::unique_ptr<Ttb_pss_bills_detailEntity> Ttb_pss_bills_detailDao::QueryBybills_detail_id(
    const QString& bills_detail_id)
{
    // The id is bound to the placeholder and never joined into the text, so quotes in it cannot
    // alter the statement.
    return QueryOne(QStringLiteral("SELECT * FROM tb_pss_bills_detail WHERE bills_detail_id = ?"), {bills_detail_id},
                    Ttb_pss_bills_detailEntity::Fields());
}

int Ttb_pss_bills_detailDao::DeleteBybills_detail_id(const QString& bills_detail_id)
{
    return pss::DeleteRows(kLines, QStringLiteral("bills_detail_id"), bills_detail_id);
}

// Matches on the head's id instead of the line's own key, so one call may remove several lines: a
// bill with three lines gives 3.
int Ttb_pss_bills_detailDao::DeleteBybills_id(const QString& bills_id)
{
    return pss::DeleteRows(kLines, QStringLiteral("bills_id"), bills_id);
}

QString Ttb_pss_bills_detailDao::QueryColumnBybills_detail_id(const QString& bills_detail_id, const QString& column)
{
    // A column name cannot be bound as a parameter, so Fields() goes along as the list that column
    // is checked against.
    return QueryColumn(kLines, QStringLiteral("bills_detail_id"), bills_detail_id, column,
                       Ttb_pss_bills_detailEntity::Fields(),
                       QStringLiteral("function Ttb_pss_bills_detailDao.QueryColumnBybills_detail_id"));
}

int Ttb_pss_bills_detailDao::Add(const Ttb_pss_bills_detailEntity& e)
{
    return pss::AddEntity(kLines, e, QStringLiteral("function Ttb_pss_bills_detailDao.Add "));
}

// The row is chosen by Abills_detail_id alone; the id held inside e plays no part in finding it
// and is not written.
int Ttb_pss_bills_detailDao::Update(const Ttb_pss_bills_detailEntity& e, const QString& Abills_detail_id)
{
    return pss::UpdateEntity(kLines, e, QStringLiteral("bills_detail_id"), Abills_detail_id,
                             QStringLiteral("function Ttb_pss_bills_detailDao.Update "));
}

std::unique_ptr<Ttb_pss_checkbills_detailEntity> Ttb_pss_checkbills_detailDao::QueryBycheckbills_detail_id(
    const QString& checkbills_detail_id)
{
    // The column list passed here must belong to the stock-take line, whose members differ from
    // those of a bill line.
    return QueryOne(QStringLiteral("SELECT * FROM tb_pss_checkbills_detail WHERE checkbills_detail_id = ?"),
                    {checkbills_detail_id}, Ttb_pss_checkbills_detailEntity::Fields());
}

int Ttb_pss_checkbills_detailDao::DeleteBycheckbills_detail_id(const QString& checkbills_detail_id)
{
    return pss::DeleteRows(kCheckLines, QStringLiteral("checkbills_detail_id"), checkbills_detail_id);
}

QString Ttb_pss_checkbills_detailDao::QueryColumnBycheckbills_detail_id(const QString& checkbills_detail_id,
                                                                        const QString& column)
{
    return QueryColumn(kCheckLines, QStringLiteral("checkbills_detail_id"), checkbills_detail_id, column,
                       Ttb_pss_checkbills_detailEntity::Fields(),
                       QStringLiteral("function Ttb_pss_checkbills_detailDao.QueryColumnBycheckbills_detail_id"));
}

int Ttb_pss_checkbills_detailDao::Add(const Ttb_pss_checkbills_detailEntity& e)
{
    return pss::AddEntity(kCheckLines, e, QStringLiteral("function Ttb_pss_checkbills_detailDao.Add "));
}

// As for bill lines, the separate id argument picks the row, so an entity loaded from one line can
// be written over another without changing that line's key.
int Ttb_pss_checkbills_detailDao::Update(const Ttb_pss_checkbills_detailEntity& e, const QString& Acheckbills_detail_id)
{
    return pss::UpdateEntity(kCheckLines, e, QStringLiteral("checkbills_detail_id"), Acheckbills_detail_id,
                             QStringLiteral("function Ttb_pss_checkbills_detailDao.Update "));
}
