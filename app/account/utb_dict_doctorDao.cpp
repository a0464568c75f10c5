/*
 * Stores and reads a practitioner's certificate row and keeps the matching operator columns in
 * step with it. A first save spreads the platform's certificate list over four columns per kind
 * and inserts them together with the operator profile. A later status change starts from an entity
 * whose gaps are filled, looks up the title name, then updates both tables in one transaction.
 * Statements run through the shared DataVisit(), and the status update needs RunConfig to hold the
 * institution and expert level beforehand.
 */
#include "utb_dict_doctorDao.h"

#include "utb_dict_operatorDao.h"

#include "uSyncAccountInfoEntity.h"

#include "uDbConnection.h"
#include "uIDataVisit.h"
#include "uRunConfigEntity.h"

#include <QDateTime>

namespace {

// Certificate kinds 1 to 6 of the platform: picture column and prefix, then
// the verdict and reason columns (spelled as the table has them).
struct Kind {
    // Also the stem of the address column: idcard_front gives idcard_front_url.
    const char* picture;
    const char* prefix;
    // Spelled out because the letter case can differ from the picture column (doctor_license
    // against doctor_License_isCertified), so a suffix on the stem would not always give this
    // name.
    const char* verdict;
    const char* reason;
};
// The index is the platform's kind minus 1. The order has to agree with the cases of
// Ttb_dict_doctorEntity::Verdict and Reason, or the first save and a later update would put the
// same kind into different columns.
const Kind kKinds[6] = {
    {"idcard_front", "IdCardFront", "idcard_front_isCertified", "idcard_front_reason"},
    {"idcard_rear", "IdCardRear", "idcard_rear_isCertified", "idcard_rear_reason"},
    {"doctor_license", "DoctorLicense", "doctor_License_isCertified", "doctor_License_reason"},
    {"doctor_certificate", "DoctorCertificate", "doctor_Certificate_isCertified",
     "doctor_Certificate_reason"},
    {"tech_certificate", "TechCertificate", "tech_Certificate_isCertified", "tech_Certificate_reason"},
    {"user_signature", "UserSignature", "user_signature_isCertified", "user_signature_reason"},
};

// The practitioner profile of the operator row.
int saveProfile(const TDoctorData& d, const TAccountInfoEntity& account, bool useTrans)
{
    // The values form a positional list, so their order has to match what
    // UpdatePractitionerProfile expects. The fixed text after doctorCard means "resident identity
    // card" and names the kind of that number.
    return Ttb_dict_operatorDao().UpdatePractitionerProfile(
        account.accountId,
        {d.doctorCard, QStringLiteral("居民身份证"), d.doctorSex, d.doctorWorkAge,
         d.doctorDepartment, d.doctorCareer, d.doctorIntro, d.doctorTitle, d.doctorClassTitle,
         d.doctorGoodAt, d.academicAchievements, QString::number(d.institutionIsCertified),
         QString::number(d.isCertified), d.supportOnlineVisits, d.supportPicTextVisits,
         d.supportPrivateDoctor, d.supportVideoVisits, d.supportVoiceVisits},
        useTrans);
}

} // namespace

int Ttb_dict_doctorDao::SaveDoctor(const TDoctorData& doctorData,
                                   const TAccountInfoEntity& AccountInfoEntity)
{
    // True because no transaction is open on this path; the overload below holds its own and
    // passes false.
    return saveProfile(doctorData, AccountInfoEntity, true);
}

