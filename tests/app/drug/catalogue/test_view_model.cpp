// The catalogue's view model on a scratch schema: the page's list, the
// guarded delete, and an update that carries the warnings into stock.
#include "CatalogueTestEnv.h"

#include "uDrugController.h"
#include "uDrugListModel.h"
#include "uIDataVisit.h"
#include "uModalHost.h"

using namespace cattest;

namespace {

class ViewModel : public CatalogueTest {
protected:
    // Positions the list on the drug and selects it, as a click does.
    void select(TDrugController& vm, TQuery& q, const QString& id)
    {
        // Both parts are needed: the controller keeps the id, while the query has to stand on the
        // row. The loop stops at the match or when seek() fails, so an id that is not listed
        // leaves the query on no matching row.
        vm.SetNowSelectId(id);
        for (int r = 0; q.seek(r); ++r)
            if (q.value("drug_id").toString() == id)
                return;
    }
};

} // namespace

TEST_F(ViewModel, TheListHoldsTheCataloguesTypesNewestFirstWithOnlyItsColumns)
{
    addDrug("D1", "C1", "旧药", 1, "2025-01-01 08:00:00");
    addDrug("D2", "C2", "新药", 1, "2025-02-01 08:00:00", "2");
    addDrug("D3", "C3", "草药", 1, "2025-03-01 08:00:00", "3");
    // Three ways a drug can fare: D1 now belongs to another institution and D3 has type 3, so both
    // drop out. D4 is added after this update and keeps the institution of the fixture.
    exec("UPDATE tb_dict_drug SET institution_id = 'OTHER' WHERE drug_id = 'D1'");
    addDrug("D4", "C4", "本院", 1, "2024-12-01 08:00:00");
    TQuery q(DataVisit()->GetLongConnection());
    TDrugController vm(&q, "C001");
    vm.init();
    ASSERT_EQ(q.RecordCount(), 2);
    QStringList ids;
    // Finds both rows only if init() leaves the query before the first one.
    while (q.next())
        ids << q.value("drug_id").toString();
    EXPECT_EQ(ids, (QStringList{"D2", "D4"}));
    QStringList cols;
    for (int i = 0; i < q.record().count(); ++i)
        cols << q.record().fieldName(i);
    // Compares names and order, so an additional column in the list query fails here too.
    EXPECT_EQ(cols, TDrugService::ListColumns());
}

