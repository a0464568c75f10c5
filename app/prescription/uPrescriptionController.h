#pragma once
// The platform's prescription-circulation service: prescriptions written by
// doctors on the platform that the clinic fetches, charges and dispenses.
// Request and reply records (members named like the JSON keys) and the calls
// to the service at RunConfig.Prescription_Server, sent with the sign-in
// token. The dispensing report is sent by the prescription service.
//
// No call is sent while the calling thread holds an open transaction on its
// database connections: a platform wait must never keep stock rows, bill
// heads or counters locked. The call then logs an ERROR line and fails.
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TQueryPrescriptionListReq {
public:
    QString createInstitutionCode;
    QString doneInstitutionCode;
    QString doneTimeEnd;
    QString doneTimeStart;
    QString identNum;
    QString keyword;
    int limit = 0;
    int page = 0;
    QString phone;
    QString prescriptionNo;
    QString realName;
    QString recordNo;
    QString useStatus;

    // The 13 members; limit and page as decimal text.
    QJsonObject toJson() const;
};

class TQueryPrescriptionItemListReq {
public:
    QString createInstitutionCode;
    QString doneInstitutionCode; // kept, never sent
    QString identNum;
    QString keyword;
    int limit = 0;
    int page = 0;
    QString phone;
    QString prescriptionNo;
    QString realName;
    QString recordNo;

    // The members sent (doneInstitutionCode is not); limit and page as text.
    QJsonObject toJson() const;
};

// One prescription head.
class TQueryPrescriptionRep {
public:
    QString address;
    int age = 0;
    QString checkDoctorIdentNum;
    QString checkDoctorName;
    QString checkDoctorSignImg;
    QString checkSource;
    QString checkStatus;
    QString createDoctorIdentNum;
    QString createDoctorName;
    QString createDoctorSignImg;
    QString createInstitutionCode;
    QString createInstitutionName;
    QString createInstitutionSignImg;
    QString createSource;
    QString createTime;
    QString department;
    QString departmentName;
    QString diagnostic;
    QString doneDoctorIdentNum;
    QString doneDoctorName;
    QString doneDoctorSignImg;
    QString doneInstitutionCode;
    QString doneInstitutionName;
    QString doneSource;
    QString doneTime;
    bool expire = false;
    QString identNum;
    QString operatorId;
    QString operatorName;
    QString patient_id; // set by the import, never by the platform
    QString phone;
    QString prescriptionId;
    QString prescriptionNo;
    QString realName;
    QString recordNo; // the platform's visit number, the clinic's outpatient number
    QString sex;
    QString status;

    // Reads a head; false (the record unusable) when age is missing or not a
    // whole number or expire is not a boolean.
    bool readJson(const QJsonObject& o);
};

// One prescription item.
class TQueryPrescriptionItemListRep {
public:
    QString createTime;
    QString doneTime;
    QString drugCode;
    QString drugDosage;
    QString drugFrequency;
    QString drugName;
    QString drugNum;
    QString drugSpec;
    QString drugType;
    QString drugUnit;
    QString drugUsage;
    QString itemStatus;
    int medicationDays = 0;
    QString prescriptionId;
    QString prescriptionItemId;
    QString prescriptionNo;
    QString recordNo;
    QString status;

    // Reads an item; false when medicationDays is missing or not a whole
    // number. withHeadKeys false leaves prescriptionNo, recordNo and status
    // empty (the items of a single prescription).
    bool readJson(const QJsonObject& o, bool withHeadKeys = true);
};

class TPayPrescriptionReq {
public:
    QString doneInstitutionCode;
    QString doneInstitutionName;
    QString prescriptionIdList; // identifiers joined by ","

    // prescriptionIdList goes out as a JSON array of the identifiers.
    QJsonObject toJson() const;
};

using TQueryPrescriptionRepList = std::vector<TQueryPrescriptionRep>;
using TQueryPrescriptionItemList = std::vector<TQueryPrescriptionItemListRep>;

// A prescription with its items.
class TPrescriptionDetailRep {
public:
    TQueryPrescriptionRep QueryPrescriptionRep;
    TQueryPrescriptionItemList QueryPrescriptionItemListRep;
};

class TDonePrescriptionItem {
public:
    QString prescriptionId;
    QString prescriptionItemId;
};

// The dispensing report.
class TDonePrescriptionReq {
public:
    QString doneDoctorIdentNum;
    QString doneDoctorName;
    QString doneDoctorSignImg;
    QString doneInstitutionCode;
    QString doneInstitutionName;
    std::vector<TDonePrescriptionItem> prescriptionItemList;
    QString operatorId;
    QString operatorName;

    QJsonObject toJson() const;
};

class TPrescriptionController {
public:
    // Every page of the platform's prescriptions for the request (pages of
    // limit, 10 when 0), or none after a failure in the middle.
    static std::unique_ptr<TQueryPrescriptionRepList> QueryPrescriptionList(const TQueryPrescriptionListReq& req);
    // Every page of the platform's prescription items for the request.
    static std::unique_ptr<TQueryPrescriptionItemList> QueryPrescriptionItemList(const TQueryPrescriptionItemListReq& req);
    // Marks the prescriptions paid. False on failure with the platform's
    // message in outMessage (empty when there was no reply).
    static bool PayPrescription(const TPayPrescriptionReq& req, QString& outMessage);
    // One prescription with its items, or none.
    static std::unique_ptr<TPrescriptionDetailRep> GetPrescription(const QString& prescriptionId);

    // The reply of a POST of body to the service's path, or empty: empty
    // at once (ERROR line naming operation) while the calling thread holds
    // an open transaction. The prescription service sends its report here.
    static QString Post(const QString& operation, const QString& path, const QJsonObject& body);
    // True when the reply is the envelope with code "0" (any case).
    static bool ReplyOk(const QJsonObject& reply);
};
