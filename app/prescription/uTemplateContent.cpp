/*
 * Turns template contents into JSON text and back. A table of member definitions per entity type
 * pairs JSON names with properties, and both directions walk the same table, so its order fixes
 * the written order and its names decide what is read. Writing goes through writeMembers to
 * jsonString and TemplateNumberText; reading goes through parse to readMembers, which fills a new
 * entity. The Base64 envelope is a separate step: callers encode after writing and decode before
 * reading.
 */
#include "uTemplateContent.h"

#include "commfun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <variant>

namespace {

const char* const kNotAnObject = "The input value is not a valid Object";

// One member of a content object: its JSON name and the property.
template <class E>
struct TMemberDef {
    const char* name;
    // The kind of pointer held here picks the handling in writeMembers and readMembers: a QString
    // goes through jsonString and textOf, a TDecimal through TemplateNumberText and numberOf.
    std::variant<QString E::*, TDecimal E::*> member;
};

enum class TEscape { Ascii, Utf8 };

void appendHex4(QString& out, ushort unit)
{
    static const char digits[] = "0123456789ABCDEF";
    out += QLatin1String("\\u");
    for (int shift = 12; shift >= 0; shift -= 4) out += QLatin1Char(digits[(unit >> shift) & 0xF]);
}

// The JSON string literal of s, quotes included.
QString jsonString(const QString& s, TEscape mode)
{
    QString out;
    out.reserve(s.size() + 2);
    out += u'"';
    for (const QChar ch : s) {
        const ushort c = ch.unicode();
        // The continue statements act on the for loop, so a character with a short escape skips
        // the tests below the switch and is not written twice.
        switch (c) {
        case '"': out += QLatin1String("\\\""); continue;
        case '\\': out += QLatin1String("\\\\"); continue;
        case 8: out += QLatin1String("\\b"); continue;
        case 9: out += QLatin1String("\\t"); continue;
        case 10: out += QLatin1String("\\n"); continue;
        case 12: out += QLatin1String("\\f"); continue;
        case 13: out += QLatin1String("\\r"); continue;
        default: break;
        }
        if (mode == TEscape::Ascii && c == '/') out += QLatin1String("\\/");
        else if (c < 32 || (mode == TEscape::Ascii && c > 127)) appendHex4(out, c);
        else out += ch;
    }
    out += u'"';
    return out;
}

// Writes one object in table order. tail is finished JSON put before the closing brace without
// escaping or a separator, so it must bring its own leading comma.
template <class E>
QString writeMembers(const E& e, const std::vector<TMemberDef<E>>& defs, TEscape mode, QString tail = {})
{
    QString out(u'{');
    bool first = true;
    for (const TMemberDef<E>& d : defs) {
        if (!first) out += u',';
        first = false;
        out += jsonString(QString::fromLatin1(d.name), mode) + u':';
        if (auto s = std::get_if<QString E::*>(&d.member)) out += jsonString(e.**s, mode);
        else out += TemplateNumberText(e.*std::get<TDecimal E::*>(d.member));
    }
    return out + tail + u'}';
}

// Numbers and booleans are accepted for text properties, so 7 reads as "7" and true as "true";
// null, arrays and objects give empty text.
QString textOf(const QJsonValue& v)
{
    if (v.isString()) return v.toString();
    if (v.isDouble() || v.isBool()) return v.toVariant().toString();
    return {};
}

TDecimal numberOf(const QJsonValue& v)
{
    if (v.isDouble()) return TDecimal::fromDouble(v.toDouble());
    if (v.isString()) return TDecimal::fromString(v.toString());
    return {};
}

// A missing member keeps whatever e held, so callers pass a new entity. A present member of an
// unsuitable kind overwrites the property with the empty or default value.
template <class E>
void readMembers(E& e, const QJsonObject& o, const std::vector<TMemberDef<E>>& defs)
{
    for (const TMemberDef<E>& d : defs) {
        const auto it = o.constFind(QLatin1String(d.name));
        if (it == o.constEnd()) continue;
        if (auto s = std::get_if<QString E::*>(&d.member)) e.**s = textOf(*it);
        else e.*std::get<TDecimal E::*>(d.member) = numberOf(*it);
    }
}

// The parsed document; none for blank text and null.
std::unique_ptr<QJsonDocument> parse(const QString& json)
{
    // Trimming comes first, so null with spaces around it counts as no content too. It has to be
    // caught here, because QJsonDocument takes an object or an array at the top level and would
    // report an error.
    const QString t = json.trimmed();
    if (t.isEmpty() || t == QLatin1String("null")) return nullptr;
    QJsonParseError err;
    auto doc = std::make_unique<QJsonDocument>(QJsonDocument::fromJson(t.toUtf8(), &err));
    if (err.error != QJsonParseError::NoError) throw TConversionError(kNotAnObject);
    return doc;
}

std::unique_ptr<QJsonObject> parseObject(const QString& json)
{
    std::unique_ptr<QJsonDocument> doc = parse(json);
    if (!doc) return nullptr;
    if (!doc->isObject()) throw TConversionError(kNotAnObject);
    return std::make_unique<QJsonObject>(doc->object());
}

using TCase = TCaseHistoryTemplateEntity;
// The names are the stored format: a changed spelling here would make existing contents read as
// empty for that member, without an error. Row order is output order.
const std::vector<TMemberDef<TCase>>& caseMembers()
{
    static const std::vector<TMemberDef<TCase>> defs{
        {"allergic_history", &TCase::allergic_history},
        {"hpc_encry", &TCase::hpc_encry},
        {"complain_encry", &TCase::complain_encry},
        {"health_checkup_encry", &TCase::health_checkup_encry},
        {"diagnose_encry", &TCase::diagnose_encry},
        {"treatment_plan_encry", &TCase::treatment_plan_encry},
        {"dispose_enry", &TCase::dispose_enry},
        {"past_history_enry", &TCase::past_history_enry},
        {"treat_opinion", &TCase::treat_opinion},
        {"tcm_diagnosis", &TCase::tcm_diagnosis},
        {"tcm_diagnosis4", &TCase::tcm_diagnosis4},
    };
    return defs;
}

using TDrug = TDrugRecipeTemplateEntity;
const std::vector<TMemberDef<TDrug>>& drugMembers()
{
    static const std::vector<TMemberDef<TDrug>> defs{
        {"Fdrug_code", &TDrug::drug_code},
        {"Fdrug_name", &TDrug::drug_name},
        {"Fdispensing_unit", &TDrug::dispensing_unit},
        {"Fdrug_size", &TDrug::drug_size},
        {"Fdosage_form", &TDrug::dosage_form},
        {"Fdrug_count", &TDrug::drug_count},
        {"Fdrug_usage", &TDrug::drug_usage},
        {"Fdrug_in_time", &TDrug::drug_in_time},
        {"Fdrug_use_day", &TDrug::drug_use_day},
        {"Fmeasure_unit", &TDrug::measure_unit},
        {"Funit_measure", &TDrug::unit_measure},
        {"Fdrug_repertory_id", &TDrug::drug_repertory_id},
        {"Fcost_name", &TDrug::cost_name},
        {"Fdrug_type", &TDrug::drug_type},
    };
    return defs;
}

using TRecipe = TChineseRecipe;
// detailList has no row because a member definition can hold just text or a decimal; ToJsonString
// and FromJsonString treat it apart.
const std::vector<TMemberDef<TRecipe>>& recipeMembers()
{
    // detailList follows these members.
    static const std::vector<TMemberDef<TRecipe>> defs{
        {"drug_usage", &TRecipe::drug_usage},
        {"once_dose", &TRecipe::once_dose},
        {"drug_use_day", &TRecipe::drug_use_day},
        {"overall_dose", &TRecipe::overall_dose},
        {"drug_in_time", &TRecipe::drug_in_time},
        {"taking_requirement", &TRecipe::taking_requirement},
    };
    return defs;
}

using THerb = TChineseRecipeDetail;
const std::vector<TMemberDef<THerb>>& herbMembers()
{
    static const std::vector<TMemberDef<THerb>> defs{
        {"drug_name", &THerb::drug_name},
        {"drug_code", &THerb::drug_code},
        {"drug_count", &THerb::drug_count},
        {"dosage_form", &THerb::dosage_form},
        {"dispensing_unit", &THerb::dispensing_unit},
        {"special_notes", &THerb::special_notes},
        {"cost_name", &THerb::cost_name},
        {"drug_type", &THerb::drug_type},
        {"drug_size", &THerb::drug_size},
        {"unit_price", &THerb::unit_price},
        {"dose_number", &THerb::dose_number},
        {"drug_id", &THerb::drug_id},
    };
    return defs;
}

} // namespace

