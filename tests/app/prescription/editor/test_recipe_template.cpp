// The Western template page and its editor: the list and its summary, the
// editor's checks in order, the kind, prices of today, the 操作 column,
// 继续添加, and a template deleted meanwhile.
#include "RecipeDb.h"

#include "uModalScript.h"
#include "uTemplateContent.h"
#include "uTemplateController.h"
#include "ufrmRecipeTemplate.h"
#include "ufrmRecipeTemplateEdit.h"
#include "ufrm_dict_retrieval_drug.h"
#include "ufrm_dict_retrieval_general.h"

#include <QApplication>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>

using namespace recipetest;

namespace {

// Drives the template list page and its editor with no user present. TModalScript answers message
// boxes and plays the drug picker, while the tests call the click handlers directly or emit the
// grid signals. open() builds a fresh editor, addLine() feeds it through the scripted picker, and
// addTemplate() writes rows past the editor's checks. Results are read from three places: the
// form's dataset, the recorded messages and tb_template_info. An answer has to be queued before
// the click that asks, because the question is asked and answered inside that call.
class RecipeTemplate : public RecipeDbTest {
protected:
    std::unique_ptr<TModalScript> script;
    std::unique_ptr<TfrmRecipeTemplateEdit> form;
    // Code of the drug the scripted picker is to choose. The handler reads it while DrugPick()
    // runs, so it must be set before that call.
    QString nextPick;

