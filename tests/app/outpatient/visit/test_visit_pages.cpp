// The visit form's pages 1-4 and bottom bar: the amounts, the prescription
// list and its lines (the head's view and a sub-account's), adding, changing
// and deleting prescriptions with the refusals in their order, the fee pages
// and their lines, message 2030, and the charge that ends the visit.
//
// The editors and the charge window are stood in for through their seams:
// the scripted modal host answers for TfrmClinicRecipe and Tfrm_clinic_cost,
// the maker for the Chinese-medicine editor; the stand-ins write their rows
// through the prescription DAOs as the real editors do.
#include "VisitForm.h"

#include "WindowMessages.h"
#include "uChineseRecipeEditor.h"
#include "uFamExamination.h"
#include "uMoveVisitData.h"
#include "uRunConfigEntity.h"
#include "ufrmClinicRecipe.h"
#include "utemp_clinic_cost_detailDao.h"
#include "utemp_clinic_recipe_collectDao.h"
#include "utemp_clinic_recipe_detailDao.h"

#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

using namespace visitformtest;

namespace {

struct TLine {
    const char* drug;
    const char* money;
    const char* paid;           // is_payment of the charge line
    const char* refund = "0";
    const char* drugType = "西药";
};

// Collects the 2030 messages a fee page sends to its host.
struct TMessageSpy {
    QObject window;
    QList<quintptr> wParams;
    platform::WindowRegistration reg{&window, [this](const platform::WindowMessage& m) -> qintptr {
                                         if (m.msg == platform::USER_ADD_DELETE_EXAMINATION_MSG) wParams << m.wParam;
                                         return 0;
                                     }};
};

class VisitPages : public VisitFormTest {
protected:
    void SetUp() override
    {
        VisitFormTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        RunConfig.isLegalPerson = false;
        RunConfig.TcmRecipeIsOpen = true;
        adminExec(QStringLiteral(
            "INSERT INTO tb_dict_medical (item_id, item_code, item_name, py_code, wb_code, item_unit, item_unit_price, "
            "cost_name, is_usable, institution_code, institution_id) VALUES "
            "('M1', 'HY001', '血常规', 'XCG', 'TIA', '次', 25, '化验费', 1, 'C001', 'INST1'), "
            "('M2', 'JC001', '心电图', 'XDT', 'NJL', '次', 40, '检查费', 1, 'C001', 'INST1'), "
            "('M3', 'QT001', '换药', 'HY', 'RA', '次', 8.5, '治疗费', 1, 'C001', 'INST1'), "
            "('M4', 'HY002', '尿常规', 'NCG', 'NIA', '次', 15, '化验费', 0, 'C001', 'INST1')"));
    }
    void TearDown() override
    {
        SetChineseRecipeEditorMaker({});
        RunConfig.isLegalPerson = false;
        VisitFormTest::TearDown();
    }

    // A prescription of the visit as an editor stores it: its header, one
    // line per entry and the line's charge, through the prescription DAOs.
    void addRecipe(const QString& outpatientNo, const QString& recipeNo, const QString& doctor,
                   const QList<TLine>& lines, const QString& created = QStringLiteral("2026-03-01 09:00:00"),
                   const QString& institutionCode = QStringLiteral("C001"))
    {
        Ttemp_clinic_recipe_collectEntity h;
        h.recipe_collect_id = recipeNo + QStringLiteral("-H");
        h.recipe_no = recipeNo;
        h.outpatient_no = outpatientNo;
        h.doctor_code = doctor;
        h.is_payment = QStringLiteral("0");
        h.receivable_money = h.actual_money = h.discount_money = QStringLiteral("0");
        h.institution_code = institutionCode;
        h.institution_id = QStringLiteral("INST1");
        h.create_time = created;
        ASSERT_GE(Ttemp_clinic_recipe_collectDao::Add(h, true), 0);
        int n = 0;
        for (const TLine& l : lines) {
            ++n;
            Ttemp_clinic_recipe_detailEntity d;
            d.recipe_detail_id = QStringLiteral("%1-D%2").arg(recipeNo).arg(n);
            d.recipe_no = recipeNo;
            d.drug_code = QStringLiteral("DR%1").arg(n);
            d.drug_name = QString::fromUtf8(l.drug);
            d.drug_count = TDecimal(1);
            d.unit_price = d.receivable_money = TDecimal::fromString(QString::fromLatin1(l.money));
            d.drug_type = QString::fromUtf8(l.drugType);
            d.institution_code = institutionCode;
            d.institution_id = QStringLiteral("INST1");
            d.create_time = created;
            ASSERT_GE(Ttemp_clinic_recipe_detailDao::Add(d, true), 0);
            Ttemp_clinic_cost_detailEntity c;
            c.cost_detail_id = QStringLiteral("%1-C%2").arg(recipeNo).arg(n);
            c.outpatient_no = outpatientNo;
            c.recipe_no = recipeNo;
            c.item_name = d.drug_name;
            c.item_count = TDecimal(1);
            c.item_unit_price = c.receivable_money = d.receivable_money;
            c.is_payment = QString::fromLatin1(l.paid);
            if (c.is_payment == QLatin1String("1")) c.actual_money = c.receivable_money;
            c.is_refund = QString::fromLatin1(l.refund);
            c.institution_code = institutionCode;
            c.institution_id = QStringLiteral("INST1");
            ASSERT_GE(Ttemp_clinic_cost_detailDao::Add(c, true), 0);
        }
    }

