/*
 * Converts JSON members to C++ values and builds the sign-in, doctor, institution and certificate
 * replies from them. The scalar readers never fail on a wrong type but fall back to an empty text,
 * 0 or false; object and objects accept a missing member yet throw TReplyMappingError for one of
 * the wrong type. Each readJson names its members and leaves these rules to the readers, and the
 * response types read their envelope before the nested record.
 */
#include "uSyncAccountInfoEntity.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace replyjson {

// Accepts whatever type the platform sends, so an id may arrive as 42 or "42" and reads the same.
QString text(const QJsonObject& o, const char* name)
{
    const QJsonValue v = o.value(QLatin1String(name));
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Whole numbers are written without exponent or decimals, so 13800000000 stays
        // "13800000000". The bound lies just under 2^53 (about 9.007e15), up to which a double
        // holds each whole number exactly; it also keeps the cast within qint64.
        if (std::floor(d) == d && std::fabs(d) < 9.0e15)
            return QString::number(static_cast<qint64>(d));
        // 17 significant digits are enough to get the same double back, at the price of longer
        // texts: 0.1 becomes "0.10000000000000001".
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Nested values are kept as compact JSON, so they can be parsed again later.
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    // Null and missing members both end here, and the caller cannot tell them from an empty text.
    default:
        return {};
    }
}

int integer(const QJsonObject& o, const char* name)
{
    const QJsonValue v = o.value(QLatin1String(name));
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The range is tested before the cast, because converting a double outside int's range is
        // undefined behaviour. 3.5 and 3000000000 both give 0.
        if (std::floor(d) == d && d >= INT_MIN && d <= INT_MAX)
            return static_cast<int>(d);
        return 0;
    }
    if (v.isString()) {
        bool ok = false;
        // Follows the same rule as for numbers: " 12 " gives 12, while "3.5" and an empty text
        // give 0.
        const int n = v.toString().trimmed().toInt(&ok);
        return ok ? n : 0;
    }
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    return 0;
}

// Only the text "true" counts, in any letter case, so the text "1" is false although the number 1
// is true. A missing member is false too; accountreply::ReadOk is the reader that tells the two
// apart.
bool boolean(const QJsonObject& o, const char* name)
{
    const QJsonValue v = o.value(QLatin1String(name));
    if (v.isBool())
        return v.toBool();
    if (v.isString())
        return v.toString().trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    if (v.isDouble())
        return v.toDouble() != 0;
    return false;
}

QJsonObject object(const QJsonObject& o, const char* name, bool* present)
{
    // Set first, so the flag is also false when the function throws.
    if (present)
        *present = false;
    const QJsonValue v = o.value(QLatin1String(name));
    // An absent record is not an error: the caller gets an empty object, from which a readJson
    // built on the scalar readers takes its defaults.
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isObject())
        throw TReplyMappingError(std::string("member \"") + name + "\" is not an object");
    if (present)
        *present = true;
    return v.toObject();
}

// Missing or null gives an empty list, the same as []; only the flagless result is returned, so
// callers cannot distinguish them.
QList<QJsonObject> objects(const QJsonObject& o, const char* name)
{
    const QJsonValue v = o.value(QLatin1String(name));
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isArray())
        throw TReplyMappingError(std::string("member \"") + name + "\" is not a list");
    QList<QJsonObject> out;
    for (const QJsonValue& e : v.toArray()) {
        // One bad element rejects the whole list, unlike TDoctorEntity::readJson, which skips such
        // elements.
        if (!e.isObject())
            throw TReplyMappingError(std::string("an element of \"") + name + "\" is not an object");
        out.append(e.toObject());
    }
    return out;
}

} // namespace replyjson

using namespace replyjson;

void TAccountInfoEntity::readJson(const QJsonObject& o)
{
    accEmail = text(o, "accEmail");
    accName = text(o, "accName");
    accPhone = text(o, "accPhone");
    accToken = text(o, "accToken");
    accUrl = text(o, "accUrl");
    account = text(o, "account");
    accountId = text(o, "accountId");
    belongInstitutionId = text(o, "belongInstitutionId");
    clientIp = text(o, "clientIp");
    createTime = text(o, "createTime");
    createUserId = text(o, "createUserId");
    curflag = integer(o, "curflag");
    doctorId = text(o, "doctorId");
    isDelete = integer(o, "isDelete");
    isUsable = integer(o, "isUsable");
    loginTime = text(o, "loginTime");
    // The trailing underscore avoids the reserved word; the JSON key has none.
    operator_ = text(o, "operator");
    password = text(o, "password");
    remark = text(o, "remark");
    responsibleInstitutionId = text(o, "responsibleInstitutionId");
    source = text(o, "source");
    token = text(o, "token");
    updateTime = text(o, "updateTime");
    updateUserId = text(o, "updateUserId");
}

void TLoginRsponse::readJson(const QJsonObject& o)
{
    code = integer(o, "code");
    message = text(o, "message");
    ok = boolean(o, "ok");
    // Reset before object is called, since that may throw: a reused reply then holds no account
    // from an earlier read, though code, message and ok are already new.
    data = TAccountInfoEntity();
    // hasData separates a reply without an account from one whose account has empty members, as
    // both fill data with defaults.
    data.readJson(object(o, "data", &hasData));
}