    void SetUp() override
    {
        RecipeDbTest::SetUp();
        // A fatal failure or a skip in the base SetUp returns from that function alone, so it has
        // to be checked here before anything is built on the database.
        if (HasFatalFailure() || IsSkipped()) return;
        RunConfig.NowLoginUserID = QStringLiteral("U1");
        script = std::make_unique<TModalScript>();
        // Runs when the picker opens: types the code, looks for the row whose first column equals
        // it exactly, and presses Return there. If no row matches, no key is sent and the dialog's
        // own result is returned unchanged.
        script->OnDialog(QStringLiteral("Tfrm_dict_retrieval_drug"), [this](QDialog* d) {
            auto* dlg = static_cast<Tfrm_dict_retrieval_drug*>(d);
            dlg->edt_js->setText(nextPick);
            auto* m = dlg->cxgrdbtblvwTasks->model();
            for (int r = 0; r < m->rowCount(); ++r)
                if (m->data(m->index(r, 0)).toString() == nextPick) {
                    dlg->cxgrdbtblvwTasks->setCurrentIndex(m->index(r, 0));
                    QKeyEvent e(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                    // sendEvent delivers at once and leaves ownership with the caller, so the
                    // event may live on the stack and the dialog has handled the key before
                    // result() is read.
                    QApplication::sendEvent(dlg->cxgrdbtblvwTasks, &e);
                }
            return dlg->result();
        });
        // Drugs without any stock: templates do not draw on it.
        for (int i = 1; i <= 3; ++i)
            addDrug({QStringLiteral("D%1").arg(i), QStringLiteral("C%1").arg(i), QStringLiteral("药%1").arg(i),
                     QStringLiteral("Y%1").arg(i)});
    }
    void TearDown() override
    {
        // The form goes before the script and the database fixture, so both still exist while it
        // is destroyed.
        form.reset();
        script.reset();
        RecipeDbTest::TearDown();
    }
    void open(int tag = 0, const QString& id = {})
    {
        form = std::make_unique<TfrmRecipeTemplateEdit>();
        // Tag and id are set before show(): 0 with no id adds a template, 1 with an id modifies
        // that one.
        form->SetTag(tag);
        form->TemplateId = id;
        form->show();
    }
    // Adds one line the way a user would: pick the drug, then type the count, then save the line.
    // The line is in the editor only; nothing reaches the table until the template itself is
    // saved.
    void addLine(const QString& code, const QString& count = QStringLiteral("2"))
    {
        nextPick = code;
        form->DrugPick();
        form->edt_drug_count->setText(count);
        form->btn_SaveDrugClick();
    }
    // Inserts a template through the controller, so the owner, type and kind are free to choose,
    // even another user's. The insert is checked with EXPECT because an ASSERT cannot be used in a
    // function that returns a value.
    QString addTemplate(const QString& name, const char* type, const char* property, const QString& user,
                        const TDrugRecipeTemplateList& lines = {}, int minute = 0)
    {
        Ttb_template_infoEntity e;
        e.template_id = NewGUIDStr();
        e.template_name = name;
        e.template_type = QLatin1String(type);
        e.template_property = QLatin1String(property);
        e.user_id = user;
        e.template_content = EncodeTemplateContent(DrugRecipeTemplateToJsonString(lines));
        // The minute fixes the order of the list: minute 2 gives 08:02 and sorts above minute 1.
        // It must stay within 0 to 59, or the time is invalid.
        e.create_time = QDateTime(QDate(2026, 5, 1), QTime(8, minute));
        e.create_user = QStringLiteral("doc9");
        e.institution_id = RunConfig.InstitutionId;
        EXPECT_TRUE(TTemplateController::AddTemplate(e));
        return e.template_id;
    }
    // Builds a line whose name follows from its code, so C3 becomes 药3 and matches the drug added
    // in SetUp. The count comes as text so that 1.5 is read as a decimal without passing through a
    // double.
    static TDrugRecipeTemplateEntity entry(const QString& id, const QString& code, const char* count,
                                           const QString& unit = QStringLiteral("片"))
    {
        TDrugRecipeTemplateEntity t;
        t.drug_repertory_id = id;
        t.drug_code = code;
        t.drug_name = QStringLiteral("药") + code.mid(1);
        t.dispensing_unit = unit;
        t.drug_count = TDecimal::fromString(QLatin1String(count));
        t.drug_usage = QStringLiteral("口服");
        t.drug_in_time = QStringLiteral("每日两次");
        t.drug_use_day = TDecimal(3);
        t.measure_unit = QStringLiteral("mg");
        t.unit_measure = TDecimal(250);
        return t;
    }
    QStringList messages() const { return script->MessageTexts(); }
};

TEST_F(RecipeTemplate, ThePageListsTheUsersWesternTemplatesWithTheirLines)
{
    // Five rows, three of them to be listed: the general one of another user, the user's own
    // private one and the broken one. Another user's private template and the row of type 1 must
    // stay out.
    addTemplate(QStringLiteral("通用"), "2", "1", "U9", {entry("D1", "C1", "2"), entry("D2", "C2", "1.5", "盒")}, 1);
    addTemplate(QStringLiteral("我的"), "2", "2", "U1", {entry("D3", "C3", "10")}, 2);
    addTemplate(QStringLiteral("别人的"), "2", "2", "U9", {entry("D3", "C3", "10")}, 3);
    addTemplate(QStringLiteral("病历"), "1", "1", "U1", {}, 4);
    // Written with plain SQL because addTemplate() encodes whatever it is given. Its time of 07:00
    // is before the others, which puts it in the last row.
    adminExec("INSERT INTO tb_template_info (template_id, template_name, template_type, template_property, user_id, "
              "template_content, institution_id, create_time) VALUES ('BAD', '坏的', '2', '1', 'U9', 'not base64!', "
              "'INST1', '2026-05-01 07:00:00')");
    TfrmRecipeTemplate page;
    page.show();
    auto* m = page.fdmtbl_list;
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->item(0, 0)->text(), QStringLiteral("我的")); // newest first
    EXPECT_EQ(m->item(0, 1)->text(), QStringLiteral("药3(10片)"));
    // The summary joins name, count and unit of the lines with a full-width semicolon, and 1.5
    // keeps its fraction.
    EXPECT_EQ(m->item(1, 1)->text(), QStringLiteral("药1(2片)；药2(1.5盒)"));
    EXPECT_EQ(m->item(1, 2)->text(), QStringLiteral("doc9"));
    EXPECT_EQ(m->item(1, 3)->text(), QStringLiteral("2026-05-01 08:01:00"));
    EXPECT_EQ(m->item(2, 1)->text(), QString()); // unreadable content: an empty cell

