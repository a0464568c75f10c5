// The health service against the simulator: the vital signs and the paged
// checkup reports, and the fill of a page's table.
#include "HealthSim.h"

#include "uOutpatientsService.h"

using namespace healthtest;

namespace {

// Adds nothing to the simulator's fixture but a name for these tests. The service is called
// through static methods: two of them read from the platform and return an owned result or none,
// and two fill a table from such a result. No page is involved, so what is checked is the reading,
// the paging and the mapping to columns.
class HealthService : public HealthSimTest {};

TEST_F(HealthService, VitalSignsNeedTheSuccessText)
{
    // The first day mixes numbers with a number written as text; the second has only its date,
    // which shows the defaults.
    ASSERT_TRUE(sim.setState({{"userHealth", QJsonObject{{kPatient, QJsonArray{
        QJsonObject{{"dataDay", "2026-12-01"}, {"hbp", 120}, {"lbp", 80}, {"heart", 72}, {"temperature", 36.6},
                    {"step", "8000"}, {"sleep", 7.5}},
        QJsonObject{{"dataDay", "2026-12-02"}}}}}}}));
    auto rsp = TOutpatientsService::queryUserHealth("2026-12-01", "2026-12-31", kPatient);
    // An empty result must end the test here, since the lines below look into it.
    ASSERT_TRUE(rsp);
    ASSERT_EQ(rsp->data.size(), 2u);
    EXPECT_EQ(rsp->data[0].hbp, 120);
    EXPECT_EQ(rsp->data[0].step, 8000); // a number written as text
    EXPECT_DOUBLE_EQ(rsp->data[0].temperature, 36.6);
    EXPECT_EQ(rsp->data[1].heart, 0);   // missing members: 0 and empty
    EXPECT_EQ(rsp->data[1].dataDay, "2026-12-02");
    EXPECT_EQ(queryOf(sim.requests("/api/health/v1/queryUserHealth").last(), "patientIdNumber"), kPatient);

    // Code 200 without "调用成功", a reply that is no JSON, and an empty argument give none.
    sim.setSwitch("/api/health/v1/queryUserHealth",
                  {{"reply", QJsonObject{{"code", 200}, {"message", "成功"}, {"data", QJsonArray{QJsonObject{}}}}}});
    EXPECT_FALSE(TOutpatientsService::queryUserHealth("2026-12-01", "2026-12-31", kPatient));
    // The reply contains the success text and so passes that check, but it cannot be parsed. That
    // failure is caught and logged, and the caller just gets no result.
    sim.setSwitch("/api/health/v1/queryUserHealth", {{"reply", "调用成功 but no JSON"}});
    EXPECT_FALSE(TOutpatientsService::queryUserHealth("2026-12-01", "2026-12-31", kPatient));
    // Exactly one, so the reply with the wrong message before it was turned down without this log
    // entry.
    EXPECT_EQ(log->count("queryUserHealth查询体征数据时发生错误，异常信息："), 1);
    sim.clearSwitch("/api/health/v1/queryUserHealth");
    sim.clearRequests();
    EXPECT_FALSE(TOutpatientsService::queryUserHealth("", "2026-12-31", kPatient));
    EXPECT_FALSE(TOutpatientsService::queryUserHealth("2026-12-01", "2026-12-31", ""));
    // An empty start date or patient number is refused before any request is made.
    EXPECT_EQ(sim.requests("/api/health/v1/queryUserHealth").size(), 0);
}

TEST_F(HealthService, CheckupReportsOfEveryPage)
{
    // Three pages, the middle one without reports.
    ASSERT_TRUE(sim.setState({{"physicalReports", QJsonObject{{kPatient, QJsonArray{
        QJsonArray{report("R1", "甲院"), report("R2", "测试诊所")}, QJsonArray{}, QJsonArray{report("R3", "乙院")}}}}}}));
    // One call reads all pages: the arguments 1 and 10 are the page and the page size, and the
    // pages after the first are requested by the service itself.
    auto list = TOutpatientsService::queryUserHealthCheckup("2026-01-01", "2026-12-31", kPatient, 1, 10);
    ASSERT_TRUE(list);
    // An entry stands for a page with reports, not for a page number: the second entry holds R3
    // from page 3.
    ASSERT_EQ(list->size(), 2u); // the empty page is left out
    EXPECT_EQ(list->at(0)->data.list.size(), 2u);
    EXPECT_EQ(list->at(1)->data.list.at(0).id, "R3");
    const QJsonArray reqs = sim.requests("/api/physical/v1/listBasePhysical");
    // The empty middle page does not end the reading; page 3 is still requested.
    ASSERT_EQ(reqs.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(queryOf(reqs.at(i), "page"), QString::number(i + 1));

    // Any page but 0 starts at page 1; page 0 asks nothing.
    sim.clearRequests();
    // The 7 is not a starting point. Apart from 0, the argument does not change which pages are
    // read.
    EXPECT_TRUE(TOutpatientsService::queryUserHealthCheckup("2026-01-01", "2026-12-31", kPatient, 7, 10));
    EXPECT_EQ(queryOf(sim.requests("/api/physical/v1/listBasePhysical").at(0), "page"), "1");
    sim.clearRequests();
    // Gives no list at all, which a caller has to tell apart from an empty one.
    EXPECT_FALSE(TOutpatientsService::queryUserHealthCheckup("2026-01-01", "2026-12-31", kPatient, 0, 10));
    EXPECT_EQ(sim.requests("/api/physical/v1/listBasePhysical").size(), 0);

    // No page at all.
    EXPECT_FALSE(TOutpatientsService::queryUserHealthCheckup("2026-01-01", "2026-12-31", "NOBODY", 1, 10));

    // A failed second page keeps the first.
    sim.setSwitch("/api/physical/v1/listBasePhysical", {{"refuse", true}, {"skip", 1}});
    // The skip lets page 1 succeed and refuses the next request. What was read so far is returned,
    // without a sign in the list that more was to come.
    list = TOutpatientsService::queryUserHealthCheckup("2026-01-01", "2026-12-31", kPatient, 1, 10);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 1u);
}

TEST_F(HealthService, APageThatNeverAdvancesEndsTheReading)
{
    ASSERT_TRUE(sim.setState({{"physicalReports", QJsonObject{{kPatient, QJsonArray{report("R1", "甲院")}}}}}));
    // Stands for a platform whose answer names page 1 whatever page was requested.
    sim.setSwitch("/api/physical/v1/listBasePhysical", {{"pageStuck", true}});
    auto list = TOutpatientsService::queryUserHealthCheckup("2026-01-01", "2026-12-31", kPatient, 1, 10);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 1u); // page 1; page 2 answered as page 1 again (empty) ends it
    // The second request is needed to notice the repetition. After it the reading stops, or it
    // would go round without end.
    EXPECT_EQ(sim.requests("/api/physical/v1/listBasePhysical").size(), 2);

