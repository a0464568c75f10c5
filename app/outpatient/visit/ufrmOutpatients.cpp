/*
 * Runs the outpatient visit dialog: a tabbed form for case history, prescriptions, fees and health
 * history, with reading and storing passed to TOutpatientsController. OutpatientNo, PatientId and
 * BasicInfoId identify the visit for the tabs; a save draws the number if it is empty and takes
 * the other two back from the controller. The prescription buttons work on FRecipeNo, which the
 * list and the grid set. Fee and health pages are created when first chosen and then kept. Closing
 * goes through done() and FormCloseQuery(), which may offer a save first. The form can be
 * destroyed during a modal call, so several handlers test a QPointer afterwards.
 */
#include "ufrmOutpatients.h"

#include "CommUiStyle.h"
#include "HealthCheckup.h"
#include "MedicalHistory.h"
#include "SignsHistory.h"
#include "commfun.h"
#include "uDictSearchPanel.h"
#include "uILogger.h"
#include "uModalHost.h"
#include "uPatientHeader.h"
#include "uRunConfigEntity.h"
#include "uVisitRow.h"
#include "utemp_clinic_basic_infoEntity.h"
#include "utemp_clinic_case_historyDao.h"
#include "ufrmClinicRecipe.h"
#include "ufrm_clinic_cost.h"
#include "uChineseRecipeEditor.h"
#include "uFamExamination.h"

#include <QAbstractSpinBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("操作提示");
// Shared by two failures of a save, no visit number drawn and the visit not stored, so the user
// reads the same text for both.
const QString kSaveFailed = QStringLiteral("保存病历数据失败！");

} // namespace

// QPlainTextEdit has no maximum length of its own, unlike QLineEdit, so the limit is kept by
// running cut() after each change of the text.
TLimitedMemo::TLimitedMemo(const char* name, int maxLength, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_max(maxLength)
{
    setObjectName(QString::fromLatin1(name));
    // Tab moves on to the next field instead of typing a tab character into the memo.
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &TLimitedMemo::cut);
}

// Shortens the text to m_max after typing or pasting made it longer. setPlainText emits
// textChanged and so enters this method again, but by then the text fits and the inner call
// returns at once.
void TLimitedMemo::cut()
{
    const QString t = toPlainText();
    if (t.size() <= m_max) return;
    QTextCursor c = textCursor();
    // The position is read before setPlainText, which sends the cursor back to the start. With a
    // limit of 100 and a paste that makes 120 characters, a cursor at 110 ends at 100 and one at
    // 40 stays at 40.
    const int pos = std::min(c.position(), m_max);
    setPlainText(t.left(m_max));
    c = textCursor();
    c.setPosition(pos);
    setTextCursor(c);
}

