/*
 * Resets, copies and maps the drug record. Fields() pairs each column name with a pointer to its
 * member, and init() and Assign() both walk that table with std::visit, so a column added there is
 * reset and copied without further code. Members that are not columns are missing from the table
 * and are handled one by one after each walk. The picture list is in neither place, so pictures
 * stay with the record that owns them.
 */
#include "uTbDictDrug.h"

#include <stdexcept>

void TTbDictDrug::init()
{
    // The walk blanks the mapped columns by type and must come first: it also reaches the four
    // columns given other defaults at the end, and would wipe those defaults if it ran after them.
    for (const auto& f : Fields()) {
        // f.member is a variant of member pointers, so the lambda is compiled once for each
        // pointer type and m is the pointer itself; this->*m then reaches the field in this
        // record.
        std::visit(
            [&](auto m) {
                using T = std::remove_cvref_t<decltype(this->*m)>;
                // Stripping const and the reference from this->*m leaves the plain field type,
                // which picks the reset at compile time: drug_name is cleared, retail_price
                // becomes a default TDecimal, is_piece becomes 0. A type outside these three
                // matches no branch and still compiles, so a new kind of column needs a branch
                // here.
                if constexpr (std::is_same_v<T, QString>) (this->*m).clear();
                else if constexpr (std::is_same_v<T, TDecimal>) this->*m = TDecimal();
                else if constexpr (std::is_same_v<T, int>) this->*m = 0;
            },
            f.member);
    }
    // These have no entry in Fields(), so the walk has not touched them. A new member that is not
    // a column needs a line here and another in Assign().
    recipe_detail_tbName.clear();
    dispensing_unit.clear();
    id.clear();
    drugnum.clear();
    recipe_detail_id.clear();
    IncDecFlag.clear();
    inventory_id.clear();
    drugCount = TDecimal();
    // From here the walk's results are replaced: the two texts were left empty and the two flags
    // 0, while a fresh catalogue record starts with "0" and 1.
    antibiotic_level = QStringLiteral("0");
    ts_type = QStringLiteral("0");
    is_usable = 1;
    is_edit = 1;
}

void TTbDictDrug::Assign(const TTbDictDrug* Source)
{
    // Thrown before anything is written, so the record keeps its old values when there is no
    // source.
    if (!Source) throw std::invalid_argument("Cannot assign nothing to a TTbDictDrug");
    // Copying a record onto itself would change nothing, so the walk is skipped.
    if (Source == this) return;
    // The same member pointer is applied to both records, so one lambda copies texts, whole
    // numbers and decimals alike. Plain assignment is not available: the class deletes it, and its
    // list of unique_ptr could not be copied anyway.
    for (const auto& f : Fields())
        std::visit([&](auto m) { this->*m = Source->*m; }, f.member);
    // The transient members follow by hand, the same ones init() clears. Without these lines the
    // target would keep its own quantity and stock row beside the other drug's columns.
    recipe_detail_tbName = Source->recipe_detail_tbName;
    dispensing_unit = Source->dispensing_unit;
    id = Source->id;
    drugnum = Source->drugnum;
    recipe_detail_id = Source->recipe_detail_id;
    IncDecFlag = Source->IncDecFlag;
    drugCount = Source->drugCount;
    inventory_id = Source->inventory_id;
}

