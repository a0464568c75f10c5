// The platform's prescription-circulation client against the simulator.
#include "PlatformSim.h"
#include "TestDb.h"
#include "uDbConnection.h"
#include "uPrescriptionController.h"
#include "uRunConfigEntity.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Null until ClientEnvironment::SetUp runs, which is before the first test but after static
// initialisation, so no initialiser at namespace scope may use either pointer.
TPlatformSim* g_sim = nullptr;
testenv::CaptureLogger* g_log = nullptr;

// Runs once around the whole test program, so the tests share one simulator process state and must
// reset it themselves; the fixture below does that.
class ClientEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_log = new testenv::CaptureLogger;
        g_sim = new TPlatformSim;
        QString error;
        // A fatal failure here makes GoogleTest skip the tests altogether, so no test meets a
        // simulator that did not start.
        ASSERT_TRUE(g_sim->start({}, &error)) << error.toStdString();
    }
    void TearDown() override
    {
        delete g_sim;
        g_sim = nullptr;
    }
};
// The variable exists only so that the registration happens during static initialisation, ahead of
// RUN_ALL_TESTS. GoogleTest takes ownership of the environment and deletes it, so it must not be
// deleted here.
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new ClientEnvironment);

// The days are a raw QJsonValue so that a test can pass what the client cannot read, such as
// "three" or 2.5. Code and name derive from iid, which keeps the items of one prescription
// distinct.
QJsonObject item(const QString& pid, const QString& iid, const QJsonValue& days = 3)
{
    return QJsonObject{{"prescriptionItemId", iid}, {"prescriptionId", pid}, {"drugCode", "D" + iid},
                       {"drugName", "药" + iid}, {"drugNum", "2"}, {"drugUnit", "盒"}, {"itemStatus", "1"},
                       {"medicationDays", days}, {"createTime", "2026-12-01 08:00:00"}, {"doneTime", QJsonValue()}};
}

QJsonObject head(const QString& id, const QJsonValue& age = 40, QJsonArray items = {})
{
    // An empty array means "use the default", one item named after the head: P01 gets P01-1. A
    // head without items therefore cannot be asked for here; the member has to be overwritten
    // afterwards.
    if (items.isEmpty()) items = QJsonArray{item(id, id + "-1")};
    return QJsonObject{{"prescriptionId", id}, {"prescriptionNo", "NO" + id}, {"recordNo", "MZ" + id},
                       {"phone", "13900000001"}, {"identNum", "11010119800101001x"}, {"realName", "王五"},
                       {"sex", "男"}, {"age", age}, {"expire", false}, {"status", "1"},
                       {"createTime", "2026-12-01 08:00:00"}, {"prescriptionItemList", items}};
}

// n prescriptions P01..Pn of the phone, with one item each.
QJsonArray heads(int n)
{
    QJsonArray a;
    // The number is padded with zeros to two digits, so 7 gives P07 and 25 gives P25.
    for (int i = 1; i <= n; ++i) a.append(head(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0'))));
    return a;
}

// The simulator records a request as an object whose body is still text, so it is parsed a second
// time here. A body that is no JSON object comes out empty and fails the comparisons instead of
// crashing.
QJsonObject bodyOf(const QJsonValue& request)
{
    return QJsonDocument::fromJson(request.toObject().value("body").toString().toUtf8()).object();
}

// The phone is the one that head() writes, so the query matches the prepared heads. Page and limit
// stay at the defaults of the request type.
TQueryPrescriptionListReq byPhone()
{
    TQueryPrescriptionListReq r;
    r.phone = QStringLiteral("13900000001");
    r.useStatus = QStringLiteral("1");
    return r;
}

class PrescriptionClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Drops the state, switches and recorded requests of the test before; otherwise the
        // request counts and the at(0) lookups would see old traffic.
        ASSERT_TRUE(g_sim->reset());
        RunConfig.Prescription_Server = g_sim->url();
        // The list test looks for exactly this token in the request headers.
        RunConfig.Token.set(QStringLiteral("TOKEN-RX-1"));
        g_log->clear();
    }
    // The assertion returns only from this helper. A failed setState marks the test as failed, but
    // the test body still runs on.
    void setHeads(const QJsonArray& a) { ASSERT_TRUE(g_sim->setState({{"prescriptions", a}})); }
    QJsonArray sent(const QString& path) { return g_sim->requests(path); }
};

