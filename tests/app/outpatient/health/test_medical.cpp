// The medical-history page: the records of every page, their kinds and
// states, the request for the patient's own records of the signed-in doctor,
// and the record viewer opened on an authorised record.
#include "HealthSim.h"

#include "CaseHistory.h"
#include "MedicalHistory.h"

#include <QDateEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>
#include <QTimer>

using namespace healthtest;

namespace {

// Fixed in the middle of December, so that the page's default range is that whole month and covers
// each record made below.
const QDateTime kNow(QDate(2026, 12, 15), QTime(9, 0, 0));

// Runs the real page against the simulator and a test database. The page loads on init(), a
// request then marks rows as requested, and the poll turns them into authorised ones. The rows are
// looked up by clinic_no, because their position in the grid is not part of what is tested.
class MedicalPage : public HealthSimTest {
protected:
    void SetUp() override
    {
        REQUIRE_MYSQL();
        db = std::make_unique<testenv::ClinicDataVisit>();
        ASSERT_TRUE(db->ok()) << db->error();
        HealthSimTest::SetUp();
        if (HasFatalFailure()) return;
        // Decides which records count as the institution's own and therefore need no consent.
        RunConfig.InstitutionCode = QStringLiteral("C-OWN");
        page = std::make_unique<TfamMedicalHistory>();
        page->IdNum = kPatient;
        page->ParentWndForm = &host;
        // Replaces the clock before init() runs, since init() derives the dates of its query from
        // it.
        page->Now = [] { return kNow; };
        // Keeps the poll from changing states in between; the one test that needs it shortens the
        // interval itself.
        page->SetPollInterval(60000);
    }
    void TearDown() override
    {
        // Taken down in the reverse order of the set-up: the page goes while the simulator and the
        // database still exist.
        page.reset();
        HealthSimTest::TearDown();
        // RunConfig outlives the fixture, so the code would otherwise reach the tests that follow.
        RunConfig.InstitutionCode.clear();
        db.reset();
    }
    // Builds record number i with keys that follow from it. The day is 1 + i % 28, padded to two
    // digits: record 2 falls on 2026-12-03, record 6 on 2026-12-07, and record 28 is back on the
    // 1st, so the day stays valid.
    static QJsonObject record(int i, const QString& institution, const QJsonValue& kind)
    {
        return QJsonObject{{"mainInfoId", QString("M%1").arg(i)}, {"emrNo", QString("E%1").arg(i)},
                           {"institutionName", "医院" + QString::number(i)}, {"institutionCode", institution},
                           {"institutionType", "2"}, {"patientIdNumber", kPatient}, {"emrType", kind},
                           {"createTime", QString("2026-12-%1 08:30:00").arg(1 + i % 28, 2, 10, QChar('0'))},
                           {"mainDiagnostic", "诊断" + QString::number(i)}, {"divisionName", "内科"}};
    }
    int rowOf(const QString& key) const
    {
        for (int r = 0; r < page->fdmtbl_list->RecordCount(); ++r)
            if (page->fdmtbl_list->Text(r, "clinic_no") == key) return r;
        // No such row. The callers pass the result straight on, so the key has to be present.
        return -1;
    }
    QString text(const QString& key, const QString& field) const { return page->fdmtbl_list->Text(rowOf(key), field); }
    // Reads through the model's data(), which gives the wording of the grid, whereas text() gives
    // the stored value: "1" stored is "门诊病历" shown.
    QString shown(const QString& key, const QString& field) const
    {
        return page->fdmtbl_list->data(page->fdmtbl_list->index(rowOf(key), page->fdmtbl_list->FieldIndex(field)))
            .toString();
    }
    std::unique_ptr<testenv::ClinicDataVisit> db;
    TPageHost host;
    std::unique_ptr<TfamMedicalHistory> page;
};

TEST_F(MedicalPage, EveryPageReadAndTheOwnRecordsRequested)
{
    // 33 records at 15 a page make pages of 15, 15 and 3. Odd numbers get kind "2" and even ones
    // "3", except E1 with the text "null" and E5, replaced below with a blank kind.
    QJsonArray records;
    for (int i = 0; i < 33; ++i)
        records.append(record(i, i == 3 ? " C-OWN " : "C-OTHER", i == 1 ? QJsonValue("null") : QJsonValue(i % 2 ? "2" : "3")));
    records.replace(5, record(5, "C-OTHER", QJsonValue("")));
    ASSERT_TRUE(sim.setState({{"emrRecords", QJsonObject{{kPatient, records}}}}));
    page->init();

    // Three pages, each of 15.
    const QJsonArray asked = sim.requests("/mainInfo/dtoList");
    // Fatal, because the loop below reads three entries.
    ASSERT_EQ(asked.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(queryOf(asked.at(i), "page"), QString::number(i + 1));
        EXPECT_EQ(queryOf(asked.at(i), "limit"), "15");
        // The whole month of the fixed clock, from its first second to its last.
        EXPECT_EQ(queryOf(asked.at(i), "startTime"), "2026-12-01 00:00:00");
        EXPECT_EQ(queryOf(asked.at(i), "endTime"), "2026-12-31 23:59:59");
    }
    ASSERT_EQ(page->fdmtbl_list->RecordCount(), 33);
    EXPECT_TRUE(page->btn_onlineEMR->isEnabled());
    EXPECT_EQ(sim.requests("/visitsRecordAuth/list").size(), 1); // the states read after the query

    // Kinds and states as the grid shows them.
    EXPECT_EQ(text("E1", "visits_type"), "1");
    EXPECT_EQ(shown("E1", "visits_type"), "门诊病历"); // "null"
    EXPECT_EQ(shown("E5", "visits_type"), "门诊病历"); // blank
    EXPECT_EQ(shown("E2", "visits_type"), "体检报告");
    EXPECT_EQ(shown("E7", "visits_type"), "住院病历");
    EXPECT_EQ(shown("E2", "visits_time"), "2026-12-03 08:30:00");
    // The record's code is " C-OWN " with blanks around it, so the comparison ignores them.
    EXPECT_EQ(text("E3", "authorize_state"), "已授权"); // the signed-in institution's record
    EXPECT_EQ(text("E2", "authorize_state"), "未授权");
    EXPECT_EQ(text("E2", "doctoridnumber"), kDoctor);
    EXPECT_EQ(text("E2", "case_history_id"), "M2");
    EXPECT_EQ(text("E2", "id_number_type"), "1");

    // Marked: E2 (own), E4 of another doctor, E6 outside a narrowed range.
    page->cxgrdbtblvw_listCellClick(rowOf("E2"), "in_select");
    page->cxgrdbtblvw_listCellClick(rowOf("E4"), "in_select");
    page->cxgrdbtblvw_listCellClick(rowOf("E6"), "in_select");
    page->cxgrdbtblvw_listCellClick(rowOf("E3"), "in_select"); // authorised: no mark
    EXPECT_EQ(text("E3", "in_select"), "否");
    // E4 was made on the 5th, inside the narrowed range, so only the other doctor can keep it out.
    page->fdmtbl_list->SetValue(rowOf("E4"), "doctoridnumber", "D-OTHER");
    // Together with the date below, the range now ends on 2026-12-06 at 23:59:59. E2 of the 3rd
    // stays inside and E6 of the 7th at 08:30 falls out.
    page->tedt_etime->setTime(QTime(23, 59, 59));
    page->dtp_edate->setDate(QDate(2026, 12, 6)); // E6 was made on the 7th
    sim.clearRequests();
    // Stopped so that the active timer checked below can only have been started by this request.
    page->tmr_poll->stop();
    page->RequestConsent();
    EXPECT_EQ(messages(), QStringList{"授权请求已发送！"});
    const QJsonObject body = QJsonDocument::fromJson(
        sim.requests("/dapp/sendOrderOfflineAuthMessage").last().toObject().value("body").toString().toUtf8()).object();
    EXPECT_EQ(body.value("emrNo").toString(), "E2");
    EXPECT_EQ(body.value("authType").toString(), "1");
    // One record was requested, and one withdrawal went with it.
    EXPECT_EQ(sim.requests("/visitsRecordAuth/customDelete").size(), 1);
    EXPECT_EQ(text("E2", "authorize_state"), "已申请");
    // A requested row loses its mark, so the next request does not pick it up again.
    EXPECT_EQ(text("E2", "in_select"), "否");
    EXPECT_EQ(text("E4", "authorize_state"), "未授权");
    EXPECT_EQ(text("E6", "authorize_state"), "未授权");
    EXPECT_TRUE(page->tmr_poll->isActive());
    EXPECT_EQ(log->count("历史病历请求数据(通过融云自定义消息发送)={"), 1);

    // Double clicks: a requested record opens nothing, an authorised one the
    // record viewer with the row's five values.
    QStringList values;
    // The handler takes the place of the modal loop for dialogs of this class name, which is also
    // what the cast relies on. It copies the values while the dialog still exists.
    modal->OnDialog("TfrmCaseHistory", [&](QDialog* d) {
        auto* v = static_cast<TfrmCaseHistory*>(d);
        values = {v->case_history_id, v->record_no, v->institution_code, v->institution_type, v->visits_type};
        return int(mrCancel);
    });
    page->cxgrdbtblvw_listCellDblClick(rowOf("E2"));
    EXPECT_TRUE(modal->Dialogs.isEmpty());
    page->cxgrdbtblvw_listCellDblClick(rowOf("E3"));
    // The institution code reaches the viewer with its blanks, unlike in the comparison above. The
    // last value is "2" because record 3 is odd.
    EXPECT_EQ(values, (QStringList{"M3", "E3", " C-OWN ", "2", "2"}));

    // The poll turns the request into consent by emrNo (the visit form: orderNo).
    ASSERT_TRUE(sim.setState({{"visitsAuth", QJsonArray{
        QJsonObject{{"doctorIdNumber", kDoctor}, {"patientIdNumber", kPatient}, {"authType", "1"}, {"orderNo", "E2"},
                    {"emrNo", "E9"}, {"isDeny", "0"}}}}}));
    // The platform's record carries orderNo "E2" but emrNo "E9". Only a match by orderNo can
    // change row E2.
    page->SetPollInterval(20);
    page->StartPolling();
    ASSERT_TRUE(WaitFor([&] { return text("E2", "authorize_state") == "已授权"; }));
    // E2 was the only requested row, so its consent leaves nothing pending and the timer ends.
    EXPECT_TRUE(WaitFor([&] { return !page->tmr_poll->isActive(); }));
}

TEST_F(MedicalPage, AFailedPageKeepsWhatWasReadAndRequestsNeedRows)
{
    QJsonArray records;
    for (int i = 0; i < 20; ++i) records.append(record(i, "C-OTHER", "1"));
    ASSERT_TRUE(sim.setState({{"emrRecords", QJsonObject{{kPatient, records}}}}));
    // The skip lets the first page through and fails the second: 15 of the 20 records arrive.
    sim.setSwitch("/mainInfo/dtoList", {{"skip", 1}, {"reply", QJsonObject{{"code", "1"}}}});
    page->init();
    EXPECT_EQ(page->fdmtbl_list->RecordCount(), 15);
    EXPECT_TRUE(page->btn_onlineEMR->isEnabled());
    // Painting has to be on again even though the reading broke off, or the grid would stay
    // frozen.
    EXPECT_TRUE(page->updatesEnabled());

    // Nothing marked, then no rows at all.
    page->RequestConsent();
    // The only message so far, so the failed page itself raised none. Rows without a mark and an
    // empty table give two different texts.
    EXPECT_EQ(messages(), QStringList{"请选择要查看病历授权请求的记录！"});
    sim.setSwitch("/mainInfo/dtoList", {{"reply", QJsonObject{{"code", "0"}, {"page", QJsonObject{{"list", QJsonArray{}}}}}}});
    page->btn_onlineEMRClick();
    // The 15 earlier rows are gone: a new query replaces the table and does not add to it.
    EXPECT_EQ(page->fdmtbl_list->RecordCount(), 0);
    modal->Messages.clear();
    page->RequestConsent();
    EXPECT_EQ(messages(), QStringList{"请选择要查看历史病历的记录！"});

    // A page that claims to be the first again ends the reading.
    sim.setSwitch("/mainInfo/dtoList", {{"reply", QJsonObject{{"code", "0"}, {"page", QJsonObject{
        {"currPage", 1}, {"totalPage", 9}, {"list", QJsonArray{record(1, "C-OTHER", "1")}}}}}}});
    sim.clearRequests();
    page->btn_onlineEMRClick();
    // The first answer promises nine pages, but the second request is again answered as page 1.
    // The reading stops there, after two requests instead of nine.
    EXPECT_EQ(sim.requests("/mainInfo/dtoList").size(), 2);

    // The read-only visit form: no query, no poll.
    sim.clearRequests();
    // Read-only mode is taken from the host at init(), which then also disables the request
    // button.
    host.legal = true;
    page->init();
    EXPECT_EQ(sim.requests("/mainInfo/dtoList").size(), 0);
    EXPECT_FALSE(page->tmr_poll->isActive());
    EXPECT_FALSE(page->btn_apply->isEnabled());
}

} // namespace
