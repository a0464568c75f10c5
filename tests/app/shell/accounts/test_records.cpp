// Account records, platform replies and the rights catalogue.
#include "uAccountEntity.h"
#include "uDoctorEntity.h"
#include "uRightsCatalogue.h"
#include "uSyncAccountInfoEntity.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Malformed text gives an empty object rather than an error, so a typo in a JSON literal shows up
// as missing members.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

TEST(RightsCatalogue, HoldsEightGroupsAndThirtyEightRights)
{
    EXPECT_EQ(RightsCatalogue().size(), 8);
    QStringList all = AllRights();
    EXPECT_EQ(all.size(), 38);
    // removeDuplicates returns how many entries it dropped, so 0 means the 38 names are distinct.
    EXPECT_EQ(all.removeDuplicates(), 0);
    EXPECT_EQ(all.first(), QStringLiteral("门诊就诊"));
    EXPECT_EQ(all.last(), QStringLiteral("系统设置"));
    for (const char* hidden : {"基础字典", "收费项目", "药剂师管理"})
        EXPECT_FALSE(all.contains(QString::fromUtf8(hidden))) << hidden;
    for (const char* held : {"挂号费维护", "账号管理", "账户管理", "机构管理", "诊所设置"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(held))) << held;
}

TEST(AccountEntity, AssignCopiesEveryValueAndRefusesNothing)
{
    TAccountEntity a;
    a.accEmail = "a@b.c"; a.accName = "张三"; a.account = "zs"; a.accountId = "ID1";
    a.accPhone = "13800000000"; a.accToken = "t1"; a.accUrl = "u"; a.belongInstitutionId = "I1";
    a.clientIp = "1.2.3.4"; a.createTime = "c"; a.createUserId = "cu"; a.curflag = 3;
    a.doctorId = "D1"; a.isDelete = 1; a.isUsable = 1; a.loginTime = "l"; a.operatorStr = "op";
    a.password = "P"; a.remark = "r"; a.responsibleInstitutionId = "R"; a.dataSource = "s";
    a.token = "tk"; a.updateTime = "ut"; a.updateUserId = "uu";
    TAccountEntity b;
    b.Assign(&a);
    EXPECT_EQ(b.accEmail, a.accEmail);
    EXPECT_EQ(b.curflag, 3);
    EXPECT_EQ(b.isDelete, 1);
    EXPECT_EQ(b.operatorStr, "op");
    EXPECT_EQ(b.dataSource, "s");
    EXPECT_EQ(b.updateUserId, "uu");
    // Assign takes a pointer here, and null is answered with an exception, not with a silent
    // no-op.
    EXPECT_THROW(b.Assign(nullptr), std::invalid_argument);
}

// Assign overwrites the plain fields but adds to priceItemList: one item already in dst plus two
// from src gives 3, with dst's own item still at index 0 and the 6.0 item at index 2. Assigning
// twice to one object would therefore pile up items.
TEST(DoctorEntity, AssignAppendsPriceItems)
{
    TDoctorEntity src;
    src.doctorCard = "110101199001011234";
    src.isCertified = 2;
    src.priceItemList = {{1, 2, 3.5}, {4, 5, 6.0}};
    TDoctorEntity dst;
    dst.priceItemList = {{9, 9, 9.0}};
    dst.Assign(src);
    EXPECT_EQ(dst.doctorCard, src.doctorCard);
    EXPECT_EQ(dst.isCertified, 2);
    ASSERT_EQ(dst.priceItemList.size(), 3);
    EXPECT_EQ(dst.priceItemList[0].itemMethod, 9);
    EXPECT_EQ(dst.priceItemList[2].totalPrice, 6.0);
}

