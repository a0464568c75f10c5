/*
 * Stores and reads an institution's row with its licence pictures and verdicts. A first save sorts
 * the platform's certificates into five slots, looks up the map position of the address, then
 * inserts the row and sets the operator's institution status in one transaction. A later status
 * change takes an entity, such as one read by institution code, and writes its verdicts and
 * reasons along with the signed-in operator's status. Failures come back as -1, nullptr or false,
 * depending on the method.
 */
#include "utb_dict_institutionDao.h"

#include "utb_dict_operatorDao.h"

#include "uSyncAccountInfoEntity.h"

#include "commfun.h"
#include "uDbConnection.h"
#include "uIDataVisit.h"
#include "uLogger.h"
#include "uRunConfigEntity.h"

#include <QDateTime>

namespace {

// Licence kinds 1 to 5 of the platform: column stem and picture prefix.
struct Kind {
    // The plain stem is the picture column; _url, _isCertified and _reason are appended for the
    // other three. That works here because the column names share one spelling.
    const char* stem;
    const char* prefix;
};
// The index is the platform's kind minus 1, so the entries must not be reordered.
const Kind kKinds[5] = {
    {"business_license", "BusinessLicense"},
    {"drug_run_licence", "DrugRunLicence"},
    {"gsp", "Gsp"},
    {"signet", "Signet"},
    {"agency_practice", "AgencyPractice"},
};

// What one licence kind puts into the row. It stays empty for a kind the platform did not send.
struct Picture {
    QString file, url, verdict, reason;
};

} // namespace

// Inserts the institution once. Returns 0 without writing when the id already has a row, -1 on
// failure, otherwise the result of the insert.
int Ttb_dict_institutionDao::Saveinstitution(const TAccountInfoEntity& account,
                                             const TinstitutionDetail& d,
                                             const QList<TinstitutionCertificate>& certificates)
{
    const int existing = DataVisit()->ShowRecordCount(
        QStringLiteral("SELECT Institution_id FROM tb_dict_institution WHERE Institution_id = ?"), 0,
        {d.institutionId});
    // Kept apart from the "exists" case: a failed check has to be reported as an error, not as 0.
    if (existing < 0)
        return -1;
    if (existing > 0)
        return 0;

    Picture pics[5];
    for (const TinstitutionCertificate& c : certificates) {
        bool ok = false;
        const int type = c.certificateType.trimmed().toInt(&ok);
        // Drops text that is not a number and kinds outside 1 to 5, so the index below stays
        // within pics. Type "2" goes to pics[1], and with institution code "A7" its file is
        // DrugRunLicenceA7.jpg. A repeated kind overwrites the earlier entry.
        if (!ok || type < 1 || type > 5)
            continue;
        Picture& p = pics[type - 1];
        p.url = c.certificateData;
        p.file = QLatin1String(kKinds[type - 1].prefix) + d.institutionCode + QStringLiteral(".jpg");
        p.verdict = QString::number(c.isCertified);
        p.reason = c.remark;
    }

    // The map position of the address: "longitude,latitude".
    const QString location = GetAddrLocation(d.institutionRegion1 + d.institutionRegion2 +
                                             d.institutionRegion3 + d.institutionAddress);
    // "116.4,39.9" splits into longitude 116.4 and latitude 39.9. Without a comma the whole text
    // counts as longitude and latitude falls back to "0"; an empty answer gives "0" for both.
    const int comma = location.indexOf(QLatin1Char(','));
    QString longitude = comma >= 0 ? location.left(comma) : location;
    QString latitude = comma >= 0 ? location.mid(comma + 1) : QString();
    if (longitude.isEmpty())
        longitude = QStringLiteral("0");   // the geocoder did not answer
    if (latitude.isEmpty())
        latitude = QStringLiteral("0");

    QStringList columns = {
        "Institution_id", "institution_code", "institution_name", "institution_intro",
        "institution_principal", "py_code", "wb_code", "is_usable", "create_time",
        "institution_level", "institution_class", "institution_county_id", "institution_region1",
        "institution_region2", "institution_region3", "institution_address", "legal_account",
        "region_code", "region_longitude", "region_latitude"};
    // Has to follow the column list above position by position: 20 fixed values here, then 5 kinds
    // of 4, so 40 in all. The empty strings hold the places of intro, principal, level, class and
    // county, which the platform detail does not supply.
    QVariantList values = {
        d.institutionId, d.institutionCode, d.institutionName, QString(), QString(),
        GetPYCode(d.institutionName), GetWBCode(d.institutionName), QStringLiteral("1"),
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), QString(),
        QString(), QString(), d.institutionRegion1, d.institutionRegion2, d.institutionRegion3,
        d.institutionAddress, d.legalAccount, d.regionCode, longitude, latitude};
    // Appends names and values in the same pass and in the same order (picture, address, verdict,
    // reason), which keeps the two lists aligned.
    for (int i = 0; i < 5; ++i) {
        const QString stem = QLatin1String(kKinds[i].stem);
        columns << stem << stem + "_url" << stem + "_isCertified" << stem + "_reason";
        values << pics[i].file << pics[i].url << pics[i].verdict << pics[i].reason;
    }
    // Counted from the values, so the placeholders always match what is bound.
    QStringList markers;
    for (int i = 0; i < values.size(); ++i)
        markers << QStringLiteral("?");

    // From here on both tables belong together; each failure returns before Commit, so a new
    // institution row is not committed without its operator status.
    TDbTransaction tx;
    const int written = DataVisit()->ExecuteSQL(
        QStringLiteral("INSERT INTO tb_dict_institution (") + columns.join(", ") +
            QStringLiteral(") VALUES (") + markers.join(", ") + QStringLiteral(")"),
        false, true, values);
    if (written < 0)
        return -1;
    // Uses the overall certification of the institution, not the verdicts of the single licences.
    if (Ttb_dict_operatorDao().UpdateInstitutionStatus(account.accountId, QString::number(d.isCertified)) < 0)
        return -1;
    if (!tx.Commit())
        return -1;
    // The result of the INSERT alone; the operator update is not counted.
    return written;
}