    // Nothing chosen: both refused.
    page.btn_editClick();
    page.btn_deleteClick();
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("请选择要修改的模板信息！"), QStringLiteral("请选择要删除的模板信息！")}));
    EXPECT_TRUE(script->Dialogs.isEmpty());

    // A double click opens the editor on that template.
    QString openedId;
    // Starts at a value the editor is not opened with here, so a handler that never ran shows up
    // as a failure below.
    int openedTag = -1;
    script->OnDialog(QStringLiteral("TfrmRecipeTemplateEdit"), [&](QDialog* d) {
        auto* e = static_cast<TfrmRecipeTemplateEdit*>(d);
        openedId = e->TemplateId;
        openedTag = e->Tag();
        EXPECT_EQ(e->lbl_title->text(), QStringLiteral("修改西药处方模板"));
        EXPECT_EQ(e->edt_name->text(), QStringLiteral("通用"));
        EXPECT_TRUE(e->rbtn_general->isChecked());
        EXPECT_EQ(e->fdmtbl_detail->RecordCount(), 2);
        // Cancel leaves the editor without saving, so the list and its rows stay as they were for
        // the steps that follow.
        return int(mrCancel);
    });
    // Row 1 is the general template of U9: a user may open a general template that someone else
    // owns.
    emit page.cxgrdbtblvwList->doubleClicked(m->index(1, 0));
    EXPECT_EQ(openedTag, 1);
    EXPECT_EQ(openedId, m->item(1, 0)->data(Qt::UserRole).toString());
    EXPECT_TRUE(page.btn_edit->isEnabled());

    // 删除: asked, 否 keeps it, 是 deletes it.
    script->Messages.clear();
    page.cxgrdbtblvwList->clicked(m->index(0, 0));
    script->Answer(mrNo);
    page.btn_deleteClick();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("确定要删除该项目？")});
    EXPECT_EQ(m->rowCount(), 3);
    page.cxgrdbtblvwList->clicked(m->index(0, 0));
    // No answer is queued this time, and the script's reply to the unanswered question lets the
    // deletion go ahead.
    page.btn_deleteClick();
    EXPECT_EQ(m->rowCount(), 2);
    EXPECT_EQ(count("tb_template_info", "WHERE template_name = '我的'"), 0);
    // The remembered id must go with the row, or the next edit or delete would act on a template
    // that no longer exists.
    EXPECT_TRUE(page.NowSelectId.isEmpty());
}

