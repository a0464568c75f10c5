// The case-history page: the diagnoses from the ICD lists, the limits of
// its texts, saving the page as a template and filling it from one.
#include "VisitForm.h"

#include "uTemplateContent.h"
#include "uTemplateController.h"
#include "ufrmSaveAsTempalte.h"
#include "ufrmSelectTemplate.h"

#include <QPushButton>

using namespace visitformtest;

namespace {

class CaseHistoryPage : public VisitFormTest {
protected:
    // A shown empty quick visit.
    std::unique_ptr<TfrmOutpatients> emptyVisit()
    {
        auto f = std::make_unique<TfrmOutpatients>();
        f->show();
        return f;
    }
    // Every one of the eleven texts, named after its column.
    static TCaseHistoryInput allTexts(const QString& prefix)
    {
        TCaseHistoryInput c;
        c.allergic_history = prefix + QStringLiteral("过敏");
        c.hpc_encry = prefix + QStringLiteral("现病史");
        c.complain_encry = prefix + QStringLiteral("主诉");
        c.health_checkup_encry = prefix + QStringLiteral("体格检查");
        c.diagnose_encry = prefix + QStringLiteral("主要诊断");
        c.treatment_plan_encry = prefix + QStringLiteral("治疗计划");
        c.dispose_enry = prefix + QStringLiteral("其它诊断");
        c.past_history_enry = prefix + QStringLiteral("既往史");
        c.treat_opinion = prefix + QStringLiteral("治疗意见");
        c.tcm_diagnosis = prefix + QStringLiteral("中医诊断");
        c.tcm_diagnosis4 = prefix + QStringLiteral("四诊");
        return c;
    }
    static void expectPage(const TfrmOutpatients& f, const TCaseHistoryInput& c)
    {
        EXPECT_EQ(f.CaseHistoryValues().ToJsonString().toStdString(), c.ToJsonString().toStdString());
    }
    // A stored case-history template of the signed-in user; its content as given.
    void storeTemplate(const QString& id, const QString& name, const QString& content)
    {
        Ttb_template_infoEntity t;
        t.template_id = id;
        t.template_name = name;
        t.template_type = QStringLiteral("1");
        t.template_property = QStringLiteral("2");
        t.user_id = RunConfig.NowLoginUserID;
        t.template_content = content;
        t.create_time = QDateTime::currentDateTime();
        t.institution_id = RunConfig.InstitutionId;
        ASSERT_TRUE(TTemplateController::AddTemplate(t));
    }
    // The picker chooses the template of that name (Enter in its list).
    void pickTemplate(const QString& name)
    {
        script->OnDialog(QStringLiteral("TfrmSelectTemplate"), [name](QDialog* d) {
            auto* dlg = static_cast<TfrmSelectTemplate*>(d);
            EXPECT_EQ(dlg->Tag(), 1);
            dlg->edt_js->setText(name);
            QTest::keyClick(dlg->edt_js, Qt::Key_Return);
            QTest::keyClick(dlg->cxgrdbtblvwList, Qt::Key_Return);
            return dlg->result();
        });
    }
};

TEST_F(CaseHistoryPage, DiagnosesFromTheIcdLists)
{
    auto f = emptyVisit();
    // Other diagnoses: two choices joined by "、"; a cancelled one changes nothing.
    chooseIcd(QStringLiteral("急性上呼吸道感染"));
    f->btn1->click();
    chooseIcd(QStringLiteral("他院诊断"));   // every institution's rows are listed
    f->mmo_dispose_enryDblClick();
    EXPECT_EQ(f->mmo_dispose_enry->toPlainText(), QStringLiteral("急性上呼吸道感染、他院诊断"));
    cancelIcd();
    f->mmo_dispose_enryDblClick();
    EXPECT_EQ(f->mmo_dispose_enry->toPlainText(), QStringLiteral("急性上呼吸道感染、他院诊断"));
    // Typed text stays and takes the choice after it.
    f->mmo_dispose_enry->setPlainText(QStringLiteral("自述"));
    chooseIcd(QStringLiteral("胃炎"));
    f->mmo_dispose_enryDblClick();
    EXPECT_EQ(f->mmo_dispose_enry->toPlainText(), QStringLiteral("自述、胃炎"));

    // The main diagnosis: read-only, set by the list, a second choice replaces the first.
    EXPECT_TRUE(f->mmo_diagnose_encry->isReadOnly());
    f->mmo_diagnose_encry->setFocus();
    QTest::keyClicks(f->mmo_diagnose_encry, QStringLiteral("typed"));
    EXPECT_TRUE(f->mmo_diagnose_encry->toPlainText().isEmpty());
    chooseIcd(QStringLiteral("胃炎"));
    QTest::keyClick(f->mmo_diagnose_encry, Qt::Key_Return);   // Enter opens the list
    EXPECT_EQ(f->mmo_diagnose_encry->toPlainText(), QStringLiteral("胃炎"));
    chooseIcd(QStringLiteral("急性上呼吸道感染"));
    f->btn_add2->click();
    EXPECT_EQ(f->mmo_diagnose_encry->toPlainText(), QStringLiteral("急性上呼吸道感染"));
    cancelIcd();
    f->mmo_diagnose_encryDblClick();
    EXPECT_EQ(f->mmo_diagnose_encry->toPlainText(), QStringLiteral("急性上呼吸道感染"));

    // The Chinese-medicine list holds the type-2 rows only.
    script->OnDialog(QStringLiteral("Tfrm_dict_retrieval_general"), [](QDialog* d) {
        auto* dlg = static_cast<Tfrm_dict_retrieval_general*>(d);
        EXPECT_EQ(dlg->lbl_title->text(), QStringLiteral("疾病诊断查询"));
        EXPECT_EQ(dlg->fdqry_dict_diagnose->LoadedRowCount(), 2);
        QTest::keyClick(dlg->edt_js, Qt::Key_Down);
        QTest::keyClick(dlg->cxgrdbtblvwTasks, Qt::Key_Return);
        return dlg->result();
    });
    EXPECT_TRUE(f->mmo_tcm_diagnosis->isReadOnly());
    f->btn_tcm_diagnosis->click();
    EXPECT_TRUE(f->mmo_tcm_diagnosis->toPlainText().startsWith(QStringLiteral("风")));
}

TEST_F(CaseHistoryPage, TextsKeepTheirLimits)
{
    auto f = emptyVisit();
    const struct {
        TLimitedMemo* memo;
        int limit;
    } cases[] = {{f->mmo_complain_encry, 100}, {f->mmo_dispose_enry, 100}, {f->mmo_diagnose_encry, 512},
                 {f->mmo_hpc_encry, 100},      {f->mmo_treat_opinion, 100}, {f->mmo_tcm_diagnosis4, 100}};
    for (const auto& c : cases) {
        c.memo->setPlainText(QString(c.limit + 20, QChar(u'字')));
        EXPECT_EQ(c.memo->toPlainText().size(), c.limit) << c.memo->objectName().toStdString();
    }
    EXPECT_FALSE(f->mmo_treatment_plan_encry->isVisible());
}

TEST_F(CaseHistoryPage, SaveAsTemplate)
{
    auto f = emptyVisit();
    int prompts = 0;
    QString name = QStringLiteral("感冒模板");
    script->OnDialog(QStringLiteral("TfrmSaveAsTempalte"), [&](QDialog* d) {
        auto* dlg = static_cast<TfrmSaveAsTempalte*>(d);
        ++prompts;
        EXPECT_EQ(dlg->lbl_title->text(), QStringLiteral("保存病历模板"));
        EXPECT_EQ(dlg->Tag(), 1);
        if (name.isEmpty()) {
            dlg->btn_cancel->click();
        } else {
            dlg->edt_name->setText(name);
            dlg->btn_save->click();
        }
        return dlg->result();
    });
    // The checks before the prompt.
    f->mmo_diagnose_encry->setPlainText(QStringLiteral("胃炎"));
    f->btn_saveTemplateClick();
    EXPECT_EQ(lastMessage(), QStringLiteral("请输入主诉！"));
    EXPECT_EQ(f->focusWidget(), f->mmo_complain_encry);
    f->SetCaseHistory(allTexts(QString()));
    f->mmo_diagnose_encry->clear();
    f->mmo_tcm_diagnosis->clear();
    f->btn_saveTemplateClick();
    EXPECT_EQ(lastMessage(), QStringLiteral("主要诊断或中医诊断不能为空！"));
    EXPECT_EQ(lastIcon(), 3);
    EXPECT_EQ(prompts, 0);

    // Cancelled at the prompt: nothing stored.
    f->SetCaseHistory(allTexts(QStringLiteral("甲")));
    name.clear();
    f->btn_saveTemplateClick();
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(count("tb_template_info"), 0);

    // Saved: the user's personal case-history template, its content the page.
    name = QStringLiteral("感冒模板");
    f->btn_saveTemplate->click();
    EXPECT_EQ(lastMessage(), QStringLiteral("保存成功！"));
    EXPECT_TRUE(f->btn_saveTemplate->isEnabled());
    ASSERT_EQ(count("tb_template_info"), 1);
    const struct {
        const char* column;
        QString value;
    } columns[] = {{"template_name", name},          {"template_type", "1"},       {"template_property", "2"},
                   {"user_id", "U9"},                {"create_user", "doc1"},      {"institution_id", "INST1"}};
    for (const auto& c : columns)
        EXPECT_EQ(stored("tb_template_info", c.column, "template_type", "1"), c.value) << c.column;
    const QString content = stored("tb_template_info", "template_content", "template_type", "1");
    const auto back = TCaseHistoryTemplateEntity::FromJsonString(DecodeTemplateContent(content));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ToJsonString().toStdString(), allTexts(QStringLiteral("甲")).ToJsonString().toStdString());
    EXPECT_EQ(journal().size(), 1);