    static QStringList listed(const TfrmOutpatients& f)
    {
        QStringList out;
        for (int i = 0; i < f.lbx_recipelist->count(); ++i) out << f.lbx_recipelist->item(i)->text();
        return out;
    }
    static QStringList lineNames(const TfrmOutpatients& f)
    {
        QStringList out;
        for (int r = 0; r < f.qry_recipe_detail->rowCount(); ++r) out << f.qry_recipe_detail->item(r, 1)->text();
        return out;
    }

    // The fee page of a page of the form (made when the page is chosen).
    static TFamExamination* feePage(TfrmOutpatients& f, int page)
    {
        f.pgc->setCurrentIndex(page);
        return f.pgc->widget(page)->findChild<TFamExamination*>(QStringLiteral("FamExamination%1").arg(page - 1));
    }

    // The next lookup: the rows it offers (names) into offered, the row of
    // that name chosen (none: left with Esc).
    void pickItem(const QString& name, QStringList* offered = nullptr)
    {
        script->OnDialog(QStringLiteral("Tfrm_dict_retrieval_general"), [name, offered](QDialog* d) {
            auto* dlg = static_cast<Tfrm_dict_retrieval_general*>(d);
            EXPECT_EQ(dlg->lbl_title->text(), QStringLiteral("收费项目查询"));
            if (offered) {
                offered->clear();
                for (int r = 0; r < dlg->fdqry_dict_diagnose->rowCount(); ++r)
                    *offered << dlg->fdqry_dict_diagnose->Value(r, QStringLiteral("js_name")).toString();
            }
            if (name.isEmpty()) {
                QTest::keyClick(dlg->edt_js, Qt::Key_Escape);
                return dlg->result();
            }
            dlg->edt_js->setText(name);
            QTest::keyClick(dlg->edt_js, Qt::Key_Return);
            QTest::keyClick(dlg->cxgrdbtblvwTasks, Qt::Key_Return);
            return dlg->result();
        });
    }
};

// To pay: unpaid, not refunded receivable money; paid: paid, not refunded
// actual money. A refunded line counts in neither, paid or not.
TEST_F(VisitPages, AmountsToPayAndPaid)
{
    const TRegVisitIds ids = registered();
    const QString no = ids.FOutpatientNo;
    addRecipe(no, QStringLiteral("CF1"), QStringLiteral("doc1"), {{"阿莫西林", "12.50", "0"}});
    addRecipe(no, QStringLiteral("CF2"), QStringLiteral("doc1"),
              {{"布洛芬", "7.50", "0"}, {"退回的药", "3.00", "1", "1"}, {"退回未付", "4.00", "0", "1"}});
    adminExec(QStringLiteral("INSERT INTO temp_clinic_cost_detail (cost_detail_id, outpatient_no, recipe_no, item_id, "
                             "item_name, receivable_money, actual_money, is_payment, is_refund, institution_id) VALUES "
                             "('L1', '%1', '0', 'M1', '血常规', 30, 30, '1', '0', 'INST1'), "
                             "('X1', 'MZ-OTHER', '0', 'M1', '血常规', 99, 99, '0', '0', 'INST1')")
                  .arg(no));
    auto f = opened(ids);
    EXPECT_EQ(f->lbl_payment->text(), QStringLiteral("20.00"));
    EXPECT_EQ(f->lbl_payment1->text(), QStringLiteral("30.00"));
    // Refreshed on a page change.
    adminExec(QStringLiteral("UPDATE temp_clinic_cost_detail SET is_payment = '1', actual_money = 12.5 "
                             "WHERE cost_detail_id = 'CF1-C1'"));
    f->pgc->setCurrentIndex(3);
    EXPECT_EQ(f->lbl_payment->text(), QStringLiteral("7.50"));
    EXPECT_EQ(f->lbl_payment1->text(), QStringLiteral("42.50"));
}

// A sub-account sees its own prescriptions of the visit, the head every
// one; other visits and other institutions never; newest first; the lines of
// the chosen one.
TEST_F(VisitPages, PrescriptionListOfTheAccount)
{
    const TRegVisitIds ids = registered();
    const QString no = ids.FOutpatientNo;
    addRecipe(no, QStringLiteral("CF-OWN-OLD"), QStringLiteral("doc1"), {{"阿莫西林", "12.50", "0"}, {"维生素C", "2", "0"}},
              QStringLiteral("2026-03-01 09:00:00"));
    addRecipe(no, QStringLiteral("CF-OWN-NEW"), QStringLiteral("doc1"), {{"布洛芬", "7.50", "0"}},
              QStringLiteral("2026-03-01 10:00:00"));
    addRecipe(no, QStringLiteral("CF-SUB2"), QStringLiteral("doc2"), {{"头孢", "20", "0"}},
              QStringLiteral("2026-03-01 11:00:00"));
    addRecipe(no, QStringLiteral("CF-SHARED"), QStringLiteral("doc2"), {{"板蓝根", "5", "0"}},
              QStringLiteral("2026-03-01 08:00:00"), QStringLiteral("0"));
    addRecipe(no, QStringLiteral("CF-ELSEWHERE"), QStringLiteral("doc1"), {{"他院药", "5", "0"}},
              QStringLiteral("2026-03-01 12:00:00"), QStringLiteral("C999"));
    addRecipe(QStringLiteral("MZ-OTHER"), QStringLiteral("CF-OTHER-VISIT"), QStringLiteral("doc1"), {{"别的", "1", "0"}},
              QStringLiteral("2026-03-01 12:00:00"));

    const struct {
        bool head;
        QStringList expected;
    } cases[] = {
        {false, {"CF-OWN-NEW", "CF-OWN-OLD"}},
        {true, {"CF-SUB2", "CF-OWN-NEW", "CF-OWN-OLD", "CF-SHARED"}},
    };
    for (const auto& c : cases) {
        RunConfig.isLegalPerson = c.head;
        auto f = opened(ids);
        f->pgc->setCurrentIndex(1);
        ASSERT_EQ(listed(*f), c.expected) << c.head;
        EXPECT_EQ(f->FRecipeNo, c.expected.first());
        EXPECT_EQ(f->lbx_recipelist->currentRow(), 0);
        // The lines of the chosen prescription.
        f->lbx_recipelist->setCurrentRow(c.expected.size() - 1);
        f->lbx_recipelistClick();
        EXPECT_EQ(f->FRecipeNo, c.expected.last());
        if (!c.head) {
            ASSERT_EQ(lineNames(*f), QStringList({"阿莫西林", "维生素C"}));
            EXPECT_EQ(f->qry_recipe_detail->item(0, 2)->text(), QStringLiteral("1.00"));
            EXPECT_EQ(f->qry_recipe_detail->item(0, 5)->text(), QStringLiteral("12.50"));
        } else {
            EXPECT_EQ(lineNames(*f), QStringList({"板蓝根"}));
        }
    }
    // A click on a line chooses its prescription.
    RunConfig.isLegalPerson = false;
    auto f = opened(ids);
    f->pgc->setCurrentIndex(1);
    f->FRecipeNo.clear();
    f->cxgrdbtblvwTasksCellClick(0);
    EXPECT_EQ(f->FRecipeNo, QStringLiteral("CF-OWN-NEW"));
}

// 删除处方 takes the prescription's lines, header and charges of the
// institution and nothing else: not the visit's other prescription, not the
// prescriptions of other visits. 否 deletes nothing; a failing delete says so
// and leaves everything.
TEST_F(VisitPages, DeletingOnePrescription)
{
    const TRegVisitIds ids = registered();
    const QString no = ids.FOutpatientNo;
    addRecipe(no, QStringLiteral("CF1"), QStringLiteral("doc1"), {{"阿莫西林", "12.50", "0"}, {"维生素C", "2", "0"}},
              QStringLiteral("2026-03-01 10:00:00"));
    addRecipe(no, QStringLiteral("CF2"), QStringLiteral("doc1"), {{"布洛芬", "7.50", "0"}},
              QStringLiteral("2026-03-01 09:00:00"));
    addRecipe(QStringLiteral("MZ-OTHER"), QStringLiteral("CF3"), QStringLiteral("doc1"), {{"头孢", "20", "0"}});
    const auto rowsOf = [this](const char* recipe) {
        const QString w = QStringLiteral("WHERE recipe_no = '%1'").arg(QLatin1String(recipe));
        return count(QStringLiteral("temp_clinic_recipe_detail"), w) * 100 +
               count(QStringLiteral("temp_clinic_recipe_collect"), w) * 10 +
               count(QStringLiteral("temp_clinic_cost_detail"), w);
    };
    auto f = opened(ids);
    f->pgc->setCurrentIndex(1);
    ASSERT_EQ(f->FRecipeNo, QStringLiteral("CF1"));
    EXPECT_EQ(f->lbl_payment->text(), QStringLiteral("22.00"));

    script->Answer(mrNo);
    f->btn_DeleteRecipeClick();
    EXPECT_EQ(lastMessage(), QStringLiteral("确定要删除处方：“CF1”？"));
    EXPECT_EQ(script->Messages.last().Buttons, mbYesNo);
    EXPECT_EQ(script->Messages.last().Icon, miQuestion);
    EXPECT_EQ(rowsOf("CF1"), 212);

    // A failing delete (a trigger refuses it) changes nothing.
    adminExec(QStringLiteral("CREATE TRIGGER no_cost_delete BEFORE DELETE ON temp_clinic_cost_detail FOR EACH ROW "
                             "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"));
    const int journalBefore = count(QStringLiteral("tb_data_sync"));
    f->btn_DeleteRecipeClick();
    EXPECT_EQ(lastMessage(), QStringLiteral("删除失败！"));
    EXPECT_EQ(rowsOf("CF1"), 212);
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), journalBefore);
    adminExec(QStringLiteral("DROP TRIGGER no_cost_delete"));

    f->btn_DeleteRecipeClick();
    EXPECT_EQ(lastMessage(), QStringLiteral("确定要删除处方：“CF1”？"));
    EXPECT_EQ(rowsOf("CF1"), 0);
    EXPECT_EQ(rowsOf("CF2"), 111);
    EXPECT_EQ(rowsOf("CF3"), 111);
    EXPECT_EQ(listed(*f), QStringList({"CF2"}));
    EXPECT_EQ(f->FRecipeNo, QStringLiteral("CF2"));
    EXPECT_EQ(f->lbl_payment->text(), QStringLiteral("7.50"));
    // The journal replays to the same rows.
    expectReplayIdentical({QStringLiteral("temp_clinic_recipe_detail"), QStringLiteral("temp_clinic_recipe_collect"),
                           QStringLiteral("temp_clinic_cost_detail")});

    // The last one deleted: no list, no lines, nothing chosen.
    f->btn_DeleteRecipeClick();
    EXPECT_TRUE(listed(*f).isEmpty());
    EXPECT_TRUE(f->FRecipeNo.isEmpty());
    EXPECT_EQ(f->qry_recipe_detail->rowCount(), 0);
}

