/*
 * Builds the SQL of the fee-item catalogue and its editor and runs it through DataVisit(). Values
 * are bound as positional parameters, so each list must follow the order of the placeholders. The
 * page's list and the editor's name lists use the caller's TQuery, while the code check and the
 * department lookup open their own on the long connection. The reads share one visibility rule:
 * institution_code '0' or the code in RunConfig.
 */
#include "uDictMedicalController.h"

#include "commfun.h"
#include "uFeeItemController.h"
#include "uIDataVisit.h"
#include "uRunConfigEntity.h"
#include "utb_dict_medicalDao.h"

namespace {

// An invalid QDateTime becomes a null QVariant, which is bound as SQL NULL instead of an empty
// date text.
QVariant TimeOrNull(const QDateTime& t)
{
    return t.isValid() ? QVariant(DateTimeToStr(t)) : QVariant();
}

// Used for is_usable: an unset flag is stored as NULL, which FeeItemListSelect shows as "其他",
// since NULL equals neither 0 nor 1.
QVariant TextOrNull(const QString& s)
{
    return s.isEmpty() ? QVariant() : QVariant(s);
}

QStringList firstColumn(TQuery* q, const QString& sql, const TSqlParams& params)
{
    QStringList out;
    // A failed read returns the same empty list as a read without rows, so callers can't tell the
    // two apart.
    if (!DataVisit()->ShowQuery(q, sql, params))
        return out;   // the data layer logged why
    while (q->next())
        out << q->value(0).toString();
    // The query belongs to the caller, so its result is closed here before the caller uses it for
    // the next list.
    q->Close();
    return out;
}

} // namespace

bool TDictMedicalController::LoadList(TQuery* AQuery)
{
    return DataVisit()->ShowQuery(AQuery, FeeItemListSelect() + QStringLiteral(" ORDER BY item_code"),
                                  {QString(RunConfig.InstitutionCode)});
}

int TDictMedicalController::DeleteOwnItem(const QString& item_id)
{
    // Ownership is part of the DELETE itself, so no earlier read is needed and a row of another
    // institution simply counts as 0 deleted.
    return DataVisit()->ExecuteSQL(
        QStringLiteral("DELETE FROM tb_dict_medical WHERE item_id = ? AND (institution_code = ? OR institution_id = ?)"),
        true, true, {item_id, QString(RunConfig.InstitutionCode), QString(RunConfig.InstitutionId)});
}

std::unique_ptr<Ttb_dict_medicalEntity> TDictMedicalController::QueryVisible(const QString& item_id)
{
    std::unique_ptr<Ttb_dict_medicalEntity> e = Ttb_dict_medicalDao::QueryByitem_id(item_id);
    // The lookup is by item_id alone, so visibility is applied afterwards. With "12" in RunConfig,
    // rows of "0" and "12" are kept and a row of "15" is dropped, which looks to the caller like a
    // missing item.
    if (e && e->institution_code != QLatin1String("0") && e->institution_code != QString(RunConfig.InstitutionCode))
        e.reset();
    return e;
}

QStringList TDictMedicalController::DictNames(TQuery* AQuery, const QString& dictType)
{
    // The parentheses around the OR matter: AND binds tighter, so without them the institution's
    // own rows of every dict_type, usable or not, would be listed.
    return firstColumn(AQuery,
                       QStringLiteral("SELECT dict_name FROM tb_dict_basics WHERE dict_type = ? AND is_usable = 1 "
                                      "AND (institution_code = '0' OR institution_code = ?)"),
                       {dictType, QString(RunConfig.InstitutionCode)});
}

QStringList TDictMedicalController::DivisionNames(TQuery* AQuery)
{
    return firstColumn(AQuery,
                       QStringLiteral("SELECT division_name FROM tb_dict_division "
                                      "WHERE institution_code = '0' OR institution_code = ?"),
                       {QString(RunConfig.InstitutionCode)});
}

int TDictMedicalController::ItemCodeIsExist(int ATag, const QString& ACode, const QString& Aitem_id)
{
    QString sql = QStringLiteral("SELECT COUNT(*) FROM tb_dict_medical WHERE (institution_code = '0' OR institution_code = ?) "
                                 "AND item_code = ?");
    TSqlParams params{QString(RunConfig.InstitutionCode), ACode.trimmed()};
    // When an existing item is edited its own row is left out, or keeping its code unchanged would
    // report the code as taken.
    if (ATag != 0) {
        sql += QStringLiteral(" AND item_id <> ?");
        params << Aitem_id;
    }
    TQuery q(DataVisit()->GetLongConnection());
    // COUNT(*) yields a row even when nothing matches, so a missing row means failure and must not
    // pass for 0, a free code.
    if (!DataVisit()->ShowQuery(&q, sql, params) || !q.next())
        return -1;
    return q.value(0).toInt() > 0 ? 1 : 0;
}

QString TDictMedicalController::DivisionCode(const QString& divisionName)
{
    TQuery q(DataVisit()->GetLongConnection());
    QString code;
    // An unknown name and a failed read both leave the code empty.
    if (DataVisit()->ShowQuery(&q,
                               QStringLiteral("SELECT division_code FROM tb_dict_division WHERE division_name = ? "
                                              "AND (institution_code = '0' OR institution_code = ?) LIMIT 1"),
                               {divisionName, QString(RunConfig.InstitutionCode)}) &&
        q.next())
        code = q.value(0).toString();
    return code;
}

int TDictMedicalController::AddItem(const Ttb_dict_medicalEntity& e)
{
    // The 17 columns take 15 bound values, because is_edit and update_time are literals; a new
    // column needs its placeholder and its value at the same position.
    return DataVisit()->ExecuteSQL(
        QStringLiteral("INSERT INTO tb_dict_medical (item_id, item_code, item_name, py_code, wb_code, item_unit, "
                       "item_unit_price, cost_code, cost_name, is_usable, exec_division_code, exec_division_name, "
                       "institution_code, is_edit, create_time, update_time, institution_id) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, NULL, ?)"),
        true, true,
        {e.item_id, e.item_code, e.item_name, e.py_code, e.wb_code, e.item_unit,
         Ttb_dict_medicalDao::PriceText(e.item_unit_price), e.cost_code, e.cost_name, TextOrNull(e.is_usable),
         e.exec_division_code, e.exec_division_name, e.institution_code, TimeOrNull(e.create_time),
         e.institution_id});
}

// The row is found by Aitem_id, bound last, and e.item_id is not used. Institution and create_time
// are not in the SET list, so an edit keeps them.
int TDictMedicalController::ChangeItem(const Ttb_dict_medicalEntity& e, const QString& Aitem_id)
{
    return DataVisit()->ExecuteSQL(
        QStringLiteral("UPDATE tb_dict_medical SET is_edit = 1, item_code = ?, item_name = ?, py_code = ?, wb_code = ?, "
                       "item_unit = ?, item_unit_price = ?, cost_code = ?, cost_name = ?, is_usable = ?, "
                       "exec_division_code = ?, exec_division_name = ?, update_time = ? WHERE item_id = ?"),
        true, true,
        {e.item_code, e.item_name, e.py_code, e.wb_code, e.item_unit, Ttb_dict_medicalDao::PriceText(e.item_unit_price),
         e.cost_code, e.cost_name, TextOrNull(e.is_usable), e.exec_division_code, e.exec_division_name,
         TimeOrNull(e.update_time), Aitem_id});
}
