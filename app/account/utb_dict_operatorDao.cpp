/*
 * Turns calls about operator accounts into SQL with bound values and hands it to the shared
 * DataVisit() service. Single values are read through scalar and lists through firstColumn, while
 * most writes go through change, whose row count is then compared with 0. Several writes take the
 * institution from the global RunConfig, so it must be filled before they run. ResetWays opens a
 * connection of its own, because it also reports the text of a failed query. The class keeps no
 * state between calls.
 */
#include "utb_dict_operatorDao.h"

#include "uAccountEntity.h"
#include "uDoctorEntity.h"
#include "uSyncAccountInfoEntity.h"

#include "uIDataVisit.h"
#include "uRunConfigEntity.h"
#include "commfun.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// The workstation's clock, not the database server's. Without an AM/PM marker Qt's hh counts from
// 00 to 23, so three in the afternoon is written 15:00:00.
QString nowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// The picture's name hangs on the login name, not on user_id: account abc gives
// HeadPortraitabc.jpg.
QString headPortrait(const QString& account)
{
    return QStringLiteral("HeadPortrait") + account + QStringLiteral(".jpg");
}

// First column of the first row, or an empty text.
QString scalar(const QString& sql, const QVariantList& params)
{
    // A failed query, a missing row and a NULL column all end as the same empty text, so callers
    // of scalar cannot tell them apart.
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(sql, 0, params);
    return q && q->next() ? q->value(0).toString() : QString();
}

// A change with its journal row, in one transaction.
int change(const QString& sql, const QVariantList& params)
{
    // The first true asks for a transaction of its own, so change does not suit a step that must
    // share the caller's; UpdateInstitutionStatus passes false for that. The result is the number
    // of rows written, negative on failure.
    return DataVisit()->ExecuteSQL(sql, true, true, params);
}

} // namespace

bool Ttb_dict_operatorDao::queryAccount(const QString& login_name)
{
    // A failed query counts as -1, so false means either that no row exists or that the query
    // failed.
    return DataVisit()->ShowRecordCount(
               QStringLiteral("SELECT user_id FROM tb_dict_operator WHERE login_name = ?"), 0,
               {login_name}) > 0;
}