// Builds the form from top to bottom and connects the signals last. Adding the first tab makes it
// current and emits currentChanged, so an earlier connection would run pgcClick on a half-built
// form.
TfrmOutpatients::TfrmOutpatients(QWidget* parent)
    : TBorderlessDialog(parent)
{
    setObjectName(QStringLiteral("frmOutpatients"));
    setWindowTitle(QStringLiteral("门诊就诊"));
    SetHouseRole(this, "form");
    resize(1180, 820);

    auto* title = new TTitleBar(QStringLiteral("pnl_title"), this);
    lbl_title = title->Title();
    lbl_title->setText(QStringLiteral("门诊就诊"));
    btn_close = title->CloseButton();

    pnl_search = new TDictSearchPanel(this);
    // The header is handed the search panel, so the panel has to be created first.
    pnl_patient = new TPatientHeader(pnl_search, this);

    const auto label = [this](const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setFont(HouseFont());
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    edt_contacts = new QLineEdit(this);
    edt_contacts->setObjectName(QStringLiteral("edt_contacts"));
    edt_contacts->setMaxLength(30);
    edt_contacts->setMinimumHeight(28);
    edt_OutpatientNo = new QLineEdit(this);
    edt_OutpatientNo->setObjectName(QStringLiteral("edt_OutpatientNo"));
    // Not for typing: the number comes from the caller when a visit is opened, or from GetSerialNo
    // at the first save.
    edt_OutpatientNo->setReadOnly(true);
    edt_OutpatientNo->setPlaceholderText(QStringLiteral("系统自动生成"));
    edt_OutpatientNo->setMinimumHeight(28);
    auto* visitRow = new QGridLayout;
    visitRow->setHorizontalSpacing(10);
    visitRow->addWidget(label("联系人"), 0, 0);
    visitRow->addWidget(edt_contacts, 0, 1);
    visitRow->addWidget(label("就诊号"), 0, 2);
    visitRow->addWidget(edt_OutpatientNo, 0, 3);
    // An empty widget fills columns 4 and 5. With columns 1, 3 and 5 stretching equally, the row
    // keeps the widths of three label-and-field pairs although it uses two.
    visitRow->addWidget(new QWidget(this), 0, 4, 1, 2);
    for (int c : {1, 3, 5}) visitRow->setColumnStretch(c, 1);

    pgc = new QTabWidget(this);
    pgc->setObjectName(QStringLiteral("pgc"));
    pgc->setFont(HouseFont());
    // pgcClick works by tab index, so this order is fixed: 0 case history, 1 prescriptions, 2 to 4
    // fee pages, 5 to 7 health pages. Adding or moving a tab means changing the numbers there too.
    pgc->addTab(buildCaseHistoryPage(), QStringLiteral("病历"));
    pgc->addTab(buildRecipePage(), QStringLiteral("药品处方"));
    // The fee and health pages get their frames when they are first chosen.
    const auto panel = [this](const char* name, const char* caption) {
        auto* p = new QWidget(pgc);
        p->setObjectName(QString::fromLatin1(name));
        pgc->addTab(p, QString::fromUtf8(caption));
        return p;
    };
    pnl12 = panel("pnl12", "实验室检查");
    pnl11 = panel("pnl11", "辅助检查");
    pnl5 = panel("pnl5", "其他费用");
    pnl_SignsHistory = panel("pnl_SignsHistory", "历史体征数据");
    pnl_HealthCheckup = panel("pnl_HealthCheckup", "历史体检报告");
    scpnl_MedicalHistory = panel("scpnl_MedicalHistory", "历史病历");
    {
        auto* loading = new QLabel(QStringLiteral("正在加载中，请稍候......"), scpnl_MedicalHistory);
        // pgcClick finds the caption by this object name to hide it, and puts the history page
        // into the layout created below.
        loading->setObjectName(QStringLiteral("lbl_loading"));
        loading->setFont(HouseFont());
        loading->setAlignment(Qt::AlignCenter);
        auto* l = new QVBoxLayout(scpnl_MedicalHistory);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(loading);
    }

    btn_exit = new QPushButton(QStringLiteral("取消"), this);
    btn_exit->setObjectName(QStringLiteral("btn_exit"));
    btn_exit->setFixedSize(100, 34);
    btn_exit->setFont(HouseFont());
    // Push buttons in a QDialog are auto-default, so without this Enter in an input field could
    // press one of them.
    btn_exit->setAutoDefault(false);
    SetHouseRole(btn_exit, "button");
    lbl_payment = new QLabel(QStringLiteral("0.00"), this);
    lbl_payment->setObjectName(QStringLiteral("lbl_payment"));
    lbl_payment1 = new QLabel(QStringLiteral("0.00"), this);
    lbl_payment1->setObjectName(QStringLiteral("lbl_payment1"));
    btn_clinic_cost = new QPushButton(QStringLiteral("收费"), this);
    btn_clinic_cost->setObjectName(QStringLiteral("btn_clinic_cost"));
    btn_clinic_cost->setFixedSize(100, 34);
    btn_clinic_cost->setFont(HouseFont());
    btn_clinic_cost->setAutoDefault(false);
    SetHouseRole(btn_clinic_cost, "button");
    auto* bottom = new QHBoxLayout;
    for (QLabel* l : {new QLabel(QStringLiteral("待缴费金额："), this), lbl_payment,
                      new QLabel(QStringLiteral("已缴费金额："), this), lbl_payment1})
        l->setFont(HouseFont()), bottom->addWidget(l);
    bottom->addStretch(1);
    bottom->addWidget(btn_clinic_cost);
    bottom->addWidget(btn_exit);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(20, 12, 20, 12);
    body->setSpacing(10);
    body->addWidget(pnl_patient);
    body->addLayout(visitRow);
    body->addWidget(pgc, 1);
    body->addLayout(bottom);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(title);
    root->addLayout(body, 1);

    StyleFormEdits(this);
    StyleFormMemos(this);
    StyleFormDateEdits(this);
    // The panel is put in no layout here. Raising it after the other widgets exist lets it lie
    // over them when it is shown.
    pnl_search->hide();
    pnl_search->raise();
    // A small screen, for example 1366 by 768, gets the form maximized, since a height of 820
    // would not fit there.
    if (QScreen* s = QGuiApplication::primaryScreen(); s && s->size().width() <= 1440)
        setWindowState(windowState() | Qt::WindowMaximized);

    // Called back by the header with an identity number. The load comes first because the amounts
    // and the current tab are then read for the visit it has put into the form.
    pnl_patient->OnIdNumberLoad = [this] {
        LoadOutpatientsData(pnl_patient->edt_id_number->text(), OutpatientNo, BasicInfoId);
        UpdatePaymentAmount();
        pgcClick();
    };
    // currentChanged fires only when the index changes. Refreshing a tab that stays current takes
    // a direct call of pgcClick, as in OnIdNumberLoad above.
    connect(pgc, &QTabWidget::currentChanged, this, [this] { pgcClick(); });
    OnGuardedClick(btn_SaveCaseHistory, this, [this] { btn_SaveCaseHistoryClick(); });
    OnGuardedClick(btn_add_recipe, this, [this] { btn_add_recipeClick(); });
    OnGuardedClick(btn_add_chinese_recipe, this, [this] { btn_add_chinese_recipeClick(); });
    OnGuardedClick(btn_up_recipe, this, [this] { btn_up_recipeClick(); });
    OnGuardedClick(btn_DeleteRecipe, this, [this] { btn_DeleteRecipeClick(); });
    connect(lbx_recipelist, &QListWidget::itemClicked, this, [this] { lbx_recipelistClick(); });
    // The first click of a double click emits itemClicked, so FRecipeNo already holds this row's
    // number when btn_up_recipeClick reads it.
    connect(lbx_recipelist, &QListWidget::itemDoubleClicked, this, [this] { btn_up_recipeClick(); });
    connect(cxgrdbtblvwTasks, &QTableView::clicked, this,
            [this](const QModelIndex& i) { cxgrdbtblvwTasksCellClick(i.row()); });
    m_window.reset(this, [this](const platform::WindowMessage& m) { return AddandDeleteExaminationMsg(m); });
    OnGuardedClick(btn_clinic_cost, this, [this] { btn_clinic_costClick(); });
    connect(btn_exit, &QPushButton::clicked, this, &TfrmOutpatients::CloseForm);
    connect(btn_close, &QToolButton::clicked, this, &TfrmOutpatients::CloseForm);
}

void TfrmOutpatients::showEvent(QShowEvent* e)
{
    TBorderlessDialog::showEvent(e);
    if (m_shown) return;
    // Show events come again whenever the form is hidden and shown. The flag is set before the
    // call so that one arriving while FormShow is still running does not start it a second time.
    m_shown = true;
    FormShow();
}

// Prepares the form once, from the values the caller set before showing it. With Tag 1 the visit
// is loaded by its number and the read-only decision at the end is made; with another Tag the
// method stops after the header has handled the identity number.
void TfrmOutpatients::FormShow()
{
    const QPointer<TfrmOutpatients> self(this);
    pgc->setCurrentIndex(0);
    if (!OutpatientNo.isEmpty()) edt_OutpatientNo->setText(OutpatientNo);
    // Without Chinese-medicine prescriptions 添加西医处方 takes the place of 添加中医处方.
    btn_add_chinese_recipe->setVisible(RunConfig.TcmRecipeIsOpen);
    if (Tag() == 1) LoadOutpatientsData(pnl_patient->edt_id_number->text(), OutpatientNo, BasicInfoId);
    if (!pnl_patient->edt_id_number->text().isEmpty()) {
        // Runs the header's handling of a finished identity number as if the user had left the
        // field. The form may no longer exist when it returns, so no member is touched before the
        // check.
        pnl_patient->edt_id_numberExit();
        if (!self) return;
    }
    if (Tag() != 1) return;

    // Read-only: the institution head looking at another account's visit,
    // unless the visit's registration names the head as its doctor.
    const QString login = RunConfig.NowDoctor_loginName;
    is_LegalShowMode = false;
    Logger()->DebugFmt(QStringLiteral("机构负责人账号=%s,当前账号=%s"), {RunConfig.legal_account, login});
    // Example: the head is logged in as A and operator_code is B, so the visit is read-only. It
    // stays editable if operator_code is empty or A, or if RegDoctor is A. The doctor's name is
    // compared without regard to case, the accounts here exactly.
    if (!operator_code.isEmpty() && operator_code != login && RunConfig.legal_account == login) {
        is_LegalShowMode = true;
        Logger()->Debug(QStringLiteral("当前为机构负责人查看子账号订单"));
    }
    if (!RegDoctor.isEmpty() && RegDoctor.compare(login, Qt::CaseInsensitive) == 0) is_LegalShowMode = false;
    if (!is_LegalShowMode) return;
    // Reaches only widgets that exist at this moment; ensureFeePage disables fee frames made
    // later. The button test also catches the two ways out of the form, which is why they are
    // enabled again after the loop.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QAbstractButton*>(w) ||
            qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QListWidget*>(w))
            w->setEnabled(false);
    }
    btn_exit->setEnabled(true);
    btn_close->setEnabled(true);
}

