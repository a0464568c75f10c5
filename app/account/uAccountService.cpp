/*
 * Looks up logins in the local account table and copies a platform account into it. SaveData
 * fetches the record with queryObjectByCode, replaces its password and hands it to the DAO. The
 * service keeps no state between calls apart from its DAO.
 */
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
    // Uses the login name lookup, so a number stored only as a contact phone is not found.
    return FDao.queryAccount(phone);
}

std::unique_ptr<TAccountReply> TAccountService::queryObjectByCode(const QString& accPhone, const QString& account)
{
    const QString url = RunConfig.Platform_server + QStringLiteral("/account/queryObjectByCode?")
                        + EncodeQuery({{QStringLiteral("accPhone"), accPhone}, {QStringLiteral("account"), account}});
    return accountreply::QueryRecord<TAccountReply, TAccountEntity>(url,
                                                                    QStringLiteral("TAccountService.queryObjectByCode"));
}

bool TAccountService::SaveData(const QString& accPhone, const QString& account, const QString& accPwd)
{
    const std::unique_ptr<TAccountReply> reply = queryObjectByCode(accPhone, account);
    // No reply, a refused one and one without a record all end as false, before anything is
    // written.
    if (!reply || !reply->ok() || !reply->data)
        return false;
    // Must precede the save, so that the row gets the caller's digest and not the password read
    // from the platform.
    reply->data->password = accPwd;
    return FDao.Save(*reply->data);
}

TAccountService& AccountService()
{
    static TAccountService service;
    return service;
}
