// The order record: masking of anonymous patients, the codes' texts, the
// computed fields, Assign and Init.
#include "uRunConfigEntity.h"
#include "uVisitsOrderEntity.h"

#include <gtest/gtest.h>

// Masking happens when a value is asked for: patient_id_number() and patient_real_name() build the
// shown text from the stored fields ending in 2. Those fields keep the full values, so turning
// is_anonymous off shows them again.
TEST(OrderRecord, AnonymousPatientsAreMasked)
{
    struct Case {
        const char* what;
        // Only 1 masks. 0 and the -1 of a message without the flag both show the patient in full.
        int anonymous;
        QString id;
        // The first 6 and last 4 characters stay. For 18 characters that is 6 + 8 + 4 = 18; for 15
        // it is 6 + 6 + 4 = 16, so the shown text is one longer than the stored one:
        // 110101900307123 becomes 110101, six stars, 7123. A text that already holds a star is
        // passed through, so masking twice changes nothing.
        QString idShown;
        QString name;
        // The first character stays and each later one becomes a star, so a one-character name is
        // shown whole. Characters count, not UTF-16 units: in the last case the first character
        // takes two units in a QString and must not be cut in half.
        QString nameShown;
    } cases[] = {
        {"18 characters: 6, eight *, 4", 1, "110101199003071234", "110101********1234", "张三丰", "张**"},
        {"15 characters: 6, six *, 4 (16 in all)", 1, "110101900307123", "110101******7123", "李四", "李*"},
        {"other lengths unchanged (16)", 1, "1101011990030712", "1101011990030712", "王", "王"},
        {"other lengths unchanged (17)", 1, "11010119900307123", "11010119900307123", "", ""},
        {"other lengths unchanged (19)", 1, "1101011990030712345", "1101011990030712345", "", ""},
        {"other lengths unchanged (14)", 1, "11010190030712", "11010190030712", "", ""},
        {"already masked", 1, "110101********1234", "110101********1234", "张*", "张*"},
        {"a star anywhere", 1, "11010119900307123*", "11010119900307123*", "欧*阳", "欧*阳"},
        {"not anonymous", 0, "110101199003071234", "110101199003071234", "张三丰", "张三丰"},
        {"anonymous flag missing (-1)", -1, "110101900307123", "110101900307123", "张三丰", "张三丰"},
        {"empty", 1, "", "", "", ""},
        {"a name beyond the basic plane", 1, "x", "x", QString::fromUtf8("\xF0\xA0\x80\x80" "三"), QString::fromUtf8("\xF0\xA0\x80\x80" "*")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TVisitsOrderEntity o;
        o.is_anonymous = k.anonymous;
        o.patient_id_number2 = k.id;
        o.patient_real_name2 = k.name;
        EXPECT_EQ(o.patient_id_number(), k.idShown);
        EXPECT_EQ(o.patient_real_name(), k.nameShown);
        // The length check applies only where masking really happens: a 15-character number
        // without a star.
        if (k.anonymous == 1 && k.id.size() == 15 && !k.id.contains('*'))
            EXPECT_EQ(o.patient_id_number().size(), 16);
        // The stored values stay unmasked.
        EXPECT_EQ(o.patient_id_number2, k.id);
    }
}

TEST(OrderRecord, CodesHaveTheirTexts)
{
    const struct {
        // The same number is put through unrelated code lists: 3 is an unknown status, yet a valid
        // type and method. 0 and -1, the empty and the missing value, must fall to the default
        // text in each list.
        int code;
        const char* status;
        const char* type;
        const char* method;
        const char* methodName;
    } cases[] = {
        {1, "已完成", "极速问诊", "图文", "图文问诊"},
        {2, "已取消", "普通问诊", "语音", "语音问诊"},
        {3, "未知", "复诊处方", "视频", "视频问诊"},
        {5, "待处理", "其他", "其他", "其它问诊"},
        {6, "问诊中", "其他", "其他", "其它问诊"},
        {0, "未知", "其他", "其他", "其它问诊"},
        {-1, "未知", "其他", "其他", "其它问诊"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.code);
        EXPECT_EQ(TVisitsOrderEntity::OrderStatusText(k.code), QString::fromUtf8(k.status));
        EXPECT_EQ(TVisitsOrderEntity::ItemTypeText(k.code), QString::fromUtf8(k.type));
        EXPECT_EQ(TVisitsOrderEntity::ItemMethodText(k.code), QString::fromUtf8(k.method));
        TVisitsOrderEntity o;
        o.item_method = k.code;
        // The long name has a default of its own, 其它问诊, spelled with 它 where the short text has 他.
        EXPECT_EQ(o.item_methodCnName(), QString::fromUtf8(k.methodName));
    }
    // The numbers are pinned because order_status holds them as plain integers in messages and
    // tables; renumbering the enum would give stored orders another meaning.
    EXPECT_EQ(int(TLocalOrderStatus::Finished), 1);
    EXPECT_EQ(int(TLocalOrderStatus::Cancelled), 2);
    EXPECT_EQ(int(TLocalOrderStatus::Waiting), 5);
    EXPECT_EQ(int(TLocalOrderStatus::InConsultation), 6);
}

TEST(OrderRecord, ComputedFieldsFollowTheSignedInDoctor)
{
    // The record holds no copy of these two values; its accessors look them up in RunConfig when
    // called.
    RunConfig.NowLoginUserID = QStringLiteral("ACC-7");
    RunConfig.DoctorIdNumber = QStringLiteral("DOC-7");
    TVisitsOrderEntity o;
    EXPECT_EQ(o.accountId(), "ACC-7");
    EXPECT_EQ(o.doctor_id_number(), "DOC-7");
    // A worker thread reads the same through the published copy.
    QString fromWorker;
    // Joined at once, so the lambda's references are still valid while it runs and fromWorker is
    // complete before it is compared.
    std::thread([&] { fromWorker = o.doctor_id_number(); }).join();
    EXPECT_EQ(fromWorker, "DOC-7");
    // Only 1 means points; 0, the missing -1 and an unknown 2 all fall back to 元.
    for (auto [pay, unit] : {std::pair{1, "积分"}, std::pair{0, "元"}, std::pair{-1, "元"}, std::pair{2, "元"}}) {
        o.integralPay = pay;
        EXPECT_EQ(o.MiUnit(), QString::fromUtf8(unit)) << pay;
    }
}

TEST(OrderRecord, AssignCopiesEveryFieldAndInitEmptiesThem)
{
    TVisitsOrderEntity a;
    int n = 1;
    // Goes through the record's own field table, so a field added there is covered by this test
    // without a change here.
    for (const auto& f : TVisitsOrderEntity::Fields())
        std::visit([&](auto m) {
            using T = std::remove_cvref_t<decltype(a.*m)>;
            // The branch is chosen at compile time from the field's type. Whatever is neither text
            // nor int lands in the TDecimal branch, so a field of another type needs a branch of
            // its own.
            if constexpr (std::is_same_v<T, QString>) a.*m = QStringLiteral("v%1").arg(n);
            else if constexpr (std::is_same_v<T, int>) a.*m = n;
            else a.*m = TDecimal(n);
        }, f.member);
    // hasEmr is a bool, which the branches above do not provide for, so it is set and checked by
    // name, like the fields after it.
    a.hasEmr = true;
    a.limit = 7;
    a.offset = 8;
    a.whoCancelVisit = 9;
    a.confirmDisease = "cd";
    a.updateTime = "ut";
    a.vo_id = "vo";
    a.payAccountType = 3;

    TVisitsOrderEntity b;
    b.Assign(&a);
    b.Assign(nullptr); // no source: nothing changes
    // Checked after both calls, so a null source that cleared the record would show up here.
    EXPECT_TRUE(b.hasEmr);
    EXPECT_EQ(b.limit, 7);
    EXPECT_EQ(b.whoCancelVisit, 9);
    EXPECT_EQ(b.confirmDisease, "cd");
    EXPECT_EQ(b.vo_id, "vo");
    EXPECT_EQ(b.payAccountType, 3);
    for (const auto& f : TVisitsOrderEntity::Fields())
        std::visit([&](auto m) { EXPECT_TRUE(a.*m == b.*m) << f.name; }, f.member);

    b.Init();
    EXPECT_FALSE(b.hasEmr);
    // Init gives 0, not the -1 the message reader writes for a missing integer.
    EXPECT_EQ(b.limit, 0);
    EXPECT_EQ(b.vo_id, "");
    for (const auto& f : TVisitsOrderEntity::Fields())
        std::visit([&](auto m) {
            using T = std::remove_cvref_t<decltype(b.*m)>;
            // T() is the empty text, 0 or the zero amount, depending on the field's type.
            EXPECT_TRUE(b.*m == T()) << f.name;
        }, f.member);
}