TEST_F(ViewModel, DeleteIsGuardedByTheRowTheQuestionAndTheStock)
{
    TQuery q(DataVisit()->GetLongConnection());
    TDrugController vm(&q, "C001");

    // An empty list: silent.
    vm.init();
    // With no row there is nothing to ask about, so not even a hint is shown.
    vm.Delete();
    EXPECT_TRUE(script->Messages.isEmpty());

    addDrug("LOCKED", "C1", "锁定", 0, "2025-01-01 08:00:00");
    addDrug("STOCKED", "C2", "有库存", 1, "2025-01-02 08:00:00");
    addDrug("FREE", "C3", "可删", 1, "2025-01-03 08:00:00");
    // A stock row of quantity 0 blocks the delete just as well: its existence counts, not its
    // amount.
    addStock("STOCKED", "0");
    struct Case {
        const char* id;
        int answer;
        QStringList messages;
        bool remains;
    };
    // LOCKED is refused before the question is asked, STOCKED only after it was answered Yes. FREE
    // comes twice, and the No has to come first, since the Yes removes the row.
    const Case cases[] = {
        {"LOCKED", mrYes, {"该药品不允许删除或修改！"}, true},
        {"STOCKED", mrYes, {"确定要删除该药品？", "该药品已入库存，不允许删除！"}, true},
        {"FREE", mrNo, {"确定要删除该药品？"}, true},
        {"FREE", mrYes, {"确定要删除该药品？", "删除成功！"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " answered " + std::to_string(c.answer));
        // The list is loaded anew for each case, so the count before is taken from the present
        // table: three rows every time, and two after the last delete.
        vm.init();
        const int before = q.RecordCount();
        select(vm, q, c.id);
        script->Messages.clear();
        script->Answer(c.answer);
        vm.Delete();
        EXPECT_EQ(script->MessageTexts(), c.messages);
        for (const auto& m : script->Messages)
            EXPECT_EQ(m.Caption, "操作提示");
        // Asks the table itself, independently of what the list shows.
        EXPECT_EQ(value("SELECT COUNT(*) FROM tb_dict_drug WHERE drug_id = ?", {c.id}), c.remains ? "1" : "0");
        // Only a delete refreshes the list.
        EXPECT_EQ(q.RecordCount(), c.remains ? before : before - 1);
    }
}

TEST_F(ViewModel, AnUpdateCarriesTheWarningsIntoStock)
{
    addDrug("D1", "C1", "阿莫西林");
    addStock("D1", "5");
    TQuery q(DataVisit()->GetLongConnection());
    TDrugController vm(&q, "C001");
    vm.queryObjectByDrugid("D1");
    // The rest changes and saves this record, so it must have been loaded.
    ASSERT_EQ(vm.DrugEntity()->drug_name, "阿莫西林");
    vm.DrugEntity()->stock_warn = TDecimal::fromUnits(7);
    vm.DrugEntity()->validity_warn_days = TDecimal::fromUnits(30);
    EXPECT_TRUE(vm.Update());
    // The same kind of decimal ends up in two column types: the number reads 7.0000, the days read
    // 30.
    EXPECT_EQ(value("SELECT item_warning_num FROM tb_pss_inventory WHERE item_id = 'D1'"), "7.0000");
    EXPECT_EQ(value("SELECT item_warning_days FROM tb_pss_inventory WHERE item_id = 'D1'"), "30");

    // A drug that is not there: the update fails, nothing else runs.
    vm.DrugEntity()->drug_id = "NONE";
    // The id matches no row, and that alone makes the update report failure.
    EXPECT_FALSE(vm.Update());
    // An unknown id leaves the record as it was.
    vm.queryObjectByDrugid("ALSO-NONE");
    EXPECT_EQ(vm.DrugEntity()->drug_name, "阿莫西林");
}

// The find panel's filter: typing narrows, erasing widens again, any case,
// and new rows forget the texts filtered before.
TEST(DrugListFilter, NarrowsWidensAndForgetsWithNewRows)
{
    // The name doubles as the drug id, so the expected lists below can be written as names.
    auto rows = [](std::initializer_list<std::pair<const char*, const char*>> list) {
        std::vector<TDrugListModel::TRow> out;
        for (const auto& [name, maker] : list) {
            TDrugListModel::TRow r;
            r.cells = {QString::fromUtf8(name), QString::fromUtf8(maker)};
            r.drugId = QString::fromUtf8(name);
            out.push_back(r);
        }
        return out;
    };
    TDrugListModel m({"名称", "厂家"});
    m.setRows(rows({{"阿莫西林", "Alpha"}, {"阿奇霉素", "Beta"}, {"头孢克肟", "alphabet"}, {"布洛芬", "Gamma"}}));
    auto shown = [&m] {
        QStringList ids;
        for (int i = 0; i < m.rowCount(); ++i)
            ids << m.rowAt(i)->drugId;
        return ids.join(u',');
    };
    // The steps run in order on one model, so each also tests the way from the previous filter.
    // ALPHA finds Alpha and alphabet, and blanks around 芬 are ignored. 西林a finds nothing: 阿莫西林 and
    // Alpha are matched cell by cell, not as one joined text. A single a finds a maker in all four
    // rows.
    const std::pair<const char*, const char*> steps[] = {
        {"阿", "阿莫西林,阿奇霉素"}, {"阿莫", "阿莫西林"},  {"阿", "阿莫西林,阿奇霉素"},
        {"", "阿莫西林,阿奇霉素,头孢克肟,布洛芬"},       {"ALPHA", "阿莫西林,头孢克肟"},
        {"alphab", "头孢克肟"},       {" 芬 ", "布洛芬"}, {"西林a", ""},
        {"a", "阿莫西林,阿奇霉素,头孢克肟,布洛芬"},       {"孢克", "头孢克肟"}, {"孢", "头孢克肟"}};
    for (const auto& [text, expected] : steps) {
        m.setFilter(QString::fromUtf8(text));
        EXPECT_EQ(shown(), QString::fromUtf8(expected)) << text;
    }
    // New rows with the filter still typed: filtered afresh.
    m.setRows(rows({{"头孢拉定", "x"}, {"阿莫西林", "y"}}));
    EXPECT_EQ(shown(), "头孢拉定");
    m.setFilter(QStringLiteral("阿"));
    EXPECT_EQ(shown(), "阿莫西林");
    // Counts the rows before filtering, though one is shown.
    EXPECT_EQ(m.totalRows(), 2);
}