const QString kList = QStringLiteral("/prescription/queryPrescriptionList");
const QString kItems = QStringLiteral("/prescription/queryPrescriptionItemList");

TEST_F(PrescriptionClient, ListAsksPagesOfTenOneByOneAndKeepsEveryHead)
{
    // 25 heads at ten a page make pages of 10, 10 and 5, hence the three requests expected below.
    setHeads(heads(25));
    const auto list = TPrescriptionController::QueryPrescriptionList(byPhone());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 25u);
    EXPECT_EQ(list->front().prescriptionId, "P01");
    EXPECT_EQ(list->back().prescriptionId, "P25");
    EXPECT_EQ(list->front().identNum, "11010119800101001X"); // the list turns it to capitals
    EXPECT_EQ(list->front().age, 40);
    const QJsonArray reqs = sent(kList);
    ASSERT_EQ(reqs.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject b = bodyOf(reqs.at(i));
        // Page and limit travel as JSON strings; toString() on a JSON number would give an empty
        // string and fail here.
        EXPECT_EQ(b.value("page").toString(), QString::number(i + 1));
        EXPECT_EQ(b.value("limit").toString(), "10");
        EXPECT_EQ(b.size(), 13) << "the 13 members of the request";
        EXPECT_EQ(b.value("useStatus").toString(), "1");
    }
    EXPECT_EQ(reqs.at(0).toObject().value("headers").toObject().value("token").toString(), "TOKEN-RX-1");
}

