#pragma once
// The registration fees of the doctors: the list page and the fee dialog
// work through this controller.
#include "utb_clinc_reg_feeEntity.h"

#include <memory>

class TQuery;

class TClincRegFeeController {
public:
    // Writes of the data-access class, each in a transaction of its own.
    static int Add(const Ttb_clinc_reg_feeEntity& AEntity);
    static int Update(const Ttb_clinc_reg_feeEntity& AEntity, const QString& AAcrfId);
    static int DeleteBycrf_id(const QString& AcrfId);
    static std::unique_ptr<Ttb_clinc_reg_feeEntity> QueryBycrf_id(const QString& AcrfId);

    // Every fee row with the user_name of its doctor, into the caller's query.
    static bool LoadList(TQuery* AfdQuery);
    // Atag 0 (adding): true when any row has that user_id. Otherwise
    // (changing): true when a row other than AcrfId has it. Rows of every
    // institution count. A failed count answers true: nothing is written on
    // a check that could not be made.
    static bool UserIDIsExist(int Atag, const QString& Auser_id, const QString& AcrfId);
    // The user_id of the usable operator (is_usable "0") of the signed-in
    // institution or of institution "0" with that name; empty when none.
    static QString QueryUserIdByUserName(const QString& AUserName);
    // The user_name of such an operator by user_id; empty when none.
    static QString QueryUserNameByUserId(const QString& AUserid);
    // The names offered by the fee dialog: distinct user_name of the usable
    // operators whose institution and doctor states are "0".
    static QStringList DoctorNames();
};