// The table is built on the first call and kept for the rest of the run, so the reference stays
// valid and later calls cost nothing.
const std::vector<visitrow::TField<TTbDictDrug>>& TTbDictDrug::Fields()
{
    using visitrow::TRule;
    using E = TTbDictDrug;
    // The compiler checks that a member exists, not that it belongs to the column name beside it:
    // two text members swapped here would compile and exchange their values. Every column has the
    // rule Unchanged, the two times included, unlike the bill head, whose times use EmptyNull.
    static const std::vector<visitrow::TField<E>> fields{
        {"drug_id", TRule::Unchanged, &E::drug_id},
        {"drug_code", TRule::Unchanged, &E::drug_code},
        {"drug_name", TRule::Unchanged, &E::drug_name},
        {"drug_alias", TRule::Unchanged, &E::drug_alias},
        {"py_code", TRule::Unchanged, &E::py_code},
        {"wb_code", TRule::Unchanged, &E::wb_code},
        {"alias_py_code", TRule::Unchanged, &E::alias_py_code},
        {"alias_wb_code", TRule::Unchanged, &E::alias_wb_code},
        {"unit_metering", TRule::Unchanged, &E::unit_metering},
        {"metering_unit", TRule::Unchanged, &E::metering_unit},
        {"specification", TRule::Unchanged, &E::specification},
        {"cost_code", TRule::Unchanged, &E::cost_code},
        {"cost_name", TRule::Unchanged, &E::cost_name},
        {"form_code", TRule::Unchanged, &E::form_code},
        {"form_name", TRule::Unchanged, &E::form_name},
        {"level_code", TRule::Unchanged, &E::level_code},
        {"level_name", TRule::Unchanged, &E::level_name},
        {"pharmacy_unit", TRule::Unchanged, &E::pharmacy_unit},
        {"type_code", TRule::Unchanged, &E::type_code},
        {"type_name", TRule::Unchanged, &E::type_name},
        {"carry_out_unit", TRule::Unchanged, &E::carry_out_unit},
        {"antibiotic_level", TRule::Unchanged, &E::antibiotic_level},
        {"ts_type", TRule::Unchanged, &E::ts_type},
        {"is_precious", TRule::Unchanged, &E::is_precious},
        {"approval_number", TRule::Unchanged, &E::approval_number},
        {"institution_code", TRule::Unchanged, &E::institution_code},
        {"create_time", TRule::Unchanged, &E::create_time},
        {"update_time", TRule::Unchanged, &E::update_time},
        {"is_usable", TRule::Unchanged, &E::is_usable},
        {"usage", TRule::Unchanged, &E::usage},
        {"frequency_name", TRule::Unchanged, &E::frequency_name},
        {"drug_method", TRule::Unchanged, &E::drug_method},
        {"is_edit", TRule::Unchanged, &E::is_edit},
        {"drug_manufacture", TRule::Unchanged, &E::drug_manufacture},
        {"front_image", TRule::Unchanged, &E::front_image},
        {"rear_image", TRule::Unchanged, &E::rear_image},
        {"is_prescription", TRule::Unchanged, &E::is_prescription},
        {"medical_insurance", TRule::Unchanged, &E::medical_insurance},
        {"medical_insurance_code", TRule::Unchanged, &E::medical_insurance_code},
        {"medical_insurance_category", TRule::Unchanged, &E::medical_insurance_category},
        {"otc_level", TRule::Unchanged, &E::otc_level},
        {"otc_levelname", TRule::Unchanged, &E::otc_levelname},
        {"indications", TRule::Unchanged, &E::indications},
        {"contraindications", TRule::Unchanged, &E::contraindications},
        {"adverse_reactions", TRule::Unchanged, &E::adverse_reactions},
        {"character", TRule::Unchanged, &E::character},
        {"english_name", TRule::Unchanged, &E::english_name},
        {"component_description", TRule::Unchanged, &E::component_description},
        {"validity", TRule::Unchanged, &E::validity},
        {"brand", TRule::Unchanged, &E::brand},
        {"adapt_symptoms", TRule::Unchanged, &E::adapt_symptoms},
        {"preparation_num", TRule::Unchanged, &E::preparation_num},
        {"preparation_unit_name", TRule::Unchanged, &E::preparation_unit_name},
        {"preparation_unit_code", TRule::Unchanged, &E::preparation_unit_code},
        {"pack_name", TRule::Unchanged, &E::pack_name},
        {"pack_code", TRule::Unchanged, &E::pack_code},
        {"retail_price", TRule::Unchanged, &E::retail_price},
        {"is_piece", TRule::Unchanged, &E::is_piece},
        {"retail_sell_price", TRule::Unchanged, &E::retail_sell_price},
        {"validity_warn_days", TRule::Unchanged, &E::validity_warn_days},
        {"stock_warn", TRule::Unchanged, &E::stock_warn},
        {"dose_unit", TRule::Unchanged, &E::dose_unit},
        {"use_dose", TRule::Unchanged, &E::use_dose},
        {"institution_id", TRule::Unchanged, &E::institution_id},
        {"drug_standard_code", TRule::Unchanged, &E::drug_standard_code},
        {"do_up", TRule::Unchanged, &E::do_up},
        {"storage", TRule::Unchanged, &E::storage},
        {"executive_standard", TRule::Unchanged, &E::executive_standard},
        {"drug_class", TRule::Unchanged, &E::drug_class},
        {"overdose", TRule::Unchanged, &E::overdose},
        {"pharmacokinetics", TRule::Unchanged, &E::pharmacokinetics},
        {"pharmacology_effect", TRule::Unchanged, &E::pharmacology_effect},
        {"child_use", TRule::Unchanged, &E::child_use},
        {"elderly_user", TRule::Unchanged, &E::elderly_user},
        {"pregnant_lactating_use", TRule::Unchanged, &E::pregnant_lactating_use},
        {"precautions", TRule::Unchanged, &E::precautions},
        {"drug_use_day", TRule::Unchanged, &E::drug_use_day},
        {"production_place", TRule::Unchanged, &E::production_place},
        {"special_remarks_id", TRule::Unchanged, &E::special_remarks_id},
        {"special_remarks", TRule::Unchanged, &E::special_remarks},
    };
    return fields;
}
