// The record viewer without a browser: the items the platform reports, the
// tree from tb_case_history_function and the address of a selected item.
#include "HealthSim.h"

#include "CaseHistory.h"

#include <QSqlQuery>
#include <QTreeWidget>

using namespace healthtest;

namespace {

// Puts a clinic database beside the simulator: the database supplies the site address and the
// tree's rows, the simulator says which items exist for record M1.
class CaseHistoryViewer : public HealthSimTest {
protected:
    void SetUp() override
    {
        REQUIRE_MYSQL();
        db = std::make_unique<testenv::ClinicDataVisit>();
        ASSERT_TRUE(db->ok()) << db->error();
        HealthSimTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // checked here before the inserts run.
        if (HasFatalFailure()) return;
        exec("INSERT INTO tb_sys_param (param_code, param_value, param_name) VALUES "
             "('caseHistoryUrl', 'https://record.test/r', 'caseHistoryUrl')");
        // The fourth value sets the order in the tree, and the last one is matched with the item
        // names the platform reports. Row 4 has five tokens, one more than the viewer has values
        // for.
        exec("INSERT INTO tb_case_history_function VALUES "
             "(1, '门诊病历', '%s/outpatient?id=%s', 20, 'outpatientRecord'), "
             "(2, '门诊处方', '%s/recipe?id=%s&type=%s', 10, 'outpatientPrescription'), "
             "(3, '检验', '%s/lis?no=%s&code=%s&type=%s', 30, 'examinationLisInfo'), "
             "(4, '坏模板', '%s/%s/%s/%s/%s', 40, 'costRecord')");
    }
    void TearDown() override
    {
        HealthSimTest::TearDown();
        db.reset();
    }
    void exec(const QString& sql)
    {
        QSqlQuery q(db->dv()->GetLongConnection());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    }
    // Stored under M1, the case_history_id that viewer() sets.
    void items(const QJsonValue& v)
    {
        ASSERT_TRUE(sim.setState({{"emrItems", QJsonObject{{"M1", v}}}}));
    }
    static QStringList captions(const TfrmCaseHistory& f)
    {
        QStringList c;
        const QTreeWidgetItem* root = f.tv1->topLevelItem(0);
        // Without a root item the loop does not run and the list is empty.
        for (int i = 0; root && i < root->childCount(); ++i) c << root->child(i)->text(0);
        return c;
    }
    std::unique_ptr<TfrmCaseHistory> viewer()
    {
        auto f = std::make_unique<TfrmCaseHistory>();
        f->case_history_id = QStringLiteral("M1");
        // The spaces and the & here and in the institution code show up in the address only if
        // they are percent-encoded; the spaces around visits_type test the trimming.
        f->record_no = QStringLiteral("EMR 7&8");
        f->institution_code = QStringLiteral("C 001");
        f->institution_type = QStringLiteral("1");
        f->visits_type = QStringLiteral(" 2 ");
        return f;
    }
    std::unique_ptr<testenv::ClinicDataVisit> db;
};

TEST(CaseHistoryTemplate, FilledTokenByToken)
{
    // The first value, the site address, goes in as it is; the later ones are percent-encoded.
    EXPECT_EQ(TfrmCaseHistory::FillTemplate("%s/a?id=%s", {"https://b/x", "a b&c=d"}), "https://b/x/a?id=a%20b%26c%3Dd");
    // Only %s takes a value: %d and %n stay as text, the second %s gets "1" and "2" is left over.
    EXPECT_EQ(TfrmCaseHistory::FillTemplate("%s/a?x=%d&y=%n%s", {"B", "1", "2"}), "B/a?x=%d&y=%n1"); // no format
    EXPECT_EQ(TfrmCaseHistory::FillTemplate("%s/%s/%s", {"B", "1"}), QString()); // too many tokens
    EXPECT_EQ(TfrmCaseHistory::FillTemplate("%s/%s", {"B", "1", "2", "3"}), "B/1");
}

TEST_F(CaseHistoryViewer, TheTreeHoldsTheReportedItemsInTheirOrder)
{
    // An item counts only when its value is the Boolean true. deathRecord is therefore available
    // but gets no tree entry, since the table has no row for it.
    items(QJsonObject{{"outpatientRecord", true}, {"outpatientPrescription", true}, {"examinationLisInfo", true},
                      {"costRecord", true}, {"deathRecord", true} /* no row */, {"examinationRisInfo", false},
                      {"outpatientSurgery", "true"} /* not a Boolean */});
    auto f = viewer();
    f->show();
    EXPECT_EQ(f->AvailableItems(),
              "'outpatientRecord','outpatientPrescription','examinationLisInfo','deathRecord','costRecord'");
    EXPECT_EQ(f->tv1->topLevelItem(0)->text(0), "电子病历");
    // Sorted by the table's order values 10, 20, 30 and 40, not by row id or by the order of
    // AvailableItems.
    EXPECT_EQ(captions(*f), (QStringList{"门诊处方", "门诊病历", "检验", "坏模板"}));
    const QJsonValue q = sim.requests("/mainInfo/getEmrItemExist").last();
    EXPECT_EQ(queryOf(q, "mainInfoId"), "M1");
    EXPECT_EQ(queryOf(q, "emrType"), "2"); // trimmed
    EXPECT_EQ(f->caseHistoryUrl, "https://record.test/r");

    // The first item is selected at the show: three tokens.
    EXPECT_EQ(f->gURL, "https://record.test/r/recipe?id=M1&type=1");
    EXPECT_EQ(log->count("功能=门诊处方, URL=https://record.test/r/recipe?id=M1&type=1"), 1);
    QTreeWidgetItem* root = f->tv1->topLevelItem(0);
    f->tv1->setCurrentItem(root->child(1)); // two tokens
    EXPECT_EQ(f->gURL, "https://record.test/r/outpatient?id=M1");
    f->tv1->setCurrentItem(root->child(2)); // four: record number, institution code and type, encoded
    EXPECT_EQ(f->gURL, "https://record.test/r/lis?no=EMR%207%268&code=C%20001&type=1");
    f->tv1->setCurrentItem(root->child(3)); // five tokens, four values: nothing loaded
    EXPECT_EQ(f->gURL, "https://record.test/r/lis?no=EMR%207%268&code=C%20001&type=1");
    f->tv1->setCurrentItem(root); // the root loads nothing
    EXPECT_EQ(f->gURL, "https://record.test/r/lis?no=EMR%207%268&code=C%20001&type=1");

    // Offline the tree stays and no page is loaded.
    RunConfig.RunMode = 2;
    // Online this item would give the outpatient address again, so an unchanged gURL shows that
    // nothing was loaded.
    f->tv1->setCurrentItem(root->child(1));
    EXPECT_EQ(messages().last(), "连接失败，请稍后再试！");
    EXPECT_EQ(modal->Messages.last().Icon, miError);
    EXPECT_EQ(f->gURL, "https://record.test/r/lis?no=EMR%207%268&code=C%20001&type=1");
}

TEST_F(CaseHistoryViewer, AFailedAnswerLeavesTheRootAlone)
{
    items(QJsonObject{{"outpatientRecord", true}});
    // The code 1 answer carries a valid item, so only its code can keep the tree empty. The last
    // case sends null as a string instead of a JSON null.
    struct Case { const char* what; QJsonObject sw; } cases[] = {
        {"no reply", {{"refuse", true}}},
        {"code 1", {{"reply", QJsonObject{{"code", "1"}, {"data", QJsonObject{{"outpatientRecord", true}}}}}}},
        {"null data", {{"reply", QJsonObject{{"code", "0"}, {"data", QJsonValue::Null}}}}},
        {"\"null\" data", {{"reply", QJsonObject{{"code", "0"}, {"data", "null"}}}}},
    };
    for (const Case& c : cases) {
        // Set for each case, so that none depends on the mode the one before left behind.
        RunConfig.RunMode = 1;
        sim.setSwitch("/mainInfo/getEmrItemExist", c.sw);
        auto f = viewer();
        f->show();
        EXPECT_EQ(f->tv1->topLevelItemCount(), 1) << c.what;
        EXPECT_EQ(f->tv1->topLevelItem(0)->childCount(), 0) << c.what;
        EXPECT_TRUE(f->gURL.isEmpty()) << c.what;
    }
    // With the switch gone the items stored at the start are answered again, which shows that the
    // empty trees came from the failed answers and not from missing data.
    sim.clearSwitch("/mainInfo/getEmrItemExist");
    RunConfig.RunMode = 1;
    auto f = viewer();
    f->show();
    EXPECT_EQ(captions(*f), QStringList{"门诊病历"});
}

} // namespace
