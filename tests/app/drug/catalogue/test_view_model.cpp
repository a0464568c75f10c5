// The catalogue's view model on a scratch schema: the page's list, the
// guarded delete, and an update that carries the warnings into stock.
#include "CatalogueTestEnv.h"

#include "uDrugController.h"
#include "uIDataVisit.h"
#include "uModalHost.h"

using namespace cattest;

namespace {

class ViewModel : public CatalogueTest {
protected:
    // Positions the list on the drug and selects it, as a click does.
    void select(TDrugController& vm, TQuery& q, const QString& id)
    {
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
    exec("UPDATE tb_dict_drug SET institution_id = 'OTHER' WHERE drug_id = 'D1'");
    addDrug("D4", "C4", "本院", 1, "2024-12-01 08:00:00");
    TQuery q(DataVisit()->GetLongConnection());
    TDrugController vm(&q, "C001");
    vm.init();
    ASSERT_EQ(q.RecordCount(), 2);
    QStringList ids;
    while (q.next())
        ids << q.value("drug_id").toString();
    EXPECT_EQ(ids, (QStringList{"D2", "D4"}));
    QStringList cols;
    for (int i = 0; i < q.record().count(); ++i)
        cols << q.record().fieldName(i);
    EXPECT_EQ(cols, TDrugService::ListColumns());
}

TEST_F(ViewModel, DeleteIsGuardedByTheRowTheQuestionAndTheStock)
{
    TQuery q(DataVisit()->GetLongConnection());
    TDrugController vm(&q, "C001");

    // An empty list: silent.
    vm.init();
    vm.Delete();
    EXPECT_TRUE(script->Messages.isEmpty());

    addDrug("LOCKED", "C1", "锁定", 0, "2025-01-01 08:00:00");
    addDrug("STOCKED", "C2", "有库存", 1, "2025-01-02 08:00:00");
    addDrug("FREE", "C3", "可删", 1, "2025-01-03 08:00:00");
    addStock("STOCKED", "0");
    struct Case {
        const char* id;
        int answer;
        QStringList messages;
        bool remains;
    };
    const Case cases[] = {
        {"LOCKED", mrYes, {"该药品不允许删除或修改！"}, true},
        {"STOCKED", mrYes, {"确定要删除该药品？", "该药品已入库存，不允许删除！"}, true},
        {"FREE", mrNo, {"确定要删除该药品？"}, true},
        {"FREE", mrYes, {"确定要删除该药品？", "删除成功！"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " answered " + std::to_string(c.answer));
        vm.init();
        const int before = q.RecordCount();
        select(vm, q, c.id);
        script->Messages.clear();
        script->Answer(c.answer);
        vm.Delete();
        EXPECT_EQ(script->MessageTexts(), c.messages);
        for (const auto& m : script->Messages)
            EXPECT_EQ(m.Caption, "操作提示");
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
    ASSERT_EQ(vm.DrugEntity()->drug_name, "阿莫西林");
    vm.DrugEntity()->stock_warn = TDecimal::fromUnits(7);
    vm.DrugEntity()->validity_warn_days = TDecimal::fromUnits(30);
    EXPECT_TRUE(vm.Update());
    EXPECT_EQ(value("SELECT item_warning_num FROM tb_pss_inventory WHERE item_id = 'D1'"), "7.0000");
    EXPECT_EQ(value("SELECT item_warning_days FROM tb_pss_inventory WHERE item_id = 'D1'"), "30");

    // A drug that is not there: the update fails, nothing else runs.
    vm.DrugEntity()->drug_id = "NONE";
    EXPECT_FALSE(vm.Update());
    // An unknown id leaves the record as it was.
    vm.queryObjectByDrugid("ALSO-NONE");
    EXPECT_EQ(vm.DrugEntity()->drug_name, "阿莫西林");
}
