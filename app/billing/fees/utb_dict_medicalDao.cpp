/*
 * Maps Ttb_dict_medicalEntity to and from single rows of tb_dict_medical. Reading goes by column
 * position, writing by the position of the bound values, so each SQL text and the list beside it
 * must change together. The statements run through DataVisit(); the small helpers above the class
 * methods settle how empty texts, times and NULL cross the border. Add and Update log an exception
 * and turn it into -1.
 */
#include "utb_dict_medicalDao.h"

#include "commfun.h"
#include "uIDataVisit.h"
#include "uILogger.h"

#include <exception>

namespace {

// An invalid QVariant is bound as NULL, so an empty text becomes NULL instead of an empty string.
// Used for the two flags, is_usable and is_edit.
QVariant TextOrNull(const QString& s)
{
    return s.isEmpty() ? QVariant() : QVariant(s);
}

// A time that was never set is written as NULL, a valid one as the text from DateTimeToStr.
QVariant TimeOrNull(const QDateTime& t)
{
    return t.isValid() ? QVariant(DateTimeToStr(t)) : QVariant();
}

// QueryByitem_id reads these 20 columns by index, 0 to 19, so a column inserted in the middle
// shifts all that follow. The price is cast to text so that TDecimal is built from its decimal
// digits.
const char* const kColumns =
    "item_id, item_code, item_name, py_code, wb_code, item_unit, CAST(item_unit_price AS CHAR), cost_code, "
    "is_usable, exec_division_code, exec_division_name, institution_code, create_time, update_time, cost_name, "
    "is_edit, institution_id, inspection_area, samples_type, test_tube_color";

QString text(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

} // namespace

// Cuts trailing zeros and then a bare point: "12.50" becomes "12.5", and "1.00" goes through "1.0"
// and "1." to "1". The loop demands a point in the text, otherwise "100" would shrink to "1".
QString Ttb_dict_medicalDao::PriceText(const TDecimal& price)
{
    QString s = price.toString();
    while (s.contains(u'.') && (s.endsWith(u'0') || s.endsWith(u'.')))
        s.chop(1);
    return s;
}

std::unique_ptr<Ttb_dict_medicalEntity> Ttb_dict_medicalDao::QueryByitem_id(const QString& item_id)
{
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT %1 FROM tb_dict_medical WHERE item_id = ? LIMIT 1").arg(QLatin1String(kColumns)), 0,
        {item_id});
    std::unique_ptr<Ttb_dict_medicalEntity> e;
    // The entity is created only once a row is there, so a null result is never confused with an
    // item whose fields are empty.
    if (q && q->next()) {
        e = std::make_unique<Ttb_dict_medicalEntity>();
        e->item_id = text(q->value(0));
        e->item_code = text(q->value(1));
        e->item_name = text(q->value(2));
        e->py_code = text(q->value(3));
        e->wb_code = text(q->value(4));
        e->item_unit = text(q->value(5));
        e->item_unit_price = TDecimal::fromVariant(q->value(6));
        e->cost_code = text(q->value(7));
        e->is_usable = text(q->value(8));
        e->exec_division_code = text(q->value(9));
        e->exec_division_name = text(q->value(10));
        e->institution_code = text(q->value(11));
        e->create_time = q->value(12).toDateTime();
        e->update_time = q->value(13).toDateTime();
        e->cost_name = text(q->value(14));
        e->is_edit = text(q->value(15));
        e->institution_id = text(q->value(16));
        e->inspection_area = text(q->value(17));
        e->samples_type = text(q->value(18));
        e->test_tube_color = text(q->value(19));
    }
    DataVisit()->CloseDataSet(q.get());
    return e;
}

int Ttb_dict_medicalDao::DeleteByitem_id(const QString& item_id)
{
    return DataVisit()->ExecuteSQL(QStringLiteral("DELETE FROM tb_dict_medical WHERE item_id = ?"), true, true,
                                   {item_id});
}

// The 19 values follow the column list one by one; a new column needs its name, its marker and its
// value at the same place. The price goes in as the text from PriceText. Callers can test for a
// result below 1, since an exception also ends as -1.
int Ttb_dict_medicalDao::Add(const Ttb_dict_medicalEntity& AEntity)
{
    try {
        return DataVisit()->ExecuteSQL(
            QStringLiteral("INSERT INTO tb_dict_medical (item_id, item_code, item_name, py_code, wb_code, item_unit, "
                           "item_unit_price, cost_code, is_usable, exec_division_code, exec_division_name, "
                           "institution_code, create_time, cost_name, is_edit, institution_id, inspection_area, "
                           "samples_type, test_tube_color) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            true, true,
            {AEntity.item_id, AEntity.item_code, AEntity.item_name, AEntity.py_code, AEntity.wb_code,
             AEntity.item_unit, PriceText(AEntity.item_unit_price), AEntity.cost_code, TextOrNull(AEntity.is_usable),
             AEntity.exec_division_code, AEntity.exec_division_name, AEntity.institution_code,
             TimeOrNull(AEntity.create_time), AEntity.cost_name, TextOrNull(AEntity.is_edit), AEntity.institution_id,
             AEntity.inspection_area, AEntity.samples_type, AEntity.test_tube_color});
    } catch (const std::exception& e) {
        Logger()->Error(QStringLiteral("function Ttb_dict_medicalDao.Add ") + QString::fromUtf8(e.what()));
        return -1;
    }
}

// Aitem_id is bound last, for the WHERE clause, and alone decides which row changes;
// AEntity.item_id is not read. All 18 columns are overwritten on each call, so the entity has to
// be complete: a field left empty replaces the stored value.
int Ttb_dict_medicalDao::Update(const Ttb_dict_medicalEntity& AEntity, const QString& Aitem_id)
{
    try {
        return DataVisit()->ExecuteSQL(
            QStringLiteral("UPDATE tb_dict_medical SET item_code = ?, item_name = ?, py_code = ?, wb_code = ?, "
                           "item_unit = ?, item_unit_price = ?, cost_code = ?, is_usable = ?, exec_division_code = ?, "
                           "exec_division_name = ?, institution_code = ?, update_time = ?, cost_name = ?, is_edit = ?, "
                           "institution_id = ?, inspection_area = ?, samples_type = ?, test_tube_color = ? "
                           "WHERE item_id = ?"),
            true, true,
            {AEntity.item_code, AEntity.item_name, AEntity.py_code, AEntity.wb_code, AEntity.item_unit,
             PriceText(AEntity.item_unit_price), AEntity.cost_code, TextOrNull(AEntity.is_usable),
             AEntity.exec_division_code, AEntity.exec_division_name, AEntity.institution_code,
             TimeOrNull(AEntity.update_time), AEntity.cost_name, TextOrNull(AEntity.is_edit), AEntity.institution_id,
             AEntity.inspection_area, AEntity.samples_type, AEntity.test_tube_color, Aitem_id});
    } catch (const std::exception& e) {
        Logger()->Error(QStringLiteral("function Ttb_dict_medicalDao.Update ") + QString::fromUtf8(e.what()));
        return -1;
    }
}
