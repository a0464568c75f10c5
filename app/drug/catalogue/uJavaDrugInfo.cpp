/*
 * Turns the platform's JSON into drug records, copies such records, and writes the body of a
 * library query. Two tables pair each JSON name with a pointer to its member, one for texts and
 * one for numbers. FromJson and Clone both walk these tables, so a plain member added to the class
 * is read and copied once it has a row. The picture list is in neither table and is handled by
 * hand in both methods.
 */
#include "uJavaDrugInfo.h"

#include "commfun.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

using TextMember = QString TJavaDrugInfo::*;
using NumberMember = double TJavaDrugInfo::*;

struct TText {
    const char* name;
    TextMember member;
};
struct TNumber {
    const char* name;
    NumberMember member;
};

// The macro makes the JSON name out of the member's own name, so the two can't drift apart;
// renaming a member therefore changes the key that is read from the reply.
#define TEXT(m) TText{#m, &TJavaDrugInfo::m}
const TText kTexts[] = {
    TEXT(adaptSymptoms), TEXT(adverseReactions), TEXT(approvalNumber), TEXT(brand), TEXT(character),
    TEXT(childUse), TEXT(componentDescription), TEXT(contraindications), TEXT(createTime), TEXT(createUserId),
    TEXT(createUserName), TEXT(defaultNum), TEXT(defaultUsage), TEXT(doUp), TEXT(dose), TEXT(doseCode),
    TEXT(doseName), TEXT(doseUnit), TEXT(drugClass), TEXT(drugGeneralCode), TEXT(drugGeneralName),
    TEXT(drugName), TEXT(drugStandardCode), TEXT(drugType), TEXT(elderlyUser), TEXT(englishName),
    TEXT(executiveStandard), TEXT(indications), TEXT(manufacturer), TEXT(medicalInsurance),
    TEXT(medicalInsuranceCategory), TEXT(medicalInsuranceCode), TEXT(otcLevel), TEXT(overdose),
    TEXT(packageUnit), TEXT(pharmacokinetics), TEXT(pharmacologyAndToxicology), TEXT(pharmacologyEffect),
    TEXT(pingyinGeneralCode), TEXT(pinyinCode), TEXT(precautions), TEXT(pregnantLactatingUse),
    TEXT(preparationNum), TEXT(preparationUnit), TEXT(singleDose), TEXT(singleDoseUnit), TEXT(storage),
    TEXT(unitDose), TEXT(updateTime), TEXT(updateUserId), TEXT(updateUserName), TEXT(usage),
    TEXT(useDirections), TEXT(useDose), TEXT(validity), TEXT(wubiCode), TEXT(wubiGeneralCode),
    TEXT(zqDrugCode), TEXT(productionPlace), TEXT(specialRemarks)};
#undef TEXT

// Numbers need a table of their own because a member pointer carries its type; these members are
// doubles.
const TNumber kNumbers[] = {{"id", &TJavaDrugInfo::id},
                            {"isPrescription", &TJavaDrugInfo::isPrescription},
                            {"isUsable", &TJavaDrugInfo::isUsable},
                            {"status", &TJavaDrugInfo::status}};

} // namespace

std::unique_ptr<TJavaDrugInfo> TJavaDrugInfo::Clone() const
{
    auto c = std::make_unique<TJavaDrugInfo>();
    for (const auto& t : kTexts)
        (*c).*t.member = this->*t.member;
    for (const auto& n : kNumbers)
        (*c).*n.member = this->*n.member;
    // The list owns its pictures, so each one is copied into a new object and the two records
    // share none. The list must hold no null entry, as each is dereferenced.
    for (const auto& img : drugImgList)
        c->drugImgList.push_back(std::make_unique<TDrugImgListClass>(*img));
    return c;
}

std::unique_ptr<TJavaDrugInfo> TJavaDrugInfo::FromJson(const QJsonObject& o)
{
    auto d = std::make_unique<TJavaDrugInfo>();
    for (const auto& n : kNumbers) {
        const QString name = QString::fromLatin1(n.name);
        if (!o.contains(name))
            continue;
        const QString text = GetJsonValue(o, name);
        // An empty text counts like a missing member: isPrescription then stays at -1, while "abc"
        // would make it 0 and " 1 " makes it 1.
        if (!text.isEmpty()) {
            bool ok = false;
            const double v = text.trimmed().toDouble(&ok);
            (*d).*n.member = ok ? v : 0;
        }
    }
    for (const auto& t : kTexts) {
        const QString name = QString::fromLatin1(t.name);
        if (o.contains(name))
            (*d).*t.member = GetJsonValue(o, name);
    }
    const QJsonValue imgs = o.value(QStringLiteral("drugImgList"));
    const QString imgText = o.contains(QStringLiteral("drugImgList")) ? GetJsonValue(o, QStringLiteral("drugImgList")) : QString();
    if (!imgText.isEmpty() && imgText != QLatin1String("null") && imgText != QLatin1String("[]") && imgs.isArray()) {
        for (const QJsonValue& v : imgs.toArray()) {
            auto img = std::make_unique<TDrugImgListClass>();
            // An element that isn't an object gives an empty one here, so it still adds a picture,
            // with both texts empty.
            const QJsonObject io = v.toObject();
            if (io.contains(QStringLiteral("drugImgId")))
                img->drugImgId = GetJsonValue(io, QStringLiteral("drugImgId"));
            if (io.contains(QStringLiteral("imgUrl")))
                img->imgUrl = GetJsonValue(io, QStringLiteral("imgUrl"));
            d->drugImgList.push_back(std::move(img));
        }
    }
    return d;
}

QString TqueryDrugParam::ToJsonString() const
{
    // A JSON object writes its members in name order, which is the order
    // of the body: approvalNumber, drugGeneralName, drugName, drugType,
    // isUsable, limit, manufacturer, page.
    QJsonObject o;
    o.insert(QStringLiteral("approvalNumber"), approvalNumber);
    o.insert(QStringLiteral("drugGeneralName"), drugGeneralName);
    o.insert(QStringLiteral("drugName"), drugName);
    o.insert(QStringLiteral("drugType"), QJsonArray::fromStringList(drugType));
    o.insert(QStringLiteral("isUsable"), isUsable);
    o.insert(QStringLiteral("limit"), limit);
    o.insert(QStringLiteral("manufacturer"), manufacturer);
    o.insert(QStringLiteral("page"), page);
    // The compact form has no line breaks or indents, and the text is decoded from the UTF-8 that
    // toJson returns.
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}
