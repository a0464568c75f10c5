// The fee-item list pages: what each lists, the is_edit guard of 修改 and
// 删除, and whose rows each page deletes.
#include "FeeFixture.h"
#include "uFeeItemPage.h"
#include "ufrmdict_medical.h"

#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>

using feetest::FeeDbTest;
using FeeItemPages = FeeDbTest;

namespace {

// Clicks the page's row of that item; false when the page does not list it.
bool clickItem(TFeeItemPage& page, const QString& itemId)
{
    for (int r = 0; r < page.fdqry_filter->rowCount(); ++r)
        if (page.ShownItemId(r) == itemId) {
            page.RowClicked(r);
            return true;
        }
    return false;
}

QStringList listed(TFeeItemPage& page)
{
    QStringList ids;
    for (int r = 0; r < page.fdqry_filter->rowCount(); ++r)
        ids << page.ShownItemId(r);
    ids.sort();
    return ids;
}

} // namespace

TEST_F(FeeItemPages, EachPageListsItsVisibleRows)
{
    item("E1", "001", "检查费");
    item("E2", "002", "检查费", "0");
    item("E3", "003", "检查费", "C999");        // another institution's
    item("L1", "001", "化验费");
    item("O1", "001", "治疗费");
    item("O2", "002", "材料费", "0");
    item("O3", "003", "治疗费", "C999");
    item("W1", "004", "西药费", "0");          // a drug cost type: the general page only
    item("C1", "005", "中成药费");
    item("H1", "006", "中草药费", "0");
    item("N1", "007", "NULL");                 // no cost type: an other fee
    const struct {
        std::function<TFeeItemPage*()> make;
        QStringList ids;
    } pages[] = {
        {[] { return new TfrmAccessoryExamination; }, {"E1", "E2"}},
        {[] { return new TfrmOtherExpenses; }, {"N1", "O1", "O2"}},
        {[] { return new Tfrmdict_medical; }, {"C1", "E1", "E2", "H1", "L1", "N1", "O1", "O2", "W1"}},
    };
    for (const auto& p : pages) {
        std::unique_ptr<TFeeItemPage> page(p.make());
        page->show();
        EXPECT_EQ(listed(*page), p.ids) << page->objectName().toStdString();
    }

    // The find panel narrows the rows and forgets the selection.
    TfrmOtherExpenses page;
    page.show();
    ASSERT_TRUE(clickItem(page, QStringLiteral("O2")));
    EXPECT_EQ(page.select_medical_id, QStringLiteral("O2"));
    page.edt_find->setText(QStringLiteral("材料"));
    EXPECT_EQ(listed(page), QStringList{"O2"});
    EXPECT_TRUE(page.select_medical_id.isEmpty());
    page.btn_editClick();
    EXPECT_EQ(lastMessage(), QStringLiteral("请选择要修改的项目记录！"));
}

TEST_F(FeeItemPages, IsEditDecidesChangeAndDelete)
{
    struct Case {
        const char* isEdit;
        const char* institution;
        const char* institutionId;
        const char* changeMessage;   // nullptr: the editor opens
        const char* deleteMessage;   // after "确定要删除该项目？" when the guard lets it through
        bool generalDeletes;         // the general page deletes it
    };
    const Case cases[] = {
        {"0", "C001", "INST1", "该项目不允许修改！", "该项目不允许删除！", false},
        {"NULL", "C001", "INST1", "该项目不允许修改！", "该项目不允许删除！", false},
        {"1", "C001", "INST1", nullptr, "确定要删除该项目？", true},
        {"2", "C001", "INST1", "该项目不允许修改！", "确定要删除该项目？", true},
        {"0", "0", "", "该项目不允许修改！", "该项目不允许删除！", false},
        // A platform row open to change: the partition page deletes by
        // item_id alone, the general page only the institution's rows.
        {"1", "0", "", nullptr, "确定要删除该项目？", false},
        // Another institution's code, but this institution's id.
        {"1", "C999", "INST1", nullptr, "确定要删除该项目？", true},
    };
    const struct {
        const char* name;
        std::function<TFeeItemPage*()> make;
        const char* editor;
        bool general;
    } pages[] = {
        {"general", [] { return new Tfrmdict_medical; }, "Tfrmdict_medical_modify", true},
        {"examination", [] { return new TfrmAccessoryExamination; }, "TfrmAccessoryExaminationModify", false},
    };
    for (const auto& p : pages) {
        int n = 0;
        for (const Case& c : cases) {
            const QString id = QStringLiteral("%1-%2").arg(QLatin1String(p.name)).arg(++n);
            const std::string what = id.toStdString() + " is_edit " + c.isEdit + " of " + c.institution;
            item(id.toLatin1().constData(), id.toLatin1().constData(), "检查费", c.institution, c.isEdit, "项目",
                 c.institutionId);
            std::unique_ptr<TFeeItemPage> page(p.make());
            page->show();
            auto select = [&] {
                if (clickItem(*page, id))
                    return;
                // No page lists a row of another institution's code: it is
                // selected as a selection left from before would be.
                EXPECT_STREQ(c.institution, "C999") << what;
                page->select_medical_id = id;
                page->is_edit = 1;
            };
            select();

            script->Messages.clear();
            script->Dialogs.clear();
            page->btn_editClick();
            if (c.changeMessage) {
                EXPECT_EQ(script->MessageTexts(), QStringList{QString::fromUtf8(c.changeMessage)}) << what;
                EXPECT_TRUE(script->Dialogs.isEmpty()) << what;
            } else {
                EXPECT_TRUE(script->Messages.isEmpty()) << what;
                EXPECT_EQ(script->Dialogs, QStringList{QString::fromLatin1(p.editor)}) << what;
            }

            select();   // the list was loaded again after the editor
            script->Messages.clear();
            page->btn_deleteClick();
            const bool asked = QString::fromUtf8(c.deleteMessage) == QStringLiteral("确定要删除该项目？");
            EXPECT_EQ(script->MessageTexts().value(0), QString::fromUtf8(c.deleteMessage)) << what;
            const bool deletes = asked && (p.general ? c.generalDeletes : true);
            EXPECT_EQ(count(QStringLiteral("tb_dict_medical"), QStringLiteral("WHERE item_id = '%1'").arg(id)),
                      deletes ? 0 : 1)
                << what;
            // Nothing deleted by the general page is no failure: no word, the
            // list reloaded (the selection gone).
            EXPECT_EQ(script->Messages.size(), 1) << what;
            if (asked) {
                EXPECT_TRUE(page->select_medical_id.isEmpty()) << what;
            }
        }
    }
    // The partition page reports a row that was gone already.
    TfrmAccessoryExamination page;
    page.show();
    page.select_medical_id = QStringLiteral("gone");
    page.is_edit = 1;
    script->Messages.clear();
    page.btn_deleteClick();
    EXPECT_EQ(script->MessageTexts(), (QStringList{"确定要删除该项目？", "删除失败！"}));
}
