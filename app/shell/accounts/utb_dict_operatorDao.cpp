/*
 * Reads and writes the operator rows, the local copy of the accounts. Lookups go through scalar or
 * a record count, and changes go through one helper that adds the journal row and the transaction.
 * New rows come from Save, which takes the institution from RunConfig, or from saveOperator, which
 * takes it from the platform reply. In the write methods a negative result means failure, so an
 * update that matches no row still reports true.
 */
#include "utb_dict_operatorDao.h"

#include "uAccountEntity.h"
#include "uDoctorEntity.h"
#include "uSyncAccountInfoEntity.h"

#include "uIDataVisit.h"
#include "uRunConfigEntity.h"
#include "commfun.h"

#include <QDateTime>

namespace {

// Local time of this workstation. The fixed-width form, year first, makes the texts sort in time
// order.
QString nowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Only builds the file name from the login name; the picture's address is stored separately in
// head_portrait_url.
QString headPortrait(const QString& account)
{
    return QStringLiteral("HeadPortrait") + account + QStringLiteral(".jpg");
}

// First column of the first row, or an empty text.
QString scalar(const QString& sql, const QVariantList& params)
{
    // A failed query and a query without rows both give an empty text, so callers cannot tell the
    // two apart.
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(sql, 0, params);
    return q && q->next() ? q->value(0).toString() : QString();
}

// A change with its journal row, in one transaction.
int change(const QString& sql, const QVariantList& params)
{
    return DataVisit()->ExecuteSQL(sql, true, true, params);
}

} // namespace

// A failed check gives a negative count and so reads as "no such account".
bool Ttb_dict_operatorDao::queryAccount(const QString& login_name)
{
    return DataVisit()->ShowRecordCount(
               QStringLiteral("SELECT user_id FROM tb_dict_operator WHERE login_name = ?"), 0,
               {login_name}) > 0;
}

QString Ttb_dict_operatorDao::QueryLoginName(const QString& User_name)
{
    // A blank name is answered without a query, so it cannot match a row whose user_name is blank.
    if (User_name.trimmed().isEmpty())
        return {};
    // Display names need not be unique. With LIMIT 1 and no ORDER BY, the database decides which
    // of several matches is returned.
    return scalar(QStringLiteral("SELECT login_name FROM tb_dict_operator WHERE user_name = ? LIMIT 1"),
                  {User_name});
}

QString Ttb_dict_operatorDao::QueryUserID(const QString& login_name)
{
    if (login_name.trimmed().isEmpty())
        return {};
    return scalar(QStringLiteral("SELECT user_id FROM tb_dict_operator WHERE login_name = ? LIMIT 1"),
                  {login_name});
}

// Returns the raw count, so a caller can tell a failed check, which is negative, from an unknown
// id, which is 0. saveOperator relies on that difference.
int Ttb_dict_operatorDao::CountUserID(const QString& user_id)
{
    return DataVisit()->ShowRecordCount(
        QStringLiteral("SELECT user_id FROM tb_dict_operator WHERE user_id = ?"), 0, {user_id});
}

// The row is placed under the institution signed in on this workstation, whatever the entity says.
// Unlike saveOperator, it makes no check for an existing row first.
bool Ttb_dict_operatorDao::Save(const TAccountEntity& a)
{
    // Taken once, so create_time and update_time of a new row are identical.
    const QString now = nowText();
    return change(QStringLiteral(
                      "INSERT INTO tb_dict_operator (user_id, user_name, login_name, institution_code, "
                      "institution_name, institution_id, user_phone, user_pass, email, head_portrait, "
                      "head_portrait_url, create_time, update_time, is_usable) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {a.accountId, a.accName, a.account, RunConfig.InstitutionCode,
                   RunConfig.InstitutionName, RunConfig.InstitutionId, a.accPhone, SecretParam(a.password),
                   a.accEmail, headPortrait(a.account), a.accUrl, now, now,
                   QString::number(a.isUsable)}) >= 0;
}

bool Ttb_dict_operatorDao::SaveOperator(const TAccountInfoEntity& account)
{
    // The null pointer stands for an account without institution; the three institution columns
    // are then left out of the insert.
    return saveOperator(account, nullptr);
}

