/*
 * Brings a platform account into the local tables at sign-in. The query methods share one request
 * template that turns a failed, refused or unreadable reply into a null pointer, so the copying
 * code tests pointers instead of catching errors. saveSyncAccountInfo runs the steps in a fixed
 * order: account, operator row, institution, doctor, rights. The operator row comes before the
 * institution and the doctor because saving those also writes to that row. The DAOs do the
 * writing, and the public wrapper turns exceptions into a logged false.
 */
#include "usyncAccountInfoService.h"

#include "uInstitutionHead.h"

#include "uRightsCatalogue.h"

#include "commfun.h"
#include "uLogger.h"
#include "uRunConfigEntity.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

// GET of Platform_server + path + "?" + key + "=" + the encoded value; the
// reply mapped onto Reply when its code is 0 and member is not empty.
template <class Reply>
std::unique_ptr<Reply> request(const QString& path, const QString& key, const QString& value,
                               const char* member, const QString& logPrefix)
{
    // Only the test trims; the value goes out as it was passed, with any surrounding blanks
    // encoded.
    if (value.trimmed().isEmpty())
        return nullptr;
    // Encoding keeps characters of the value from being read as part of the query: "a&b" is sent
    // as "a%26b" and "+" as "%2B".
    const QString url = RunConfig.Platform_server + path + QLatin1Char('?') + key +
                        QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
    const QString reply = GetJson(url, RunConfig.Token.get());
    if (reply.isEmpty())
        return nullptr;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8());
    // Text that does not parse gives a null document, which is not an object either, so broken
    // JSON and a top-level array both end here.
    if (!doc.isObject()) {
        Logger()->Debug(logPrefix + QStringLiteral("not a JSON object"));
        return nullptr;
    }
    const QJsonObject obj = doc.object();
    // A refusal by the platform is returned as null without a log line; the caller reports it with
    // the account concerned.
    if (replyjson::integer(obj, "code") != 0)
        return nullptr;
    if (GetJsonValue(QJsonValue(obj), QLatin1String(member)).isEmpty())
        return nullptr;
    auto out = std::make_unique<Reply>();
    // An exception from the mapping is logged and the half-filled reply is dropped, so the caller
    // gets a complete object or null.
    try {
        out->readJson(obj);
    } catch (const std::exception& e) {
        Logger()->Debug(logPrefix + QString::fromUtf8(e.what()));
        return nullptr;
    }
    return out;
}

// A format with two "%s" splits into three parts, and the values go into the two gaps. A missing
// value leaves its gap empty, and surplus values are ignored.
void logDebug(const char* format, const QStringList& args)
{
    // Each "%s" of the format takes the next value; a value that itself
    // holds "%s" is not formatted again.
    const QStringList parts = QString::fromUtf8(format).split(QStringLiteral("%s"));
    QString text = parts.first();
    for (int i = 1; i < parts.size(); ++i)
        text += args.value(i - 1) + parts[i];
    Logger()->Debug(text);
}

} // namespace

TSyncAccountInfoService* SyncAccountInfoService()
{
    // Created on the first call and owned by the function; callers must not delete the pointer.
    static TSyncAccountInfoService instance;
    return &instance;
}

std::unique_ptr<TLoginRsponse> TSyncAccountInfoService::queryObjectByCode(const QString& text)
{
    // The form of the text picks the query key. E-mail is tested first, then mobile number, and
    // whatever matches neither is sent as an account name.
    const QString key = IsEmail(text)    ? QStringLiteral("accEmail")
                        : IsMobile(text) ? QStringLiteral("accPhone")
                                         : QStringLiteral("account");
    return request<TLoginRsponse>(
        QStringLiteral("/account/queryObjectByCode"), key, text, "data",
        QStringLiteral("queryObjectByCode查询用户账号信息详情时发生错误，异常信息："));
}

std::unique_ptr<TinstitutionDetailResponse>
TSyncAccountInfoService::getInstitutionDetail(const QString& institutionId)
{
    // This reply carries its content under "detail", where the other requests look for "data".
    return request<TinstitutionDetailResponse>(
        QStringLiteral("/institution/detail"), QStringLiteral("institutionId"), institutionId,
        "detail", QStringLiteral("getInstitutionDetail查询机构信息详情时发生错误，异常信息："));
}

std::unique_ptr<TinstitutionCertificateResponse>
TSyncAccountInfoService::getSysInstitutionCertificateList(const QString& institutionId)
{
    return request<TinstitutionCertificateResponse>(
        QStringLiteral("/sys/institutionCertificate/list"), QStringLiteral("institutionId"),
        institutionId, "data",
        QStringLiteral("getSysInstitutionCertificateList查询搜索机构证件信息时发生错误，异常信息："));
}

std::unique_ptr<TDoctorRsponse> TSyncAccountInfoService::getDoctorDetail(const QString& doctorId)
{
    return request<TDoctorRsponse>(
        QStringLiteral("/doctor/detail"), QStringLiteral("doctorId"), doctorId, "data",
        QStringLiteral("getDoctorDetail查询医师信息详情时发生错误，异常信息："));
}

