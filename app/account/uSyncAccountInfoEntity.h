#pragma once
// Replies of the platform's account, institution and doctor requests, read
// member by member from the JSON reply (names as the platform sends them).
//
// Reading rules: a member the reply does not carry, or carries as null, stays
// empty or zero; a number given as text and a text given as a number are
// converted; a nested record or list of the wrong JSON kind is a mapping
// error (TReplyMappingError), which the caller logs.
#include "uDoctorEntity.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <stdexcept>

class TReplyMappingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TAccountInfoEntity {
public:
    QString accEmail;
    QString accName;
    QString accPhone;
    QString accToken;
    QString accUrl;
    QString account;
    QString accountId;
    QString belongInstitutionId;
    QString clientIp;
    QString createTime;
    QString createUserId;
    int curflag = 0;
    QString doctorId;
    int isDelete = 0;
    int isUsable = 0;
    QString loginTime;
    QString operator_;               // JSON "operator"
    QString password;
    QString remark;
    QString responsibleInstitutionId;
    QString source;
    QString token;
    QString updateTime;
    QString updateUserId;

    void readJson(const QJsonObject& o);
};

class TLoginRsponse {
public:
    int code = 0;
    TAccountInfoEntity data;
    bool hasData = false;            // the reply carried a "data" object
    QString message;
    bool ok = false;

    void readJson(const QJsonObject& o);
};

// The doctor detail of the platform (the members of TDoctorFields).
class TDoctorData : public TDoctorFields {};

class TDoctorRsponse {
public:
    int code = 0;
    TDoctorData data;
    bool hasData = false;
    QString message;
    bool ok = false;

    void readJson(const QJsonObject& o);
};

class TInstitutionDoctor {
public:
    QString doctorAccUrl;
    QString doctorAccount;
    QString doctorCard;
    QString doctorCareer;
    QString doctorClassTitle;
    QString doctorDepartment;
    QString doctorGoodAt;
    QString doctorId;
    QString doctorIntro;
    QString doctorName;
    QString doctorPhone;
    QString doctorSex;
    QString doctorTitle;
    QString doctorWorkAge;
    int expertLevel = 0;
    int isCertified = 0;

    void readJson(const QJsonObject& o);
};

class TinstitutionDetail {
public:
    QString accUrl;
    QString certifiedTime;
    QString institutionAddress;
    QString institutionCode;
    QList<TInstitutionDoctor> institutionDoctorList;
    QString institutionId;
    QString institutionName;
    QString institutionRegion1;
    QString institutionRegion2;
    QString institutionRegion3;
    int isCertified = 0;
    QString legal;
    QString legalAccount;
    QString legalCard;
    QString legalPhone;
    QString regionCode;

    void readJson(const QJsonObject& o);
};

class TinstitutionDetailResponse {
public:
    int code = 0;
    TinstitutionDetail detail;
    bool hasDetail = false;
    QString message;

    void readJson(const QJsonObject& o);
};

class TinstitutionCertificate {
public:
    QString certificateData;
    QString certificateId;
    QString certificateType;
    int curflag = 0;
    QString institutionId;
    int isCertified = 0;
    int isUsable = 0;
    QString operator_;               // JSON "operator"
    QString remark;

    void readJson(const QJsonObject& o);
};

class TinstitutionCertificateResponse {
public:
    int code = 0;
    QList<TinstitutionCertificate> data;
    QString message;
    bool ok = false;

    void readJson(const QJsonObject& o);
};

class TDoctorCertificate {
public:
    QString certificateData;
    QString certificateId;
    QString certificateType;
    QString createTime;
    QString createUserId;
    int curflag = 0;
    QString doctorCard;
    QString doctorId;
    QString doctorName;
    int isCertified = 0;
    int isConsult = 0;
    int isInquiry = 0;
    int isServe = 0;
    int isUsable = 0;
    QString operator_;               // JSON "operator"
    QString remark;
    QString updateTime;
    QString updateUserId;

    void readJson(const QJsonObject& o);
};

class TDoctorCertificateResponse {
public:
    int code = 0;
    QList<TDoctorCertificate> data;
    QString message;
    bool ok = false;

    void readJson(const QJsonObject& o);
};

// Member readers shared by the reply records of the account pages.
namespace replyjson {
QString text(const QJsonObject& o, const char* name);
int integer(const QJsonObject& o, const char* name);     // not a whole number: 0
bool boolean(const QJsonObject& o, const char* name);
// The nested object of that name; empty when missing or null; any other
// kind is a TReplyMappingError. present tells whether an object was there.
QJsonObject object(const QJsonObject& o, const char* name, bool* present = nullptr);
// The array of that name; empty when missing or null; any other kind, or an
// element that is not an object, is a TReplyMappingError.
QList<QJsonObject> objects(const QJsonObject& o, const char* name);
template <class T>
QList<T> list(const QJsonObject& o, const char* name)
{
    QList<T> out;
    for (const QJsonObject& e : objects(o, name)) {
        T item;
        item.readJson(e);
        out.append(item);
    }
    return out;
}
} // namespace replyjson