TEST(SyncAccountReplies, LoginReplyIsReadByMemberName)
{
    TLoginRsponse r;
    r.readJson(parse(R"({"code":"0","message":"ok","ok":true,
        "data":{"accountId":"A1","account":"doc","accName":"王医生","isUsable":"1",
                "curflag":2,"operator":"sys","source":"web","doctorId":null,
                "belongInstitutionId":"I1","accPhone":13800000000}})"));
    // The code arrives as the text "0" and is still read as a number.
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.hasData);
    EXPECT_EQ(r.data.accountId, "A1");
    EXPECT_EQ(r.data.accName, QStringLiteral("王医生"));
    EXPECT_EQ(r.data.isUsable, 1);        // number given as text
    EXPECT_EQ(r.data.curflag, 2);
    EXPECT_EQ(r.data.operator_, "sys");
    EXPECT_EQ(r.data.source, "web");
    EXPECT_TRUE(r.data.doctorId.isEmpty()); // null stays empty
    EXPECT_EQ(r.data.accPhone, "13800000000"); // text given as a number
}

TEST(SyncAccountReplies, CodesAndMissingMembers)
{
    struct Case { const char* json; int code; bool ok; bool hasData; };
    // Text that is no number, such as abc, and the fraction 1.5 both read as code 0. The text true
    // counts as a true flag. An empty data object sets hasData, while null or a missing member
    // does not.
    const Case cases[] = {
        {R"({"code":0})", 0, false, false},
        {R"({"code":"abc","ok":"true"})", 0, true, false},
        {R"({"code":500,"ok":false,"data":null})", 500, false, false},
        {R"({"code":1.5,"data":{}})", 0, false, true},
    };
    for (const Case& c : cases) {
        // A new reply object per case keeps flags of the previous one out of the checks.
        TLoginRsponse r;
        r.readJson(parse(c.json));
        EXPECT_EQ(r.code, c.code) << c.json;
        EXPECT_EQ(r.ok, c.ok) << c.json;
        EXPECT_EQ(r.hasData, c.hasData) << c.json;
    }
}

TEST(SyncAccountReplies, NestedRecordsAndLists)
{
    // This reply carries its record under detail, not data, with hasDetail as the matching flag.
    // The numeric fields again accept text: isCertified "1" gives 1 and expertLevel "3" gives 3.
    TinstitutionDetailResponse d;
    d.readJson(parse(R"({"code":0,"detail":{"institutionId":"I1","institutionCode":"C1",
        "legalAccount":"Boss","isCertified":"1",
        "institutionDoctorList":[{"doctorId":"D1","expertLevel":"3"},{"doctorId":"D2"}]}})"));
    EXPECT_TRUE(d.hasDetail);
    EXPECT_EQ(d.detail.legalAccount, "Boss");
    EXPECT_EQ(d.detail.isCertified, 1);
    ASSERT_EQ(d.detail.institutionDoctorList.size(), 2);
    EXPECT_EQ(d.detail.institutionDoctorList[0].expertLevel, 3);

    TDoctorCertificateResponse c;
    c.readJson(parse(R"({"code":0,"ok":true,"data":[
        {"certificateType":1,"certificateData":"http://x/1.jpg","isCertified":0,"remark":"好"},
        {"certificateType":"6","certificateData":"http://x/6.jpg","isCertified":1}]})"));
    ASSERT_EQ(c.data.size(), 2);
    // The type is kept as text whichever way it was sent: the number 1 reads as "1".
    EXPECT_EQ(c.data[0].certificateType, "1");
    EXPECT_EQ(c.data[0].remark, QStringLiteral("好"));
    EXPECT_EQ(c.data[1].isCertified, 1);
}

// A null or absent member is tolerated, but a member of the wrong shape throws TReplyMappingError:
// text where an object is expected, numbers inside a list of objects, or an object where a list is
// expected.
TEST(SyncAccountReplies, WrongKindOfNestedMemberIsAMappingError)
{
    const char* bad[] = {
        R"({"code":0,"data":"text"})",
        R"({"code":0,"data":[1,2]})",
    };
    TLoginRsponse login;
    EXPECT_THROW(login.readJson(parse(bad[0])), TReplyMappingError);
    TinstitutionCertificateResponse certs;
    EXPECT_THROW(certs.readJson(parse(bad[1])), TReplyMappingError);
    TinstitutionCertificateResponse notList;
    EXPECT_THROW(notList.readJson(parse(R"({"code":0,"data":{"a":1}})")), TReplyMappingError);
}
