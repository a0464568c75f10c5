// The case-history page of the visit form: the eleven texts, the three
// diagnoses chosen from the ICD dictionary, and the case-history templates.
#include "ufrmOutpatients.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"
#include "uTemplateContent.h"
#include "uTemplateController.h"
#include "ufrmSaveAsTempalte.h"
#include "ufrmSelectTemplate.h"
#include "ufrm_dict_retrieval_general.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace {

const QString kCaption = QStringLiteral("操作提示");

// The ICD types of the lists.
constexpr int kWestern = 1;
// The type number is all that separates the lists: the main and the other diagnoses both use 1,
// the Chinese-medicine diagnosis uses 2.
constexpr int kChinese = 2;

} // namespace

// Creates the widgets, lays them out, then wires them. The order matters: the field table below
// copies the memo pointers, and eventFilter compares against the viewports of three memos.
// CaseHistoryValues and SetCaseHistory use every memo made here, so this has to run before either
// of them.
QWidget* TfrmOutpatients::buildCaseHistoryPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("ts_casehistory"));
    mmo_complain_encry = new TLimitedMemo("mmo_complain_encry", 100, page);
    mmo_dispose_enry = new TLimitedMemo("mmo_dispose_enry", 100, page);
    mmo_diagnose_encry = new TLimitedMemo("mmo_diagnose_encry", 512, page);
    mmo_hpc_encry = new TLimitedMemo("mmo_hpc_encry", 100, page);
    mmo_past_history_enry = new TLimitedMemo("mmo_past_history_enry", 100, page);
    mmo_allergic_history = new TLimitedMemo("mmo_allergic_history", 100, page);
    mmo_tcm_diagnosis4 = new TLimitedMemo("mmo_tcm_diagnosis4", 100, page);
    mmo_tcm_diagnosis = new TLimitedMemo("mmo_tcm_diagnosis", 100, page);
    mmo_health_checkup_encry = new TLimitedMemo("mmo_health_checkup_encry", 100, page);
    mmo_treat_opinion = new TLimitedMemo("mmo_treat_opinion", 100, page);
    mmo_treatment_plan_encry = new TLimitedMemo("mmo_treatment_plan_encry", 100, page);
    // Hidden but still a working memo: SetCaseHistory fills it and CaseHistoryValues reads it, so
    // a treatment plan that came with a template is not lost when the texts are read back.
    mmo_treatment_plan_encry->hide();
    // Read-only stops typing but leaves the memo enabled, so double clicks still arrive and the
    // handlers' isEnabled checks still pass.
    mmo_diagnose_encry->setReadOnly(true);
    mmo_tcm_diagnosis->setReadOnly(true);

    const auto glyph = [page](const char* name, const char* tip) {
        auto* b = new QToolButton(page);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QStringLiteral("…"));
        b->setToolTip(QString::fromUtf8(tip));
        b->setFixedSize(28, 28);
        return b;
    };
    btn1 = glyph("btn1", "添加其它诊断");
    btn_add2 = glyph("btn_add2", "选择主要诊断");
    btn_tcm_diagnosis = glyph("btn_tcm_diagnosis", "选择中医诊断");

    const auto label = [page](const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), page);
        l->setFont(HouseFont());
        l->setAlignment(Qt::AlignRight | Qt::AlignTop);
        return l;
    };
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    // The order of the entries is the order on the page, two fields to a row. A null button means
    // the field has no ICD list.
    const struct {
        const char* caption;
        TLimitedMemo* memo;
        QToolButton* button;
    } fields[] = {{"*主诉", mmo_complain_encry, nullptr},       {"其它诊断", mmo_dispose_enry, btn1},
                  {"*主要诊断", mmo_diagnose_encry, btn_add2},  {"现病史", mmo_hpc_encry, nullptr},
                  {"既往史", mmo_past_history_enry, nullptr},   {"过敏史", mmo_allergic_history, nullptr},
                  {"中医四诊", mmo_tcm_diagnosis4, nullptr},    {"中医诊断", mmo_tcm_diagnosis, btn_tcm_diagnosis},
                  {"体格检查", mmo_health_checkup_encry, nullptr}, {"治疗意见", mmo_treat_opinion, nullptr}};
    int i = 0;
    for (const auto& f : fields) {
        // Each field takes three columns: label, memo, button. Entry 7 (中医诊断) gets row 3 and col
        // 3, so its label is in column 3, its memo in 4 and its button in 5.
        const int row = i / 2;
        const int col = (i % 2) * 3;
        grid->addWidget(label(f.caption), row, col);
        grid->addWidget(f.memo, row, col + 1);
        if (f.button) grid->addWidget(f.button, row, col + 2, Qt::AlignTop);
        f.memo->setMinimumHeight(56);
        ++i;
    }
    // Columns 1 and 4 hold the memos and share the spare width equally; columns 2 and 5 are kept
    // as wide as the 28-pixel buttons.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(4, 1);
    grid->setColumnMinimumWidth(2, 28);
    grid->setColumnMinimumWidth(5, 28);

    btn_selectTemplate = new QPushButton(QStringLiteral("选择病历模板"), page);
    btn_selectTemplate->setObjectName(QStringLiteral("btn_selectTemplate"));
    btn_saveTemplate = new QPushButton(QStringLiteral("保存为模板"), page);
    btn_saveTemplate->setObjectName(QStringLiteral("btn_saveTemplate"));
    btn_SaveCaseHistory = new QPushButton(QStringLiteral("保存病历"), page);
    btn_SaveCaseHistory->setObjectName(QStringLiteral("btn_SaveCaseHistory"));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    buttons->addStretch(1);
    for (QPushButton* b : {btn_selectTemplate, btn_saveTemplate, btn_SaveCaseHistory}) {
        b->setFixedSize(120, 34);
        b->setFont(HouseFont());
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then
        // trigger one of them.
        b->setAutoDefault(false);
        SetHouseRole(b, "button");
        buttons->addWidget(b);
    }

    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(10, 10, 10, 10);
    v->addLayout(grid, 1);
    v->addWidget(mmo_treatment_plan_encry);
    v->addLayout(buttons);

    // A text edit receives mouse events on its viewport but key events on itself. Double clicks
    // are therefore watched on the three viewports, and Enter on the main diagnosis memo itself.
    for (TLimitedMemo* m : {mmo_diagnose_encry, mmo_dispose_enry, mmo_tcm_diagnosis})
        m->viewport()->installEventFilter(this);
    mmo_diagnose_encry->installEventFilter(this);
    connect(btn_add2, &QToolButton::clicked, this, &TfrmOutpatients::mmo_diagnose_encryDblClick);
    connect(btn1, &QToolButton::clicked, this, &TfrmOutpatients::mmo_dispose_enryDblClick);
    connect(btn_tcm_diagnosis, &QToolButton::clicked, this, &TfrmOutpatients::mmo_tcm_diagnosisDblClick);
    OnGuardedClick(btn_selectTemplate, this, [this] { btn_selectTemplateClick(); });
    OnGuardedClick(btn_saveTemplate, this, [this] { btn_saveTemplateClick(); });
    return page;
}