// The refusals of 修改处方 and 删除处方 in their order, with their captions and
// icons; a prescription with any paid charge line (here its second) can be
// neither changed nor deleted.
TEST_F(VisitPages, RefusalsOfChangeAndDelete)
{
    const TRegVisitIds ids = registered();
    const QString no = ids.FOutpatientNo;
    addRecipe(no, QStringLiteral("CF-PAID2"), QStringLiteral("doc1"),
              {{"阿莫西林", "12.50", "0"}, {"布洛芬", "7.50", "1"}});
    auto f = opened(ids);

    using Setup = std::function<void(TfrmOutpatients&)>;
    const struct {
        const char* name;
        Setup setup;
        void (TfrmOutpatients::*click)();
        const char* message;
        const char* caption;
        int icon;
    } cases[] = {
        {"change: empty list", [](TfrmOutpatients& f) { f.lbx_recipelist->clear(); },
         &TfrmOutpatients::btn_up_recipeClick, "请先添加处方，然后再修改处方！", "操作提示", miPrompt},
        {"change: no visit number before no choice",
         [](TfrmOutpatients& f) { f.OutpatientNo.clear(); f.FRecipeNo.clear(); },
         &TfrmOutpatients::btn_up_recipeClick, "请先获取病人基本信息！", "操作提示", miPrompt},
        {"change: nothing chosen", [](TfrmOutpatients& f) { f.FRecipeNo.clear(); },
         &TfrmOutpatients::btn_up_recipeClick, "请选择需要修改的处方！", "操作提示", miPrompt},
        {"change: a paid line", [](TfrmOutpatients&) {}, &TfrmOutpatients::btn_up_recipeClick,
         "已收费处方不允许修改！", "提示", miPrompt},
        {"delete: nothing chosen", [](TfrmOutpatients& f) { f.FRecipeNo.clear(); },
         &TfrmOutpatients::btn_DeleteRecipeClick, "请先选择处方后再执行本操作！", "操作提示", miError},
        {"delete: a paid line", [](TfrmOutpatients&) {}, &TfrmOutpatients::btn_DeleteRecipeClick,
         "已收费处方不允许修改！", "提示", miPrompt},
    };
    for (const auto& c : cases) {
        f->OutpatientNo = no;
        f->pgc->setCurrentIndex(0);
        f->pgc->setCurrentIndex(1);
        ASSERT_EQ(f->FRecipeNo, QStringLiteral("CF-PAID2"));
        c.setup(*f);
        const int before = int(script->Messages.size());
        (f.get()->*c.click)();
        ASSERT_EQ(int(script->Messages.size()), before + 1) << c.name;
        EXPECT_EQ(lastMessage(), QString::fromUtf8(c.message)) << c.name;
        EXPECT_EQ(script->Messages.last().Caption, QString::fromUtf8(c.caption)) << c.name;
        EXPECT_EQ(script->Messages.last().Icon, c.icon) << c.name;
        EXPECT_TRUE(script->Dialogs.isEmpty()) << c.name;
    }
    EXPECT_EQ(count(QStringLiteral("temp_clinic_cost_detail"), QStringLiteral("WHERE recipe_no = 'CF-PAID2'")), 2);
}

