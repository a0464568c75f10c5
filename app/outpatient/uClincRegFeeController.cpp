/*
 * Keeps the doctors' registration fees: the writes and the single-row read pass straight to the
 * data-access class, while the list, the duplicate check and the operator lookups run their own
 * SQL through DataVisit(). The fee table holds a user_id but no name, so the lookups translate
 * between the two in tb_dict_operator. Nothing is kept between calls.
 */
#include "uClincRegFeeController.h"

#include "uIDataVisit.h"
#include "uRunConfigEntity.h"
#include "utb_clinc_reg_feeDao.h"

#include <QStringList>

namespace {

// The first column of the first row of a statement; empty when none.
QString scalarText(const QString& sql, const TSqlParams& params)
{
    // A null query, no row and a NULL value all end as an empty string, so callers can't tell a
    // failure from a missing operator.
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(sql, 0, params);
    QString out;
    if (q && q->next())
        out = q->value(0).toString();
    DataVisit()->CloseDataSet(q.get());
    return out;
}

// The brackets matter: AND binds tighter than OR, so without them an unusable operator of the
// signed-in institution would pass. The marker comes first in both lookups, so the institution
// code must be the first bound value.
const char* const kUsableOperator =
    "is_usable = '0' AND (institution_code = '0' OR institution_code = ?)";

} // namespace

int TClincRegFeeController::Add(const Ttb_clinc_reg_feeEntity& AEntity)
{
    return Ttb_clinc_reg_feeDao::Add(AEntity, true);
}

int TClincRegFeeController::Update(const Ttb_clinc_reg_feeEntity& AEntity, const QString& AAcrfId)
{
    return Ttb_clinc_reg_feeDao::Update(AEntity, AAcrfId, true);
}

int TClincRegFeeController::DeleteBycrf_id(const QString& AcrfId)
{
    return Ttb_clinc_reg_feeDao::DeleteBycrf_id(AcrfId, true);
}

std::unique_ptr<Ttb_clinc_reg_feeEntity> TClincRegFeeController::QueryBycrf_id(const QString& AcrfId)
{
    return Ttb_clinc_reg_feeDao::QueryBycrf_id(AcrfId);
}

bool TClincRegFeeController::LoadList(TQuery* AfdQuery)
{
    // The LEFT JOIN keeps a fee whose operator row is gone, with a NULL user_name. The cast
    // delivers the amount as text, clear of floating-point conversion.
    return DataVisit()->ShowQuery(
        AfdQuery, QStringLiteral("SELECT f.crf_id, f.user_id, CAST(f.amount AS CHAR) AS amount, f.is_usable, f.create_time, f.create_user, "
                                 "f.update_time, f.update_user, f.institution_id, o.user_name "
                                 "FROM tb_clinc_reg_fee f LEFT JOIN tb_dict_operator o ON o.user_id = f.user_id"));
}

bool TClincRegFeeController::UserIDIsExist(int Atag, const QString& Auser_id, const QString& AcrfId)
{
    const int n = Atag == 0
        ? DataVisit()->ShowRecordCount(QStringLiteral("SELECT crf_id FROM tb_clinc_reg_fee WHERE user_id = ?"), 0,
                                       {Auser_id})
        : DataVisit()->ShowRecordCount(
              QStringLiteral("SELECT crf_id FROM tb_clinc_reg_fee WHERE user_id = ? AND crf_id <> ?"), 0,
              {Auser_id.trimmed(), AcrfId});
    // Tested against 0 rather than for a positive count, so a negative result also blocks the
    // write.
    return n != 0;
}

QString TClincRegFeeController::QueryUserIdByUserName(const QString& AUserName)
{
    return scalarText(QStringLiteral("SELECT user_id FROM tb_dict_operator WHERE ") + QLatin1String(kUsableOperator) +
                          QStringLiteral(" AND user_name = ? LIMIT 1"),
                      {RunConfig.InstitutionCode, AUserName});
}

QString TClincRegFeeController::QueryUserNameByUserId(const QString& AUserid)
{
    return scalarText(QStringLiteral("SELECT user_name FROM tb_dict_operator WHERE ") + QLatin1String(kUsableOperator) +
                          QStringLiteral(" AND user_id = ? LIMIT 1"),
                      {RunConfig.InstitutionCode, AUserid});
}

QStringList TClincRegFeeController::DoctorNames()
{
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT DISTINCT user_name FROM tb_dict_operator WHERE is_usable = '0' "
                       "AND institution_status = '0' AND doctor_status = '0' AND user_name IS NOT NULL"));
    QStringList names;
    while (q && q->next())
        names << q->value(0).toString();
    DataVisit()->CloseDataSet(q.get());
    return names;
}