bool TfrmOutpatients::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == mmo_diagnose_encry->viewport()) mmo_diagnose_encryDblClick();
        else if (watched == mmo_dispose_enry->viewport()) mmo_dispose_enryDblClick();
        else if (watched == mmo_tcm_diagnosis->viewport()) mmo_tcm_diagnosisDblClick();
        else return TBorderlessDialog::eventFilter(watched, event);
        // Consumed, so the memo does not also select the word under the mouse. The handler ran a
        // modal list during which the form may have gone, so no member is touched after it.
        return true;
    }
    // Keyboard way to the main diagnosis list. Both Enter keys are taken; other keys go on to the
    // base class.
    if (event->type() == QEvent::KeyPress && watched == mmo_diagnose_encry) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            mmo_diagnose_encryDblClick();
            return true;
        }
    }
    return TBorderlessDialog::eventFilter(watched, event);
}

// The texts are taken as they stand, untrimmed. This and SetCaseHistory are a pair: a field added
// to one but not to the other would be lost when a template is saved or applied.
TCaseHistoryInput TfrmOutpatients::CaseHistoryValues() const
{
    TCaseHistoryInput c;
    c.allergic_history = mmo_allergic_history->toPlainText();
    c.hpc_encry = mmo_hpc_encry->toPlainText();
    c.complain_encry = mmo_complain_encry->toPlainText();
    c.health_checkup_encry = mmo_health_checkup_encry->toPlainText();
    c.diagnose_encry = mmo_diagnose_encry->toPlainText();
    c.treatment_plan_encry = mmo_treatment_plan_encry->toPlainText();
    c.dispose_enry = mmo_dispose_enry->toPlainText();
    c.past_history_enry = mmo_past_history_enry->toPlainText();
    c.treat_opinion = mmo_treat_opinion->toPlainText();
    c.tcm_diagnosis = mmo_tcm_diagnosis->toPlainText();
    c.tcm_diagnosis4 = mmo_tcm_diagnosis4->toPlainText();
    return c;
}

