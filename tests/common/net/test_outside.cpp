// The web map and the identity check, over the simulator's HTTPS front.
#include "NetTestEnv.h"
#include "commfun.h"
#include "uRunConfigEntity.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

using namespace nettest;

namespace {

const QString kMapKey = "0123456789abcdef0123456789abcdef";
const QString kAppCode = "fedcba9876543210fedcba9876543210";

// Both outside services point at the HTTPS side of the simulator. The tests change the global
// OutsideServices as they go, and SetUp writes all four members again, so no change reaches the
// next test of this fixture.
class OutsideTest : public NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        OutsideServices.MapServiceUrl = sim().httpsUrl();
        OutsideServices.MapServiceKey = kMapKey;
        OutsideServices.IdCheckServiceUrl = sim().httpsUrl();
        OutsideServices.IdCheckAppCode = kAppCode;
        seedSecret(kMapKey);
        seedSecret(kAppCode);
    }
};

TEST_F(OutsideTest, GeocodingBothWays)
{
    EXPECT_EQ(GetAddrLocation("北京市朝阳区阜通东大街6号"), "116.482086,39.990496");
    // An address that is not found gives "0,0" and no error. Its text holds "& key=x" on purpose,
    // for the query check below.
    EXPECT_EQ(GetAddrLocation("不存在的地址 & key=x"), "0,0");
    // A municipality: "city" is an empty array.
    EXPECT_EQ(LocationToCity("116.482086,39.990496"), "北京市,,朝阳区");
    // A place without a result gives an empty text here, whereas GetAddrLocation answers "0,0".
    EXPECT_EQ(LocationToCity("1,1"), "");
    const QJsonArray geo = sim().requests("/v3/geocode/geo");
    ASSERT_EQ(geo.size(), 2);
    EXPECT_TRUE(geo.at(0).toObject().value("tls").toBool());
    // Each value is its own query member, encoded: the address adds no second "key".
    const QString raw = geo.at(1).toObject().value("rawQuery").toString();
    // The whole raw query is compared, which also fixes the order: the key first, then the
    // address, with one bare "&" between them.
    EXPECT_EQ(raw, "key=" + kMapKey + "&address="
                       + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("不存在的地址 & key=x"))));
    EXPECT_EQ(QUrlQuery(raw).allQueryItemValues("key"), QStringList{kMapKey});
    // One line for each of the four calls made so far, two in each direction.
    EXPECT_EQ(logCount(LOG_DEBUG, "Get接口地址="), 4);

    // A wrong key: the service answers status 0.
    OutsideServices.MapServiceKey = "ffffffffffffffffffffffffffffffff";
    // Status 0 ends like an address that is not found, so the result alone does not reveal a wrong
    // key.
    EXPECT_EQ(GetAddrLocation("北京市朝阳区阜通东大街6号"), "0,0");
}

TEST_F(OutsideTest, MapFailures)
{
    // Refused connection: the user is told.
    OutsideServices.MapServiceUrl = QString(deadUrl()).replace("http:", "https:");
    // deadUrl() is a plain HTTP address. Its scheme was changed to HTTPS because plain HTTP is
    // turned down earlier and would never reach the refused connection.
    EXPECT_EQ(LocationToCity("116.482086,39.990496"), "");
    EXPECT_EQ(GetAddrLocation("x"), "0,0");
    // Each of the two calls shows a box of its own.
    ASSERT_EQ(boxes().size(), 2);
    EXPECT_EQ(boxes().at(0), "数据平台服务器连接失败，请重新启动本程序或者稍候再试！");
    // Any other failure only logs.
    OutsideServices.MapServiceUrl = sim().httpsUrl();
    ASSERT_TRUE(sim().setSwitch("/v3/geocode/regeo", {{"status", 500}, {"times", 1}}));
    EXPECT_EQ(LocationToCity("116.482086,39.990496"), "");
    EXPECT_EQ(logCount(LOG_ERROR, "获取LocationToCity时发生错误"), 1);
    // The count is still the 2 from the refused connections, so the status 500 added none.
    EXPECT_EQ(boxes().size(), 2);
    // Plain HTTP is refused before anything is sent.
    OutsideServices.MapServiceUrl = sim().url();
    EXPECT_EQ(GetAddrLocation("北京市朝阳区阜通东大街6号"), "0,0");
    // The zero covers the whole test: the earlier GetAddrLocation call went to the dead address
    // and did not reach the simulator either.
    EXPECT_EQ(sim().requests("/v3/geocode/geo").size(), 0);
}

TEST_F(OutsideTest, IdentityCheck)
{
    EXPECT_TRUE(CheckIDCardCert("张三", "110101199003071234"));
    // The number is the same and only the name differs, so the two have to match as a pair.
    EXPECT_FALSE(CheckIDCardCert("李四", "110101199003071234"));
    const QJsonArray reqs = sim().requests("/idcard");
    ASSERT_EQ(reqs.size(), 2);
    EXPECT_TRUE(reqs.at(0).toObject().value("tls").toBool());
    // The code travels in the Authorization header, after the word APPCODE and one blank.
    EXPECT_EQ(reqs.at(0).toObject().value("headers").toObject().value("authorization").toString(), "APPCODE " + kAppCode);
    EXPECT_EQ(logCount(LOG_DEBUG, "CheckIDCardCert Response="), 2);

    OutsideServices.IdCheckAppCode = "00000000000000000000000000000000";
    EXPECT_FALSE(CheckIDCardCert("张三", "110101199003071234"));
    // Unreachable, or not over TLS: false without a message.
    OutsideServices.IdCheckAppCode = kAppCode;
    OutsideServices.IdCheckServiceUrl = QString(deadUrl()).replace("http:", "https:");
    EXPECT_FALSE(CheckIDCardCert("张三", "110101199003071234"));
    OutsideServices.IdCheckServiceUrl = sim().url();
    EXPECT_FALSE(CheckIDCardCert("张三", "110101199003071234"));
    // The third request is the one with the wrong app code, which did reach the service. The dead
    // address and the plain HTTP one add nothing.
    EXPECT_EQ(sim().requests("/idcard").size(), 3);
    EXPECT_TRUE(boxes().isEmpty());
}

TEST(OutsideSettings, ReadFromConfigIni)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("Config.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The section name and one key are written in lower case: the names have to be found whatever
    // their case.
    f.write("[ConnSet]\nServer=127.0.0.1\n[outsideservices]\nMapServiceUrl=https://map.test\n"
            "mapservicekey=K1\nIdCheckServiceUrl=https://id.test\nIdCheckAppCode=A1\n");
    // Closing writes the buffered text to disk before the settings are read from it.
    f.close();
    // This fills the global OutsideServices, and the values stay there after the test.
    LoadOutsideServiceSettings(f.fileName());
    EXPECT_EQ(OutsideServices.MapServiceUrl, "https://map.test");
    EXPECT_EQ(OutsideServices.MapServiceKey, "K1");
    EXPECT_EQ(OutsideServices.IdCheckServiceUrl, "https://id.test");
    EXPECT_EQ(OutsideServices.IdCheckAppCode, "A1");
}

} // namespace
