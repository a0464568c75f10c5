#include "uAccountService.h"

#include "uAccountReply.h"

#include "commfun.h"
#include "uILogger.h"
#include "uRunConfigEntity.h"

#include <exception>

bool TAccountService::IsExitsAccount(const QString& loginName)
{
    return FDao.queryAccount(loginName);
}

bool TAccountService::IsExitsPhone(const QString& phone)
{
    return FDao.queryAccount(phone);
}

std::unique_ptr<TAccountReply> TAccountService::queryObjectByCode(const QString& accPhone, const QString& account)
{
    const QString body = GetJson(RunConfig.Platform_server + QStringLiteral("/account/queryObjectByCode?")
                                     + EncodeQuery({{QStringLiteral("accPhone"), accPhone},
                                                    {QStringLiteral("account"), account}}),
                                 RunConfig.Token.get());
    if (body.isEmpty())
        return nullptr;
    QJsonObject o;
    bool ok = false;
    if (!accountreply::ParseObject(body, o) || !accountreply::ReadOk(o, ok))
        return nullptr;
    auto reply = std::make_unique<TAccountReply>();
    accountreply::FillEnvelope(*reply, o);
    if (accountreply::DataEmpty(o))
        return reply;
    try {
        auto entity = std::make_unique<TAccountEntity>();
        entity->readJson(accountreply::DataObject(o));
        reply->data = std::move(entity);
    } catch (const std::exception& e) {
        Logger()->ErrorFmt(QStringLiteral("TAccountService.queryObjectByCode 解析Json时发生错误，异常信息=%s"),
                           {QString::fromUtf8(e.what())});
    }
    return reply;
}

bool TAccountService::SaveData(const QString& accPhone, const QString& account, const QString& accPwd)
{
    const std::unique_ptr<TAccountReply> reply = queryObjectByCode(accPhone, account);
    if (!reply || !reply->ok() || !reply->data)
        return false;
    reply->data->password = accPwd;
    return FDao.Save(*reply->data);
}

TAccountService& AccountService()
{
    static TAccountService service;
    return service;
}
