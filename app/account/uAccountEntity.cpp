/*
 * Copies account records and fills them from the platform's JSON. Values pass through the
 * replyjson readers, so a missing member gives an empty text or 0 instead of an error, and a
 * second read overwrites the whole record.
 */
#include "uAccountEntity.h"

#include "uSyncAccountInfoEntity.h"

#include <stdexcept>

void TAccountEntity::Assign(const TAccountEntity* source)
{
    // Tested before the dereference below, so this record is unchanged when the exception leaves.
    if (!source)
        throw std::invalid_argument("Cannot assign a nil to a TAccountEntity");
    *this = *source;
}

void TAccountEntity::readJson(const QJsonObject& o)
{
    using namespace replyjson;
    accEmail = text(o, "accEmail");
    accName = text(o, "accName");
    account = text(o, "account");
    accountId = text(o, "accountId");
    accPhone = text(o, "accPhone");
    accToken = text(o, "accToken");
    accUrl = text(o, "accUrl");
    belongInstitutionId = text(o, "belongInstitutionId");
    clientIp = text(o, "clientIp");
    createTime = text(o, "createTime");
    createUserId = text(o, "createUserId");
    curflag = integer(o, "curflag");
    doctorId = text(o, "doctorId");
    isDelete = integer(o, "isDelete");
    isUsable = integer(o, "isUsable");
    loginTime = text(o, "loginTime");
    // The field is named differently from its JSON key because operator is a reserved word in C++.
    operatorStr = text(o, "operator");
    password = text(o, "password");
    remark = text(o, "remark");
    responsibleInstitutionId = text(o, "responsibleInstitutionId");
    dataSource = text(o, "source");
    token = text(o, "token");
    updateTime = text(o, "updateTime");
    updateUserId = text(o, "updateUserId");
}