std::unique_ptr<TInstitutionEntity> Ttb_dict_institutionDao::QueryByInstitutionCode(const QString& institution_code)
{
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT Institution_id, institution_code, institution_name, institution_intro, "
                       "institution_principal, py_code, wb_code, is_usable, create_time, update_time, "
                       "institution_level, institution_class, institution_county_id, institution_region1, "
                       "institution_region2, institution_region3, institution_address, business_license, "
                       "drug_run_licence, gsp, signet, business_license_url, drug_run_licence_url, gsp_url, "
                       "signet_url, legal_account, business_license_isCertified, drug_run_licence_isCertified, "
                       "gsp_isCertified, signet_isCertified, region_code, region_longitude, region_latitude, "
                       "agency_practice, agency_practice_url, agency_practice_isCertified, business_license_reason, "
                       "drug_run_licence_reason, gsp_reason, agency_practice_reason, signet_reason "
                       "FROM tb_dict_institution WHERE institution_code = ? LIMIT 1"),
        0, {institution_code});
    // No row and a failed query look the same to the caller.
    if (!q || !q->next())
        return nullptr;
    auto e = std::make_unique<TInstitutionEntity>();
    // Position in the SELECT list, advanced by each read. A column added to the query needs its
    // read at the same place below, otherwise all later fields shift by one. The agency_practice
    // columns come after the region columns in both lists, apart from the other licences.
    int i = 0;
    const auto text = [&] { return q->value(i++).toString(); };
    e->Institution_id = text();
    e->institution_code = text();
    e->institution_name = text();
    e->institution_intro = text();
    e->institution_principal = text();
    e->py_code = text();
    e->wb_code = text();
    e->is_usable = text();
    // The two times are read as QDateTime, outside the text helper, but have to advance i as well.
    e->create_time = q->value(i++).toDateTime();
    e->update_time = q->value(i++).toDateTime();
    e->institution_level = text();
    e->institution_class = text();
    e->institution_county_id = text();
    e->institution_region1 = text();
    e->institution_region2 = text();
    e->institution_region3 = text();
    e->institution_address = text();
    e->business_license = text();
    e->drug_run_licence = text();
    e->gsp = text();
    e->signet = text();
    e->business_license_url = text();
    e->drug_run_licence_url = text();
    e->gsp_url = text();
    e->signet_url = text();
    e->legal_account = text();
    e->business_license_isCertified = text();
    e->drug_run_licence_isCertified = text();
    e->gsp_isCertified = text();
    e->signet_isCertified = text();
    e->region_code = text();
    e->region_longitude = text();
    e->region_latitude = text();
    e->agency_practice = text();
    e->agency_practice_url = text();
    e->agency_practice_isCertified = text();
    e->business_license_reason = text();
    e->drug_run_licence_reason = text();
    e->gsp_reason = text();
    e->agency_practice_reason = text();
    e->signet_reason = text();
    DataVisit()->CloseDataSet(q.get());
    return e;
}

// Writes verdicts and reasons as they stand in the entity, without filling in empty ones. False
// for a null entity or when a statement or the commit fails.
bool Ttb_dict_institutionDao::UpdateInstitutionCertifiedStatus(TInstitutionEntity* e)
{
    if (!e)
        return false;
    TDbTransaction tx;
    // The values follow the order of the SET clause, with institution_code last for the WHERE. In
    // the reasons agency_practice comes before signet, while in the verdicts it comes after.
    if (DataVisit()->ExecuteSQL(
            QStringLiteral("UPDATE tb_dict_institution SET business_license_isCertified = ?, "
                           "drug_run_licence_isCertified = ?, gsp_isCertified = ?, signet_isCertified = ?, "
                           "agency_practice_isCertified = ?, business_license_reason = ?, drug_run_licence_reason = ?, "
                           "gsp_reason = ?, agency_practice_reason = ?, signet_reason = ? WHERE institution_code = ?"),
            false, true,
            {e->business_license_isCertified, e->drug_run_licence_isCertified, e->gsp_isCertified,
             e->signet_isCertified, e->agency_practice_isCertified, e->business_license_reason,
             e->drug_run_licence_reason, e->gsp_reason, e->agency_practice_reason, e->signet_reason,
             e->institution_code})
        < 0)
        return false;
    // Finds the operator by the signed-in login name, not by institution, so other operators of
    // the same institution keep their status unless they share that name.
    if (DataVisit()->ExecuteSQL(
            QStringLiteral("UPDATE tb_dict_operator SET institution_status = ? WHERE login_name = ?"), false, true,
            {QString::number(e->institution_status), QString(RunConfig.NowDoctor_loginName)})
        < 0)
        return false;
    return tx.Commit();
}
