#pragma once
// The platform's doctor record, as the account pages receive it.
#include <QList>
#include <QString>

class TDoctorEntity {
public:
    class TPriceItem {
    public:
        int itemMethod = 0;
        int itemType = 0;
        double totalPrice = 0;
        void Assign(const TPriceItem& source) { *this = source; }
    };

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
    QList<TPriceItem> priceItemList;
    QString remark;
    QString supportOnlineVisits;
    QString supportPicTextVisits;
    QString supportPrivateDoctor;
    QString supportVideoVisits;
    QString supportVoiceVisits;

    // Copies every field from source and appends a copy of each of its price
    // items; the items already held stay.
    void Assign(const TDoctorEntity& source);
};
