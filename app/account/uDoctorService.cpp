/*
 * Fetches a doctor record from the platform and writes it into the local account row. UpdateData
 * checks the local row first, then queries, and calls the DAO's update only with a record in hand.
 */
#include "uDoctorService.h"

#include "uAccountReply.h"

#include "commfun.h"
#include "uILogger.h"
#include "uRunConfigEntity.h"

#include <exception>

std::unique_ptr<TDoctorReply> TDoctorService::queryObjectByCode(const QString& doctorAccount,
                                                                const QString& doctorCard, const QString& doctorId)
{
    const QString url = RunConfig.Platform_server + QStringLiteral("/doctor/queryObjectByCode?")
                        + EncodeQuery({{QStringLiteral("doctorAccount"), doctorAccount},
                                       {QStringLiteral("doctorCard"), doctorCard},
                                       {QStringLiteral("doctorId"), doctorId}});
    // QueryRecord catches the error readJson throws for a bad price list, so it reaches the caller
    // as a reply whose data is null.
    return accountreply::QueryRecord<TDoctorReply, TDoctorEntity>(url,
                                                                  QStringLiteral("TDoctorService.queryObjectByCode"));
}

bool TDoctorService::UpdateData(const QString& doctorAccount, const QString& doctorCard, const QString& doctorId)
{
    // The cheap local test comes first: without a row to update, the platform's answer would be of
    // no use.
    if (!FDao.queryAccount(doctorAccount))
        return false;
    const std::unique_ptr<TDoctorReply> reply = queryObjectByCode(doctorAccount, doctorCard, doctorId);
    // The order matters, as reply is dereferenced by the tests after the first.
    if (!reply || !reply->ok() || !reply->data)
        return false;
    return FDao.Update(*reply->data);
}

TDoctorService& DoctorService()
{
    static TDoctorService service;
    return service;
}
