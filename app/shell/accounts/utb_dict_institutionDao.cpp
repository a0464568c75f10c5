/*
 * Stores an institution when it is first seen, with its licences, search codes and map position in
 * one wide row. Licences are sorted into slots by kind and the address is turned into coordinates
 * before anything is written. The insert and the status in the account's operator row then share
 * one transaction. An institution that already has a row ends the call early, so neither its data
 * nor the account's status is changed.
 */
#include "utb_dict_institutionDao.h"

#include "utb_dict_operatorDao.h"

#include "uSyncAccountInfoEntity.h"

#include "commfun.h"
#include "uDbConnection.h"
#include "uIDataVisit.h"
#include "uLogger.h"

#include <QDateTime>

namespace {

// Licence kinds 1 to 5 of the platform: column stem and picture prefix.
struct Kind {
    const char* stem;
    const char* prefix;
};
// Licence type n is entry n - 1, and the same index is used for the pics array below. The stem
// also forms the names of three further columns, so it must match the table's spelling.
const Kind kKinds[5] = {
    {"business_license", "BusinessLicense"},
    {"drug_run_licence", "DrugRunLicence"},
    {"gsp", "Gsp"},
    {"signet", "Signet"},
    {"agency_practice", "AgencyPractice"},
};

// What one licence kind contributes to the row; a slot that is never filled holds four empty
// texts.
struct Picture {
    QString file, url, verdict, reason;
};

} // namespace

int Ttb_dict_institutionDao::Saveinstitution(const TAccountInfoEntity& account,
                                             const TinstitutionDetail& d,
                                             const QList<TinstitutionCertificate>& certificates)
{
    // Negative means the check itself failed and is reported as such; a row that exists gives 0,
    // which callers can take as success.
    const int existing = DataVisit()->ShowRecordCount(
        QStringLiteral("SELECT Institution_id FROM tb_dict_institution WHERE Institution_id = ?"), 0,
        {d.institutionId});
    if (existing < 0)
        return -1;
    if (existing > 0)
        return 0;

    Picture pics[5];
    for (const TinstitutionCertificate& c : certificates) {
        bool ok = false;
        // Type "5" goes to slot 4; text that is not a number, or lies outside 1 to 5, is skipped
        // so that it cannot index past the array. Of two licences with the same type the later one
        // stays.
        const int type = c.certificateType.trimmed().toInt(&ok);
        if (!ok || type < 1 || type > 5)
            continue;
        Picture& p = pics[type - 1];
        p.url = c.certificateData;
        // The institution code keeps the names of different institutions apart: code "A1" gives
        // "BusinessLicense" + "A1" + ".jpg".
        p.file = QLatin1String(kKinds[type - 1].prefix) + d.institutionCode + QStringLiteral(".jpg");
        p.verdict = QString::number(c.isCertified);
        p.reason = c.remark;
    }

    // The map position of the address: "longitude,latitude".
    const QString location = GetAddrLocation(d.institutionRegion1 + d.institutionRegion2 +
                                             d.institutionRegion3 + d.institutionAddress);
    // "116.4,39.9" splits into longitude "116.4" and latitude "39.9". Text without a comma is
    // taken whole as the longitude and the latitude becomes "0"; an empty answer gives "0" for
    // both.
    const int comma = location.indexOf(QLatin1Char(','));
    QString longitude = comma >= 0 ? location.left(comma) : location;
    QString latitude = comma >= 0 ? location.mid(comma + 1) : QString();
    if (longitude.isEmpty())
        longitude = QStringLiteral("0");   // the geocoder did not answer
    if (latitude.isEmpty())
        latitude = QStringLiteral("0");

    // These 20 names pair by position with the 20 values below. Introduction, principal, level,
    // class and county id are written as empty texts.
    QStringList columns = {
        "Institution_id", "institution_code", "institution_name", "institution_intro",
        "institution_principal", "py_code", "wb_code", "is_usable", "create_time",
        "institution_level", "institution_class", "institution_county_id", "institution_region1",
        "institution_region2", "institution_region3", "institution_address", "legal_account",
        "region_code", "region_longitude", "region_latitude"};
    QVariantList values = {
        d.institutionId, d.institutionCode, d.institutionName, QString(), QString(),
        GetPYCode(d.institutionName), GetWBCode(d.institutionName), QStringLiteral("1"),
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), QString(),
        QString(), QString(), d.institutionRegion1, d.institutionRegion2, d.institutionRegion3,
        d.institutionAddress, d.legalAccount, d.regionCode, longitude, latitude};
    // Each stem yields four columns: "gsp" gives gsp, gsp_url, gsp_isCertified and gsp_reason. The
    // five kinds bring the row to 40 columns.
    for (int i = 0; i < 5; ++i) {
        const QString stem = QLatin1String(kKinds[i].stem);
        columns << stem << stem + "_url" << stem + "_isCertified" << stem + "_reason";
        values << pics[i].file << pics[i].url << pics[i].verdict << pics[i].reason;
    }
    QStringList markers;
    for (int i = 0; i < values.size(); ++i)
        markers << QStringLiteral("?");

    // Opened only now, after the address lookup, so the transaction does not stay open while the
    // geocoder is answering.
    TDbTransaction tx;
    const int written = DataVisit()->ExecuteSQL(
        QStringLiteral("INSERT INTO tb_dict_institution (") + columns.join(", ") +
            QStringLiteral(") VALUES (") + markers.join(", ") + QStringLiteral(")"),
        false, true, values);
    if (written < 0)
        return -1;
    // A failure here returns before Commit, so the new institution row is not committed without
    // the account's status.
    if (Ttb_dict_operatorDao().UpdateInstitutionStatus(account.accountId, QString::number(d.isCertified)) < 0)
        return -1;
    if (!tx.Commit())
        return -1;
    return written;
}
