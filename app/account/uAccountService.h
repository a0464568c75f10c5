#pragma once
// The platform's account record of a login, and its copy into the local
// account table when a sub-account that already exists on the platform joins
// the institution.
#include "uAccountEntity.h"
#include "uRspMsg.h"
#include "utb_dict_operatorDao.h"

#include <memory>

using TAccountReply = TRspMsg<std::unique_ptr<TAccountEntity>>;

class TAccountService {
public:
    // True when a local account row has this login_name.
    bool IsExitsAccount(const QString& loginName);
    // The same test with a phone number: true only when some row's
    // login_name is that number.
    bool IsExitsPhone(const QString& phone);
    // GET /account/queryObjectByCode (accPhone, account; either may be
    // empty). None when the platform did not answer, the body is not a JSON
    // object or its "ok" is missing or no Boolean text; a reply without data
    // when "data" is empty or cannot be read (logged at ERROR).
    std::unique_ptr<TAccountReply> queryObjectByCode(const QString& accPhone, const QString& account);
    // Queries the account and, when the reply is ok and carries it, inserts
    // it under the signed-in institution with accPwd (the caller's digest) as
    // its password. The insert's result; false otherwise.
    bool SaveData(const QString& accPhone, const QString& account, const QString& accPwd);

private:
    Ttb_dict_operatorDao FDao;
};

// The one process-wide instance.
TAccountService& AccountService();
