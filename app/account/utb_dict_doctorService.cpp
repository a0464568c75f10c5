/*
 * Asks the platform for a practitioner's certification status and reduces it to certified or not.
 * The query parses the reply, collects the verdicts in an entity, then changes RunConfig and
 * reports through mark whether the state has just turned to certified. The update builds on that
 * query, signs in again on such a change and hands the entity to the data access object for
 * storing.
 */
#include "utb_dict_doctorService.h"

#include "uAccountReply.h"
#include "uSyncAccountInfoEntity.h"

#include "commfun.h"
#include "uILogger.h"
#include "uRunConfigEntity.h"

#include <QJsonArray>

#include <exception>

namespace {

const char* const kParseError = "Ttb_dict_doctorService.QueryDoctorCertifiedStatusByCode 解析Json时发生错误，异常信息=%s";

} // namespace

std::unique_ptr<TDoctorStatusReply> Ttb_dict_doctorService::QueryDoctorCertifiedStatusByCode(const QString& AUserId,
                                                                                             int& mark)
{
    // Stays 0 on every early return; 1 or 2 is set only after the state has been worked out.
    mark = 0;
    if (AUserId.trimmed().isEmpty())
        return nullptr;
    const QString body = GetJson(RunConfig.Platform_server + QStringLiteral("/doctor/getDoctorCertifiedStatus?")
                                     + EncodeQuery({{QStringLiteral("accountId"), AUserId}}),
                                 RunConfig.Token.get());
    if (body.isEmpty())
        return nullptr;
    QJsonObject o;
    if (!accountreply::ParseObject(body, o)) {
        Logger()->ErrorFmt(QString::fromUtf8(kParseError), {QStringLiteral("the reply is not a JSON object")});
        return nullptr;
    }
    auto reply = std::make_unique<TDoctorStatusReply>();
    accountreply::FillEnvelope(*reply, o);
    // The reply goes back with its code and message but a null data pointer, which the caller has
    // to check.
    if (accountreply::DataEmpty(o))
        return reply;

    // Everything is read before anything changes: data that cannot be read
    // leave the run configuration as it was.
    auto entity = std::make_unique<Ttb_dict_doctorEntity>();
    // Wider than the int verdicts, so adding them up does not overflow.
    long long sum = 0;
    QString expertLevel;
    try {
        const QJsonObject data = accountreply::DataObject(o);
        entity->doctor_certificate_state = replyjson::integer(data, "isCertified");
        entity->user_id = AUserId;
        for (const QJsonObject& c : replyjson::objects(data, "certificateCertifiedStatusList")) {
            const int kind = replyjson::integer(c, "certificateType");
            const int verdict = replyjson::integer(c, "isCertified");
            sum += verdict;
            // An unknown kind has no field to go into, yet its verdict is already in sum and still
            // affects the overall state.
            if (QString* v = entity->Verdict(kind)) {
                *v = QString::number(verdict);
                *entity->Reason(kind) = replyjson::text(c, "remark");
            }
        }
        expertLevel = replyjson::text(data, "expertLevel");
    } catch (const std::exception& e) {
        Logger()->ErrorFmt(QString::fromUtf8(kParseError), {QString::fromUtf8(e.what())});
        return reply;
    }

    RunConfig.Doctor_expertLevel = expertLevel.isEmpty() ? QStringLiteral("0") : expertLevel;
    // Kept before the assignment below, because mark compares the old state with the new one.
    const QString before = RunConfig.DoctorCertificationState;
    const int state = entity->doctor_certificate_state;
    // One positive verdict is enough to refuse, unless negative ones cancel it out. Verdicts 0, 0,
    // 1 with state 0 give sum 1 and "1"; all zero with state 0 give "0".
    if (sum > 0 || state == 1 || state == 2 || state == 3) {
        entity->doctor_certificate_state = 1;
        RunConfig.DoctorCertificationState = QStringLiteral("1");
    } else if (sum == 0 || state == 0) {
        entity->doctor_certificate_state = 0;
        RunConfig.DoctorCertificationState = QStringLiteral("0");
    }
    // (A negative sum with an overall state outside 0 to 3 keeps both.)
    const QString after = RunConfig.DoctorCertificationState.trimmed();
    // Only matters when neither branch ran, as both write "1" or "0"; a kept empty or "2" then
    // becomes "1".
    if (after.isEmpty() || after == QLatin1String("2"))
        RunConfig.DoctorCertificationState = QStringLiteral("1");
    mark = before == QLatin1String("1") && RunConfig.DoctorCertificationState == QLatin1String("0") ? 2 : 1;
    reply->data = std::move(entity);
    return reply;
}

bool Ttb_dict_doctorService::UpdateDoctorCertified(const QString& AUserId)
{
    if (AUserId.trimmed().isEmpty())
        return false;
    int mark = 0;
    const std::unique_ptr<TDoctorStatusReply> reply = QueryDoctorCertifiedStatusByCode(AUserId, mark);
    if (!reply || reply->code != 0 || !reply->data)
        return false;
    if (mark == 2) {
        // Just certified: a new sign-in renews the token and the sign-in data.
        Logger()->Debug(QStringLiteral("UpdateDoctorCertified 重新登陆标记=") + QString::number(mark));
        // Runs before the update, which reads RunConfig.InstitutionId when it builds its
        // statements.
        ReLogin();
    }
    return FDao.UpdateDoctorCertifiedStatus(reply->data.get());
}

Ttb_dict_doctorService& DictDoctorService()
{
    // Created on the first call; the language makes this initialisation thread-safe.
    static Ttb_dict_doctorService service;
    return service;
}
