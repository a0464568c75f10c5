/*
 * Fills a doctor record from a platform JSON object and copies one doctor entity into another.
 * Reading goes key by key through the replyjson helpers, and copying takes the scalar fields by
 * plain assignment but treats the price list separately. The two paths are independent: readJson
 * does not touch the price list.
 */
#include "uDoctorEntity.h"

#include "uSyncAccountInfoEntity.h"

using namespace replyjson;

// Each field has the same name as its JSON key. The flags and states are read as integers; figures
// such as doctorScore and doctorVisitCount stay text.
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

// Overwrites every field except priceItemList, which grows: a target with 2 items that takes a
// source with 3 ends with 5, its own first.
void TDoctorEntity::Assign(const TDoctorEntity& source)
{
    // Without this exit the loop below would append to the very list it is walking.
    if (&source == this)
        return;
    // The whole-object assignment replaces the list too, so the target's own items are kept aside
    // and put back afterwards.
    QList<TPriceItem> items = priceItemList;
    *this = source;
    priceItemList = items;
    for (const TPriceItem& p : source.priceItemList) {
        TPriceItem copy;
        copy.Assign(p);
        priceItemList.append(copy);
    }
}