bool Ttb_dict_operatorDao::SaveOperator(const TAccountInfoEntity& account,
                                        const TinstitutionDetail& institution)
{
    return saveOperator(account, &institution);
}

// The shared body of both SaveOperator forms. The column text and the value list grow together,
// and the markers are counted from the values at the end.
bool Ttb_dict_operatorDao::saveOperator(const TAccountInfoEntity& a, const TinstitutionDetail* inst)
{
    if (CountUserID(a.accountId) != 0)
        return false;   // known account, or the check failed: never overwrite
    const QString now = nowText();
    QString columns = QStringLiteral(
        "user_id, user_name, login_name, py_code, wb_code, user_phone, user_pass, email, "
        "head_portrait, head_portrait_url, create_time, update_time, is_usable");
    // The 13 values follow the order of the column text above. The two code columns are derived
    // from the display name, not from the login name.
    QVariantList values = {a.accountId, a.accName, a.account, GetPYCode(a.accName),
                           GetWBCode(a.accName), a.accPhone, SecretParam(a.password), a.accEmail,
                           headPortrait(a.account), a.accUrl, now, now, QString::number(a.isUsable)};
    if (inst) {
        // Brings the insert to 16 columns. Code and name come from the institution's detail, but
        // the id is the one the account itself carries.
        columns += QStringLiteral(", institution_code, institution_name, institution_id");
        values << inst->institutionCode << inst->institutionName << a.belongInstitutionId;
    }
    // Three values would give "?, ?, ?": the first marker has no comma before it, so the text fits
    // straight into the brackets.
    QString markers;
    for (int i = 0; i < values.size(); ++i)
        markers += i ? QStringLiteral(", ?") : QStringLiteral("?");
    // A plain insert: should another workstation have written the row since
    // the check, the key refuses it instead of overwriting.
    return change(QStringLiteral("INSERT INTO tb_dict_operator (") + columns +
                      QStringLiteral(") VALUES (") + markers + QStringLiteral(")"),
                  values) >= 0;
}

// The parameters are bound by position: 13 for the SET list, then the two of the WHERE clause. The
// row is found by login name within the signed-in institution, so an account held under another
// institution is not changed.
bool Ttb_dict_operatorDao::Update(const TDoctorEntity& d)
{
    return change(QStringLiteral(
                      "UPDATE tb_dict_operator SET id_number = ?, id_typecode = ?, user_sex = ?, "
                      "work_year = ?, speciality = ?, experience = ?, individual_resume = ?, "
                      "job_level = ?, edu_level = ?, skilled_illness = ?, academic_achievements = ?, "
                      "institution_status = ?, doctor_status = ? "
                      "WHERE login_name = ? AND institution_id = ?"),
                  {d.doctorCard, QStringLiteral("居民身份证"), d.doctorSex, d.doctorWorkAge,
                   d.doctorDepartment, d.doctorCareer, d.doctorIntro, d.doctorTitle,
                   d.doctorClassTitle, d.doctorGoodAt, d.academicAchievements,
                   QString::number(d.institutionIsCertified), QString::number(d.isCertified),
                   d.doctorAccount, RunConfig.InstitutionId}) >= 0;
}

// Matches on user_id alone, without an institution, so the flag is refreshed wherever the account
// belongs.
bool Ttb_dict_operatorDao::UpdateOperatorUseableStatus(const TAccountInfoEntity& a)
{
    return change(QStringLiteral("UPDATE tb_dict_operator SET is_usable = ? WHERE user_id = ?"),
                  {QString::number(a.isUsable), a.accountId}) >= 0;
}

// The institution condition limits the change to accounts of the signed-in institution; for an id
// held elsewhere no row matches, and the result is still true.
bool Ttb_dict_operatorDao::UpdateVisitsState(const QString& user_id, const QString& visit_state)
{
    return change(QStringLiteral("UPDATE tb_dict_operator SET visits_state = ? "
                                 "WHERE user_id = ? AND institution_id = ?"),
                  {visit_state, user_id, RunConfig.InstitutionId}) >= 0;
}
