#pragma once
// One row of tb_dict_doctor: a practitioner's six certificate pictures, their
// addresses on the platform, the platform's verdict on each with its reason,
// and the overall state (0 certified, 1 not).
#include <QDateTime>
#include <QString>

class Ttb_dict_doctorEntity {
public:
    QString doctor_id;
    QString user_id;
    QString is_usable;
    QString institution_code;
    QDateTime update_time;
    QDateTime create_time;
    QString idcard_front;
    QString idcard_rear;
    QString doctor_license;
    QString user_signature;
    QString tech_certificate;
    QString doctor_certificate;
    QString idcard_front_url;
    QString idcard_rear_url;
    QString doctor_license_url;
    QString user_signature_url;
    QString tech_certificate_url;
    QString doctor_certificate_url;
    int doctor_certificate_state = 0;
    // Verdicts as decimal text: "0" passed, anything else not passed.
    QString idcard_front_isCertified;
    QString idcard_rear_isCertified;
    QString user_signature_isCertified;
    QString doctor_License_isCertified;
    QString doctor_Certificate_isCertified;
    QString tech_Certificate_isCertified;
    QString idcard_front_reason;
    QString idcard_rear_reason;
    QString user_signature_reason;
    QString doctor_License_reason;
    QString doctor_Certificate_reason;
    QString institution_id;
    QString tech_Certificate_reason;

    void Assign(const Ttb_dict_doctorEntity& source) { *this = source; }

    // Certificate kinds 1 to 6 of the platform: the verdict and reason of
    // that kind; nullptr for any other kind.
    QString* Verdict(int kind);
    QString* Reason(int kind);
};