    // A failed insert says so.
    adminExec("CREATE TRIGGER trg_fail BEFORE INSERT ON tb_template_info FOR EACH ROW "
              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
    name = QStringLiteral("另一个");
    f->btn_saveTemplateClick();
    EXPECT_EQ(lastMessage(), QStringLiteral("保存失败！"));
    EXPECT_EQ(count("tb_template_info"), 1);
}

TEST_F(CaseHistoryPage, ApplyATemplate)
{
    const TCaseHistoryInput full = allTexts(QStringLiteral("模板"));
    storeTemplate(QStringLiteral("T1"), QStringLiteral("完整"), EncodeTemplateContent(full.ToJsonString()));
    // A template of a page whose hidden plan and complaint were empty.
    TCaseHistoryInput partial = allTexts(QStringLiteral("部分"));
    partial.treatment_plan_encry.clear();
    partial.complain_encry.clear();
    storeTemplate(QStringLiteral("T2"), QStringLiteral("部分"), EncodeTemplateContent(partial.ToJsonString()));
    storeTemplate(QStringLiteral("T3"), QStringLiteral("坏的"), QStringLiteral("bm90IGpzb24="));   // "not json"
    storeTemplate(QStringLiteral("T4"), QStringLiteral("数组"), EncodeTemplateContent(QStringLiteral("[1,2]")));

    // An empty page asks nothing and takes all eleven texts.
    auto f = emptyVisit();
    pickTemplate(QStringLiteral("完整"));
    f->btn_selectTemplate->click();
    EXPECT_TRUE(script->Messages.isEmpty());
    expectPage(*f, full);

    // Over a page with text: asked first; 否 keeps the page.
    pickTemplate(QStringLiteral("部分"));
    script->Answer(mrNo);
    f->btn_selectTemplateClick();
    EXPECT_EQ(script->MessageTexts(), QStringList{QStringLiteral("使用模板后会覆盖原有病历信息，是否继续？")});
    EXPECT_EQ(script->Messages.last().Icon, 2);
    expectPage(*f, full);
    // 是: every text replaced, the empty ones emptied (the hidden plan too).
    script->Answer(mrYes);
    f->btn_selectTemplateClick();
    expectPage(*f, partial);

    // Only an allergy history is enough to ask.
    for (const char* text : {"", "青霉素"}) {
        auto g = emptyVisit();
        g->mmo_allergic_history->setPlainText(QString::fromUtf8(text));
        script->Messages.clear();
        script->Answer(mrNo);
        g->btn_selectTemplateClick();
        EXPECT_EQ(script->Messages.size(), *text ? 1 : 0) << text;
    }
    // The hidden plan alone is not text the doctor sees: no question.
    {
        auto g = emptyVisit();
        g->mmo_treatment_plan_encry->setPlainText(QStringLiteral("隐藏"));
        script->Messages.clear();
        g->btn_selectTemplateClick();
        EXPECT_TRUE(script->Messages.isEmpty());
    }

    // A content that does not read, or nothing chosen: the page stays.
    for (const char* bad : {"坏的", "数组"}) {
        pickTemplate(QString::fromUtf8(bad));
        script->Answer(mrYes);
        f->btn_selectTemplateClick();
        expectPage(*f, partial);
    }
    script->OnDialog(QStringLiteral("TfrmSelectTemplate"), [](QDialog* d) {
        QTest::keyClick(static_cast<TfrmSelectTemplate*>(d)->edt_js, Qt::Key_Escape);
        return d->result();
    });
    script->Messages.clear();
    f->btn_selectTemplateClick();
    EXPECT_TRUE(script->Messages.isEmpty());
    expectPage(*f, partial);
}

} // namespace
