// The vital-signs page: its periods, the consent asked and polled, the label
// as its only state, message 2030 and the consultation window's state.
#include "HealthSim.h"

#include "SignsHistory.h"

#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

using namespace healthtest;

namespace {

// The 31st of March shows the month arithmetic at its edge: one month back has no 31st, three
// months back has.
const QDateTime kNow(QDate(2026, 3, 31), QTime(10, 20, 30));

// The page keeps no consent flag of its own: the label's text is the state, and the buttons, the
// poll and the refusal of a second request follow from it. The tests therefore change what the
// platform answers, click or wait, and read the label.
class SignsPage : public HealthSimTest {
protected:
    void SetUp() override
    {
        HealthSimTest::SetUp();
        if (HasFatalFailure()) return;
        page = std::make_unique<TfamSignsHistory>();
        page->IdNum = kPatient;
        page->ParentWndForm = &host;
        // With the clock fixed, the bounds of each query can be compared to the second.
        page->Now = [] { return kNow; };
        // Short, because these tests wait for real polls.
        page->SetPollInterval(20);
        // Two days of data, so a table with two rows means that a query was made and shown.
        ASSERT_TRUE(sim.setState({{"userHealth", QJsonObject{{kPatient, QJsonArray{
            QJsonObject{{"dataDay", "2026-03-30"}, {"hbp", 120}, {"lbp", 80}, {"heart", 72}},
            QJsonObject{{"dataDay", "2026-03-31"}, {"hbp", 118}, {"lbp", 79}, {"heart", 70}}}}}}}));
    }
    // Replaces the platform's list with one record for each value, in the given order; an empty
    // argument means that the patient has not answered. "0" is consent and "1" refusal.
    void consent(const QJsonArray& isDeny)
    {
        QJsonArray list;
        for (const QJsonValue& d : isDeny)
            list.append(QJsonObject{{"doctorIdNumber", kDoctor}, {"patientIdNumber", kPatient}, {"authType", "2"},
                                    {"orderNo", "0"}, {"emrNo", "0"}, {"isDeny", d}});
        ASSERT_TRUE(sim.setState({{"visitsAuth", list}}));
    }
    // Not the opposite of periodsDisabled(): if only some of the controls were enabled, both would
    // be false and either check would fail.
    bool periodsEnabled() const
    {
        return page->btn_SevenDays->isEnabled() && page->btn_OneMonth->isEnabled() &&
               page->btn_ThreeMonths->isEnabled() && page->btn_OneYear->isEnabled() && page->cxgrd_list->isEnabled();
    }
    bool periodsDisabled() const
    {
        return !page->btn_SevenDays->isEnabled() && !page->btn_OneMonth->isEnabled() &&
               !page->btn_ThreeMonths->isEnabled() && !page->btn_OneYear->isEnabled() && !page->cxgrd_list->isEnabled();
    }
    QString label() const { return page->sclblAuthStatus->text(); }
    TPageHost host;
    std::unique_ptr<TfamSignsHistory> page;
};

// Needs neither a page nor the simulator, since Period is static and takes the time as an
// argument.
TEST(SignsPeriods, EachButtonReachesBackItsOwnWay)
{
    // Tag 1 goes back six days, so the 31st gives the 25th. The others step by calendar months or
    // a year and keep the time of day. A day the target month lacks becomes its last one: 31 May
    // less three months is 28 February, and 31 March 2024 less one is the 29th.
    struct Case { QDateTime now; int tag; QString start; } cases[] = {
        {kNow, 1, "2026-03-25 10:20:30"}, // 144 hours, not 168
        {kNow, 2, "2026-02-28 10:20:30"}, // the last day of February, same time
        {kNow, 3, "2025-12-31 10:20:30"},
        {kNow, 4, "2025-03-31 10:20:30"},
        {QDateTime(QDate(2024, 3, 31), QTime(0, 0, 1)), 2, "2024-02-29 00:00:01"},
        {QDateTime(QDate(2026, 5, 31), QTime(23, 59, 59)), 3, "2026-02-28 23:59:59"},
    };
    for (const Case& c : cases) {
        const auto p = TfamSignsHistory::Period(c.tag, c.now);
        EXPECT_EQ(p.first, c.start) << c.tag;
        EXPECT_EQ(p.second, c.now.toString("yyyy-MM-dd HH:mm:ss")) << c.tag;
    }
    // Tags outside 1 to 4 give two empty texts and no default period.
    EXPECT_EQ(TfamSignsHistory::Period(0, kNow), (QPair<QString, QString>()));
    EXPECT_EQ(TfamSignsHistory::Period(5, kNow), (QPair<QString, QString>()));
}

TEST_F(SignsPage, ARequestPolledToConsentLoadsTheLast144Hours)
{
    // Puts the page in its starting state, unauthorised and with the periods locked.
    page->init();
    EXPECT_EQ(label(), "状态：未授权");
    EXPECT_TRUE(periodsDisabled());
    EXPECT_FALSE(page->tmr_poll->isActive());
    EXPECT_EQ(sim.requests("/api/health/v1/queryUserHealth").size(), 0); // init loads nothing

    // Set before the click, so that the first poll finds no answer and the label stays at
    // requested.
    consent({}); // nothing answered yet
    ASSERT_TRUE(ClickButton(page.get(), "btn_Apply"));
    EXPECT_EQ(label(), "状态：已申请");
    EXPECT_EQ(messages(), QStringList{"授权请求已发送！"});
    const QJsonObject body =
        QJsonDocument::fromJson(sim.requests("/dapp/sendOrderOfflineAuthMessage").last().toObject().value("body")
                                    .toString().toUtf8()).object();
    // Vital signs are not tied to a single record, so the key is the fixed "0".
    EXPECT_EQ(body.value("emrNo").toString(), "0");
    EXPECT_EQ(body.value("authType").toString(), "2");
    EXPECT_EQ(sim.requests("/visitsRecordAuth/customDelete").size(), 1);
    EXPECT_EQ(log->count("体征请求数据(通过融云自定义消息发送)={"), 1);
    EXPECT_TRUE(page->btn_Apply->isEnabled());

    // Asked again while requested: refused, nothing sent.
    modal->Messages.clear();
    sim.clearRequests();
    page->RequestConsent();
    EXPECT_EQ(messages(), QStringList{"请勿重复申请授权！"});
    EXPECT_EQ(sim.requests("/dapp/sendOrderOfflineAuthMessage").size(), 0);
    // The refusal comes before the withdrawal too. Otherwise a repeated click would withdraw a
    // consent that is still standing.
    EXPECT_EQ(sim.requests("/visitsRecordAuth/customDelete").size(), 0);

    // The poll keeps asking while the label reads requested.
    ASSERT_TRUE(WaitFor([&] { return sim.requests("/visitsRecordAuth/list").size() >= 2; }));
    EXPECT_TRUE(page->tmr_poll->isActive());
    // The answer changes on the platform alone; the page learns of it at its next poll.
    consent({"0"});
    ASSERT_TRUE(WaitFor([&] { return label() == "状态：已授权"; }));
    EXPECT_TRUE(periodsEnabled());
    EXPECT_FALSE(page->tmr_poll->isActive());
    const QJsonValue q = sim.requests("/api/health/v1/queryUserHealth").last();
    // Consent loads the first period by itself, without a click: six days back from the fixed
    // clock.
    EXPECT_EQ(queryOf(q, "startTime"), "2026-03-25 10:20:30");
    EXPECT_EQ(queryOf(q, "endTime"), "2026-03-31 10:20:30");
    ASSERT_EQ(page->fdmtbl_list->RecordCount(), 2);
    EXPECT_EQ(page->fdmtbl_list->Text(0, "hp"), "80/120");

    // Authorised: asking again is refused too; the periods load their bounds.
    modal->Messages.clear();
    page->RequestConsent();
    EXPECT_EQ(messages(), QStringList{"请勿重复申请授权！"});
    ASSERT_TRUE(ClickButton(page.get(), "btn_OneMonth"));
    EXPECT_EQ(queryOf(sim.requests("/api/health/v1/queryUserHealth").last(), "startTime"), "2026-02-28 10:20:30");

    // No data in the answer: the table is emptied.
    sim.setSwitch("/api/health/v1/queryUserHealth", {{"reply", QJsonObject{{"code", 500}}}});
    ASSERT_TRUE(ClickButton(page.get(), "btn_OneYear"));
    EXPECT_EQ(page->fdmtbl_list->RecordCount(), 0);
}

TEST_F(SignsPage, RefusalTheLastElementAndMessage2030)
{
    page->init();
    // Several elements: each applied in turn, the last decides.
    consent({"0", "1"});
    ASSERT_TRUE(ClickButton(page.get(), "btn_Apply"));
    ASSERT_TRUE(WaitFor([&] { return label() == "状态：已拒绝"; }));
    EXPECT_TRUE(periodsDisabled());
    EXPECT_FALSE(page->tmr_poll->isActive());

    // After a refusal the request may be sent again.
    consent({});
    sim.clearRequests();
    ASSERT_TRUE(ClickButton(page.get(), "btn_Apply"));
    EXPECT_EQ(sim.requests("/dapp/sendOrderOfflineAuthMessage").size(), 1);
    EXPECT_EQ(label(), "状态：已申请");

    // Message 2030 with nothing pending still reads the state and may
    // authorise the page.
    page->tmr_poll->stop();
    // Sets the label back to unauthorised, so that nothing is pending when the message arrives.
    page->init();
    // The same two values the other way round, and again the last one decides.
    consent({"1", "0"});
    // Sent and not posted: the state is read and the data loaded before the call returns, so no
    // wait is needed.
    platform::sendMessage(page->Handle(), platform::USER_ADD_DELETE_EXAMINATION_MSG);
    EXPECT_EQ(label(), "状态：已授权");
    EXPECT_TRUE(periodsEnabled());
    EXPECT_EQ(page->fdmtbl_list->RecordCount(), 2);

    // A failed request leaves the label as it was.
    page->init();
    sim.setSwitch("/dapp/sendOrderOfflineAuthMessage", {{"reply", QJsonObject{{"code", "500"}, {"message", "忙"}}}});
    modal->Messages.clear();
    ASSERT_TRUE(ClickButton(page.get(), "btn_Apply"));
    // The platform's text follows the fixed prefix, as it does on the other pages.
    EXPECT_EQ(messages(), QStringList{"信息发送失败！忙"});
    EXPECT_EQ(label(), "状态：未授权");
    EXPECT_FALSE(page->tmr_poll->isActive());
}

// Covers what the host decides at init() and what Tag changes in the request, then the offline
// refusal.
TEST_F(SignsPage, TheConsultationWindowsStateAndOffline)
{
    host.consultation = true;
    page->Tag = 1;
    page->RYUserId = QStringLiteral("RY-1");
    RunConfig.InstitutionCode = QStringLiteral("C001");
    // The value 2 switches the request button off and 1 switches it on.
    host.enable = 2;
    page->init();
    EXPECT_FALSE(page->btn_Apply->isEnabled());
    // Tried while the button is off, so that leaving it alone can be told from enabling it.
    host.enable = 3; // any other value leaves the button as it is
    page->init();
    EXPECT_FALSE(page->btn_Apply->isEnabled());
    host.enable = 1;
    page->init();
    EXPECT_TRUE(page->btn_Apply->isEnabled());

    // The request of the consultation window and its display.
    ASSERT_TRUE(ClickButton(page.get(), "btn_Apply"));
    EXPECT_EQ(label(), "状态：已申请");
    const QJsonObject body = QJsonDocument::fromJson(
        sim.requests("/sys/rongcloud/otoMessage").last().toObject().value("body").toString().toUtf8()).object();
    // The array has the members of a consultation record, but a page without records fills them
    // with "0" or leaves them empty; only the institution, the doctor and authType carry data.
    EXPECT_EQ(body.value("content").toString(),
              QStringLiteral("[{\"outpatientNo\":\"0\",\"institutionCode\":\"C001\",\"visitsTime\":\"\","
                             "\"diagnostic\":\"\",\"doctor_id\":\"U9\",\"authType\":\"2\",\"doctor_id_number\":\"%1\"}]")
                  .arg(kDoctor));
    ASSERT_EQ(host.scripts.size(), 1);
    // In the display the kind stands in diagnostic and authTypeI as "2" and in authType as words.
    EXPECT_EQ(host.scripts.first(),
              "stege(\"+[{\\\"visitsTime\\\":\\\"\\\",\\\"diagnostic\\\":\\\"2\\\",\\\"authType\\\":\\\"体征数据\\\","
              "\\\"authTypeI\\\":\\\"2\\\"}]\");");

    // The visit form's read-only mode does not concern this page.
    host.consultation = false;
    host.legal = true;
    page->Tag = 0;
    // Enabled by hand, so that the check after init() shows it was left alone. The medical-history
    // page disables its button in the same mode.
    page->btn_Apply->setEnabled(true);
    page->init();
    EXPECT_TRUE(page->btn_Apply->isEnabled());

    // Offline: loading and asking are refused.
    RunConfig.RunMode = 2;
    modal->Messages.clear();
    sim.clearRequests();
    // The loading of a period has its own offline check, apart from the one in RequestConsent,
    // hence the same message twice.
    page->btn_SevenDaysClick(page->btn_SevenDays);
    page->RequestConsent();
    EXPECT_EQ(messages(), (QStringList{"连接失败，请稍后再试！", "连接失败，请稍后再试！"}));
    EXPECT_EQ(sim.requests().size(), 0);
}

} // namespace