std::unique_ptr<TDoctorCertificateResponse>
TSyncAccountInfoService::getSysDoctorCertificateList(const QString& doctorId)
{
    return request<TDoctorCertificateResponse>(
        QStringLiteral("/sys/doctorCertificate/list"), QStringLiteral("doctorId"), doctorId, "data",
        QStringLiteral("getSysDoctorCertificateList查询搜索医师证件信息时发生错误，异常信息："));
}

// The boundary for exceptions: whatever derives from std::exception in the steps below is logged
// and answered with false, so a failed copy does not throw into the sign-in.
bool TSyncAccountInfoService::SaveSyncAccountInfo(const QString& accEmailorPhoneorAccount)
{
    try {
        return saveSyncAccountInfo(accEmailorPhoneorAccount);
    } catch (const std::exception& e) {
        Logger()->Debug(QStringLiteral("TSyncAccountInfoService.SaveSyncAccountInfo ") +
                        QString::fromUtf8(e.what()));
        return false;
    }
}

bool TSyncAccountInfoService::saveSyncAccountInfo(const QString& text)
{
    // 1. The platform account.
    const std::unique_ptr<TLoginRsponse> login = queryObjectByCode(text);
    // Nothing has been written yet at this point, so leaving here keeps the local tables as they
    // were.
    if (!login || !login->ok || !login->hasData) {
        logDebug("帐户%s查询用户账号信息时出现异常或者没有查出信息", {text});
        return false;
    }
    TAccountInfoEntity& account = login->data;

    // 2. The doctor of the account; "null" in any letter case means none.
    if (!account.doctorId.isEmpty()) {
        // Clearing the id makes step 6 skip the doctor. This step stands before the known-account
        // exit, so the doctor id of a returning account reaches RunConfig as well.
        if (account.doctorId.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
            account.doctorId.clear();
        else
            RunConfig.NowLoginDoctorID = account.doctorId;
    }

    // 3. A known account only has its usable flag refreshed.
    if (m_operatorDao.CountUserID(account.accountId) > 0) {
        // The platform's current flag replaces the local one; name, phone and the other columns of
        // the row stay as they are. The answer is false although nothing failed, because no
        // account was copied.
        m_operatorDao.UpdateOperatorUseableStatus(account);
        return false;
    }

    // 4. The operator row, with its institution when it has one.
    bool result = false;
    // Declared outside the branch because step 7 needs the legal account from it. Whenever
    // hasInstitution is true and the code gets that far, the pointer is set and has its detail.
    std::unique_ptr<TinstitutionDetailResponse> institution;
    const bool hasInstitution = !account.belongInstitutionId.isEmpty();
    if (!hasInstitution) {
        result = m_operatorDao.SaveOperator(account);
    } else {
        institution = getInstitutionDetail(account.belongInstitutionId);
        // Leaving before SaveOperator matters: the account stays unknown locally, so the next
        // sign-in tries the whole copy again.
        if (!institution || institution->code != 0 || !institution->hasDetail) {
            logDebug("帐户%s机构%s，查询机构明细信息时出现异常或者没有查出明细信息",
                     {account.accountId, account.belongInstitutionId});
            return false;
        }
        result = m_operatorDao.SaveOperator(account, institution->detail);

        // 5. The institution with its certificates.
        const auto certificates = getSysInstitutionCertificateList(account.belongInstitutionId);
        if (certificates && certificates->code == 0 && !certificates->data.isEmpty()) {
            // A result of 0 counts as success: the institution already has a row, for instance
            // from a colleague who signed in earlier.
            result = m_institutionDao.Saveinstitution(account, institution->detail,
                                                      certificates->data) >= 0;
        } else {
            logDebug("帐户%s机构%s查询机构证件明细信息时出现异常或者没有证件信息",
                     {account.accountId, account.belongInstitutionId});
        }
    }

    // 6. The doctor profile with its certificates.
    if (!account.doctorId.isEmpty()) {
        const auto doctor = getDoctorDetail(account.doctorId);
        if (!doctor) {
            logDebug("帐户%s医生%s查询医生明细信息时出现异常或者没有医生信息",
                     {account.accountId, account.doctorId});
        } else {
            // The certificates are asked for only once the profile is there, since both forms of
            // SaveDoctor need it.
            const auto certificates = getSysDoctorCertificateList(account.doctorId);
            if (certificates && !certificates->data.isEmpty()) {
                result = m_doctorDao.SaveDoctor(doctor->data, account, certificates->data) >= 0;
            } else {
                logDebug("帐户%s医生%s查询医生证件信息时出现异常或者没有医生证件信息",
                         {account.accountId, account.doctorId});
                // Without certificates only the practitioner columns of the operator row are
                // written, and no tb_dict_doctor row is created.
                result = m_doctorDao.SaveDoctor(doctor->data, account) >= 0;
            }
        }
    }

    // 7. Every right of the catalogue for an account without institution or
    // for the head of its institution.
    if (hasInstitution && !IsInstitutionHead(institution->detail.legalAccount, account.account))
        return false;
    // One call per caption, and so one grant for each name AllRights returns. An institution
    // member who is not the head has already left above and gets none here.
    for (const QString& right : AllRights())
        SaveOperatorPower(right, account.accountId);
    return result;
}

bool TSyncAccountInfoService::SaveOperatorPower(const QString& authname, const QString& user_id)
{
    return GrantAuthority(authname, user_id);
}
