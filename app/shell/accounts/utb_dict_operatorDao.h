#pragma once
// The local account table tb_dict_operator: one row per person who can sign
// in. Every value from the caller is bound; changes run in a transaction with
// their journal row.
#include <QString>

class TAccountEntity;
class TAccountInfoEntity;
class TDoctorEntity;
class TinstitutionDetail;

class Ttb_dict_operatorDao {
public:
    // True when a row with this login_name exists.
    bool queryAccount(const QString& login_name);
    // login_name of the first row with this user_name; empty when none or blank.
    QString QueryLoginName(const QString& User_name);
    // user_id of the first row with this login_name; empty when none or blank.
    QString QueryUserID(const QString& login_name);
    // Number of rows with this user_id; -1 when the query fails.
    int CountUserID(const QString& user_id);
    // Inserts the account under the signed-in institution.
    bool Save(const TAccountEntity& account);
    // Inserts the platform account unless a row with its user_id exists (then
    // false, nothing written).
    bool SaveOperator(const TAccountInfoEntity& account);
    bool SaveOperator(const TAccountInfoEntity& account, const TinstitutionDetail& institution);
    // Writes the doctor profile columns of the row with login_name =
    // doctorAccount in the signed-in institution.
    bool Update(const TDoctorEntity& doctor);
    // is_usable := isUsable where user_id = accountId.
    bool UpdateOperatorUseableStatus(const TAccountInfoEntity& account);
    // visits_state of the account's row in the signed-in institution.
    bool UpdateVisitsState(const QString& user_id, const QString& visit_state);

private:
    bool saveOperator(const TAccountInfoEntity& account, const TinstitutionDetail* institution);
};
