/*
 * Serves the pages that show one partition of the fee items. The partition supplies an SQL
 * condition and its parameters, which are joined to the list query and to the search for the
 * largest code; the code check filters by cost name instead. The remaining methods hand their
 * arguments on to feeitem or the Dao and return the result unchanged.
 */
#include "uFeeItemController.h"

#include "commfun.h"
#include "uFeeItemRules.h"
#include "uIDataVisit.h"
#include "uRunConfigEntity.h"
#include "utb_dict_medicalDao.h"

#include <limits>

QString FeeItemListSelect()
{
    // The text ends inside a WHERE clause whose OR is in parentheses, so callers can append " AND
    // ..." or an ORDER BY. Its one placeholder, the institution code, must be bound first.
    return QStringLiteral(
        "SELECT item_id, item_code, item_name, py_code, wb_code, item_unit, "
        "CAST(item_unit_price AS CHAR) AS item_unit_price, cost_code, cost_name, is_usable, exec_division_code, "
        "exec_division_name, institution_code, create_time, update_time, is_edit, institution_id, inspection_area, "
        "samples_type, test_tube_color, "
        "CASE WHEN is_usable = 0 THEN '否' WHEN is_usable = 1 THEN '是' ELSE '其他' END AS is_usable2 "
        "FROM tb_dict_medical WHERE (institution_code = '0' OR institution_code = ?)");
}

bool TFeeItemPartitionController::LoadList(TQuery* AQuery) const
{
    // The institution's placeholder comes before those of the partition, so the partition's
    // parameters are appended after it.
    TSqlParams params{QString(RunConfig.InstitutionCode)};
    params += m_partition.conditionParams;
    return DataVisit()->ShowQuery(
        AQuery, FeeItemListSelect() + QStringLiteral(" AND ") + m_partition.condition + QStringLiteral(" ORDER BY item_code"),
        params);
}

QString TFeeItemPartitionController::GetItemCode() const
{
    TQuery q(DataVisit()->GetLongConnection());
    QString largest;
    // The cast makes the maximum numeric: of "9" and "10" it finds 10, where a text comparison
    // would pick "9". MAX over no rows still returns one row holding NULL, hence the isNull test.
    if (DataVisit()->ShowQuery(&q,
                               QStringLiteral("SELECT MAX(CAST(item_code AS SIGNED)) FROM tb_dict_medical WHERE ") +
                                   m_partition.condition,
                               m_partition.conditionParams) &&
        q.next() && !q.value(0).isNull())
        largest = q.value(0).toString();
    q.Close();
    if (largest.isEmpty())
        return QStringLiteral("001");
    // For example, 7 becomes 8 and is returned as "008", and 99 becomes "100". The largest
    // qlonglong is left as it is, because incrementing it would overflow.
    qlonglong n = largest.toLongLong();
    if (n < std::numeric_limits<qlonglong>::max())
        ++n;
    return PadLeft(QString::number(n), 3, u'0');
}

int TFeeItemPartitionController::ItemCodeIsExist(int ATag, const QString& ACode, const QString& ACostName,
                                                 const QString& Aitem_id) const
{
    QString sql = QStringLiteral("SELECT item_id FROM tb_dict_medical WHERE (institution_code = '0' OR institution_code = ?) "
                                 "AND item_code = ? AND cost_name = ?");
    TSqlParams params{QString(RunConfig.InstitutionCode), ACode.trimmed(), ACostName.trimmed()};
    if (ATag != 0) {
        sql += QStringLiteral(" AND item_id <> ?");
        params << Aitem_id;
    }
    const int n = DataVisit()->ShowRecordCount(sql, 0, params);
    // A negative count is a failed query and stays apart from 0, so a failure is not read as a
    // free code.
    return n < 0 ? -1 : n > 0 ? 1 : 0;
}

QString TFeeItemPartitionController::QueryDictCode(const QString& dict_type, const QString& dict_name)
{
    return feeitem::QueryDictCode(dict_type, dict_name);
}

std::unique_ptr<Ttb_dict_medicalEntity> TFeeItemPartitionController::QueryByitem_id(const QString& item_id)
{
    return Ttb_dict_medicalDao::QueryByitem_id(item_id);
}

int TFeeItemPartitionController::Add(const Ttb_dict_medicalEntity& AEntity)
{
    return Ttb_dict_medicalDao::Add(AEntity);
}

int TFeeItemPartitionController::Update(const Ttb_dict_medicalEntity& AEntity, const QString& Aitem_id)
{
    return Ttb_dict_medicalDao::Update(AEntity, Aitem_id);
}

int TFeeItemPartitionController::DeleteByitem_id(const QString& item_id)
{
    // No institution condition is added here, unlike in TDictMedicalController::DeleteOwnItem.
    return Ttb_dict_medicalDao::DeleteByitem_id(item_id);
}