// The editors: 添加西医处方 and 添加中医处方 open a new prescription, 修改处方
// (and a double click) the prescription in the editor of its kind: a line
// of type 中草药 makes it a Chinese-medicine one. What the editors store is
// read back into the list and the amounts.
TEST_F(VisitPages, EditorsOfBothKinds)
{
    const TRegVisitIds ids = registered();
    const QString no = ids.FOutpatientNo;
    auto f = opened(ids);
    // The case history is saved: the visit is ready for prescriptions.
    f->pnl_patient->edt_home_phone->setText(QStringLiteral("13800000000"));
    f->mmo_complain_encry->setPlainText(QStringLiteral("咳嗽"));
    f->mmo_diagnose_encry->setPlainText(QStringLiteral("胃炎"));
    save(*f);

    QList<TChineseRecipeEditorArgs> chinese;
    SetChineseRecipeEditorMaker([&](const TChineseRecipeEditorArgs& a, QWidget*) {
        chinese << a;
        if (a.Is_up == 0)
            addRecipe(a.outpatient_no, QStringLiteral("CF-ZY"), QStringLiteral("doc1"),
                      {{"黄芪", "6.00", "0", "0", "中草药"}}, QStringLiteral("2026-03-01 10:00:00"));
        auto d = std::make_unique<QDialog>();
        d->setObjectName(QStringLiteral("Tfrm_clinic_chinese_recipe"));
        return d;
    });
    QList<std::pair<int, QString>> western; // Tag, RecipeNo (a new one's is the editor's own)
    script->OnDialog(QStringLiteral("TfrmClinicRecipe"), [&](QDialog* d) {
        auto* e = static_cast<TfrmClinicRecipe*>(d);
        western << std::make_pair(e->Tag(), e->RecipeNo);
        EXPECT_EQ(e->outpatient_no, no);
        EXPECT_EQ(e->PatientId, ids.FPatientId);
        EXPECT_EQ(e->Diagnostic, QStringLiteral("胃炎"));
        EXPECT_EQ(e->IdNumber, kIdMale);
        if (e->Tag() == 0)
            addRecipe(no, QStringLiteral("CF-XY"), QStringLiteral("doc1"), {{"阿莫西林", "12.50", "0"}},
                      QStringLiteral("2026-03-01 09:00:00"));
        return int(mrOk);
    });

    f->pgc->setCurrentIndex(1);
    f->btn_add_recipeClick();
    ASSERT_EQ(western.size(), 1);
    EXPECT_EQ(western[0].first, 0);
    EXPECT_EQ(listed(*f), QStringList({"CF-XY"}));
    EXPECT_EQ(f->lbl_payment->text(), QStringLiteral("12.50"));

    f->btn_add_chinese_recipeClick();
    ASSERT_EQ(chinese.size(), 1);
    EXPECT_EQ(chinese[0].Is_up, 0);
    EXPECT_EQ(chinese[0].outpatient_no, no);
    EXPECT_EQ(chinese[0].patient_id, ids.FPatientId);
    EXPECT_EQ(chinese[0].id_number, kIdMale);
    EXPECT_EQ(chinese[0].diagnostic, QStringLiteral("胃炎"));
    EXPECT_EQ(listed(*f), QStringList({"CF-ZY", "CF-XY"}));
    EXPECT_EQ(f->lbl_payment->text(), QStringLiteral("18.50"));

    // 修改处方 on each: the editor of its kind, told which prescription.
    f->btn_up_recipeClick();
    ASSERT_EQ(chinese.size(), 2);
    EXPECT_EQ(chinese[1].Is_up, 1);
    EXPECT_EQ(chinese[1].recipe_no, QStringLiteral("CF-ZY"));
    QListWidgetItem* xy = f->lbx_recipelist->item(1);
    f->lbx_recipelist->setCurrentItem(xy);
    f->lbx_recipelistClick();
    emit f->lbx_recipelist->itemDoubleClicked(xy);
    ASSERT_EQ(western.size(), 2);
    EXPECT_EQ(western[1], std::make_pair(1, QStringLiteral("CF-XY")));
    EXPECT_EQ(chinese.size(), 2);

    // Without Chinese-medicine prescriptions its button is not there.
    RunConfig.TcmRecipeIsOpen = false;
    auto g = opened(ids);
    EXPECT_TRUE(g->btn_add_chinese_recipe->isHidden());
    EXPECT_FALSE(f->btn_add_chinese_recipe->isHidden());

    // Without a saved case history of the visit nothing opens.
    auto q = filledVisit(kIdFemale);
    q->btn_add_recipeClick();
    EXPECT_EQ(lastMessage(), QStringLiteral("请先填写并保存病历！"));
    EXPECT_EQ(script->Messages.last().Caption, QStringLiteral("操作提示"));
    EXPECT_EQ(western.size(), 2);
}