QString Ttb_dict_operatorDao::QueryLoginName(const QString& User_name)
{
    // The trim serves the blank test alone; the name is bound as given, outer spaces included.
    if (User_name.trimmed().isEmpty())
        return {};
    // No order is given, so when several people share a user_name the database decides whose
    // login_name comes back.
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

int Ttb_dict_operatorDao::CountUserID(const QString& user_id)
{
    // The count is passed on unchanged because saveOperator has to tell 0 (free) from -1 (query
    // failed).
    return DataVisit()->ShowRecordCount(
        QStringLiteral("SELECT user_id FROM tb_dict_operator WHERE user_id = ?"), 0, {user_id});
}

bool Ttb_dict_operatorDao::Save(const TAccountEntity& a)
{
    // Taken once, so that create_time and update_time of the new row are equal.
    const QString now = nowText();
    // Columns and values match by position alone, fourteen of each; a new column needs its marker
    // and its value at the same place. The institution is the one in RunConfig, not one carried by
    // the account.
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
    // Without an institution the three institution columns are left out of the insert, and the
    // database gives them their defaults.
    return saveOperator(account, nullptr);
}

bool Ttb_dict_operatorDao::SaveOperator(const TAccountInfoEntity& account,
                                        const TinstitutionDetail& institution)
{
    return saveOperator(account, &institution);
}

bool Ttb_dict_operatorDao::saveOperator(const TAccountInfoEntity& a, const TinstitutionDetail* inst)
{
    // The test is != 0 and not > 0 because CountUserID gives -1 when its query fails: 1 and -1
    // both stop here, and 0 alone goes on to the insert.
    if (CountUserID(a.accountId) != 0)
        return false;   // known account, or the check failed: never overwrite
    const QString now = nowText();
    // Thirteen columns that both overloads write. This text and the values list below must keep
    // the same order, since nothing else ties a value to its column.
    QString columns = QStringLiteral(
        "user_id, user_name, login_name, py_code, wb_code, user_phone, user_pass, email, "
        "head_portrait, head_portrait_url, create_time, update_time, is_usable");
    QVariantList values = {a.accountId, a.accName, a.account, GetPYCode(a.accName),
                           GetWBCode(a.accName), a.accPhone, SecretParam(a.password), a.accEmail,
                           headPortrait(a.account), a.accUrl, now, now, QString::number(a.isUsable)};
    if (inst) {
        columns += QStringLiteral(", institution_code, institution_name, institution_id");
        // Code and name come from the institution's detail, but the id comes from the account's
        // belongInstitutionId.
        values << inst->institutionCode << inst->institutionName << a.belongInstitutionId;
    }
    // One marker for each value, so the statement follows the list's length: 13 markers without an
    // institution, 16 with one. The first has no comma before it.
    QString markers;
    for (int i = 0; i < values.size(); ++i)
        markers += i ? QStringLiteral(", ?") : QStringLiteral("?");
    // A plain insert: should another workstation have written the row since
    // the check, the key refuses it instead of overwriting.
    return change(QStringLiteral("INSERT INTO tb_dict_operator (") + columns +
                      QStringLiteral(") VALUES (") + markers + QStringLiteral(")"),
                  values) >= 0;
}

bool Ttb_dict_operatorDao::Update(const TDoctorEntity& d)
{
    // Both the login name and RunConfig's institution must match. An update that finds no row
    // writes 0 rows, which still passes >= 0, so true means that the statement ran, not that a
    // profile changed. The kind of identity document is a fixed text for every doctor.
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

bool Ttb_dict_operatorDao::UpdateOperatorUseableStatus(const TAccountInfoEntity& a)
{
    // The row is chosen by user_id alone, without the institution condition that UpdateVisitsState
    // adds.
    return change(QStringLiteral("UPDATE tb_dict_operator SET is_usable = ? WHERE user_id = ?"),
                  {QString::number(a.isUsable), a.accountId}) >= 0;
}

bool Ttb_dict_operatorDao::UpdateVisitsState(const QString& user_id, const QString& visit_state)
{
    // The institution condition leaves a row of another institution untouched even if the user_id
    // fits; the result is then still true, with 0 rows written.
    return change(QStringLiteral("UPDATE tb_dict_operator SET visits_state = ? "
                                 "WHERE user_id = ? AND institution_id = ?"),
                  {visit_state, user_id, RunConfig.InstitutionId}) >= 0;
}

// ---- Sign-in, sign-up and password reset --------------------------------------

bool Ttb_dict_operatorDao::ReadSignInRow(const QString& column, const QString& value, const QString& digest,
                                         QHash<QString, QString>& row)
{
    // A column name cannot be bound like a value, so it goes into the SQL text itself. This list
    // limits it to three known names, which must be given with their "o." prefix; without the
    // prefix the method returns false before any query runs.
    static const QStringList columns{QStringLiteral("o.login_name"), QStringLiteral("o.user_phone"),
                                     QStringLiteral("o.email")};
    if (!columns.contains(column))
        return false;
    QString where = column + QStringLiteral(" = ?");
    TSqlParams params{value};
    // With an empty digest the row is found by name, phone or address alone, and true then says
    // nothing about the password. Otherwise the digest is appended second, matching the second
    // marker.
    if (!digest.isEmpty()) {
        where += QStringLiteral(" AND o.user_pass = ?");
        params.append(digest);
    }
    TQuery q;
    // The LEFT JOINs keep an operator who has no institution or doctor row; the joined columns are
    // then NULL. The alias AInstitution_id keeps the institution's own id apart from the
    // operator's institution_id.
    if (!DataVisit()->ShowQuery(
            &q,
            QStringLiteral("SELECT o.*, i.Institution_id AS AInstitution_id, i.signet_url, i.legal_account, "
                           "d.user_signature_url FROM tb_dict_operator o "
                           "LEFT JOIN tb_dict_institution i ON i.Institution_id = o.institution_id "
                           "LEFT JOIN tb_dict_doctor d ON d.user_id = o.user_id WHERE %1 LIMIT 1")
                .arg(where),
            params)
        || !q.next())
        return false;
    // Columns by their lower-case names; the operator's own come first.
    const QSqlRecord r = q.record();
    // NULL is stored as an empty text, so each selected column has a key in row and a reader need
    // not test for a missing one.
    for (int i = 0; i < r.count(); ++i) {
        const QString name = r.fieldName(i).toLower();
        // The first column of a name wins, which keeps the operator's value when a joined column
        // has the same name. Keys already in row are kept too, so the caller should pass an empty
        // hash; otherwise values of an earlier call survive.
        if (!row.contains(name))
            row.insert(name, q.value(i).isNull() ? QString() : q.value(i).toString());
    }
    DataVisit()->CloseDataSet(&q);
    return true;
}

bool Ttb_dict_operatorDao::FindByLoginName(const QString& login_name, QString& userId, QString& phone,
                                           QString& email)
{
    auto q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT user_id, user_phone, email FROM tb_dict_operator WHERE login_name = ? LIMIT 1"), 0,
        {login_name});
    // On false the three output texts keep what the caller had in them.
    if (!q || !q->next())
        return false;
    userId = q->value(0).toString().trimmed();
    phone = q->value(1).toString().trimmed();
    email = q->value(2).toString().trimmed();
    DataVisit()->CloseDataSet(q.get());
    return true;
}

bool Ttb_dict_operatorDao::PhoneKnown(const QString& phone)
{
    // The search covers all institutions. A failed query gives -1 and so reads as not known, as it
    // does in EmailKnown and LoginNameKnown.
    return DataVisit()->ShowRecordCount(QStringLiteral("SELECT user_id FROM tb_dict_operator WHERE user_phone = ?"), 0,
                                        {phone}) > 0;
}

bool Ttb_dict_operatorDao::EmailKnown(const QString& email)
{
    return DataVisit()->ShowRecordCount(QStringLiteral("SELECT user_id FROM tb_dict_operator WHERE email = ?"), 0,
                                        {email}) > 0;
}

bool Ttb_dict_operatorDao::LoginNameKnown(const QString& login_name)
{
    // The same query and test as queryAccount, so a change to what counts as a taken name concerns
    // both.
    return DataVisit()->ShowRecordCount(QStringLiteral("SELECT user_id FROM tb_dict_operator WHERE login_name = ?"), 0,
                                        {login_name}) > 0;
}

bool Ttb_dict_operatorDao::ResetWays(const QString& login_name, QString& phone, QString& email, bool& hasAnswers,
                                     QString& error)
{
    // Cleared first because it separates the two kinds of false: an empty error means no such
    // login name, a text means that the connection or the query failed.
    error.clear();
    std::unique_ptr<TDbConnection> conn = DataVisit()->SetConnection();
    if (!conn) {
        error = QStringLiteral("no connection");
        return false;
    }
    // Declared after conn, so the query is destroyed before the connection it runs on.
    QSqlQuery q(conn->db());
    // The LEFT JOIN also returns an account without security answers. Its user_issue_id is then
    // NULL, which reads as an empty text and makes hasAnswers false.
    q.prepare(QStringLiteral("SELECT o.user_phone, o.email, e.user_issue_id FROM tb_dict_operator o "
                             "LEFT JOIN tb_user_encrypted e ON o.user_id = e.user_issue_id "
                             "WHERE o.login_name = ? LIMIT 1"));
    q.addBindValue(login_name);
    if (!q.exec()) {
        error = q.lastError().text();
        return false;
    }
    if (!q.next())
        return false;
    phone = q.value(0).toString();
    email = q.value(1).toString();
    hasAnswers = !q.value(2).toString().isEmpty();
    return true;
}

bool Ttb_dict_operatorDao::InsertSignUp(const QString& userId, const QString& account, const QString& phone,
                                        const QString& digest)
{
    const QString now = nowText();
    // user_name, email and is_usable are not written here, so they start with the database's
    // defaults.
    return change(QStringLiteral("INSERT INTO tb_dict_operator (user_id, login_name, institution_code, institution_name, "
                                 "user_phone, user_pass, create_time, update_time, institution_id) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {userId, account, RunConfig.InstitutionCode, RunConfig.InstitutionName, phone, SecretParam(digest),
                   now, now, RunConfig.InstitutionId})
        >= 0;
}

bool Ttb_dict_operatorDao::InsertCopiedAccount(const QString& userId, const QString& account, const QString& phone,
                                               const QString& digest, const QString& createTime,
                                               const QString& userName, const QString& email)
{
    // An empty createTime is bound as an empty QVariant, which is SQL NULL, rather than as an
    // empty text. update_time is the moment of the copy, and institution_name is left out, unlike
    // in InsertSignUp.
    return change(QStringLiteral("INSERT INTO tb_dict_operator (user_id, login_name, institution_code, user_phone, "
                                 "user_pass, create_time, update_time, user_name, email, institution_id) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {userId, account, RunConfig.InstitutionCode, phone, SecretParam(digest),
                   createTime.isEmpty() ? QVariant() : QVariant(createTime), nowText(), userName, email,
                   RunConfig.InstitutionId})
        >= 0;
}

int Ttb_dict_operatorDao::UpdatePassword(const QString& userId, const QString& digest, const QString& loginName)
{
    QString sql = QStringLiteral("UPDATE tb_dict_operator SET user_pass = ?, update_time = ? WHERE user_id = ?");
    QVariantList params{SecretParam(digest), DateTimeToStr(QDateTime::currentDateTime()), userId.trimmed()};
    // Null and empty differ here: QString() drops the login name condition, while "" adds it and
    // then matches only a row whose login_name is empty.
    if (!loginName.isNull()) {
        sql += QStringLiteral(" AND login_name = ?");
        params << loginName;
    }
    // The count is returned as it is, so the caller can tell 0 (no row matched) from -1 (the write
    // failed).
    return change(sql, params);
}

// ---- The main window ------------------------------------------------------------

QString Ttb_dict_operatorDao::AccountRowSql()
{
    // An operator without a doctor row still gives a row, with doctor_id NULL. A reader that goes
    // by position depends on this column order.
    return QStringLiteral(
        "SELECT d.doctor_id, o.institution_status, o.doctor_status, o.id_number, o.speciality, "
        "o.support_online_visits, o.support_pic_text_visits, o.support_private_doctor, o.support_video_visits, "
        "o.support_voice_visits, o.visits_state, o.head_portrait, o.login_pcname, o.login_ipaddr "
        "FROM tb_dict_operator o LEFT JOIN tb_dict_doctor d ON o.user_id = d.user_id WHERE o.user_id = ?");
}

bool Ttb_dict_operatorDao::WriteSignInStamp(const QString& user_id, const QString& pcName, const QString& ipAddrs,
                                            const QString& time)
{
    // The time is the caller's text, not nowText(), and update_time stays as it was.
    return change(QStringLiteral("UPDATE tb_dict_operator SET login_pcname = ?, login_ipaddr = ?, login_time = ? "
                                 "WHERE user_id = ?"),
                  {pcName, ipAddrs, time, user_id})
        >= 0;
}

// ---- Account copy ---------------------------------------------------------------

int Ttb_dict_operatorDao::UpdatePractitionerProfile(const QString& user_id, const QVariantList& values, bool useTrans)
{
    // values must hold exactly 18 entries in the order of the SET list; user_id is added as the
    // 19th, for the WHERE. With 17 entries the user_id would slide into support_voice_visits and
    // the last marker would have no value.
    QVariantList params = values;
    params << user_id;
    return DataVisit()->ExecuteSQL(
        QStringLiteral("UPDATE tb_dict_operator SET id_number = ?, id_typecode = ?, user_sex = ?, "
                       "work_year = ?, speciality = ?, experience = ?, individual_resume = ?, job_level = ?, "
                       "edu_level = ?, skilled_illness = ?, academic_achievements = ?, institution_status = ?, "
                       "doctor_status = ?, support_online_visits = ?, support_pic_text_visits = ?, "
                       "support_private_doctor = ?, support_video_visits = ?, support_voice_visits = ? "
                       "WHERE user_id = ?"),
        useTrans, true, params);
}

int Ttb_dict_operatorDao::UpdateInstitutionStatus(const QString& user_id, const QString& status)
{
    // The false starts no transaction here, so the write stands or falls with the one the caller
    // has open.
    return DataVisit()->ExecuteSQL(QStringLiteral("UPDATE tb_dict_operator SET institution_status = ? WHERE user_id = ?"),
                                   false, true, {status, user_id});
}

// ---- Rights form ------------------------------------------------------------------

namespace {
QStringList firstColumn(const QString& sql, const QVariantList& params)
{
    // A failed query gives an empty list, the same as no rows.
    QStringList out;
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(sql, 0, params);
    while (q && q->next())
        out << q->value(0).toString();
    return out;
}
} // namespace

QStringList Ttb_dict_operatorDao::LoginNamesOfInstitution(const QString& institution_code)
{
    // The institution is the caller's argument, not RunConfig's.
    return firstColumn(QStringLiteral("SELECT login_name FROM tb_dict_operator WHERE institution_code = ?"),
                       {institution_code});
}

bool Ttb_dict_operatorDao::FindInInstitution(const QString& login_name, const QString& institution_code,
                                             QString& userId, QString& loginName)
{
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT user_id, login_name FROM tb_dict_operator "
                       "WHERE login_name = ? AND institution_code = ? LIMIT 1"),
        0, {login_name, institution_code});
    if (!q || !q->next())
        return false;
    // The stored spelling is handed back, which can differ from the typed one where the database
    // compares without regard to case. On false neither output is touched.
    userId = q->value(0).toString();
    loginName = q->value(1).toString();
    return true;
}

QStringList Ttb_dict_operatorDao::HoldersOfRight(const QString& institution_code, const QString& right)
{
    // The join gives one row for each matching authority row, so DISTINCT keeps a login name from
    // appearing twice when its right is stored twice.
    return firstColumn(QStringLiteral("SELECT DISTINCT o.login_name FROM tb_dict_operator o "
                                      "JOIN tb_sys_authority a ON a.user_id = o.user_id "
                                      "WHERE o.institution_code = ? AND a.authority_name = ?"),
                       {institution_code, right});
}
