/*
 * Reads the platform's doctor record and copies it between objects. TDoctorFields takes the plain
 * members leniently, while TDoctorEntity adds the price list, whose absence is an error. The two
 * operations treat prices already held differently: reading replaces them, Assign adds to them.
 */
#include "uDoctorEntity.h"

#include "uSyncAccountInfoEntity.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace replyjson;

// Each field is overwritten, so nothing from an earlier read remains: a member absent from o
// becomes an empty text or 0.
void TDoctorFields::readJson(const QJsonObject& o)
{
    academicAchievements = text(o, "academicAchievements");
    accUrl = text(o, "accUrl");
    accountId = text(o, "accountId");
    certifiedTime = text(o, "certifiedTime");
    createTime = text(o, "createTime");
    curflag = integer(o, "curflag");
    doctorAccount = text(o, "doctorAccount");
    doctorCard = text(o, "doctorCard");
    doctorCareer = text(o, "doctorCareer");
    doctorClassTitle = text(o, "doctorClassTitle");
    doctorDepartment = text(o, "doctorDepartment");
    doctorDepartmentCode = text(o, "doctorDepartmentCode");
    doctorGoodAt = text(o, "doctorGoodAt");
    doctorId = text(o, "doctorId");
    doctorIntro = text(o, "doctorIntro");
    doctorName = text(o, "doctorName");
    doctorPhone = text(o, "doctorPhone");
    doctorScore = text(o, "doctorScore");
    doctorSex = text(o, "doctorSex");
    doctorStatus = integer(o, "doctorStatus");
    doctorTitle = text(o, "doctorTitle");
    doctorVisitCount = text(o, "doctorVisitCount");
    doctorWorkAge = text(o, "doctorWorkAge");
    expertLevel = text(o, "expertLevel");
    institutionAddress = text(o, "institutionAddress");
    institutionCode = text(o, "institutionCode");
    institutionIsCertified = integer(o, "institutionIsCertified");
    institutionName = text(o, "institutionName");
    isCertified = integer(o, "isCertified");
    isUsable = integer(o, "isUsable");
    isWorked = integer(o, "isWorked");
    remark = text(o, "remark");
    supportOnlineVisits = text(o, "supportOnlineVisits");
    supportPicTextVisits = text(o, "supportPicTextVisits");
    supportPrivateDoctor = text(o, "supportPrivateDoctor");
    supportVideoVisits = text(o, "supportVideoVisits");
    supportVoiceVisits = text(o, "supportVoiceVisits");
}

void TDoctorEntity::Assign(const TDoctorEntity& source)
{
    // Needed for more than speed: with source being this object, the loop below would append to
    // the very list it is walking.
    if (&source == this)
        return;
    // The plain copy on the next line replaces the whole list, so the items held so far are set
    // aside first.
    QList<TPriceItem> items = priceItemList;
    *this = source;
    // Own items come first, then the source's in their order: 2 held and 3 in the source give 5.
    // Equal items are not merged.
    priceItemList = items;
    for (const TPriceItem& p : source.priceItemList) {
        TPriceItem copy;
        copy.Assign(p);
        priceItemList.append(copy);
    }
}

void TDoctorEntity::readJson(const QJsonObject& o)
{
    // The qualified name is required, since this class's own readJson hides the base one and an
    // unqualified call would recurse.
    TDoctorFields::readJson(o);
    const QJsonValue list = o.value(QStringLiteral("priceItemList"));
    // A missing or null list is refused too, but an empty array is accepted. By now the plain
    // fields are already filled, so a caller that catches the error holds a partly read record;
    // QueryRecord discards it.
    if (!list.isArray())
        throw TReplyMappingError("member \"priceItemList\" is not a list");
    // Cleared only after the type check, so a refused list leaves the earlier prices in place.
    priceItemList.clear();
    for (const QJsonValue& element : list.toArray()) {
        QJsonObject item;
        if (element.isObject()) {
            item = element.toObject();
        } else if (element.isString()) {
            // An element may also be a text that itself holds a JSON object.
            const QJsonDocument doc = QJsonDocument::fromJson(element.toString().toUtf8());
            if (!doc.isObject())
                continue;   // not an object: dropped, the next one is read
            item = doc.object();
        } else {
            continue;
        }
        TPriceItem p;
        p.itemMethod = integer(item, "itemMethod");
        p.itemType = integer(item, "itemType");
        const QJsonValue price = item.value(QStringLiteral("totalPrice"));
        // Starts as true because only the text branch performs a conversion that can fail.
        bool ok = true;
        // A number is taken as it is, the text " 12.5 " gives 12.5, and other types such as null
        // or a Boolean give 0.
        p.totalPrice = price.isDouble() ? price.toDouble()
                       : price.isString() ? price.toString().trimmed().toDouble(&ok)
                                          : 0;
        // A text that does not convert counts as 0, and its item is still added with its method
        // and type.
        if (!ok)
            p.totalPrice = 0;
        priceItemList.append(p);
    }
}