// The fee pages are made once per form, the first time their page is
// chosen, with the form's visit, window and read-only mode.
TEST_F(VisitPages, FeePagesMadeOnce)
{
    const TRegVisitIds ids = registered();
    for (const bool readOnly : {false, true}) {
        RunConfig.NowDoctor_loginName = QString::fromLatin1(readOnly ? "boss" : "doc1");
        auto f = opened(ids);
        ASSERT_EQ(f->is_LegalShowMode, readOnly);
        for (int page : {2, 3, 4}) {
            TFamExamination* fee = feePage(*f, page);
            ASSERT_TRUE(fee) << page;
            EXPECT_EQ(fee->ShowType, page - 1);
            EXPECT_EQ(fee->OutpatientNo, ids.FOutpatientNo);
            EXPECT_EQ(fee->PatientId, ids.FPatientId);
            EXPECT_EQ(fee->ParentHWnd, f->Handle());
            EXPECT_EQ(fee->ParentWndForm, f.get());
            EXPECT_EQ(fee->Tag, 1);
            EXPECT_EQ(fee->isEnabled(), !readOnly);
            EXPECT_FALSE(fee->isHidden());
        }
        f->pgc->setCurrentIndex(0);
        f->pgc->setCurrentIndex(2);
        f->pgc->setCurrentIndex(2);
        EXPECT_EQ(f->pnl12->findChildren<TFamExamination*>().size(), 1);
        EXPECT_EQ(f->findChildren<TFamExamination*>().size(), 3);
    }
}