TEST_F(RecipeTemplate, TheEditorsChecksInOrder)
{
    // This one is private to another user and still blocks its name, so the name check looks
    // across users within the Western type.
    addTemplate(QStringLiteral("已有"), "2", "2", "U9");
    addTemplate(QStringLiteral("病历名"), "1", "1", "U1");
    addTemplate(QStringLiteral("中药名"), "3", "1", "U1");
    open();
    EXPECT_EQ(form->lbl_title->text(), QStringLiteral("添加西药处方模板"));
    EXPECT_FALSE(form->rbtn_general->isChecked());
    EXPECT_FALSE(form->rbtn_private->isChecked());
    EXPECT_FALSE(form->btn_SaveRecipe->isVisible());
    EXPECT_FALSE(form->btn_SelectTemplate->isVisible());
    EXPECT_FALSE(form->btn_DeleteDrug->isVisible());
    EXPECT_EQ(form->btn_SaveTemplate->text(), QStringLiteral("保存"));
    // A case passes the checks before its own and fails there, which pins the order. The third has
    // no lines either, yet the duplicate name is reported, so the name is looked up before the
    // lines are counted. Two blanks count as no name.
    const struct {
        const char* name;
        bool kind;
        bool line;
        const char* message;
    } cases[] = {
        {"  ", true, false, "请输入模板名称！"},
        {"新的", false, false, "请选择模板类型！"},
        {"已有", true, false, "模板名称已存在，请重新输入！"},
        {"新的", true, false, "处方模板至少添加一条西药记录！"},
    };
    for (const auto& c : cases) {
        form->edt_name->setText(QString::fromUtf8(c.name));
        QButtonGroup* kinds = form->rbtn_private->group();
        // An exclusive group does not let its checked button be unchecked, so exclusiveness is
        // lifted while both are cleared and put back afterwards.
        kinds->setExclusive(false);
        form->rbtn_general->setChecked(false);
        form->rbtn_private->setChecked(c.kind);
        kinds->setExclusive(true);
        script->Messages.clear();
        form->btn_SaveTemplateClick();
        EXPECT_EQ(messages(), QStringList{QString::fromUtf8(c.message)}) << c.message;
        EXPECT_EQ(script->Messages.value(0).Caption, QStringLiteral("操作提示"));
        EXPECT_TRUE(form->btn_SaveTemplate->isEnabled());
    }
    // Still the three rows from the top: none of the refused saves wrote anything.
    EXPECT_EQ(count("tb_template_info"), 3);
    // Names of other types do not block a Western template; a drug without
    // stock is taken (templates do not draw on the stock).
    addLine("C1");
    ASSERT_EQ(form->fdmtbl_detail->RecordCount(), 1);
    for (const char* name : {"病历名", "中药名"}) {
        script->Messages.clear();
        form->edt_name->setText(QString::fromUtf8(name));
        script->Answer(mrYes);
        form->btn_SaveTemplateClick();
        EXPECT_EQ(messages(), QStringList{QStringLiteral("保存成功，是否继续添加？")}) << name;
        // Answering yes has emptied the editor, so the next name needs a line again. The private
        // kind left by the last case above is kept and needs no new choice.
        addLine("C1");
    }
    // The existing 已有 plus the two just saved.
    EXPECT_EQ(count("tb_template_info", "WHERE template_type = '2'"), 3);
}

