/*
 * Stores a practitioner's profile and certificate pictures. The profile goes into the operator row
 * through Ttb_dict_operatorDao, and the certificates go into one wide tb_dict_doctor row with four
 * columns per kind. The certificates are first sorted into arrays by kind, then columns and values
 * are built side by side for a single insert. Both writes share one transaction, so the doctor row
 * is not committed without the profile. An existing doctor row is left alone.
 */
#include "utb_dict_doctorDao.h"

#include "utb_dict_operatorDao.h"

#include "uSyncAccountInfoEntity.h"

#include "uDbConnection.h"
#include "uIDataVisit.h"

#include <QDateTime>

namespace {

// Certificate kinds 1 to 6 of the platform: picture column and prefix, then
// the verdict and reason columns (spelled as the table has them).
struct Kind {
    const char* picture;
    const char* prefix;
    const char* verdict;
    const char* reason;
};
// The position is the meaning: certificate type n is entry n - 1. Reordering the entries would
// store pictures under the wrong kind.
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
    // This is the only write here, so the profile update is asked to use its own transaction.
    return saveProfile(doctorData, AccountInfoEntity, true);
}

int Ttb_dict_doctorDao::SaveDoctor(const TDoctorData& d, const TAccountInfoEntity& account,
                                   const QList<TDoctorCertificate>& certificates)
{
    // The count has three outcomes: negative means the check failed, above zero means the doctor
    // is already stored, and only zero goes on to the insert.
    const int existing = DataVisit()->ShowRecordCount(
        QStringLiteral("SELECT doctor_id FROM tb_dict_doctor WHERE doctor_id = ?"), 0, {d.doctorId});
    if (existing < 0)
        return -1;
    if (existing > 0)
        return 0;

    // A kind for which the platform sent nothing keeps empty texts, yet its four columns are still
    // written.
    QString file[6], url[6], verdict[6], reason[6];
    for (const TDoctorCertificate& c : certificates) {
        bool ok = false;
        // The type arrives as text: " 3 " becomes 3 and lands at index 2, while "", "abc" and "7"
        // are skipped. The range check also protects the six-element arrays. If a type occurs
        // twice, the later certificate replaces the earlier one.
        const int type = c.certificateType.trimmed().toInt(&ok);
        if (!ok || type < 1 || type > 6)
            continue;
        const int k = type - 1;
        url[k] = c.certificateData;
        // Only the name is formed here, such as "IdCardFront" + account + ".jpg"; no picture is
        // fetched or saved.
        file[k] = QLatin1String(kKinds[k].prefix) + d.doctorAccount + QStringLiteral(".jpg");
        verdict[k] = QString::number(c.isCertified);
        reason[k] = c.remark;
    }

    // Columns and values are two parallel lists: an entry added to one needs its partner at the
    // same position in the other.
    QStringList columns = {"doctor_id", "user_id", "is_usable", "institution_code", "create_time",
                           "doctor_certificate_state", "institution_id"};
    QVariantList values = {
        d.doctorId, d.accountId, QString::number(d.isUsable), d.institutionCode,
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
        d.isCertified, account.belongInstitutionId};
    // Adds 4 columns for each of the 6 kinds to the 7 above, 31 in all. The order within a kind
    // must be the same in both statements.
    for (int k = 0; k < 6; ++k) {
        columns << kKinds[k].picture << QLatin1String(kKinds[k].picture) + "_url"
                << kKinds[k].verdict << kKinds[k].reason;
        values << file[k] << url[k] << verdict[k] << reason[k];
    }
    // One marker per value. Only column names from the constants above enter the SQL text; the
    // platform's data is bound as parameters.
    QStringList markers;
    for (int i = 0; i < values.size(); ++i)
        markers << QStringLiteral("?");

    TDbTransaction tx;
    const int written = DataVisit()->ExecuteSQL(
        QStringLiteral("INSERT INTO tb_dict_doctor (") + columns.join(", ") +
            QStringLiteral(") VALUES (") + markers.join(", ") + QStringLiteral(")"),
        false, true, values);
    // The conditions run from left to right, so Commit is reached only when both writes went
    // through.
    if (written < 0 || saveProfile(d, account, false) < 0 || !tx.Commit())
        return -1;
    return written;
}