// The cases separate two outcomes: an unreadable answer discards the pages already read, while
// another result code or a lost connection ends the paging and keeps them.
TEST_F(PrescriptionClient, ListStopsCleanlyOrFailsWholeOnAFaultyPage)
{
    struct Case {
        const char* name;
        QJsonObject sw;
        int expected; // -1: nothing
        // Requests expected on the list path, counting the one that got the faulty answer.
        int requests;
    };
    const QJsonObject dataNull{{"reply", QJsonObject{{"code", "0"}, {"data", QJsonValue()}}}, {"times", 1}};
    QJsonObject nullOn3 = dataNull;
    // Two answers pass before the switch takes effect, so the third page is the one without data
    // and the 20 heads of pages 1 and 2 remain.
    nullOn3["skip"] = 2;
    // In a switch, skip is the number of good answers let through first and times the number of
    // faulty ones. The two paging cases allow five faulty answers, more than the client may ask
    // for, so a client that does not stop shows up in the request count.
    const Case cases[] = {
        {"data null on page 3 keeps pages 1-2", nullOn3, 20, 3},
        {"data null on page 1 gives none", dataNull, -1, 1},
        {"page 2 not JSON gives none", QJsonObject{{"nonJson", true}, {"skip", 1}, {"times", 1}}, -1, 2},
        {"another code on page 2 keeps page 1", QJsonObject{{"reply", QJsonObject{{"code", "500"}, {"message", "x"}}}, {"skip", 1}, {"times", 1}}, 10, 2},
        {"no answer on page 2 keeps page 1", QJsonObject{{"refuse", true}, {"skip", 1}}, 10, 2},
        {"a page stuck at 1 stops", QJsonObject{{"pageStuck", true}, {"times", 5}}, 10, 2},
        {"paging past the first totalPage stops", QJsonObject{{"pageForever", true}, {"times", 5}}, 20, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a clean simulator, because a switch left over from the case before
        // would disturb the next one. The reset also clears the heads, so they are set again
        // before the new switch.
        ASSERT_TRUE(g_sim->reset());
        setHeads(heads(25));
        ASSERT_TRUE(g_sim->setSwitch(kList, c.sw));
        const auto list = TPrescriptionController::QueryPrescriptionList(byPhone());
        if (c.expected < 0)
            EXPECT_FALSE(list);
        else {
            ASSERT_TRUE(list);
            EXPECT_EQ(int(list->size()), c.expected);
        }
        if (QString::fromLatin1(c.name).startsWith("no answer")) continue; // the client retries a lost request
        EXPECT_EQ(sent(kList).size(), c.requests);
    }
}

// One field of the wrong type is enough to lose a head: age as text in P02, expire as text in P03,
// age null in P04. The list goes on without them, but a query for one such prescription has
// nothing left to return.
TEST_F(PrescriptionClient, AnUnreadableHeadIsDroppedFromTheListButSpoilsTheSinglePrescription)
{
    QJsonArray a = heads(3);
    a[1] = head("P02", "forty");
    QJsonObject noExpire = head("P03");
    noExpire["expire"] = "no";
    a[2] = noExpire;
    // A null age counts as unreadable too, not as zero.
    a.append(head("P04", QJsonValue()));
    setHeads(a);
    const auto list = TPrescriptionController::QueryPrescriptionList(byPhone());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(list->front().prescriptionId, "P01");
    EXPECT_FALSE(TPrescriptionController::GetPrescription("P02"));
    EXPECT_FALSE(TPrescriptionController::GetPrescription("P04"));
    EXPECT_TRUE(TPrescriptionController::GetPrescription("P01"));
}

// Five items at two a page need three requests. I2 and I5 are dropped after they arrive, so the
// first page yields only I1 and the client must still go on to the next page.
TEST_F(PrescriptionClient, ItemListIsPagedAndDropsAnItemWithBadDays)
{
    QJsonArray a;
    a.append(head("P01", 40, QJsonArray{item("P01", "I1"), item("P01", "I2", "three"), item("P01", "I3")}));
    // 2.5 is a JSON number but not a whole one, and it is refused just as the text "three" is.
    a.append(head("P02", 40, QJsonArray{item("P02", "I4"), item("P02", "I5", 2.5)}));
    setHeads(a);
    TQueryPrescriptionItemListReq req;
    req.identNum = QStringLiteral("11010119800101001X");
    req.doneInstitutionCode = QStringLiteral("JG9");
    req.limit = 2;
    const auto items = TPrescriptionController::QueryPrescriptionItemList(req);
    ASSERT_TRUE(items);
    QStringList ids;
    for (const auto& i : *items) ids << i.prescriptionItemId;
    EXPECT_EQ(ids, QStringList({"I1", "I3", "I4"}));
    // Number, record number and status belong to the head; in the item list every item carries
    // them itself.
    EXPECT_EQ(items->front().prescriptionNo, "NOP01");
    EXPECT_EQ(items->front().recordNo, "MZP01");
    EXPECT_EQ(items->front().status, "1");
    EXPECT_EQ(items->front().medicationDays, 3);
    const QJsonArray reqs = sent(kItems);
    ASSERT_EQ(reqs.size(), 3);
    const QJsonObject b = bodyOf(reqs.at(0));
    // The code was set in the request above, yet it must not reach the wire for this call.
    EXPECT_FALSE(b.contains("doneInstitutionCode"));
    EXPECT_EQ(b.size(), 9);
    EXPECT_EQ(b.value("limit").toString(), "2");

    const auto one = TPrescriptionController::GetPrescription("P01");
    ASSERT_TRUE(one);
    // A bad item costs only itself here: I2 is missing, but the prescription with I1 and I3 is
    // still returned, unlike with a bad head.
    ASSERT_EQ(one->QueryPrescriptionItemListRep.size(), 2u);
    EXPECT_EQ(one->QueryPrescriptionItemListRep.at(1).prescriptionItemId, "I3");
    // In the answer for one prescription the items come without the head's fields, so a caller
    // must take these from QueryPrescriptionRep.
    EXPECT_TRUE(one->QueryPrescriptionItemListRep.at(0).prescriptionNo.isEmpty());
    EXPECT_TRUE(one->QueryPrescriptionItemListRep.at(0).status.isEmpty());
    EXPECT_EQ(one->QueryPrescriptionRep.identNum, "11010119800101001x"); // stored unchanged
    EXPECT_EQ(one->QueryPrescriptionRep.recordNo, "MZP01");
}

TEST_F(PrescriptionClient, GetPrescriptionWithoutItemsGivesTheHeadAlone)
{
    QJsonObject h = head("P01");
    // Set after the call, since head() replaces an empty list with its default item.
    h["prescriptionItemList"] = QJsonArray();
    setHeads({h});
    const auto one = TPrescriptionController::GetPrescription("P01");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->QueryPrescriptionRep.prescriptionId, "P01");
    EXPECT_TRUE(one->QueryPrescriptionItemListRep.empty());
    // An unknown identifier gives no value, which differs from the head with an empty item list
    // above.
    EXPECT_FALSE(TPrescriptionController::GetPrescription("NOPE"));
    EXPECT_EQ(bodyOf(sent("/prescription/getPrescription").at(0)), QJsonObject({{"prescriptionId", "P01"}}));
}

