// The consent protocol of the health pages, with a page and a host of the
// test's own: refusals, the requests by host, the display script handed to
// the consultation page, withdrawal, the state read back and the poll.
#include "HealthSim.h"

#include "uHealthPage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJSEngine>
#include <QPushButton>
#include <QTimer>

using namespace healthtest;

namespace {

// The page is pointed at this widget through ParentWndForm and reaches it as an IHealthPageHost.
// It answers the window question from a plain switch and keeps each script as text instead of
// running it, so a test can count the scripts and evaluate them in its own engine.
class TTestHost : public QWidget, public IHealthPageHost {
public:
    // True alone brings no script: the visit form's test leaves it true, and with Tag 0 the list
    // still stays empty. A script needs Tag 1, this switch and a request that was accepted.
    bool consultation = true;
    QStringList scripts;
    bool IsConsultationWindow() const override { return consultation; }
    void RunPageScript(const QString& script) override { scripts << script; }
};

// Supplies what THealthPageBase asks of a concrete page from plain fields, so a test steers the
// protocol by assigning them. The states the base reads back are only recorded here; no table is
// changed.
class TTestPage : public THealthPageBase {
public:
    explicit TTestPage(int kind) : THealthPageBase(kind)
    {
        // The pointer belongs to the base, which expects the derived page to create the button.
        // Passing this as parent hands its deletion to Qt.
        btn_apply = new QPushButton(QStringLiteral("申请授权"), this);
    }
    // False makes PrepareRequest refuse, which must stop the request before anything is sent.
    bool allow = true;
    // Counts the calls of PrepareRequest. A value of 0 after a request shows that it was refused
    // before the page was asked to prepare.
    int prepared = 0;
    bool buttonEnabledInPrepare = true;
    // Goes unchanged into emrNo of the visit form's request, so several records are one text
    // joined by commas, such as "E1,E2".
    QString keys = QStringLiteral("0");
    // The first list becomes the content sent to the patient, the second the text handed to the
    // consultation page. They are separate because the two sides get different members.
    QList<TOrderedJson> request, display;
    // Key and state in the order the base applied them. Repeats are kept, which lets the poll test
    // count the rounds.
    QList<QPair<QString, QString>> applied;
    // The poll goes on while this is true and stops itself once it is false.
    bool pending = true;

protected:
    bool PrepareRequest() override
    {
        ++prepared;
        return allow;
    }
    QString RequestKeys() const override { return keys; }
    QList<TOrderedJson> RequestArray() const override { return request; }
    QList<TOrderedJson> DisplayArray() const override { return display; }
    QString RequestLogText() const override { return QStringLiteral("测试授权请求："); }
    void ApplyAuthState(const QString& key, const QString& state) override { applied.append({key, state}); }
    bool HasPendingRequest() const override { return pending; }
    // The base's SetAuthState finds its rows through this answer, so a table given to it here
    // needs an "id" column.
    bool RowHasKey(THealthTable* table, int row, const QString& key) const override
    {
        return table->Text(row, QStringLiteral("id")) == key;
    }
};

// Each test sets the page's fields, calls one step of the protocol, then reads what reached the
// simulator, the message boxes, the log and the host. The page stays invisible throughout.
class Consent : public HealthSimTest {
protected:
    void SetUp() override
    {
        HealthSimTest::SetUp();
        // A fatal assertion in the base set-up returns only from that function, so without this
        // check the page would be built on a fixture that is not ready.
        if (HasFatalFailure()) return;
        // The kind decides authType: this one sends "3", while hatSigns sends "2" in the
        // withdrawal test.
        page = std::make_unique<TTestPage>(hatCheckups);
        page->IdNum = kPatient;
        page->ParentWndForm = &host;
    }
    // Gives the last body as the text that was sent, so that the order of members can be compared
    // too. It is empty when the path was never requested.
    QString lastBody(const QString& path) const
    {
        const QJsonArray r = sim.requests(path);
        return r.isEmpty() ? QString() : r.last().toObject().value("body").toString();
    }
    // Declared before the page and therefore destroyed after it, so the page's ParentWndForm never
    // outlives the widget it points to.
    TTestHost host;
    std::unique_ptr<TTestPage> page;
};

TEST_F(Consent, OfflineAndUnregisteredPatientsAreRefused)
{
    // Run mode 2 is the offline case. It is checked first: not even the registration query leaves
    // the page.
    RunConfig.RunMode = 2;
    page->RequestConsent();
    // Must be fatal, because last() on an empty list is not allowed.
    ASSERT_EQ(modal->Messages.size(), 1);
    EXPECT_EQ(modal->Messages.last().Msg, "连接失败，请稍后再试！");
    EXPECT_EQ(modal->Messages.last().Icon, miError);
    EXPECT_EQ(sim.requests("/dapp/queryDappUserExits").size(), 0);

    RunConfig.RunMode = 1;
    page->IdNum = QStringLiteral("110101199901011111"); // not registered
    page->RequestConsent();
    EXPECT_EQ(modal->Messages.last().Msg, "该患者未在Qirun健康客户端上注册并通过实名验证！");
    EXPECT_EQ(modal->Messages.last().Icon, miInfo);
    // The registration answer is awaited before PrepareRequest, so a page does no preparation for
    // a patient who cannot receive the request.
    EXPECT_EQ(page->prepared, 0);

    // Neither 15 nor 18 characters: the mobile number is asked about (empty here).
    page->IdNum = QStringLiteral("A12345");
    page->RequestConsent();
    EXPECT_EQ(QJsonDocument::fromJson(lastBody("/dapp/queryDappUserExits").toUtf8()).object().value("idNo").toString(),
              QString());
    page->MobilePhone = QStringLiteral("13800000000");
    page->RequestConsent();
    EXPECT_EQ(QJsonDocument::fromJson(lastBody("/dapp/queryDappUserExits").toUtf8()).object().value("idNo").toString(),
              "13800000000");
    EXPECT_EQ(page->prepared, 0);

    // A blank identity number asks nothing.
    sim.clearRequests();
    // MobilePhone is still set from the step above. Three blanks are neither 15 nor 18 characters
    // long, yet they do not fall back to that number as "A12345" did.
    page->IdNum = QStringLiteral("   ");
    page->RequestConsent();
    // Counts the requests on every path, which is why the earlier ones had to be cleared.
    EXPECT_EQ(sim.requests().size(), 0);
}

TEST_F(Consent, TheVisitFormsRequestAndItsAnswers)
{
    // Tag 0 is the visit form, whose request goes to /dapp/sendOrderOfflineAuthMessage; Tag 1
    // takes the rongcloud path.
    page->Tag = 0;
    page->keys = QStringLiteral("E1,E2");
    // A minute is long enough that no poll fires during the test; only whether the timer was
    // started matters here.
    page->SetPollInterval(60000);
    page->RequestConsent();
    EXPECT_EQ(page->prepared, 1);
    // Compared as text and not as parsed JSON, so a change in the order of the members fails as
    // well.
    EXPECT_EQ(lastBody("/dapp/sendOrderOfflineAuthMessage"),
              QStringLiteral("{\"patientIdNumber\":\"%1\",\"doctorIdNumber\":\"%2\",\"doctorName\":\"张医生\","
                             "\"emrNo\":\"E1,E2\",\"authType\":\"3\"}")
                  .arg(kPatient, kDoctor));
    EXPECT_EQ(messages(), QStringList{"授权请求已发送！"});
    EXPECT_TRUE(page->tmr_poll->isActive());
    EXPECT_TRUE(page->btn_apply->isEnabled());
    EXPECT_EQ(log->count("测试授权请求：{\"patientIdNumber\""), 1);
    EXPECT_TRUE(host.scripts.isEmpty()); // the visit form has no page to tell

    // Code "500" shows the platform's message behind a fixed prefix, while "300" and the number
    // 404 stay silent even where a message came along. None of the three may start the poll.
    struct Case { QJsonObject reply; QString message; } cases[] = {
        {{{"code", "500"}, {"message", "患者不在线"}}, "信息发送失败！患者不在线"},
        {{{"code", "300"}, {"message", "别的"}}, QString()},
        {{{"code", 404}}, QString()},
    };
    for (const Case& c : cases) {
        // The accepted request above left the timer running and a message in the list; both would
        // spoil the checks of the first case.
        page->tmr_poll->stop();
        modal->Messages.clear();
        sim.setSwitch("/dapp/sendOrderOfflineAuthMessage", {{"reply", c.reply}});
        page->RequestConsent();
        // An empty expectation means that no box was shown at all, not a box with an empty text.
        EXPECT_EQ(messages(), c.message.isEmpty() ? QStringList() : QStringList{c.message}) << c.message.toStdString();
        EXPECT_FALSE(page->tmr_poll->isActive());
        EXPECT_TRUE(page->btn_apply->isEnabled());
    }

    // A page that refuses to prepare sends nothing.
    sim.clearRequests();
    page->allow = false;
    page->RequestConsent();
    // Only the consent path is counted, since the registration query still runs before the page is
    // asked to prepare.
    EXPECT_EQ(sim.requests("/dapp/sendOrderOfflineAuthMessage").size(), 0);
}

TEST_F(Consent, TheConsultationWindowsRequestAndItsDisplay)
{
    page->Tag = 1;
    page->RYUserId = QStringLiteral("RY-77");
    page->SetPollInterval(60000);
    // Each text strains the quoting in its own way: a quote, a backslash before a quote, a closing
    // script tag, a text that would end the string and call x(), and a final backslash that would
    // swallow the closing quote.
    const QString texts[] = {QStringLiteral("咳\"嗽"), QStringLiteral("a\\\"b"), QStringLiteral("</script><b>"),
                             QStringLiteral("\");x();//"), QStringLiteral("末尾\\")};
    for (const QString& t : texts) {
        page->request = {TOrderedJson().add("outpatientNo", "MZ1").add("institutionCode", "C001")
                             .add("visitsTime", "2026-12-01").add("diagnostic", t).add("doctor_id", "U9")
                             .add("authType", "3").add("doctor_id_number", kDoctor)};
        page->display = {TOrderedJson().add("visitsTime", "2026-12-01").add("diagnostic", t).add("authType", "体检报告")
                             .add("authTypeI", "3")};
        // Cleared on each pass, so that the size of 1 below counts the script of this text alone.
        host.scripts.clear();
        page->RequestConsent();
        const QJsonObject body = QJsonDocument::fromJson(lastBody("/sys/rongcloud/otoMessage").toUtf8()).object();
        // The seven are content, fromUserId, objectName, pushContent, pushData, toUserId and
        // authType.
        EXPECT_EQ(body.keys().size(), 7);
        // The content is a JSON array carried as a string inside the JSON body, so it is escaped
        // twice on the wire. Parsing the body once must give back the array's exact text.
        EXPECT_EQ(body.value("content").toString(), TOrderedJson::Array(page->request));
        EXPECT_EQ(body.value("toUserId").toString(), "RY-77");
        ASSERT_EQ(host.scripts.size(), 1);

        // The script runs as the consultation page would run it: stege gets
        // exactly one argument, the display text whole, and nothing else runs.
        QJSEngine js;
        js.evaluate("var calls = []; var injected = false; function x() { injected = true; }"
                    "function stege() { calls.push(Array.prototype.slice.call(arguments)); }");
        const QJSValue result = js.evaluate(host.scripts.first());
        // An error here also covers a script that does not parse, the likely result of a quote or
        // backslash left unescaped.
        EXPECT_FALSE(result.isError()) << result.toString().toStdString() << " " << host.scripts.first().toStdString();
        EXPECT_EQ(js.evaluate("calls.length").toInt(), 1) << t.toStdString();
        EXPECT_EQ(js.evaluate("calls[0].length").toInt(), 1) << t.toStdString();
        // The plus sign belongs to the argument itself: it comes before the array's text inside
        // the quotes.
        EXPECT_EQ(js.evaluate("calls[0][0]").toString(), "+" + TOrderedJson::Array(page->display)) << t.toStdString();
        EXPECT_FALSE(js.evaluate("injected").toBool()) << t.toStdString();
    }
    // The body's members in their order.
    EXPECT_TRUE(lastBody("/sys/rongcloud/otoMessage").startsWith("{\"content\":\"[{\\\"outpatientNo\\\""));
    EXPECT_TRUE(lastBody("/sys/rongcloud/otoMessage").endsWith(
        "\"fromUserId\":\"U9\",\"objectName\":\"app:author\",\"pushContent\":\"app:author\",\"pushData\":\"0\","
        "\"toUserId\":\"RY-77\",\"authType\":\"3\"}"));
    EXPECT_TRUE(page->tmr_poll->isActive());

    // A text without backslash gives the call the display text always gave.
    EXPECT_EQ(THealthPageBase::DisplayScript("+[{\"a\":\"b\"}]"), "stege(\"+[{\\\"a\\\":\\\"b\\\"}]\");");

    // Another code: the failure, no display, no poll; a window that is no
    // consultation window gets no script.
    page->tmr_poll->stop();
    host.scripts.clear();
    modal->Messages.clear();
    sim.setSwitch("/sys/rongcloud/otoMessage", {{"reply", QJsonObject{{"code", "1"}, {"message", "对方离线"}}}});
    page->RequestConsent();
    EXPECT_EQ(messages(), QStringList{"信息发送失败！对方离线"});
    EXPECT_TRUE(host.scripts.isEmpty());
    EXPECT_FALSE(page->tmr_poll->isActive());
    // The reply has to succeed again. Otherwise the empty script list below would come from the
    // failed send and not from the kind of window.
    sim.clearSwitch("/sys/rongcloud/otoMessage");
    host.consultation = false;
    page->RequestConsent();
    EXPECT_TRUE(host.scripts.isEmpty());
}

TEST_F(Consent, WithdrawalBodiesAndResults)
{
    EXPECT_TRUE(page->DeleteVisitsAuthRecord(kPatient, kDoctor, "E7"));
    EXPECT_EQ(lastBody("/visitsRecordAuth/customDelete"),
              QStringLiteral("{\"patientIdNumber\":\"%1\",\"doctorIdNumber\":\"%2\",\"doctorName\":\"张医生\","
                             "\"emrNo\":\"E7\",\"authType\":\"3\"}").arg(kPatient, kDoctor));
    // This page has neither a patient nor a host: the withdrawal takes both identity numbers from
    // its arguments.
    TTestPage signs(hatSigns);
    // Without a record key the member emrNo is left out of the body altogether, not sent empty.
    EXPECT_TRUE(signs.DeleteVisitsAuthRecord(kPatient, kDoctor));
    EXPECT_EQ(lastBody("/visitsRecordAuth/customDelete"),
              QStringLiteral("{\"patientIdNumber\":\"%1\",\"doctorIdNumber\":\"%2\",\"doctorName\":\"张医生\","
                             "\"authType\":\"2\"}").arg(kPatient, kDoctor));
    // A code other than the successful one, here "1", is what turns the result to false.
    sim.setSwitch("/visitsRecordAuth/customDelete", {{"reply", QJsonObject{{"code", "1"}}}});
    EXPECT_FALSE(page->DeleteVisitsAuthRecord(kPatient, kDoctor, "E7"));
    sim.setSwitch("/visitsRecordAuth/customDelete", {{"reply", ""}});
    EXPECT_TRUE(page->DeleteVisitsAuthRecord(kPatient, kDoctor, "E7")); // nothing answered counts
}

TEST_F(Consent, TheStateReadBackByTag)
{
    // The four records cover the filter: authType and isDeny come as text or as number, isDeny "0"
    // means consent and 1 refusal. O3 with "2" and O4 of another authType must leave no trace.
    ASSERT_TRUE(sim.setState({{"visitsAuth", QJsonArray{
        QJsonObject{{"doctorIdNumber", kDoctor}, {"patientIdNumber", kPatient}, {"authType", "3"}, {"orderNo", "O1"},
                    {"emrNo", "E1"}, {"isDeny", "0"}},
        QJsonObject{{"doctorIdNumber", kDoctor}, {"patientIdNumber", kPatient}, {"authType", 3}, {"orderNo", "O2"},
                    {"emrNo", "E2"}, {"isDeny", 1}},
        QJsonObject{{"doctorIdNumber", kDoctor}, {"patientIdNumber", kPatient}, {"authType", "3"}, {"orderNo", "O3"},
                    {"emrNo", "E3"}, {"isDeny", "2"}},
        QJsonObject{{"doctorIdNumber", kDoctor}, {"patientIdNumber", kPatient}, {"authType", "1"}, {"orderNo", "O4"},
                    {"emrNo", "E4"}, {"isDeny", "0"}}}}}));
    page->Tag = 0;
    page->IdNum = " " + kPatient + " ";
    page->QueryVisitsAuthState();
    using P = QPair<QString, QString>;
    // Tag 0 takes orderNo as the key, and the records are applied in the order of the answer.
    EXPECT_EQ(page->applied, (QList<P>{{"O1", "已授权"}, {"O2", "已拒绝"}}));
    const QJsonValue q = sim.requests("/visitsRecordAuth/list").last();
    EXPECT_EQ(queryOf(q, "patientIdNumber"), kPatient); // trimmed
    EXPECT_EQ(queryOf(q, "limit"), "100");
    page->applied.clear();
    // The same four records now give E1 and E2, because Tag 1 takes emrNo as the key.
    page->Tag = 1;
    page->QueryVisitsAuthState();
    EXPECT_EQ(page->applied, (QList<P>{{"E1", "已授权"}, {"E2", "已拒绝"}}));

    // Another code, or no doctor: nothing applied.
    page->applied.clear();
    sim.setSwitch("/visitsRecordAuth/list", {{"reply", QJsonObject{{"code", "1"}, {"page", QJsonObject{}}}}});
    page->QueryVisitsAuthState();
    EXPECT_TRUE(page->applied.isEmpty());
    sim.clearSwitch("/visitsRecordAuth/list");
    // A blank counts as no doctor, and then the platform is not asked at all.
    RunConfig.DoctorIdNumber = QStringLiteral(" ");
    sim.clearRequests();
    page->QueryVisitsAuthState();
    EXPECT_EQ(sim.requests("/visitsRecordAuth/list").size(), 0);

    // The rows of a key take the state, their selection goes back to "否".
    THealthTable table({"id", "xz", "zt"});
    table.Open();
    table.Append({{"id", "E1"}, {"xz", "是"}, {"zt", "已申请"}});
    table.Append({{"id", "E9"}, {"xz", "是"}, {"zt", "已申请"}});
    // Called directly, since this page's ApplyAuthState only records and would leave the table
    // alone.
    page->SetAuthState(&table, "E1", "已授权");
    EXPECT_EQ(table.Text(0, "zt"), "已授权");
    EXPECT_EQ(table.Text(0, "xz"), "否");
    EXPECT_EQ(table.Text(1, "zt"), "已申请");
    EXPECT_EQ(log->count("更新授权状态=已授权"), 1);
}

TEST_F(Consent, ThePollRunsWhileSomethingIsPending)
{
    ASSERT_TRUE(sim.setState({{"visitsAuth", QJsonArray{
        QJsonObject{{"doctorIdNumber", kDoctor}, {"patientIdNumber", kPatient}, {"authType", "3"}, {"orderNo", "O1"},
                    {"emrNo", "E1"}, {"isDeny", "0"}}}}}));
    EXPECT_EQ(page->tmr_poll->interval(), 5000);
    page->SetPollInterval(20);
    page->StartPolling();
    QElapsedTimer t;
    t.start();
    // The timer fires only while events are processed, so the loop has to drive them itself. Ten
    // seconds bound the wait if the poll never comes.
    while (sim.requests("/visitsRecordAuth/list").size() < 2 && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Both rounds applied the same record: an unchanged answer is applied again on each poll.
    EXPECT_GE(page->applied.size(), 2);
    EXPECT_TRUE(page->tmr_poll->isActive());
    page->pending = false;
    // Gives the second wait its own ten seconds instead of what the first one left.
    t.restart();
    while (page->tmr_poll->isActive() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(page->tmr_poll->isActive()); // stopped itself
}

} // namespace
