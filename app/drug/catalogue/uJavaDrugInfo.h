#pragma once
// The cloud drug library as the platform sends it: one drug
// (TJavaDrugInfo, members under the platform's JSON names), its pictures
// (TDrugImgListClass) and the body of the library query (TqueryDrugParam).
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TDrugImgListClass {
public:
    QString drugImgId;
    QString imgUrl;
};

class TJavaDrugInfo {
public:
    TJavaDrugInfo() = default;
    TJavaDrugInfo(const TJavaDrugInfo&) = delete;
    TJavaDrugInfo& operator=(const TJavaDrugInfo&) = delete;

    QString adaptSymptoms;
    QString adverseReactions;
    QString approvalNumber;
    QString brand;
    QString character;
    QString childUse;
    QString componentDescription;
    QString contraindications;
    QString createTime;
    QString createUserId;
    QString createUserName;
    QString defaultNum;
    QString defaultUsage;
    QString doUp;
    QString dose;
    QString doseCode;
    QString doseName;
    QString doseUnit;
    QString drugClass;
    QString drugGeneralCode;
    QString drugGeneralName;
    QString drugName;
    QString drugStandardCode;
    QString drugType;
    QString elderlyUser;
    QString englishName;
    QString executiveStandard;
    double id = 0;
    QString indications;
    double isPrescription = -1;   // -1: the library gave none
    double isUsable = 0;
    QString manufacturer;
    QString medicalInsurance;
    QString medicalInsuranceCategory;
    QString medicalInsuranceCode;
    QString otcLevel;
    QString overdose;
    QString packageUnit;
    QString pharmacokinetics;
    QString pharmacologyAndToxicology;
    QString pharmacologyEffect;
    QString pingyinGeneralCode;
    QString pinyinCode;
    QString precautions;
    QString pregnantLactatingUse;
    QString preparationNum;
    QString preparationUnit;
    QString singleDose;
    QString singleDoseUnit;
    double status = 0;
    QString storage;
    QString unitDose;
    QString updateTime;
    QString updateUserId;
    QString updateUserName;
    QString usage;
    QString useDirections;
    QString useDose;
    QString validity;
    QString wubiCode;
    QString wubiGeneralCode;
    QString zqDrugCode;
    std::vector<std::unique_ptr<TDrugImgListClass>> drugImgList; // owned
    QString productionPlace;
    QString specialRemarks;

    // A new record with every member copied and copies of the pictures.
    std::unique_ptr<TJavaDrugInfo> Clone() const;

    // One element of the reply's "list", member by member under its own
    // name: a number member reads its text as a number (a text that is no
    // number gives 0, a missing one keeps the start value); the pictures are
    // read unless their text is empty, "null" or "[]"; every other member
    // takes the member's text (missing: empty).
    static std::unique_ptr<TJavaDrugInfo> FromJson(const QJsonObject& o);

    // The whole part of id: the key of the record in a search's pages.
    qint64 Key() const { return static_cast<qint64>(id); }
};

// The body of the library query.
class TqueryDrugParam {
public:
    QString approvalNumber;
    QString drugGeneralName;
    QString drugName;
    QStringList drugType;
    int isUsable = 0;
    double limit = 0;
    QString manufacturer;
    double page = 0;

    // The eight members in this order, none left out; empty texts as "".
    QString ToJsonString() const;
};
