#include "uDoctorService.h"

#include "uAccountReply.h"

#include "commfun.h"
#include "uILogger.h"
#include "uRunConfigEntity.h"

#include <exception>

std::unique_ptr<TDoctorReply> TDoctorService::queryObjectByCode(const QString& doctorAccount,
                                                                const QString& doctorCard, const QString& doctorId)
{
    const QString body = GetJson(RunConfig.Platform_server + QStringLiteral("/doctor/queryObjectByCode?")
                                     + EncodeQuery({{QStringLiteral("doctorAccount"), doctorAccount},
                                                    {QStringLiteral("doctorCard"), doctorCard},
                                                    {QStringLiteral("doctorId"), doctorId}}),
                                 RunConfig.Token.get());
    if (body.isEmpty())
        return nullptr;
    QJsonObject o;
    bool ok = false;
    if (!accountreply::ParseObject(body, o) || !accountreply::ReadOk(o, ok))
        return nullptr;
    auto reply = std::make_unique<TDoctorReply>();
    accountreply::FillEnvelope(*reply, o);
    if (accountreply::DataEmpty(o))
        return reply;
    try {
        auto entity = std::make_unique<TDoctorEntity>();
        entity->readJson(accountreply::DataObject(o));
        reply->data = std::move(entity);
    } catch (const std::exception& e) {
        Logger()->ErrorFmt(QStringLiteral("TDoctorService.queryObjectByCode 解析Json时发生错误，异常信息=%s"),
                           {QString::fromUtf8(e.what())});
    }
    return reply;
}

bool TDoctorService::UpdateData(const QString& doctorAccount, const QString& doctorCard, const QString& doctorId)
{
    if (!FDao.queryAccount(doctorAccount))
        return false;
    const std::unique_ptr<TDoctorReply> reply = queryObjectByCode(doctorAccount, doctorCard, doctorId);
    if (!reply || !reply->ok() || !reply->data)
        return false;
    return FDao.Update(*reply->data);
}

TDoctorService& DoctorService()
{
    static TDoctorService service;
    return service;
}
