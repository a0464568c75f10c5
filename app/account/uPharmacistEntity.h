/*
 * Carries one pharmacist's row as plain values, which Assign copies in full.
 */
#pragma once
// One pharmacist of tb_pharmacist_list; pharmacist_default 1 marks the
// institution's default pharmacist.
#include <QString>

class TPharmacistEntity {
public:
    QString create_time;
    QString create_user;
    QString institution_code;
    QString institution_id;
    QString pharmacist_card_no;
    // Starts at 0, so a newly made record does not pass for the default pharmacist before it is
    // filled.
    int pharmacist_default = 0;
    QString pharmacist_id;
    QString pharmacist_name;
    QString pharmacist_signature_filename;
    QString pharmacist_signature_url;
    QString update_time;
    QString update_user;

    void Assign(const TPharmacistEntity& source) { *this = source; }
};