QString EncodeTemplateContent(const QString& json)
{
    return Base64EncodeStr(json);
}

QString DecodeTemplateContent(const QString& content)
{
    return Base64DecodeStr(content);
}

QString TemplateNumberText(const TDecimal& value)
{
    QString s = value.toString();
    // Zeros are cut just from a fraction: "100" has no point and stays, "2.5000" becomes "2.5",
    // and "7.0000" becomes "7." and then "7".
    if (s.contains(u'.')) {
        while (s.endsWith(u'0')) s.chop(1);
        if (s.endsWith(u'.')) s.chop(1);
    }
    // A text such as "-0.0000" has shrunk to "-0" by now; the sign is dropped so that zero has a
    // single form.
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

// ---- case history ------------------------------------------------------------

QString TCaseHistoryTemplateEntity::ToJsonString() const
{
    return writeMembers(*this, caseMembers(), TEscape::Ascii);
}

std::unique_ptr<TCaseHistoryTemplateEntity> TCaseHistoryTemplateEntity::FromJsonString(const QString& json)
{
    std::unique_ptr<QJsonObject> o = parseObject(json);
    if (!o) return nullptr;
    auto e = std::make_unique<TCaseHistoryTemplateEntity>();
    readMembers(*e, *o, caseMembers());
    return e;
}

// ---- Western prescription ------------------------------------------------------

void TDrugRecipeTemplateEntity::Assign(const TDrugRecipeTemplateEntity* Source)
{
    if (!Source) throw std::invalid_argument("Cannot assign nothing to a TDrugRecipeTemplateEntity");
    *this = *Source;
}

// An empty list gives "[]", which reads back as an empty list and not as none.
QString DrugRecipeTemplateToJsonString(const TDrugRecipeTemplateList& lines)
{
    QString out(u'[');
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += u',';
        out += writeMembers(lines[i], drugMembers(), TEscape::Utf8);
    }
    return out + u']';
}