bool TfrmOutpatients::LoadOutpatientsData(const QString& AidNumber, const QString& AOutpatientNo,
                                          const QString& AbasicInfoId)
{
    return TOutpatientsController::LoadOutpatientsData(this, AidNumber, AOutpatientNo, AbasicInfoId);
}

void TfrmOutpatients::UpdatePaymentAmount()
{
    // Both labels are zeroed before the lookup, so the amounts of an earlier visit do not stay on
    // screen if it throws.
    lbl_payment->setText(QStringLiteral("0.00"));
    lbl_payment1->setText(QStringLiteral("0.00"));
    const auto [toPay, paid] = TOutpatientsController::PaymentAmounts(OutpatientNo);
    lbl_payment->setText(toPay.toDisplay());
    lbl_payment1->setText(paid.toDisplay());
}

// Takes payment in a modal Tfrm_clinic_cost. The amount due is asked from the controller again
// instead of being read from lbl_payment, which may be out of date. Afterwards the amounts are
// refreshed, and the form closes if the visit has no stored case history.
void TfrmOutpatients::btn_clinic_costClick()
{
    QString message;
    if (!TOutpatientsController::NotOrYes(this, message)) {
        ShowMsgBox(message, kCaption, mbOk, miInfo);
        return;
    }
    if (TOutpatientsController::PaymentAmounts(OutpatientNo).first.isZero()) {
        ShowMsgBox(QStringLiteral("当前无待缴费项目！"), QStringLiteral("提示"), mbOk, miQuestion);
        return;
    }
    // An instance still held by frm_clinic_cost() goes before the new one is made; deleting a null
    // pointer does nothing.
    delete frm_clinic_cost();
    QPointer<TfrmOutpatients> guard(this);
    // The dialog is a child of this form, so it can vanish with the form or by itself during
    // ExecModal. The QPointer is then null and the delete below has no effect, while guard tells
    // whether the form is still there.
    QPointer<Tfrm_clinic_cost> w = new Tfrm_clinic_cost(this);
    w->outpatient_no = OutpatientNo;
    w->SetTag(1);
    w->SetLocalFlag(1);
    const QString id = pnl_patient->edt_id_number->text();
    // Only the two lengths of a Chinese resident identity number are passed on. The ten random
    // digits given to a patient without a number become an empty string.
    w->id_number = (id.size() == 15 || id.size() == 18) ? id : QString();
    w->edt_name->setText(pnl_patient->edt_name->text());
    w->edt_icd_name->setText(mmo_diagnose_encry->toPlainText());
    w->SetDispendDrugSource(QStringLiteral("TfrmOutpatients"));
    ExecModal(w);
    delete w.data();
    if (!guard) return;
    UpdatePaymentAmount();
    if (!TOutpatientsController::ExistCaseHistory(OutpatientNo.trimmed(), PatientId.trimmed())) CloseForm();
}