TEST_F(RecipeTemplate, KindsTodaysPricesTheDeleteColumnAndContinuedAdding)
{
    open();
    form->edt_name->setText(QStringLiteral("通用感冒"));
    form->rbtn_general->setChecked(true);
    addLine("C1", "2");
    addLine("C2", "3");
    addLine("C3", "1");
    ASSERT_EQ(form->fdmtbl_detail->RecordCount(), 3);
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'|').toStdString();
    // 操作 deletes its line at once, without a question.
    const int del = 7;
    EXPECT_EQ(form->grid_detail->model()->headerData(del, Qt::Horizontal).toString(), QStringLiteral("操作"));
    EXPECT_EQ(form->grid_detail->model()->data(form->grid_detail->model()->index(1, del)).toString(), QStringLiteral("删除"));
    // Row 1 is C2. Once it is gone C3 moves up from row 2 to row 1, which tells the right line was
    // removed.
    emit form->grid_detail->clicked(form->grid_detail->model()->index(1, del));
    EXPECT_EQ(form->fdmtbl_detail->RecordCount(), 2);
    EXPECT_EQ(form->fdmtbl_detail->Value(1, "drug_code").toString(), "C3");
    EXPECT_TRUE(messages().isEmpty());

    // 继续添加 twice: two templates of their own ids, the kind kept.
    script->Answer(mrYes);
    form->btn_SaveTemplateClick();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("保存成功，是否继续添加？")});
    EXPECT_TRUE(form->isVisible());
    // After yes the lines and the name are cleared, but the kind stays for the next template.
    EXPECT_EQ(form->fdmtbl_detail->RecordCount(), 0);
    EXPECT_TRUE(form->edt_name->text().isEmpty());
    EXPECT_TRUE(form->rbtn_general->isChecked());
    form->edt_name->setText(QStringLiteral("个人咳嗽"));
    form->rbtn_private->setChecked(true);
    addLine("C2", "4");
    script->Answer(mrNo);
    form->btn_SaveTemplateClick();
    EXPECT_FALSE(form->isVisible());
    // Two rows rather than one show that the second save inserted a new template instead of
    // overwriting the first.
    EXPECT_EQ(count("tb_template_info", "WHERE template_type = '2' AND user_id = 'U1' AND create_user = 'doc1'"), 2);
    EXPECT_EQ(count("tb_template_info", "WHERE template_name = '通用感冒' AND template_property = '1'"), 1);
    EXPECT_EQ(count("tb_template_info", "WHERE template_name = '个人咳嗽' AND template_property = '2'"), 1);
    // The stored content is read back through the page's own summary. The deleted C2 is missing
    // from it, so what was saved is the editor's state and not what was first entered.
    EXPECT_EQ(TfrmRecipeTemplate::ContentSummary(scalar("SELECT template_content FROM tb_template_info WHERE "
                                                        "template_name = '通用感冒'").toString()),
              QStringLiteral("药1(2片)；药3(1片)"));

    // 修改 shows today's price (of the line's unit, 片 here); its own name
    // is allowed; it stays one row.
    const QString id = scalar("SELECT template_id FROM tb_template_info WHERE template_name = '通用感冒'").toString();
    // The two prices differ so that the test can tell which is used, and they change after the
    // template was saved, so a price kept in the content would show too.
    adminExec("UPDATE tb_dict_drug SET retail_price = 300, retail_sell_price = 30 WHERE drug_id = 'D1'");
    script->Messages.clear();
    open(1, id);
    EXPECT_EQ(form->lbl_title->text(), QStringLiteral("修改西药处方模板"));
    EXPECT_EQ(form->edt_name->text(), QStringLiteral("通用感冒"));
    EXPECT_TRUE(form->rbtn_general->isChecked());
    ASSERT_EQ(form->fdmtbl_detail->RecordCount(), 2);
    EXPECT_EQ(TDecimal::fromVariant(form->fdmtbl_detail->Value(0, "unit_price")), TDecimal(30));
    // Price of the unit times the count: 30 x 2 = 60. With the other price it would be 600.
    EXPECT_EQ(TDecimal::fromVariant(form->fdmtbl_detail->Value(0, "receivable_money")), TDecimal(60));
    EXPECT_EQ(form->fdmtbl_detail->Value(0, "del").toString(), QStringLiteral("删除"));
    form->rbtn_private->setChecked(true);
    form->btn_SaveTemplateClick();
    // A modification ends with a plain notice; the question about adding another belongs to new
    // templates.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("保存成功！")});
    EXPECT_FALSE(form->isVisible());
    // The same id now carries kind 2, and the total below is still 2: the save updated the row.
    EXPECT_EQ(count("tb_template_info", QStringLiteral("WHERE template_id = '%1' AND template_property = '2'").arg(id)), 1);
    EXPECT_EQ(count("tb_template_info"), 2);

    // Deleted meanwhile: not saved, the editor stays open.
    script->Messages.clear();
    open(1, id);
    // The row goes after the editor has loaded it, so the save has nothing left to update.
    adminExec(QStringLiteral("DELETE FROM tb_template_info WHERE template_id = '%1'").arg(id));
    form->btn_SaveTemplateClick();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("保存失败！")});
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->btn_SaveTemplate->isEnabled());
    // Just 个人咳嗽 is left, so the failed save did not insert the deleted template again.
    EXPECT_EQ(count("tb_template_info"), 1);
}

} // namespace