// 添加 on a fee page: one charge line per item with its three numbers,
// unpaid and outside any prescription, and the host's amount through 2030.
// The pages list and offer only the items of their kind.
TEST_F(VisitPages, FeePageAddsALine)
{
    auto f = filledVisit();
    TFamExamination* lab = feePage(*f, 2);
    ASSERT_TRUE(lab);
    // Before the case history is saved.
    pickItem(QStringLiteral("血常规"));
    lab->btn_findClick();
    lab->btn_AddClick();
    EXPECT_EQ(lastMessage(), QStringLiteral("请先填写并保存病历！"));
    EXPECT_EQ(count(QStringLiteral("temp_clinic_cost_detail")), 0);
    save(*f);
    EXPECT_EQ(lab->OutpatientNo, f->OutpatientNo);

    QStringList offered;
    pickItem(QStringLiteral("血常规"), &offered);
    lab->btn_findClick();
    EXPECT_EQ(offered, QStringList({"血常规"}));   // not the unusable one, not other kinds
    EXPECT_EQ(lab->edt_item_code->text(), QStringLiteral("HY001"));
    EXPECT_EQ(lab->edt_unit_price->text(), QStringLiteral("25.00"));
    EXPECT_EQ(lab->edt_overall_count->text(), QStringLiteral("1"));
    lab->edt_overall_count->setText(QStringLiteral("2"));
    lab->edt_medical_describe->setText(QStringLiteral("空腹"));
    const auto counter = [this](const char* code) {
        return scalar(QStringLiteral("SELECT param_value FROM tb_sys_param WHERE param_code = '%1'")
                          .arg(QLatin1String(code)))
            .toString();
    };
    const QString sfd = counter("SFD"), fp = counter("FP"), zq = counter("Zq");
    TMessageSpy spy;
    lab->ParentHWnd = spy.reg.handle();
    lab->btn_AddClick();
    ASSERT_EQ(count(QStringLiteral("temp_clinic_cost_detail")), 1);
    const QString id = scalar(QStringLiteral("SELECT cost_detail_id FROM temp_clinic_cost_detail")).toString();
    const auto col = [&](const char* c) {
        return stored(QStringLiteral("temp_clinic_cost_detail"), QString::fromLatin1(c), QStringLiteral("cost_detail_id"), id);
    };
    EXPECT_EQ(col("receivable_money"), QStringLiteral("50.0000"));
    EXPECT_EQ(col("item_unit_price"), QStringLiteral("25.0000"));
    EXPECT_EQ(col("item_count"), QStringLiteral("2.0000"));
    EXPECT_EQ(col("is_payment"), QStringLiteral("0"));
    EXPECT_EQ(col("recipe_no"), QStringLiteral("0"));
    EXPECT_EQ(col("item_id"), QStringLiteral("M1"));
    EXPECT_EQ(col("cost_name"), QStringLiteral("化验费"));
    EXPECT_EQ(col("medical_describe"), QStringLiteral("空腹"));
    EXPECT_EQ(col("outpatient_no"), f->OutpatientNo);
    EXPECT_EQ(col("patient_id"), f->PatientId);
    EXPECT_EQ(col("doctor_code"), QStringLiteral("doc1"));
    EXPECT_EQ(col("institution_id"), QStringLiteral("INST1"));
    EXPECT_EQ(id.size(), 32);
    // One number of each counter, in this order.
    EXPECT_EQ(counter("SFD").toInt(), sfd.toInt() + 1);
    EXPECT_EQ(counter("FP").toInt(), fp.toInt() + 1);
    EXPECT_EQ(counter("Zq").toInt(), zq.toInt() + 1);
    EXPECT_FALSE(col("receipt_no").isEmpty());
    EXPECT_NE(col("receipt_no"), col("invoice_no"));
    EXPECT_EQ(spy.wParams, QList<quintptr>({0}));
    // The grid lists it, the fields are cleared.
    ASSERT_EQ(lab->qry_list_view->rowCount(), 1);
    EXPECT_EQ(lab->qry_list_view->item(0, 1)->text(), QStringLiteral("血常规"));
    EXPECT_EQ(lab->qry_list_view->item(0, 5)->text(), QStringLiteral("50.00"));
    EXPECT_TRUE(lab->edt_item_name->text().isEmpty());
    EXPECT_TRUE(lab->edt_overall_count->text().isEmpty());

    // Sent to the form, the message refreshes its amounts.
    lab->ParentHWnd = f->Handle();
    f->lbl_payment->setText(QStringLiteral("0.00"));
    ASSERT_TRUE(platform::sendMessage(f->Handle(), platform::USER_ADD_DELETE_EXAMINATION_MSG, 0, 0));
    EXPECT_EQ(f->lbl_payment->text(), QStringLiteral("50.00"));

    // The other fees: neither offered nor listed a lab test.
    TFamExamination* other = feePage(*f, 4);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->qry_list_view->rowCount(), 0);
    pickItem(QString(), &offered);
    other->btn_findClick();
    EXPECT_EQ(offered, QStringList({"换药"}));
    EXPECT_TRUE(other->edt_item_name->text().isEmpty());

    // The field checks.
    lab->btn_AddClick();
    EXPECT_EQ(lastMessage(), QStringLiteral("请选择项目！"));
    EXPECT_EQ(script->Messages.last().Icon, miPrompt);
    pickItem(QStringLiteral("血常规"));
    lab->btn_findClick();
    lab->edt_overall_count->setText(QStringLiteral("0"));
    lab->btn_AddClick();
    EXPECT_EQ(lastMessage(), QStringLiteral("请输入项目数量！"));
    EXPECT_EQ(count(QStringLiteral("temp_clinic_cost_detail")), 1);

    // An insert the database refuses: said, and no message to the host.
    adminExec(QStringLiteral("CREATE TRIGGER no_cost_insert BEFORE INSERT ON temp_clinic_cost_detail FOR EACH ROW "
                             "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"));
    lab->ParentHWnd = spy.reg.handle();
    lab->edt_overall_count->setText(QStringLiteral("1"));
    lab->btn_AddClick();
    EXPECT_EQ(lastMessage(), QStringLiteral("保存失败！"));
    EXPECT_EQ(spy.wParams, QList<quintptr>({0}));
    EXPECT_EQ(count(QStringLiteral("temp_clinic_cost_detail")), 1);
    EXPECT_EQ(lab->edt_item_name->text(), QStringLiteral("血常规"));   // the input is kept
    EXPECT_TRUE(lab->btn_Add->isEnabled());
}