// Replaces all eleven texts, the hidden treatment plan included; a field that is empty in c clears
// its memo.
void TfrmOutpatients::SetCaseHistory(const TCaseHistoryInput& c)
{
    mmo_allergic_history->setPlainText(c.allergic_history);
    mmo_hpc_encry->setPlainText(c.hpc_encry);
    mmo_complain_encry->setPlainText(c.complain_encry);
    mmo_health_checkup_encry->setPlainText(c.health_checkup_encry);
    mmo_diagnose_encry->setPlainText(c.diagnose_encry);
    mmo_treatment_plan_encry->setPlainText(c.treatment_plan_encry);
    mmo_dispose_enry->setPlainText(c.dispose_enry);
    mmo_past_history_enry->setPlainText(c.past_history_enry);
    mmo_treat_opinion->setPlainText(c.treat_opinion);
    mmo_tcm_diagnosis->setPlainText(c.tcm_diagnosis);
    mmo_tcm_diagnosis4->setPlainText(c.tcm_diagnosis4);
}

QString TfrmOutpatients::chooseDiagnosis(int icdType, const QString& current)
{
    // The modal call runs its own event loop, in which the form, and with it the child dialog, can
    // be destroyed. Both are watched and tested again before any further use.
    const QPointer<TfrmOutpatients> self(this);
    const QPointer<Tfrm_dict_retrieval_general> dlg = new Tfrm_dict_retrieval_general(this);
    // js_name works in both directions: it goes in with the field's present text and is read back
    // as the chosen name.
    dlg->js_name = current;
    dlg->lbl_title->setText(QStringLiteral("疾病诊断查询"));
    dlg->dict_sqlstr = TOutpatientsController::IcdListSql();
    dlg->dict_params = {icdType};
    ExecModal(dlg);
    if (!self || !dlg) return {};
    const QString name = dlg->js_name.trimmed();
    // js_name may still hold the text it was given, so a name alone does not prove a choice;
    // without a code the result is empty.
    const QString code = dlg->js_code.trimmed();
    dlg->deleteLater();
    return name.isEmpty() || code.isEmpty() ? QString() : name;
}

void TfrmOutpatients::mmo_diagnose_encryDblClick()
{
    // The button beside the memo leads here as well as the double click, so the memo's enabled
    // state is checked here rather than relied on to block the mouse.
    if (!mmo_diagnose_encry->isEnabled()) return;
    const QString name = chooseDiagnosis(kWestern, mmo_diagnose_encry->toPlainText());
    // An empty name means no choice, or that the form is gone; testing it first keeps a destroyed
    // memo from being touched. A choice replaces the old diagnosis.
    if (!name.isEmpty()) mmo_diagnose_encry->setPlainText(name);
}

void TfrmOutpatients::mmo_dispose_enryDblClick()
{
    if (!mmo_dispose_enry->isEnabled()) return;
    const QString name = chooseDiagnosis(kWestern, mmo_dispose_enry->toPlainText());
    if (name.isEmpty()) return;
    // Unlike the other two diagnosis fields this one collects: 高血压 followed by a choice of 糖尿病
    // becomes 高血压、糖尿病.
    const QString had = mmo_dispose_enry->toPlainText();
    mmo_dispose_enry->setPlainText(had.isEmpty() ? name : had + QStringLiteral("、") + name);
}

void TfrmOutpatients::mmo_tcm_diagnosisDblClick()
{
    if (!mmo_tcm_diagnosis->isEnabled()) return;
    const QString name = chooseDiagnosis(kChinese, mmo_tcm_diagnosis->toPlainText());
    if (!name.isEmpty()) mmo_tcm_diagnosis->setPlainText(name);
}