std::unique_ptr<TDrugRecipeTemplateList> DrugRecipeTemplateFromJsonString(const QString& json)
{
    std::unique_ptr<QJsonDocument> doc = parse(json);
    if (!doc) return nullptr;
    if (!doc->isArray()) throw TConversionError(kNotAnObject);
    auto list = std::make_unique<TDrugRecipeTemplateList>();
    for (const QJsonValue& v : doc->array()) {
        // One element that is not an object refuses the whole content; the lines read so far are
        // discarded with the list.
        if (!v.isObject()) throw TConversionError(kNotAnObject);
        TDrugRecipeTemplateEntity line;
        readMembers(line, v.toObject(), drugMembers());
        list->push_back(std::move(line));
    }
    return list;
}

// ---- Chinese medicine -------------------------------------------------------------

QString TChineseRecipe::ToJsonString() const
{
    // The herbs are built first as the tail for writeMembers. The leading comma joins them to the
    // last member of recipeMembers, and without herbs an empty array is still written.
    QString herbs = QStringLiteral(",\"detailList\":[");
    for (size_t i = 0; i < detailList.size(); ++i) {
        if (i) herbs += u',';
        herbs += writeMembers(detailList[i], herbMembers(), TEscape::Ascii);
    }
    herbs += u']';
    return writeMembers(*this, recipeMembers(), TEscape::Ascii, herbs);
}

std::unique_ptr<TChineseRecipe> TChineseRecipe::FromJsonString(const QString& json)
{
    std::unique_ptr<QJsonObject> o = parseObject(json);
    if (!o) return nullptr;
    auto r = std::make_unique<TChineseRecipe>();
    readMembers(*r, *o, recipeMembers());
    // toArray gives an empty array when detailList is missing or of another kind, so such content
    // loads without herbs; an element that is not an object still throws.
    for (const QJsonValue& v : o->value(QLatin1String("detailList")).toArray()) {
        if (!v.isObject()) throw TConversionError(kNotAnObject);
        TChineseRecipeDetail herb;
        readMembers(herb, v.toObject(), herbMembers());
        r->detailList.push_back(std::move(herb));
    }
    return r;
}