// 删除 on a fee page: a paid line is refused; an unpaid one goes, and the
// host's amount to pay falls by it through 2030. Clicking again with the
// line gone deletes nothing and still reloads and tells the host.
TEST_F(VisitPages, FeePageDeletesALine)
{
    const TRegVisitIds ids = registered();
    const QString no = ids.FOutpatientNo;
    adminExec(QStringLiteral("INSERT INTO temp_clinic_cost_detail (cost_detail_id, outpatient_no, recipe_no, item_id, "
                             "item_name, item_count, item_unit_price, receivable_money, actual_money, is_payment, "
                             "is_refund, institution_id, create_time) VALUES "
                             "('P1', '%1', '0', 'M1', '血常规', 1, 25, 25, 25, '1', '0', 'INST1', '2026-03-01 09:00:00'), "
                             "('U1', '%1', '0', 'M1', '血常规', 2, 25, 50, 0, '0', '0', 'INST1', '2026-03-01 10:00:00'), "
                             "('U2', '%1', '0', 'M1', '血常规', 1, 25, 25, 0, '0', '0', 'INST1', '2026-03-01 11:00:00')")
                  .arg(no));
    auto f = opened(ids);
    TFamExamination* lab = feePage(*f, 2);
    ASSERT_TRUE(lab);
    ASSERT_EQ(lab->qry_list_view->rowCount(), 3);
    EXPECT_EQ(f->lbl_payment->text(), QStringLiteral("75.00"));

    lab->btn_DeleteClick();
    EXPECT_EQ(lastMessage(), QStringLiteral("请选择要删除的项目！"));

    lab->cxgrdbtblvw_listCellClick(0);
    EXPECT_EQ(lab->NowSelectId, QStringLiteral("P1"));
    lab->btn_DeleteClick();
    EXPECT_EQ(lastMessage(), QStringLiteral("已收费处方不允许删除！"));
    EXPECT_EQ(script->Messages.last().Caption, QStringLiteral("提示"));
    EXPECT_EQ(script->Messages.last().Icon, miPrompt);
    EXPECT_EQ(count(QStringLiteral("temp_clinic_cost_detail")), 3);
    EXPECT_TRUE(lab->btn_Delete->isEnabled());

    const int before = int(script->Messages.size());
    lab->cxgrdbtblvw_listCellClick(1);
    lab->btn_DeleteClick();
    EXPECT_EQ(int(script->Messages.size()), before);   // no question
    EXPECT_EQ(count(QStringLiteral("temp_clinic_cost_detail")), 2);
    EXPECT_EQ(lab->qry_list_view->rowCount(), 2);
    EXPECT_EQ(f->lbl_payment->text(), QStringLiteral("25.00"));

    TMessageSpy spy;
    lab->ParentHWnd = spy.reg.handle();
    lab->btn_DeleteClick();
    EXPECT_EQ(int(script->Messages.size()), before);
    EXPECT_EQ(count(QStringLiteral("temp_clinic_cost_detail")), 2);
    EXPECT_EQ(spy.wParams, QList<quintptr>({1}));
}

// 收费 after a charge that moved the visit to the history tables: the form
// closes.
TEST_F(VisitPages, AChargeThatEndsTheVisitClosesTheForm)
{
    auto f = filledVisit();
    save(*f);
    adminExec(QStringLiteral("INSERT INTO temp_clinic_cost_detail (cost_detail_id, outpatient_no, recipe_no, item_id, "
                             "item_name, receivable_money, is_payment, institution_id) VALUES "
                             "('K1', '%1', '0', 'M1', '血常规', 25, '0', 'INST1')")
                  .arg(f->OutpatientNo));
    f->UpdatePaymentAmount();
    script->OnDialog(QStringLiteral("Tfrm_clinic_cost"), [&](QDialog* d) {
        adminExec(QStringLiteral("UPDATE temp_clinic_cost_detail SET is_payment = '1', actual_money = 25"));
        EXPECT_TRUE(MoveDataToHistory(f->OutpatientNo));
        return d->result();
    });
    f->btn_clinic_costClick();
    EXPECT_EQ(script->Dialogs, QStringList({"Tfrm_clinic_cost"}));
    EXPECT_FALSE(f->isVisible());
}

} // namespace
