/*
 * Gives a prescription drug line its starting values, a whole-object copy, a table of its columns
 * and a JSON text. The column table is the centre: it pairs each column name with a write rule and
 * a pointer to the member holding the value. ToJsonString walks that table instead of naming the
 * members, so the order and names in the JSON follow the table. The table is shared by all
 * entities and holds no row data; a value is reached by applying a member pointer to one
 * particular entity.
 */
#include "utemp_clinic_recipe_detailEntity.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <stdexcept>

void Ttemp_clinic_recipe_detailEntity::Assign(const Ttemp_clinic_recipe_detailEntity* Source)
{
    // Tested before the dereference, so a null source throws and leaves this entity as it was.
    if (!Source) throw std::invalid_argument("Cannot assign nothing to a Ttemp_clinic_recipe_detailEntity");
    *this = *Source;
}

const std::vector<visitrow::TField<Ttemp_clinic_recipe_detailEntity>>& Ttemp_clinic_recipe_detailEntity::Fields()
{
    using visitrow::TRule;
    using E = Ttemp_clinic_recipe_detailEntity;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. A new column needs both a member in the class and a row here; ToJsonString then
    // writes it without being changed.
    static const std::vector<visitrow::TField<E>> fields{
        {"recipe_detail_id", TRule::Unchanged, &E::recipe_detail_id},
        {"recipe_no", TRule::Unchanged, &E::recipe_no},
        {"drug_code", TRule::Unchanged, &E::drug_code},
        {"drug_name", TRule::Unchanged, &E::drug_name},
        {"batch_no", TRule::Unchanged, &E::batch_no},
        {"dispensing_unit", TRule::Unchanged, &E::dispensing_unit},
        {"drug_size", TRule::Unchanged, &E::drug_size},
        {"dosage_form", TRule::Unchanged, &E::dosage_form},
        {"unit_price", TRule::Typed, &E::unit_price},
        {"drug_count", TRule::Typed, &E::drug_count},
        {"dose_number", TRule::Typed, &E::dose_number},
        {"receivable_money", TRule::Typed, &E::receivable_money},
        {"actual_money", TRule::Typed, &E::actual_money},
        {"discount_money", TRule::Typed, &E::discount_money},
        {"is_pay", TRule::Typed, &E::is_pay},
        {"is_recede_drug", TRule::Typed, &E::is_recede_drug},
        {"is_refund", TRule::Typed, &E::is_refund},
        {"refund_money", TRule::Typed, &E::refund_money},
        {"drug_usage", TRule::Unchanged, &E::drug_usage},
        {"drug_in_time", TRule::Unchanged, &E::drug_in_time},
        {"drug_use_day", TRule::Typed, &E::drug_use_day},
        {"once_count", TRule::Typed, &E::once_count},
        {"once_dose", TRule::Typed, &E::once_dose},
        {"overall_count", TRule::Typed, &E::overall_count},
        {"overall_dose", TRule::Typed, &E::overall_dose},
        {"measure_unit", TRule::Unchanged, &E::measure_unit},
        {"unit_measure", TRule::Typed, &E::unit_measure},
        {"stock", TRule::Typed, &E::stock},
        {"grouping_no", TRule::Unchanged, &E::grouping_no},
        {"now_user_id", TRule::Unchanged, &E::now_user_id},
        {"now_id_number", TRule::Unchanged, &E::now_id_number},
        {"institution_code", TRule::Unchanged, &E::institution_code},
        {"create_time", TRule::Unchanged, &E::create_time},
        {"update_time", TRule::Unchanged, &E::update_time},
        {"drug_repertory_id", TRule::Unchanged, &E::drug_repertory_id},
        {"cost_name", TRule::Unchanged, &E::cost_name},
        {"local_flag", TRule::Unchanged, &E::local_flag},
        {"item_status", TRule::Unchanged, &E::item_status},
        {"drug_type", TRule::Unchanged, &E::drug_type},
        {"done_time", TRule::Unchanged, &E::done_time},
        {"recipe_collect_id", TRule::Unchanged, &E::recipe_collect_id},
        {"in_select", TRule::Unchanged, &E::in_select},
        {"institution_id", TRule::Unchanged, &E::institution_id},
        {"taking_requirement", TRule::Unchanged, &E::taking_requirement},
        {"special_notes", TRule::Unchanged, &E::special_notes},
    };
    return fields;
}

Ttemp_clinic_recipe_detailEntity::Ttemp_clinic_recipe_detailEntity()
{
    // The clock is read once so that the three times of a new line are identical; separate calls
    // could fall on either side of a tick.
    const QString now = visitrow::NowText();
    create_time = now;
    update_time = now;
    done_time = now;
    item_status = QStringLiteral("1");
    in_select = QStringLiteral("否");
}

namespace {

// The shortest decimal text of a four-place value: "12.5", "0", "-3".
QString shortestDecimal(const TDecimal& d)
{
    QString s = d.toString();
    // Zeros are cut only behind a decimal point, because in a whole number they carry value: "100"
    // must not become "1".
    if (s.contains(u'.')) {
        while (s.endsWith(u'0')) s.chop(1);
        // "12.5000" stops at "12.5", but "3.0000" is cut down to "3." and must lose the point as
        // well.
        if (s.endsWith(u'.')) s.chop(1);
    }
    // A small negative value that was rounded to "-0.0000" arrives here as "-0".
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

QString jsonString(const QString& s)
{
    // A one-element array gives the escaped string with its quotes.
    const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    // Drops the brackets of the array: ["a"] is 5 bytes long, and the 3 bytes from index 1 are "a"
    // with its quotes.
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

} // namespace

QString Ttemp_clinic_recipe_detailEntity::ToJsonString() const
{
    QStringList members;
    for (const auto& f : Fields()) {
        const QString name = jsonString(QString::fromLatin1(f.name)) + u':';
        // The table stores different kinds of member pointer in one variant. The visitor receives
        // the one held by this row, and T is the plain type of the member it points to.
        std::visit(
            [&](auto m) {
                using T = std::remove_cvref_t<decltype(this->*m)>;
                // The type decides the JSON form. The three time columns are QString, so they go
                // out exactly as stored; only a QDateTime member would be converted to UTC. The
                // last branch casts to int, which suits flags such as is_pay but would narrow a
                // wider integer.
                if constexpr (std::is_same_v<T, QString>) members << name + jsonString(this->*m);
                else if constexpr (std::is_same_v<T, TDecimal>) members << name + shortestDecimal(this->*m);
                else if constexpr (std::is_same_v<T, QDateTime>)
                    members << name + jsonString((this->*m).toUTC().toString(Qt::ISODate));
                else members << name + QString::number(int(this->*m));
            },
            f.member);
    }
    return u'{' + members.join(u',') + u'}';
}