int Ttb_dict_doctorDao::SaveDoctor(const TDoctorData& d, const TAccountInfoEntity& account,
                                   const QList<TDoctorCertificate>& certificates)
{
    const int existing = DataVisit()->ShowRecordCount(
        QStringLiteral("SELECT doctor_id FROM tb_dict_doctor WHERE doctor_id = ?"), 0, {d.doctorId});
    // A failed check must not pass for "no row yet", or the insert would go ahead on a guess.
    if (existing < 0)
        return -1;
    if (existing > 0)
        return 0;

    // One slot per kind, all empty at first. A kind absent from the list keeps its empty strings,
    // and its columns still take part in the INSERT.
    QString file[6], url[6], verdict[6], reason[6];
    for (const TDoctorCertificate& c : certificates) {
        bool ok = false;
        const int type = c.certificateType.trimmed().toInt(&ok);
        // Skips text that is not a number and kinds outside 1 to 6, which also keeps k inside the
        // arrays. For example, " 3 " is trimmed to 3, gives k = 2 and fills the doctor_license
        // slot. When a kind comes twice, the later entry overwrites the earlier one.
        if (!ok || type < 1 || type > 6)
            continue;
        const int k = type - 1;
        url[k] = c.certificateData;
        // Only the file name is formed here, from prefix and account; for account "a1" and kind 3
        // it is DoctorLicensea1.jpg.
        file[k] = QLatin1String(kKinds[k].prefix) + d.doctorAccount + QStringLiteral(".jpg");
        verdict[k] = QString::number(c.isCertified);
        reason[k] = c.remark;
    }

    // Names and values pair up by position, so a column added here needs its value at the same
    // place below. The 7 fixed columns and 6 kinds of 4 columns make 31.
    QStringList columns = {"doctor_id", "user_id", "is_usable", "institution_code", "create_time",
                           "doctor_certificate_state", "institution_id"};
    QVariantList values = {
        d.doctorId, d.accountId, QString::number(d.isUsable), d.institutionCode,
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
        d.isCertified, account.belongInstitutionId};
    for (int k = 0; k < 6; ++k) {
        columns << kKinds[k].picture << QLatin1String(kKinds[k].picture) + "_url"
                << kKinds[k].verdict << kKinds[k].reason;
        values << file[k] << url[k] << verdict[k] << reason[k];
    }
    // One placeholder per value, so the statement follows the lists when they grow.
    QStringList markers;
    for (int i = 0; i < values.size(); ++i)
        markers << QStringLiteral("?");

    TDbTransaction tx;
    const int written = DataVisit()->ExecuteSQL(
        QStringLiteral("INSERT INTO tb_dict_doctor (") + columns.join(", ") +
            QStringLiteral(") VALUES (") + markers.join(", ") + QStringLiteral(")"),
        false, true, values);
    // Evaluation stops at the first failure: the profile is written only after the insert
    // succeeded, and Commit is reached only when both did.
    if (written < 0 || saveProfile(d, account, false) < 0 || !tx.Commit())
        return -1;
    return written;
}

std::unique_ptr<Ttb_dict_doctorEntity> Ttb_dict_doctorDao::QueryByUserId(const QString& AUserId)
{
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT doctor_id, user_id, is_usable, institution_code, update_time, create_time, "
                       "idcard_front, idcard_rear, doctor_license, user_signature, tech_certificate, "
                       "doctor_certificate, idcard_front_url, idcard_rear_url, doctor_license_url, "
                       "user_signature_url, tech_certificate_url, doctor_certificate_url, doctor_certificate_state, "
                       "idcard_front_isCertified, idcard_rear_isCertified, user_signature_isCertified, "
                       "doctor_License_isCertified, doctor_Certificate_isCertified, tech_Certificate_isCertified, "
                       "idcard_front_reason, idcard_rear_reason, user_signature_reason, doctor_License_reason, "
                       "doctor_Certificate_reason, tech_Certificate_reason "
                       "FROM tb_dict_doctor WHERE user_id = ? LIMIT 1"),
        0, {AUserId});
    // A failed query and a user without a row both end as nullptr; the caller cannot tell them
    // apart.
    if (!q || !q->next())
        return nullptr;
    auto e = std::make_unique<Ttb_dict_doctorEntity>();
    // i walks the SELECT list, and each read advances it by one. The assignments below must
    // therefore keep the exact order of the columns above; swapping two lines would silently swap
    // two fields. institution_id is not selected and stays empty in the entity.
    int i = 0;
    const auto text = [&] { return q->value(i++).toString(); };
    e->doctor_id = text();
    e->user_id = text();
    e->is_usable = text();
    e->institution_code = text();
    e->update_time = q->value(i++).toDateTime();
    e->create_time = q->value(i++).toDateTime();
    e->idcard_front = text();
    e->idcard_rear = text();
    e->doctor_license = text();
    e->user_signature = text();
    e->tech_certificate = text();
    e->doctor_certificate = text();
    e->idcard_front_url = text();
    e->idcard_rear_url = text();
    e->doctor_license_url = text();
    e->user_signature_url = text();
    e->tech_certificate_url = text();
    e->doctor_certificate_url = text();
    e->doctor_certificate_state = q->value(i++).toInt();
    e->idcard_front_isCertified = text();
    e->idcard_rear_isCertified = text();
    e->user_signature_isCertified = text();
    e->doctor_License_isCertified = text();
    e->doctor_Certificate_isCertified = text();
    e->tech_Certificate_isCertified = text();
    e->idcard_front_reason = text();
    e->idcard_rear_reason = text();
    e->user_signature_reason = text();
    e->doctor_License_reason = text();
    e->doctor_Certificate_reason = text();
    e->tech_Certificate_reason = text();
    DataVisit()->CloseDataSet(q.get());
    return e;
}

