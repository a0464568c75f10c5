/*
 * Holds the behaviour of an order record: copying and clearing it, turning its codes into display
 * texts, masking an anonymous patient's details and naming its table columns. The instance getters
 * pass the record's own fields to the static functions, so the same rules also serve callers that
 * have only a code or a text. The account id and the doctor's ID number are not part of the
 * record; they are read from the run configuration at each call.
 */
#include "uVisitsOrderEntity.h"

#include "uRunConfigEntity.h"

void TVisitsOrderEntity::Assign(const TVisitsOrderEntity* Source)
{
    // A whole-object copy, so a new member is covered without a change here; Init likewise takes
    // its cleared value from the member's default initialiser.
    if (Source && Source != this)
        *this = *Source;
}

void TVisitsOrderEntity::Init()
{
    *this = TVisitsOrderEntity();
}

QString TVisitsOrderEntity::accountId() const
{
    // Follows the present sign-in, not the one at the time the order was filled, so two calls on
    // one order can differ.
    return RunConfig.Snapshot().NowLoginUserID;
}

QString TVisitsOrderEntity::doctor_id_number() const
{
    return RunConfig.Snapshot().DoctorIdNumber;
}

QString TVisitsOrderEntity::item_methodCnName() const
{
    return ItemMethodCnName(item_method);
}

QString TVisitsOrderEntity::MiUnit() const
{
    // Only 1 means points; the default 0 and other values read as money.
    return integralPay == 1 ? QStringLiteral("积分") : QStringLiteral("元");
}

QString TVisitsOrderEntity::patient_id_number() const
{
    return MaskIdNumber(patient_id_number2, is_anonymous);
}

QString TVisitsOrderEntity::patient_real_name() const
{
    return MaskName(patient_real_name2, is_anonymous);
}

QString TVisitsOrderEntity::OrderStatusText(int OrderStatus)
{
    // Expects the local states. The gaps 3 and 4, like 0 of a cleared record, give the default
    // text.
    switch (OrderStatus) {
    case int(TLocalOrderStatus::Finished): return QStringLiteral("已完成");
    case int(TLocalOrderStatus::Cancelled): return QStringLiteral("已取消");
    case int(TLocalOrderStatus::Waiting): return QStringLiteral("待处理");
    case int(TLocalOrderStatus::InConsultation): return QStringLiteral("问诊中");
    default: return QStringLiteral("未知");
    }
}

QString TVisitsOrderEntity::ItemTypeText(int ItemType)
{
    switch (ItemType) {
    case 1: return QStringLiteral("极速问诊");
    case 2: return QStringLiteral("普通问诊");
    case 3: return QStringLiteral("复诊处方");
    default: return QStringLiteral("其他");
    }
}

QString TVisitsOrderEntity::ItemMethodText(int ItemMethod)
{
    switch (ItemMethod) {
    case 1: return QStringLiteral("图文");
    case 2: return QStringLiteral("语音");
    case 3: return QStringLiteral("视频");
    default: return QStringLiteral("其他");
    }
}

QString TVisitsOrderEntity::ItemMethodCnName(int ItemMethod)
{
    switch (ItemMethod) {
    case 1: return QStringLiteral("图文问诊");
    case 2: return QStringLiteral("语音问诊");
    case 3: return QStringLiteral("视频问诊");
    // Spelled "其它" here but "其他" in ItemMethodText, so the two functions' texts are not
    // interchangeable in a comparison.
    default: return QStringLiteral("其它问诊");
    }
}

QString TVisitsOrderEntity::MaskIdNumber(const QString& IdNumber, int IsAnonymous)
{
    // A text that already holds a star counts as masked and is returned as it is, so masking twice
    // gives the same result as masking once.
    if (IsAnonymous != 1 || IdNumber.contains(u'*'))
        return IdNumber;
    // Keeps the first six and last four characters: "123456789012345678" becomes
    // "123456********5678".
    if (IdNumber.size() == 18)
        return IdNumber.left(6) + QString(8, u'*') + IdNumber.right(4);
    if (IdNumber.size() == 15)
        return IdNumber.left(6) + QString(6, u'*') + IdNumber.right(4);
    return IdNumber;
}

QString TVisitsOrderEntity::MaskName(const QString& Name, int IsAnonymous)
{
    if (IsAnonymous != 1 || Name.contains(u'*'))
        return Name;
    // By characters, not UTF-16 units: a name may hold a character beyond
    // the basic plane.
    const QList<uint> chars = Name.toUcs4();
    // Keeps an empty name away from the code below, which reads the first character and would get
    // a star count of -1. A single character has nothing after it to mask.
    if (chars.size() <= 1)
        return Name;
    // The first character stays and each further one becomes a star, so "甲乙丙" gives "甲**". The
    // cast is needed because toUcs4 returns uint while fromUcs4 takes char32_t; both are 32 bits
    // wide here.
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), 1)
        + QString(chars.size() - 1, u'*');
}

const std::vector<TVisitsOrderEntity::TField>& TVisitsOrderEntity::Fields()
{
    using E = TVisitsOrderEntity;
    // Built once, at the first call, and shared by reference afterwards. Each entry ties a column
    // name to a pointer to member whose variant type tells text, integer and decimal apart. The
    // patient entries point at the raw "2" fields, not at the masking getters, so code going
    // through this table handles unmasked values. Members without an entry, such as updateTime
    // (update_time has one), doctorCard or limit, are not reached through it; a new column needs
    // its line here.
    static const std::vector<TField> fields = {
        {"visits_order_id", &E::visits_order_id},
        {"order_no", &E::order_no},
        {"illness_description", &E::illness_description},
        {"medical_history", &E::medical_history},
        {"is_anonymous", &E::is_anonymous},
        {"visits_type", &E::visits_type},
        {"order_status", &E::order_status},
        {"order_auto_cancel_cause", &E::order_auto_cancel_cause},
        {"order_amount", &E::order_amount},
        {"valid_duration", &E::valid_duration},
        {"item_type", &E::item_type},
        {"item_method", &E::item_method},
        {"expert_level", &E::expert_level},
        {"status", &E::status},
        {"is_usable", &E::is_usable},
        {"create_time", &E::create_time},
        {"update_time", &E::update_time},
        {"dapp_user_id", &E::dapp_user_id},
        {"visits_record_id", &E::visits_record_id},
        {"visits_time", &E::visits_time},
        {"outpatient_no", &E::outpatient_no},
        {"record_no", &E::record_no},
        {"interrogation_access_duration", &E::interrogation_access_duration},
        {"patient_age", &E::patient_age},
        {"patient_sex", &E::patient_sex},
        {"visits_start_time", &E::visits_start_time},
        {"grab_msg", &E::grab_msg},
        {"amount_doctor_obtain", &E::amount_doctor_obtain},
        {"patient_id_number2", &E::patient_id_number2},
        {"patient_real_name2", &E::patient_real_name2},
        {"integralPay", &E::integralPay},
        {"institution_id", &E::institution_id},
        {"video_voice_begin_time", &E::video_voice_begin_time},
        {"video_voice_end_time", &E::video_voice_end_time},
        {"voice_count", &E::voice_count},
        {"used_time_long", &E::used_time_long},
        {"visits_end_time", &E::visits_end_time},
    };
    return fields;
}
