#pragma once
// The platform's doctor record: the members its doctor replies carry, and the
// record of the account pages with its price items.
#include <QJsonObject>
#include <QList>
#include <QString>

class TDoctorFields {
public:
    QString academicAchievements;
    QString accountId;
    QString accUrl;
    QString certifiedTime;
    QString createTime;
    int curflag = 0;
    QString doctorAccount;
    QString doctorCard;              // resident ID number
    QString doctorCareer;
    QString doctorClassTitle;
    QString doctorDepartment;
    QString doctorDepartmentCode;
    QString doctorGoodAt;
    QString doctorId;
    QString doctorIntro;
    QString doctorName;
    QString doctorPhone;
    QString doctorScore;
    QString doctorSex;
    int doctorStatus = 0;
    QString doctorTitle;
    QString doctorVisitCount;
    QString doctorWorkAge;
    QString expertLevel;
    QString institutionAddress;
    QString institutionCode;
    int institutionIsCertified = 0;
    QString institutionName;
    int isCertified = 0;
    int isUsable = 0;
    int isWorked = 0;
    QString remark;
    QString supportOnlineVisits;
    QString supportPicTextVisits;
    QString supportPrivateDoctor;
    QString supportVideoVisits;
    QString supportVoiceVisits;

    // Reads the members of the same names (see uSyncAccountInfoEntity.h for
    // the reading rules).
    void readJson(const QJsonObject& o);
};

class TDoctorEntity : public TDoctorFields {
public:
    class TPriceItem {
    public:
        int itemMethod = 0;
        int itemType = 0;
        double totalPrice = 0;
        void Assign(const TPriceItem& source) { *this = source; }
    };

    QList<TPriceItem> priceItemList;

    // Copies every field from source and appends a copy of each of its price
    // items; the items already held stay.
    void Assign(const TDoctorEntity& source);

    // The platform's doctor record (queryObjectByCode): the members of
    // TDoctorFields and "priceItemList", which must be an array
    // (TReplyMappingError otherwise). Each element that reads as an object
    // becomes one price item (itemMethod and itemType as integers,
    // totalPrice as a number, 0 when not numeric); any other is dropped.
    void readJson(const QJsonObject& o);
};
