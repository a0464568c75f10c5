#pragma once
// One consultation order: the record that the broker messages, the local
// order tables and the platform's order detail fill, with the order states
// and codes every part of the order messaging uses.
#include "uDecimal.h"

#include <QString>

#include <variant>
#include <vector>

// Local order states (order_status of the local tables). The platform's own
// states arrive in orderStatus of its messages and are not these.
enum class TLocalOrderStatus : int {
    Finished = 1,       // consultation finished
    Cancelled = 2,      // order cancelled
    Waiting = 5,        // accepted, consultation not started
    InConsultation = 6, // consultation in progress
};

class TVisitsOrderEntity {
public:
    TDecimal amount_doctor_obtain;
    QString confirmDisease;
    QString create_time;
    QString dapp_user_id;
    QString doctorCard;
    QString drugHistory;
    int expert_level = 0;
    QString grab_msg;
    bool hasEmr = false;
    QString illness_description;
    QString institution_id;
    int integralPay = 0;
    int interrogation_access_duration = 0;
    int is_anonymous = 0;
    int is_usable = 0;
    int item_method = 0;
    int item_type = 0;
    int limit = 0;
    QString medical_history;
    int offset = 0;
    TDecimal order_amount;
    int order_auto_cancel_cause = 0;
    QString order_no;
    int order_status = 0;
    QString outpatient_no;
    QString patient_age;
    QString patient_id_number2;
    QString patient_real_name2;
    QString patient_sex;
    int payAccountType = 0;
    QString record_no;
    int status = 0;
    QString updateTime;
    QString update_time;
    int used_time_long = 0;
    int valid_duration = 0;
    QString video_voice_begin_time;
    QString video_voice_end_time;
    QString visits_end_time;
    QString visits_order_id;
    QString visits_record_id;
    QString visits_start_time;
    QString visits_time;
    int visits_type = 0;
    int voice_count = 0;
    QString vo_id;
    int whoCancelVisit = 0;

    // Copies every stored field; a missing source changes nothing.
    void Assign(const TVisitsOrderEntity* Source);
    // Every field empty: numbers 0, texts empty, hasEmr false.
    void Init();

    // The signed-in account id and the signed-in doctor's ID number.
    QString accountId() const;
    QString doctor_id_number() const;
    // 1 "图文问诊", 2 "语音问诊", 3 "视频问诊", else "其它问诊".
    QString item_methodCnName() const;
    // "积分" for an order paid in points, else "元".
    QString MiUnit() const;
    // The patient's ID number and name as shown: masked for anonymous patients.
    QString patient_id_number() const;
    QString patient_real_name() const;

    // The texts of the order lists.
    static QString OrderStatusText(int OrderStatus);
    static QString ItemTypeText(int ItemType);
    static QString ItemMethodText(int ItemMethod);
    static QString ItemMethodCnName(int ItemMethod);
    // The masking rules of an anonymous patient's ID number and name.
    static QString MaskIdNumber(const QString& IdNumber, int IsAnonymous);
    static QString MaskName(const QString& Name, int IsAnonymous);

    // The stored fields that are columns of the order tables, by column name.
    using TMember = std::variant<QString TVisitsOrderEntity::*, int TVisitsOrderEntity::*,
                                 TDecimal TVisitsOrderEntity::*>;
    struct TField {
        const char* name;
        TMember member;
    };
    static const std::vector<TField>& Fields();
};