void TfrmOutpatients::btn_saveTemplateClick()
{
    // A template needs a chief complaint and at least one of the main and the Chinese-medicine
    // diagnosis. refuse shows the message and focuses the field; its result is dropped because
    // nothing follows.
    if (mmo_complain_encry->toPlainText().isEmpty())
        return void(refuse(QStringLiteral("请输入主诉！"), 0, mmo_complain_encry));
    if (mmo_diagnose_encry->toPlainText().isEmpty() && mmo_tcm_diagnosis->toPlainText().isEmpty())
        return void(refuse(QStringLiteral("主要诊断或中医诊断不能为空！"), 3, mmo_diagnose_encry));

    const QPointer<TfrmOutpatients> self(this);
    const QPointer<TfrmSaveAsTempalte> prompt = new TfrmSaveAsTempalte(this);
    prompt->lbl_title->setText(QStringLiteral("保存病历模板"));
    prompt->SetTag(1);
    const int result = ExecModal(prompt);
    if (!self || !prompt) return;
    // The name is read before the prompt is released, and the release comes before the test for
    // cancel, so both outcomes free the prompt.
    const QString name = prompt->edt_name->text();
    prompt->deleteLater();
    if (result == mrCancel) return;

    // Stays disabled through the insert and the message box, so a second click cannot store the
    // template twice. It is enabled again after success and failure alike, provided the form still
    // exists.
    btn_saveTemplate->setEnabled(false);
    const QDateTime now = QDateTime::fromString(visitrow::NowText(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    Ttb_template_infoEntity t;
    // A new id each time: saving under a name used before does not reuse the earlier template's
    // id.
    t.template_id = NewGUIDStr();
    t.template_name = name;
    t.template_type = QStringLiteral("1");
    t.template_property = QStringLiteral("2");
    t.user_id = RunConfig.NowLoginUserID;
    t.create_user = t.update_user = RunConfig.NowDoctor_loginName;
    t.create_time = t.update_time = now;
    t.institution_id = RunConfig.InstitutionId;
    // All eleven texts as JSON, then encoded; btn_selectTemplateClick undoes the two steps in
    // reverse order.
    t.template_content = EncodeTemplateContent(CaseHistoryValues().ToJsonString());
    const bool added = TTemplateController::AddTemplate(t);
    ShowMsgBox(added ? QStringLiteral("保存成功！") : QStringLiteral("保存失败！"), kCaption, 1, 0);
    if (self) btn_saveTemplate->setEnabled(true);
}

void TfrmOutpatients::btn_selectTemplateClick()
{
    const QPointer<TfrmOutpatients> self(this);
    const QPointer<TfrmSelectTemplate> picker = new TfrmSelectTemplate(this);
    picker->SetTag(1);
    ExecModal(picker);
    if (!self || !picker) return;
    const QString content = picker->ResultJsonStr();
    picker->deleteLater();
    // Empty content means no template to apply, so the page is left alone and no question is
    // asked.
    if (content.isEmpty()) return;

    // The ten memos the doctor can see. The hidden treatment plan is left out, so a plan alone is
    // replaced without a question.
    const std::array<const QPlainTextEdit*, 10> visible = {
        mmo_complain_encry, mmo_dispose_enry, mmo_diagnose_encry, mmo_hpc_encry, mmo_past_history_enry,
        mmo_allergic_history, mmo_tcm_diagnosis4, mmo_tcm_diagnosis, mmo_health_checkup_encry, mmo_treat_opinion};
    if (std::any_of(visible.begin(), visible.end(), [](const QPlainTextEdit* m) { return !m->toPlainText().isEmpty(); })) {
        const int answer =
            ShowMsgBox(QStringLiteral("使用模板后会覆盖原有病历信息，是否继续？"), kCaption, 2, 2);
        // Any answer but yes keeps the page, as does a form destroyed while the question was open.
        if (!self || answer != mrYes) return;
    }
    // The template is decoded and parsed completely before the first memo changes, so unusable
    // content cannot leave the page half filled.
    std::unique_ptr<TCaseHistoryTemplateEntity> t;
    try {
        t = TCaseHistoryTemplateEntity::FromJsonString(DecodeTemplateContent(content.trimmed()));
    } catch (const std::exception&) {
        return;   // not a case-history template: the page stays as it is
    }
    if (!t) return;
    SetCaseHistory(*t);
}
