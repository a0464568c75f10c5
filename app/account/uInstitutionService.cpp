/*
 * Asks the platform for an institution's certification, reduces the overall state and the verdicts
 * on its licences to one 0 or 1, and stores the result. The query fills an entity and sets
 * RunConfig.InstitutionCertificationState; UpdateInstitutionCertified then passes that entity to
 * the DAO. RunConfig is written only after the whole record has been read.
 */
#include "uInstitutionService.h"

#include "uAccountReply.h"
#include "uSyncAccountInfoEntity.h"

#include "commfun.h"
#include "uILogger.h"
#include "uRunConfigEntity.h"

#include <exception>

namespace {

// The %s takes the reason, either a fixed text or the message of the caught exception.
const char* const kParseError = "TInstitutionService.QueryInstitutionCertifiedStatusByCode 解析Json时发生错误，异常信息=%s";

} // namespace

std::unique_ptr<TInstitutionStatusReply>
TInstitutionService::QueryInstitutionCertifiedStatusByCode(const QString& InstitutionCode)
{
    const QString body = GetJson(RunConfig.Platform_server + QStringLiteral("/institution/getInstitutionCertifiedStatus?")
                                     + EncodeQuery({{QStringLiteral("institutionCode"), InstitutionCode}}),
                                 RunConfig.Token.get());
    if (body.isEmpty())
        return nullptr;
    QJsonObject o;
    if (!accountreply::ParseObject(body, o)) {
        Logger()->ErrorFmt(QString::fromUtf8(kParseError), {QStringLiteral("the reply is not a JSON object")});
        return nullptr;
    }
    // Unlike QueryRecord, this accepts a reply without a readable "ok"; UpdateInstitutionCertified
    // goes by the code instead.
    auto reply = std::make_unique<TInstitutionStatusReply>();
    accountreply::FillEnvelope(*reply, o);
    if (accountreply::DataEmpty(o))
        return reply;

    auto entity = std::make_unique<TInstitutionEntity>();
    // Wider than the int verdicts added to it, so a long list does not overflow the sum.
    long long sum = 0;
    try {
        const QJsonObject data = accountreply::DataObject(o);
        entity->institution_status = replyjson::integer(data, "isCertified");
        entity->institution_code = RunConfig.InstitutionCode;
        for (const QJsonObject& c : replyjson::objects(data, "certificateCertifiedStatusList")) {
            const int kind = replyjson::integer(c, "certificateType");
            const int verdict = replyjson::integer(c, "isCertified");
            // Added before the kind is looked up, so a verdict of a kind without fields here still
            // counts towards the state.
            sum += verdict;
            if (QString* v = entity->Verdict(kind)) {
                *v = QString::number(verdict);
                *entity->Reason(kind) = replyjson::text(c, "remark");
            }
        }
    } catch (const std::exception& e) {
        // The half-filled entity is dropped with its scope, and the reply goes back with its
        // envelope but no data. RunConfig still has its former state.
        Logger()->ErrorFmt(QString::fromUtf8(kParseError), {QString::fromUtf8(e.what())});
        return reply;
    }

    // Certified needs both an overall 0 and no positive sum. With isCertified 0 and verdicts 0, 1,
    // 0 the sum is 1, so the state becomes 1; with all of them 0 it is 0.
    if (sum > 0 || entity->institution_status != 0) {
        entity->institution_status = 1;
        RunConfig.InstitutionCertificationState = QStringLiteral("1");
    } else {
        entity->institution_status = 0;
        RunConfig.InstitutionCertificationState = QStringLiteral("0");
    }
    reply->data = std::move(entity);
    return reply;
}

bool TInstitutionService::UpdateInstitutionCertified(const QString& InstitutionCode)
{
    // A blank code is refused before the query, which would otherwise send a request and might
    // change the shared state.
    if (InstitutionCode.trimmed().isEmpty())
        return false;
    const std::unique_ptr<TInstitutionStatusReply> reply = QueryInstitutionCertifiedStatusByCode(InstitutionCode);
    // FillEnvelope also gives 0 for a missing code, so the test for data is what ensures there is
    // something to store.
    if (!reply || reply->code != 0 || !reply->data)
        return false;
    return FDao.UpdateInstitutionCertifiedStatus(reply->data.get());
}

TInstitutionService& InstitutionService()
{
    static TInstitutionService service;
    return service;
}