    // A platform that always claims one page more stops at the page limit.
    sim.clearRequests();
    // Here each answer does advance, so the check for a repeated page never applies and only the
    // fixed limit can end the loop.
    sim.setSwitch("/api/physical/v1/listBasePhysical", {{"pageForever", true}});
    list = TOutpatientsService::queryUserHealthCheckup("2026-01-01", "2026-12-31", kPatient, 1, 10);
    ASSERT_TRUE(list);
    EXPECT_EQ(sim.requests("/api/physical/v1/listBasePhysical").size(), TOutpatientsService::MaxCheckupPages);
}

// Fills both tables from responses built by hand, without a request. Each fill replaces what the
// table held and creates one row per entity.
TEST_F(HealthService, TheTablesAreFilledRowByRow)
{
    THealthResponse rsp;
    THealthEntity day;
    day.dataDay = "2026-12-01";
    day.lbp = 80;
    day.hbp = 120;
    day.heart = 70;
    // The second entity keeps its defaults and still gets a row: days without values are not left
    // out.
    rsp.data = {day, THealthEntity()};
    // There is no column for lbp or hbp: the two are joined in "hp", so 80 and 120 become
    // "80/120".
    THealthTable signs({"dataDay", "hp", "heart", "temperature", "vitalCapacity", "drinkingWater", "step", "sleep",
                        "bloodOxygen"});
    signs.Open();
    // An old row, to show that the fill empties the table first: afterwards there are two rows and
    // not three.
    signs.Append({{"dataDay", "old"}});
    TOutpatientsService::ShowHealthData(&signs, &rsp);
    ASSERT_EQ(signs.RecordCount(), 2);
    EXPECT_EQ(signs.Text(0, "hp"), "80/120"); // the low value first
    EXPECT_EQ(signs.Text(0, "heart"), "70");
    // Appending moves the current row, so the fill has to go back to the first one.
    EXPECT_EQ(signs.RecNo(), 0);
    // No response is a valid argument and leaves an empty table, so the page need not clear it
    // after a failed query.
    TOutpatientsService::ShowHealthData(&signs, nullptr);
    EXPECT_EQ(signs.RecordCount(), 0);

    // Left closed on purpose, unlike the table above: the fill has to open it, which Active()
    // confirms.
    THealthTable reports({"guid", "xz", "tjjg", "tjsj", "zt", "url", "tjlx", "id", "physicalTypeDesc"});
    THealthCheckupResponseList list;
    // One report in each of two responses, so the rows have to run on across the pages of the
    // list.
    for (const char* inst : {"测试诊所", "甲院"}) {
        auto r = std::make_unique<THealthCheckupResponse>();
        THealthCheckupEntity e = THealthCheckupEntity::FromJson(report(QString("ID-") + inst, inst));
        r->data.list.push_back(e);
        // The list owns its responses, hence the move; r is empty afterwards.
        list.push_back(std::move(r));
    }
    TOutpatientsService::ShowHealthCheckupData(&reports, &list);
    ASSERT_EQ(reports.RecordCount(), 2);
    EXPECT_TRUE(reports.Active());
    EXPECT_EQ(reports.Text(0, "zt"), "已授权"); // the signed-in institution's own report
    EXPECT_EQ(reports.Text(1, "zt"), "未授权");
    // A new row starts unselected, whatever its state.
    EXPECT_EQ(reports.Text(1, "xz"), "否");
    EXPECT_EQ(reports.Text(1, "url"), "https://site/report/ID-甲院");
    EXPECT_EQ(reports.Text(1, "tjlx"), "2");
    // The identifier is made for each row and not taken from the report, so two rows never share
    // one here.
    EXPECT_EQ(reports.Text(0, "guid").size(), 32);
    EXPECT_NE(reports.Text(0, "guid"), reports.Text(1, "guid"));
}

} // namespace
