#pragma once
// The local account table tb_dict_operator: one row per person who can sign
// in. Every value from the caller is bound; changes run in a transaction with
// their journal row.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

class QSqlDatabase;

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

    // ---- Sign-in, sign-up and password reset ----
    // The sign-in's local row (with the institution's and the doctor's
    // columns it reads) by "o.login_name", "o.user_phone" or "o.email", and
    // the digest unless empty. Columns by their lower-case names.
    bool ReadSignInRow(const QString& column, const QString& value, const QString& digest,
                       QHash<QString, QString>& row);
    // user_id, user_phone and email of the row with this login_name.
    bool FindByLoginName(const QString& login_name, QString& userId, QString& phone, QString& email);
    // True when a row has this mobile number / e-mail address / login name.
    bool PhoneKnown(const QString& phone);
    bool EmailKnown(const QString& email);
    bool LoginNameKnown(const QString& login_name);
    // The ways a password can be reset for this login_name: its mobile
    // number, its address and whether security answers exist. False when no
    // row; error holds a failed query's text.
    bool ResetWays(const QString& login_name, QString& phone, QString& email, bool& hasAnswers, QString& error);
    // The sign-up's new row under the signed-in institution.
    bool InsertSignUp(const QString& userId, const QString& account, const QString& phone, const QString& digest);
    // A platform account copied by the sign-up (createTime empty: no value).
    bool InsertCopiedAccount(const QString& userId, const QString& account, const QString& phone,
                             const QString& digest, const QString& createTime, const QString& userName,
                             const QString& email);
    // user_pass := digest of the row with user_id (and login_name unless
    // null); rows written, -1 on failure.
    int UpdatePassword(const QString& userId, const QString& digest, const QString& loginName);

    // ---- The main window ----
    // The statement reading the signed-in account's row of the main window
    // (bound: user_id), run on the caller's connection.
    static QString AccountRowSql();
    // The sign-in stamp: where and when the account signed in.
    bool WriteSignInStamp(const QString& user_id, const QString& pcName, const QString& ipAddrs, const QString& time);

    // ---- Account copy ----
    // The practitioner columns of the row; useTrans as DataVisit's.
    int UpdatePractitionerProfile(const QString& user_id, const QVariantList& values, bool useTrans);
    // institution_status inside the caller's transaction.
    int UpdateInstitutionStatus(const QString& user_id, const QString& status);

    // ---- Rights form ----
    QStringList LoginNamesOfInstitution(const QString& institution_code);
    // user_id and login_name of the row of this institution; false when none.
    bool FindInInstitution(const QString& login_name, const QString& institution_code, QString& userId,
                           QString& loginName);
    // Login names of the institution's rows that hold the right.
    QStringList HoldersOfRight(const QString& institution_code, const QString& right);

private:
    bool saveOperator(const TAccountInfoEntity& account, const TinstitutionDetail* institution);
};
