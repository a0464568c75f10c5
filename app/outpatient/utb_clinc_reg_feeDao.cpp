/*
 * Reads, inserts, changes and deletes single rows of tb_clinc_reg_fee, keyed by crf_id, through
 * the shared DataVisit object. Values are bound as parameters, and on writing empty texts and
 * invalid times of the entity become NULL. The writing methods pass UseTrans on to ExecuteSQL and
 * return its result.
 */
#include "utb_clinc_reg_feeDao.h"

#include "commfun.h"
#include "uIDataVisit.h"
#include "uILogger.h"

#include <exception>

namespace {

QVariant TextOrNull(const QString& s)
{
    return s.isEmpty() ? QVariant() : QVariant(s);
}

// Counterpart of reading: a NULL time arrives in the entity as an invalid QDateTime and is written
// as NULL again.
QVariant TimeOrNull(const QDateTime& t)
{
    return t.isValid() ? QVariant(DateTimeToStr(t)) : QVariant();
}

} // namespace

std::unique_ptr<Ttb_clinc_reg_feeEntity> Ttb_clinc_reg_feeDao::QueryBycrf_id(const QString& crf_id)
{
    // The values are read by position below, so the order of the columns here must match the
    // indexes 0 to 8. The amount is fetched as text, which keeps its decimal digits from passing
    // through a floating-point number.
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT crf_id, user_id, CAST(amount AS CHAR), is_usable, create_time, create_user, update_time, "
                       "update_user, institution_id FROM tb_clinc_reg_fee WHERE crf_id = ? LIMIT 1"),
        0, {crf_id});
    // Stays null when the query gave no result set or no row matched; the caller cannot tell the
    // two apart.
    std::unique_ptr<Ttb_clinc_reg_feeEntity> e;
    if (q && q->next()) {
        e = std::make_unique<Ttb_clinc_reg_feeEntity>();
        e->crf_id = q->value(0).toString();
        e->user_id = q->value(1).toString();
        e->amount = TDecimal::fromVariant(q->value(2));
        e->is_usable = q->value(3).toInt();
        e->create_time = q->value(4).toDateTime();
        e->create_user = q->value(5).toString();
        e->update_time = q->value(6).toDateTime();
        e->update_user = q->value(7).toString();
        e->institution_id = q->value(8).toString();
    }
    DataVisit()->CloseDataSet(q.get());
    return e;
}

// Inserts the row without update_time and update_user, even if the entity carries them. An
// exception is logged and becomes -1, which a caller testing for less than 1 takes as failure.
int Ttb_clinc_reg_feeDao::Add(const Ttb_clinc_reg_feeEntity& AEntity, bool UseTrans)
{
    try {
        return DataVisit()->ExecuteSQL(
            QStringLiteral("INSERT INTO tb_clinc_reg_fee (crf_id, user_id, amount, is_usable, create_time, create_user, "
                           "institution_id) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            UseTrans, true,
            {TextOrNull(AEntity.crf_id), TextOrNull(AEntity.user_id), QVariant::fromValue(AEntity.amount),
             AEntity.is_usable, TimeOrNull(AEntity.create_time), TextOrNull(AEntity.create_user),
             TextOrNull(AEntity.institution_id)});
    } catch (const std::exception& e) {
        Logger()->Error(QStringLiteral("function Ttb_clinc_reg_feeDao.Add ") + QString::fromUtf8(e.what()));
        return -1;
    }
}

// The row is found by Acrf_id, not by the crf_id inside the entity. create_time and create_user
// are left as stored, whatever the entity holds.
int Ttb_clinc_reg_feeDao::Update(const Ttb_clinc_reg_feeEntity& AEntity, const QString& Acrf_id, bool UseTrans)
{
    try {
        return DataVisit()->ExecuteSQL(
            QStringLiteral("UPDATE tb_clinc_reg_fee SET user_id = ?, amount = ?, is_usable = ?, update_time = ?, "
                           "update_user = ?, institution_id = ? WHERE crf_id = ?"),
            UseTrans, true,
            {TextOrNull(AEntity.user_id), QVariant::fromValue(AEntity.amount), AEntity.is_usable,
             TimeOrNull(AEntity.update_time), TextOrNull(AEntity.update_user), TextOrNull(AEntity.institution_id),
             Acrf_id});
    } catch (const std::exception& e) {
        Logger()->Error(QStringLiteral("function Ttb_clinc_reg_feeDao.Update ") + QString::fromUtf8(e.what()));
        return -1;
    }
}

// Has no catch of its own: an exception from ExecuteSQL would reach the caller, where Add and
// Update turn it into -1.
int Ttb_clinc_reg_feeDao::DeleteBycrf_id(const QString& crf_id, bool UseTrans)
{
    return DataVisit()->ExecuteSQL(QStringLiteral("DELETE FROM tb_clinc_reg_fee WHERE crf_id = ?"), UseTrans, true,
                                   {crf_id});
}