void TDoctorRsponse::readJson(const QJsonObject& o)
{
    code = integer(o, "code");
    message = text(o, "message");
    ok = boolean(o, "ok");
    // Same order as in TLoginRsponse: clear, then read, so a "data" of the wrong type leaves an
    // empty doctor and hasData false.
    data = TDoctorData();
    data.readJson(object(o, "data", &hasData));
}

void TInstitutionDoctor::readJson(const QJsonObject& o)
{
    doctorAccUrl = text(o, "doctorAccUrl");
    doctorAccount = text(o, "doctorAccount");
    doctorCard = text(o, "doctorCard");
    doctorCareer = text(o, "doctorCareer");
    doctorClassTitle = text(o, "doctorClassTitle");
    doctorDepartment = text(o, "doctorDepartment");
    doctorGoodAt = text(o, "doctorGoodAt");
    doctorId = text(o, "doctorId");
    doctorIntro = text(o, "doctorIntro");
    doctorName = text(o, "doctorName");
    doctorPhone = text(o, "doctorPhone");
    doctorSex = text(o, "doctorSex");
    doctorTitle = text(o, "doctorTitle");
    doctorWorkAge = text(o, "doctorWorkAge");
    // An integer here, whereas TDoctorFields keeps the member of this name as text; a level that
    // is no whole number becomes 0.
    expertLevel = integer(o, "expertLevel");
    isCertified = integer(o, "isCertified");
}

void TinstitutionDetail::readJson(const QJsonObject& o)
{
    accUrl = text(o, "accUrl");
    certifiedTime = text(o, "certifiedTime");
    institutionAddress = text(o, "institutionAddress");
    institutionCode = text(o, "institutionCode");
    // Assigned as a whole, so doctors from an earlier read do not remain.
    institutionDoctorList = list<TInstitutionDoctor>(o, "institutionDoctorList");
    institutionId = text(o, "institutionId");
    institutionName = text(o, "institutionName");
    institutionRegion1 = text(o, "institutionRegion1");
    institutionRegion2 = text(o, "institutionRegion2");
    institutionRegion3 = text(o, "institutionRegion3");
    isCertified = integer(o, "isCertified");
    legal = text(o, "legal");
    legalAccount = text(o, "legalAccount");
    legalCard = text(o, "legalCard");
    legalPhone = text(o, "legalPhone");
    regionCode = text(o, "regionCode");
}

void TinstitutionDetailResponse::readJson(const QJsonObject& o)
{
    code = integer(o, "code");
    message = text(o, "message");
    detail = TinstitutionDetail();
    // This reply carries its record under "detail" and has no ok to read, so callers have the code
    // and hasDetail to go by.
    detail.readJson(object(o, "detail", &hasDetail));
}

void TinstitutionCertificate::readJson(const QJsonObject& o)
{
    certificateData = text(o, "certificateData");
    certificateId = text(o, "certificateId");
    // Kept as text, while the institution status query reads a member of the same name as an
    // integer to choose the licence fields.
    certificateType = text(o, "certificateType");
    curflag = integer(o, "curflag");
    institutionId = text(o, "institutionId");
    isCertified = integer(o, "isCertified");
    isUsable = integer(o, "isUsable");
    operator_ = text(o, "operator");
    remark = text(o, "remark");
}

void TinstitutionCertificateResponse::readJson(const QJsonObject& o)
{
    code = integer(o, "code");
    message = text(o, "message");
    ok = boolean(o, "ok");
    // Here "data" is a list rather than one record, and there is no hasData beside it.
    data = list<TinstitutionCertificate>(o, "data");
}

void TDoctorCertificate::readJson(const QJsonObject& o)
{
    certificateData = text(o, "certificateData");
    certificateId = text(o, "certificateId");
    certificateType = text(o, "certificateType");
    createTime = text(o, "createTime");
    createUserId = text(o, "createUserId");
    curflag = integer(o, "curflag");
    doctorCard = text(o, "doctorCard");
    doctorId = text(o, "doctorId");
    doctorName = text(o, "doctorName");
    // This and the other integer flags become 0 when the platform leaves them out, so 0 does not
    // prove that it was sent.
    isCertified = integer(o, "isCertified");
    isConsult = integer(o, "isConsult");
    isInquiry = integer(o, "isInquiry");
    isServe = integer(o, "isServe");
    isUsable = integer(o, "isUsable");
    operator_ = text(o, "operator");
    remark = text(o, "remark");
    updateTime = text(o, "updateTime");
    updateUserId = text(o, "updateUserId");
}

void TDoctorCertificateResponse::readJson(const QJsonObject& o)
{
    code = integer(o, "code");
    message = text(o, "message");
    ok = boolean(o, "ok");
    // Read last, so code, message and ok are already set if reading the list throws.
    data = list<TDoctorCertificate>(o, "data");
}