// The caller passes the identifiers as one comma-separated text and the client splits it into a
// JSON array. The message is an output that is overwritten on each path, also on success.
TEST_F(PrescriptionClient, PaySendsTheIdentifiersAsAnArrayAndHandsBackTheRefusal)
{
    setHeads(heads(3));
    TPayPrescriptionReq req;
    req.doneInstitutionCode = QStringLiteral("JG0001");
    req.doneInstitutionName = QStringLiteral("社区诊所");
    req.prescriptionIdList = QStringLiteral("P01,P03");
    QString msg = QStringLiteral("old");
    EXPECT_TRUE(TPrescriptionController::PayPrescription(req, msg));
    EXPECT_TRUE(msg.isEmpty());
    const QJsonObject b = bodyOf(sent("/prescription/payPrescription").at(0));
    EXPECT_EQ(b.value("prescriptionIdList").toArray(), QJsonArray({"P01", "P03"}));
    EXPECT_EQ(b.value("doneInstitutionName").toString(), "社区诊所");
    // Index 2 is P03, so the second identifier of the list took effect as well.
    EXPECT_TRUE(g_sim->state().value("prescriptions").toArray().at(2).toObject().value("paid").toBool());

    // P09 is not among the three heads; the text that comes back is the platform's own reason.
    req.prescriptionIdList = QStringLiteral("P01,P09");
    EXPECT_FALSE(TPrescriptionController::PayPrescription(req, msg));
    EXPECT_EQ(msg, "处方不存在");

    ASSERT_TRUE(g_sim->setSwitch("/prescription/payPrescription", QJsonObject{{"refuse", true}}));
    // With no answer there is no reason to hand back. The old text must go, or the caller would
    // show it as the platform's refusal.
    msg = QStringLiteral("old");
    EXPECT_FALSE(TPrescriptionController::PayPrescription(req, msg));
    EXPECT_TRUE(msg.isEmpty());
}

// Text "0" and number 0 both count as success. "00" would equal zero if converted to a number, so
// the code has to be compared as it stands; "O" is the letter.
TEST_F(PrescriptionClient, SuccessIsCodeZeroOnly)
{
    struct Case {
        QJsonValue code;
        bool ok;
    };
    const Case cases[] = {{"0", true}, {0, true}, {"00", false}, {"1", false}, {"O", false}, {QJsonValue(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QJsonDocument(QJsonObject{{"code", c.code}}).toJson().toStdString());
        QJsonObject reply{{"message", "m"}};
        // The null entry stands for a reply without any code member, not for one with a null code.
        if (!c.code.isNull()) reply["code"] = c.code;
        ASSERT_TRUE(g_sim->setSwitch("/prescription/payPrescription", QJsonObject{{"reply", reply}}));
        TPayPrescriptionReq req;
        req.prescriptionIdList = QStringLiteral("P01");
        QString msg;
        EXPECT_EQ(TPrescriptionController::PayPrescription(req, msg), c.ok);
        // A message sent along with a success is not passed on.
        EXPECT_EQ(msg, c.ok ? QString() : QStringLiteral("m"));
    }
}

// No request leaves while the calling thread holds rows locked.
TEST_F(PrescriptionClient, NoRequestInsideAnOpenTransaction)
{
    testenv::ClinicDataVisit db;
    if (!db.ok()) GTEST_SKIP() << "no scratch database: " << db.error();
    setHeads(heads(3));
    QString msg;
    TPayPrescriptionReq pay;
    pay.prescriptionIdList = QStringLiteral("P01");
    {
        // The transaction is open for as long as this block lasts; its destructor closes it before
        // the last payment is tried.
        TDbTransaction tr;
        ASSERT_TRUE(tr.Active());
        EXPECT_FALSE(TPrescriptionController::QueryPrescriptionList(byPhone()));
        EXPECT_FALSE(TPrescriptionController::GetPrescription("P01"));
        EXPECT_FALSE(TPrescriptionController::PayPrescription(pay, msg));
        EXPECT_TRUE(g_sim->requests().isEmpty());
        // One error line for each of the three refused calls, so a refusal is visible in the log
        // and not only in the result.
        EXPECT_EQ(g_log->lines(LOG_ERROR).filter("TPrescriptionController.").size(), 3) << g_log->lines().join('\n').toStdString();
    }
    // The same request passes once the transaction is gone, which shows that the open transaction
    // alone caused the refusals.
    EXPECT_TRUE(TPrescriptionController::PayPrescription(pay, msg));
    EXPECT_EQ(sent("/prescription/payPrescription").size(), 1);
}

} // namespace