// Builds the prescription tab, with the numbers on the left and the lines of the chosen one on the
// right. The widgets are kept in members but owned by the page; the constructor connects them once
// the whole form is built.
QWidget* TfrmOutpatients::buildRecipePage()
{
    auto* page = new QWidget(pgc);
    page->setObjectName(QStringLiteral("tsRecipe"));
    const auto button = [page](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), page);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(120, 34);
        b->setFont(HouseFont());
        b->setAutoDefault(false);
        SetHouseRole(b, "button");
        return b;
    };
    btn_add_recipe = button("btn_add_recipe", "添加西医处方");
    btn_add_chinese_recipe = button("btn_add_chinese_recipe", "添加中医处方");
    btn_up_recipe = button("btn_up_recipe", "修改处方");
    btn_DeleteRecipe = button("btn_DeleteRecipe", "删除处方");

    auto* listLabel = new QLabel(QStringLiteral("当前处方列表："), page);
    listLabel->setFont(HouseFont());
    lbx_recipelist = new QListWidget(page);
    lbx_recipelist->setObjectName(QStringLiteral("lbx_recipelist"));
    lbx_recipelist->setFont(HouseFont());
    lbx_recipelist->setFixedWidth(220);

    qry_recipe_detail = new QStandardItemModel(page);
    // These captions stand in the same order as columns[] in showRecipeLines, which fills the
    // cells by position. Change both together.
    qry_recipe_detail->setHorizontalHeaderLabels({QStringLiteral("药品编码"), QStringLiteral("药品名称"),
                                                  QStringLiteral("数量"), QStringLiteral("单位"),
                                                  QStringLiteral("单价"), QStringLiteral("金额"),
                                                  QStringLiteral("规格")});
    cxgrdbtblvwTasks = NewListGrid(page, qry_recipe_detail);
    cxgrdbtblvwTasks->setObjectName(QStringLiteral("cxgrdbtblvwTasks"));
    cxgrdbtblvwTasks->setColumnWidth(0, 110);
    cxgrdbtblvwTasks->setColumnWidth(1, 220);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    for (QPushButton* b : {btn_add_recipe, btn_add_chinese_recipe, btn_up_recipe, btn_DeleteRecipe})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addWidget(listLabel);
    left->addWidget(lbx_recipelist, 1);
    auto* lists = new QHBoxLayout;
    lists->setSpacing(10);
    lists->addLayout(left);
    lists->addWidget(cxgrdbtblvwTasks, 1);
    auto* root = new QVBoxLayout(page);
    root->setContentsMargins(10, 10, 10, 10);
    root->setSpacing(10);
    root->addLayout(buttons);
    root->addLayout(lists, 1);
    return page;
}

// Rebuilds the list and chooses its first row, which loads that prescription's lines. After an
// addition, change or deletion FRecipeNo therefore names the first prescription, not necessarily
// the one just worked on. Without a visit number the list is left as it is.
void TfrmOutpatients::LoadRecipeList()
{
    if (OutpatientNo.isEmpty()) return;
    lbx_recipelist->clear();
    lbx_recipelist->addItems(TOutpatientsController::RecipeNumbers(OutpatientNo));
    if (FRecipeNo.isEmpty()) showRecipeLines();
    // The list is disabled in read-only mode and not visible while another tab is current; focus
    // moves only when the list can take it.
    if (lbx_recipelist->isEnabled() && lbx_recipelist->isVisible()) lbx_recipelist->setFocus();
    if (lbx_recipelist->count() == 0) {
        // Nothing left to show: the lines and the choice of a prescription
        // that is gone go too.
        FRecipeNo.clear();
        showRecipeLines();
        return;
    }
    lbx_recipelist->setCurrentRow(0);
    // Setting the row from code does not emit itemClicked, so the handler is called directly.
    lbx_recipelistClick();
}