void Ttb_dict_doctorDao::GetDoctorTitleName(const QString& code, QString& name)
{
    // Cleared first so that an unknown code or a failed query leaves an empty name, not the
    // caller's old text.
    name.clear();
    // Sorting by sort and then dict_id makes the choice repeatable when several usable rows share
    // a code.
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT dict_name FROM tb_dict_basics WHERE dict_type = 'YSZCDM' AND dict_code = ? "
                       "AND is_usable = 1 ORDER BY sort, dict_id LIMIT 1"),
        0, {code});
    if (q && q->next())
        name = q->value(0).toString();
}

bool Ttb_dict_doctorDao::UpdateDoctorCertifiedStatus(Ttb_dict_doctorEntity* e)
{
    if (!e)
        return false;
    for (int kind = 1; kind <= 6; ++kind) {
        // Kinds 1 to 6 all have a verdict, so the pointer is never null in this loop. The default
        // is written into the caller's entity, not into a copy.
        QString* verdict = e->Verdict(kind);
        if (verdict->trimmed().isEmpty())
            *verdict = QStringLiteral("1");   // not judged: not passed
    }
    QString title;
    // Looked up before the transaction opens. A code without a dictionary entry gives an empty
    // title, which is still written to job_level.
    GetDoctorTitleName(RunConfig.Doctor_expertLevel, title);
    const QString state = QString::number(e->doctor_certificate_state);

    TDbTransaction tx;
    // Both updates treat only a negative result as failure, so a count of 0 does not stop the
    // transaction.
    if (DataVisit()->ExecuteSQL(
            QStringLiteral("UPDATE tb_dict_doctor SET update_time = ?, doctor_certificate_state = ?, "
                           "idcard_front_isCertified = ?, idcard_rear_isCertified = ?, "
                           "user_signature_isCertified = ?, doctor_License_isCertified = ?, "
                           "doctor_Certificate_isCertified = ?, tech_Certificate_isCertified = ?, "
                           "idcard_front_reason = ?, idcard_rear_reason = ?, user_signature_reason = ?, "
                           "doctor_License_reason = ?, doctor_Certificate_reason = ?, tech_Certificate_reason = ? "
                           "WHERE user_id = ? AND institution_id = ?"),
            false, true,
            {QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), state,
             e->idcard_front_isCertified, e->idcard_rear_isCertified, e->user_signature_isCertified,
             e->doctor_License_isCertified, e->doctor_Certificate_isCertified, e->tech_Certificate_isCertified,
             e->idcard_front_reason, e->idcard_rear_reason, e->user_signature_reason, e->doctor_License_reason,
             e->doctor_Certificate_reason, e->tech_Certificate_reason, e->user_id, RunConfig.InstitutionId})
        < 0)
        return false;
    // Takes the same state text as the certificate row, so doctor_status and
    // doctor_certificate_state agree after the commit.
    if (DataVisit()->ExecuteSQL(QStringLiteral("UPDATE tb_dict_operator SET job_level = ?, doctor_status = ? "
                                               "WHERE user_id = ? AND institution_id = ?"),
                                false, true, {title, state, e->user_id, RunConfig.InstitutionId})
        < 0)
        return false;
    return tx.Commit();
}
