#pragma once
// One row of tb_dict_institution: the institution's identity, region and
// address with its map position, five licence pictures with their addresses,
// the platform's verdict on each with its reason, and the login name of its
// head. institution_status (0 certified, 1 not) is no column of the table:
// the certification status query fills it.
#include <QDateTime>
#include <QString>

class TInstitutionEntity {
public:
    QString Institution_id;
    QString institution_code;
    QString institution_name;
    QString institution_intro;
    QString institution_principal;
    QString py_code;
    QString wb_code;
    QString is_usable;
    QDateTime create_time;
    QDateTime update_time;
    QString institution_level;
    QString institution_class;
    QString institution_county_id;
    QString institution_region1;
    QString institution_region2;
    QString institution_region3;
    QString institution_address;
    QString business_license;
    QString drug_run_licence;
    QString gsp;
    QString signet;
    QString business_license_url;
    QString drug_run_licence_url;
    QString gsp_url;
    QString signet_url;
    QString legal_account;
    QString business_license_isCertified;
    QString drug_run_licence_isCertified;
    QString gsp_isCertified;
    QString signet_isCertified;
    QString region_code;
    QString region_longitude;
    QString region_latitude;
    QString agency_practice;
    QString agency_practice_url;
    QString agency_practice_isCertified;
    QString business_license_reason;
    QString drug_run_licence_reason;
    QString gsp_reason;
    QString agency_practice_reason;
    int institution_status = 0;
    QString signet_reason;

    // Copies every field except institution_status.
    void Assign(const TInstitutionEntity& source);

    // Licence kinds 1 to 5 of the platform: the verdict and reason of that
    // kind; nullptr for any other kind.
    QString* Verdict(int kind);
    QString* Reason(int kind);
};