// Makes the current row the prescription that change and delete act on, then shows its lines. With
// no current item the earlier choice stays.
void TfrmOutpatients::lbx_recipelistClick()
{
    if (lbx_recipelist->count() == 0) {
        qry_recipe_detail->removeRows(0, qry_recipe_detail->rowCount());
        return;
    }
    const QListWidgetItem* item = lbx_recipelist->currentItem();
    if (!item) return;
    FRecipeNo = item->text();
    showRecipeLines();
}

// Fills the grid for FRecipeNo. The rows are removed first, so an empty number or a failed load
// leaves an empty grid and not the lines of another prescription. The connection is fetched at
// first use and kept by qry_recipe_lines for later calls.
void TfrmOutpatients::showRecipeLines()
{
    qry_recipe_detail->removeRows(0, qry_recipe_detail->rowCount());
    if (FRecipeNo.isEmpty()) return;
    if (!qry_recipe_lines.HasConnection()) qry_recipe_lines.SetConnection(DataVisit()->GetLongConnection());
    if (!TOutpatientsController::LoadRecipeLines(OutpatientNo, FRecipeNo, &qry_recipe_lines)) return;
    static const char* const columns[] = {"drug_code", "drug_name", "drug_count", "dispensing_unit",
                                          "unit_price", "receivable_money", "drug_size"};
    while (qry_recipe_lines.next()) {
        QList<QStandardItem*> items;
        for (const char* c : columns) {
            const QString column = QString::fromLatin1(c);
            const QVariant v = qry_recipe_lines.value(column);
            const bool number = column == QLatin1String("drug_count") || column == QLatin1String("unit_price") ||
                                column == QLatin1String("receivable_money");
            // Counts and money are formatted through TDecimal, as the payment labels are; the
            // other columns appear as the query returns them.
            items << new QStandardItem(number ? TDecimal::fromVariant(v).toDisplay() : v.toString());
        }
        // The prescription number has no column of its own. It travels with the first cell under
        // Qt::UserRole, where cxgrdbtblvwTasksCellClick picks it up.
        items[0]->setData(qry_recipe_lines.value(QStringLiteral("recipe_no")), Qt::UserRole);
        qry_recipe_detail->appendRow(items);
    }
    qry_recipe_lines.Close();
}

// Lets a click in the grid choose the prescription as a click in the list does. A row outside the
// model leaves FRecipeNo unchanged.
void TfrmOutpatients::cxgrdbtblvwTasksCellClick(int row)
{
    if (row >= 0 && row < qry_recipe_detail->rowCount())
        FRecipeNo = qry_recipe_detail->item(row, 0)->data(Qt::UserRole).toString();
}

// Opens the editor for a new prescription when recipeNo is empty, otherwise for a change of that
// one. The result of ExecModal is not read: list and amounts are reloaded however the editor was
// left.
void TfrmOutpatients::openRecipeEditor(bool chinese, const QString& recipeNo)
{
    const QPointer<TfrmOutpatients> self(this);
    const bool change = !recipeNo.isEmpty();
    if (chinese) {
        TChineseRecipeEditorArgs a;
        a.outpatient_no = OutpatientNo;
        a.patient_id = PatientId;
        a.id_number = pnl_patient->edt_id_number->text();
        a.diagnostic = mmo_diagnose_encry->toPlainText();
        a.recipe_no = recipeNo;
        a.local_flag = local_flag;
        a.Is_up = change ? 1 : 0;
        // The editor gets no parent, so the unique_ptr is its sole owner and the form cannot
        // delete it too if it goes during the modal loop. On a null result nothing opens and only
        // the reload below takes place.
        if (std::unique_ptr<QDialog> editor = MakeChineseRecipeEditor(a, nullptr)) {
            ExecModal(editor.get());
            editor.reset();
        }
    } else {
        auto editor = std::make_unique<TfrmClinicRecipe>();
        // Tag tells this editor what Is_up tells the other one: 1 for a change, 0 for a new
        // prescription.
        editor->SetTag(change ? 1 : 0);
        editor->outpatient_no = OutpatientNo;
        editor->PatientId = PatientId;
        editor->RecipeNo = recipeNo;
        editor->local_flag = local_flag;
        editor->Diagnostic = mmo_diagnose_encry->toPlainText();
        editor->IdNumber = pnl_patient->edt_id_number->text();
        ExecModal(editor.get());
        editor.reset();
    }
    if (!self) return;
    // A new Western prescription is chosen afresh from the list.
    if (!chinese && !change) FRecipeNo.clear();
    LoadRecipeList();
    UpdatePaymentAmount();
}

void TfrmOutpatients::btn_add_recipeClick()
{
    QString message;
    if (!TOutpatientsController::NotOrYes(this, message)) {
        ShowMsgBox(message, kCaption, mbOk, miInfo);
        return;
    }
    // The editor needs a stored case history. Without one the choice is dropped, and the list and
    // amounts are simply read again.
    if (TOutpatientsController::ExistCaseHistory(OutpatientNo, PatientId)) return openRecipeEditor(false, QString());
    FRecipeNo.clear();
    LoadRecipeList();
    UpdatePaymentAmount();
}

void TfrmOutpatients::btn_add_chinese_recipeClick()
{
    QString message;
    if (!TOutpatientsController::NotOrYes(this, message)) {
        ShowMsgBox(message, kCaption, mbOk, miInfo);
        return;
    }
    if (TOutpatientsController::ExistCaseHistory(OutpatientNo, PatientId)) return openRecipeEditor(true, QString());
    LoadRecipeList();
    UpdatePaymentAmount();
}

// Refuses step by step until a prescription is chosen and unpaid, then opens the editor that fits
// its kind. Whether it is paid is asked at the click, since payment may have been taken after the
// list was loaded.
void TfrmOutpatients::btn_up_recipeClick()
{
    // Hides the member refuse() inside this method. It returns nothing, so each check can show its
    // message and leave in one statement.
    const auto refuse = [](const char* text, const QString& caption = kCaption) {
        ShowMsgBox(QString::fromUtf8(text), caption, mbOk, miPrompt);
    };
    if (lbx_recipelist->count() == 0) return refuse("请先添加处方，然后再修改处方！");
    if (OutpatientNo.isEmpty()) return refuse("请先获取病人基本信息！");
    if (FRecipeNo.isEmpty()) return refuse("请选择需要修改的处方！");
    if (TOutpatientsController::RecipeIsPaid(FRecipeNo)) return refuse("已收费处方不允许修改！", QStringLiteral("提示"));
    openRecipeEditor(TOutpatientsController::IsChineseRecipe(FRecipeNo, 0), FRecipeNo);
}

void TfrmOutpatients::btn_DeleteRecipeClick()
{
    const QPointer<TfrmOutpatients> self(this);
    if (FRecipeNo.isEmpty()) {
        ShowMsgBox(QStringLiteral("请先选择处方后再执行本操作！"), kCaption, mbOk, miError);
        return;
    }
    if (TOutpatientsController::RecipeIsPaid(FRecipeNo)) {
        ShowMsgBox(QStringLiteral("已收费处方不允许修改！"), QStringLiteral("提示"), mbOk, miPrompt);
        return;
    }
    // The box runs its own event loop. With a copy, the number asked about is the number deleted
    // even if FRecipeNo changes meanwhile.
    const QString recipeNo = FRecipeNo;
    const int answer = ShowMsgBox(QStringLiteral("确定要删除处方：“%1”？").arg(recipeNo), kCaption, mbYesNo, miQuestion);
    if (!self) return;
    // Only a negative result counts as a failure. Any answer but yes skips the deletion and goes
    // on to the reload.
    if (answer == mrYes && TOutpatientsController::DeleteRecipe(recipeNo) < 0) {
        ShowMsgBox(QStringLiteral("删除失败！"), kCaption, mbOk, miError);
        return;
    }
    LoadRecipeList();
    UpdatePaymentAmount();
}

qintptr TfrmOutpatients::AddandDeleteExaminationMsg(const platform::WindowMessage& m)
{
    if (m.msg == platform::USER_ADD_DELETE_EXAMINATION_MSG && (m.wParam == 0 || m.wParam == 1)) UpdatePaymentAmount();
    return 0;
}

// Creates the fee frame of a panel at most once; later calls find it by object name. The frame's
// fields are set before init(), which takes no arguments. If the visit gets its number afterwards,
// btn_SaveCaseHistoryClick passes it to the frames already made.
void TfrmOutpatients::ensureFeePage(QWidget* panel, int showType)
{
    const QString name = QStringLiteral("FamExamination%1").arg(showType);
    if (panel->findChild<QWidget*>(name)) return;
    auto* frame = new TFamExamination(panel);
    frame->setObjectName(name);
    frame->ParentHWnd = Handle();
    frame->ParentWndForm = this;
    frame->OutpatientNo = OutpatientNo;
    frame->PatientId = PatientId;
    frame->local_flag = local_flag;
    frame->ShowType = showType;
    frame->Tag = 1;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    frame->init();
    // The disabling loop in FormShow cannot reach a frame created after it ran.
    if (is_LegalShowMode) frame->setEnabled(false);
    frame->show();
}

// Brings the current tab up to date. The prescription list is read again at each call, while fee
// and health pages are created once and then found by name.
void TfrmOutpatients::pgcClick()
{
    const int index = pgc->currentIndex();
    if (index == 1) LoadRecipeList();
    // The show type is the index less one: tab 3 gives type 2 and a frame named FamExamination2.
    if (index >= 2 && index <= 4) ensureFeePage(pgc->widget(index), index - 1);
    if (index <= 4) {
        UpdatePaymentAmount();
        return;
    }
    if (index > 7) return;
    // Picked by index less five, so tab 6 looks for tHealthCheckup. Nothing here gives a page its
    // name: the page has to set it itself, or it would be created again at each choice of the tab.
    static const char* const names[] = {"tSignsHistory", "tHealthCheckup", "tMedicalHistory"};
    QWidget* panel = pgc->widget(index);
    if (panel->findChild<THealthPageBase*>(QString::fromLatin1(names[index - 5]))) return;
    THealthPageBase* page = nullptr;
    if (index == 5) page = new TfamSignsHistory(panel);
    else if (index == 6) page = new TfamHealthCheckup(panel);
    else page = new TfamMedicalHistory(panel);
    page->ParentWndForm = this;
    page->IdNum = pnl_patient->edt_id_number->text();
    page->Tag = 0;
    // A widget can hold only one layout. The medical history panel got one with its loading
    // caption, the other two panels get theirs here.
    auto* layout = qobject_cast<QVBoxLayout*>(panel->layout());
    if (!layout) {
        layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // The medical history covers the loading caption.
    if (QWidget* loading = panel->findChild<QWidget*>(QStringLiteral("lbl_loading"))) loading->hide();
    layout->addWidget(page);
    const QPointer<TfrmOutpatients> self(this);
    page->init();
    // The form may be destroyed while init() runs, so neither it nor the page is used before this
    // check.
    if (!self) return;
    page->show();
    UpdatePaymentAmount();
}

// Adds the contact person to the header's values, since that field stands on this form and not in
// the header.
TRegPatientInput TfrmOutpatients::PatientValues() const
{
    TRegPatientInput p = pnl_patient->Values();
    p.contacts = edt_contacts->text();
    return p;
}

bool TfrmOutpatients::refuse(const QString& message, int icon, QWidget* focus)
{
    return pnl_patient->Refuse({message, icon, focus});
}

// Checks the input, stores patient and case history together and returns whether that worked;
// FormCloseQuery keeps the form open on false. The first failed check ends the save. A visit
// number drawn here stays in OutpatientNo if a later step fails, so the next try uses it again.
bool TfrmOutpatients::btn_SaveCaseHistoryClick()
{
    TPatientHeader* h = pnl_patient;
    // 1-5: identity number (an empty one becomes ten random digits, not
    // checked further), name, birth date, age.
    if (auto r = h->CheckIdentityForSave()) return (h->Refuse(*r), false);
    // 6-12: stature, weight, the dictionaries, the phone number.
    if (auto r = h->CheckPersonalForSave()) return (h->Refuse(*r), false);
    // 13, 14.
    if (mmo_complain_encry->toPlainText().isEmpty())
        return (refuse(QStringLiteral("请输入主诉！"), 3, mmo_complain_encry), false);
    // One of the two diagnoses is enough. If both are missing, the focus goes to the first.
    if (mmo_diagnose_encry->toPlainText().isEmpty() && mmo_tcm_diagnosis->toPlainText().isEmpty())
        return (refuse(QStringLiteral("主要诊断或中医诊断不能为空！"), 3, mmo_diagnose_encry), false);
    // 15. A new visit's number; none drawn, nothing saved.
    if (OutpatientNo.isEmpty()) {
        OutpatientNo = GetSerialNo(QStringLiteral("MZ"));
        if (OutpatientNo.isEmpty()) return (refuse(kSaveFailed, 0, nullptr), false);
        edt_OutpatientNo->setText(OutpatientNo);
    }
    // 16. The case history may be changed for 24 whole hours after the registration.
    bool registered = false;
    const QDateTime regTime = TOutpatientsController::RegistrationTime(OutpatientNo, &registered);
    const QDateTime now = QDateTime::currentDateTime();
    // Integer division drops the part hour: 89999 seconds give 24 and pass, 90000 give 25 and are
    // refused. Because of qAbs, a registration time ahead of this computer's clock is measured the
    // same way. A visit not yet registered is not limited.
    if (registered && qAbs(regTime.secsTo(now)) / 3600 > 24)
        return (refuse(QStringLiteral("当前就诊超过24小时，不能修改病历！"), 0, nullptr), false);
    // 17-19.
    btn_SaveCaseHistory->setEnabled(false);
    TVisitSave save;
    save.patient = PatientValues();
    save.caseHistory = CaseHistoryValues();
    TRegVisitIds ids{OutpatientNo, PatientId, BasicInfoId, local_flag};
    const bool saved = TOutpatientsController::SaveVisit(save, &ids);
    // The ids are taken back before the message box opens, while the form is sure to exist.
    PatientId = ids.FPatientId;
    BasicInfoId = ids.FBasicInfoId;
    const QPointer<TfrmOutpatients> self(this);
    ShowMsgBox(saved ? QStringLiteral("保存病历数据成功！") : kSaveFailed, kCaption, 1, 0);
    // If the form went away with the box, only the local result may still be used.
    if (!self) return saved;
    btn_SaveCaseHistory->setEnabled(!is_LegalShowMode);
    // Fee pages made before the first save of a quick visit learn its numbers.
    if (saved) {
        for (TFamExamination* fee : findChildren<TFamExamination*>()) {
            fee->OutpatientNo = OutpatientNo;
            fee->PatientId = PatientId;
            fee->LoadDataList();
        }
    }
    UpdatePaymentAmount();
    return saved;
}

// Joins the stored fields and the shown ones into one string each and compares them, so both lists
// must name the same fields in the same order. Without a stored row, or after a failed read, the
// answer is false and no question is asked. White space at the outer ends does not count as a
// change.
bool TfrmOutpatients::caseHistoryChanged() const
{
    std::unique_ptr<Ttemp_clinic_case_historyEntity> c;
    try {
        c = Ttemp_clinic_case_historyDao::QueryOutPatientNoToEntity(OutpatientNo);
    } catch (const std::exception& ex) {
        Logger()->ErrorFmt(QStringLiteral("TfrmOutpatients.FormCloseQuery error:%s"), {QString::fromUtf8(ex.what())});
    }
    if (!c) return false;
    const TCaseHistoryInput f = CaseHistoryValues();
    const QString stored = c->allergic_history + c->hpc_encry + c->complain_encry + c->health_checkup_encry +
                           c->diagnose_encry + c->treatment_plan_encry + c->dispose_enry + c->past_history_enry +
                           c->treat_opinion + c->tcm_diagnosis + c->tcm_diagnosis4;
    const QString shown = f.allergic_history + f.hpc_encry + f.complain_encry + f.health_checkup_encry +
                          f.diagnose_encry + f.treatment_plan_encry + f.dispose_enry + f.past_history_enry +
                          f.treat_opinion + f.tcm_diagnosis + f.tcm_diagnosis4;
    return stored.trimmed() != shown.trimmed();
}

bool TfrmOutpatients::patientChanged() const
{
    std::unique_ptr<Ttemp_clinic_basic_infoEntity> row;
    try {
        // A row never updated has a null update_time; COALESCE then sorts it by its creation time,
        // so the newest state of the patient is compared.
        row = visitrow::QueryOne(QStringLiteral("SELECT * FROM temp_clinic_basic_info WHERE patient_id = ? "
                                                "ORDER BY COALESCE(update_time, create_time) DESC LIMIT 1"),
                                 {PatientId.trimmed()}, Ttemp_clinic_basic_infoEntity::Fields());
    } catch (const std::exception& ex) {
        Logger()->ErrorFmt(QStringLiteral("TfrmOutpatients.FormCloseQuery error:%s"), {QString::fromUtf8(ex.what())});
    }
    if (!row) return false;
    const TRegPatientInput p = PatientValues();
    const int idLength = p.id_number.size();
    // The birth date counts only with an identity number of 15 or 18 characters. It is left out of
    // both strings together, as leaving it out of one would look like an edit. The shown side also
    // omits it while none has been entered.
    const bool withBirth = idLength == 15 || idLength == 18;
    const QString stored = row->id_number + row->patient_name + row->sex + row->nation +
                           (withBirth ? row->birthday : QString()) + row->stature + row->weight + row->marital_status +
                           row->contacts + row->home_phone + row->native_place + row->job + row->educational_level +
                           row->blood_type + row->work_unit + row->home_address;
    const QString shown = p.id_number + p.patient_name + p.sex + p.nation +
                          (withBirth && pnl_patient->BirthdayEntered() ? pnl_patient->dtp_birthday->text() : QString()) +
                          p.stature + p.weight +
                          p.marital_status + p.contacts + p.home_phone + p.native_place + p.job + p.educational_level +
                          p.blood_type + p.work_unit + p.home_address;
    return stored.trimmed() != shown.trimmed();
}

// Decides whether the form may close, asking about the case history first and the patient's data
// second. Any answer but yes drops that question and goes on.
bool TfrmOutpatients::FormCloseQuery()
{
    const QPointer<TfrmOutpatients> self(this);
    // A visit shown read-only has nothing of the user's to save.
    if (!edt_OutpatientNo->text().isEmpty() && !is_LegalShowMode) {
        const struct {
            bool (TfrmOutpatients::*changed)() const;
            const char* question;
        } checks[] = {{&TfrmOutpatients::caseHistoryChanged, "就诊数据已修改，是否保存修改后的数据？"},
                      {&TfrmOutpatients::patientChanged, "病人基本信息已修改，是否保存修改后的数据？"}};
        for (const auto& c : checks) {
            // Each comparison runs only when its turn comes. If the first question led to a save,
            // which stores both parts, the second comparison already reads the new patient data.
            if (!(this->*c.changed)()) continue;
            const int answer = ShowMsgBox(QString::fromUtf8(c.question), kCaption, 2, 2);
            if (!self) return false;
            // A save asked for and not done keeps the form and its edits.
            if (answer == mrYes && (!btn_SaveCaseHistoryClick() || !self)) return false;
        }
    }
    // Withdraw the doctor's access to the patient's records granted during the visit.
    const QString id = pnl_patient->edt_id_number->text();
    if ((id.size() == 15 || id.size() == 18) && RunConfig.RunMode == 1) {
        // The reply is not looked at, so a request the server refuses does not keep the form open.
        PostJson(RunConfig.Platform_server + QStringLiteral("/visitsRecordAuth/deleteByDidAndPid?") +
                     EncodeQuery({{QStringLiteral("patientIdNumber"), id},
                                  {QStringLiteral("doctorIdNumber"), QString(RunConfig.DoctorIdNumber)}}),
                 RunConfig.Token.get(), QString());
        if (!self) return false;
    }
    return true;
}

// In a QDialog accept(), reject() and closing the window end in done(), so the questions are asked
// here for each of them. When the user chooses to stay, m_closing is cleared and the next attempt
// asks again.
void TfrmOutpatients::done(int r)
{
    if (m_closing) return;   // a question of the close is on screen
    const QPointer<TfrmOutpatients> self(this);
    m_closing = true;
    const bool close = FormCloseQuery();
    // If the form was destroyed during the questions, m_closing is gone with it and must not be
    // written.
    if (!self) return;
    m_closing = false;
    if (close) TBorderlessDialog::done(r);
}
