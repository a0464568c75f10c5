/*
 * Shows one stored visit in a modal window whose inputs are locked. ShowHistoryOutpatients creates
 * the dialog, hands it the keys of the visit and waits until it closes; the first show event
 * disables the inputs and loads patient, case history and sums. Prescriptions and fee items are
 * read only when their tab is selected. The queries all take outpatient_no, so it has to be set
 * between construction and showing. Two guarded pointers in this unit remember the newest viewer
 * and the one whose modal wait runs, which decides how a leftover viewer is destroyed.
 */
#include "ufrmHistoryOutpatients.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "uDictSearchPanel.h"
#include "uHistoryOutpatientsController.h"
#include "uModalHost.h"
#include "uPatientHeader.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Set by the constructor. Being a QPointer it turns null when an owner destroys the dialog, so
// Current() does not hand out a dangling pointer.
QPointer<TfrmHistoryOutpatients> g_viewer;
QPointer<TfrmHistoryOutpatients> g_waiting; // the viewer whose modal wait runs

// The number of captions fixes the column count, and fill() later relies on that count.
QTableWidget* makeGrid(QWidget* parent, const char* name, const QStringList& captions)
{
    auto* g = new QTableWidget(0, int(captions.size()), parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setHorizontalHeaderLabels(captions);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->verticalHeader()->setVisible(false);
    g->horizontalHeader()->setStretchLastSection(true);
    g->setFont(HouseFont());
    return g;
}

// Replaces the whole content. The grid's column count drives the inner loop, not the length of the
// row: a row of 5 values in a 7-column grid gets two empty cells, because value(c) past the end is
// an empty string, and surplus values are dropped. The grid owns the items.
void fill(QTableWidget* g, const QVector<QStringList>& rows)
{
    g->setRowCount(0);
    g->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < g->columnCount(); ++c) g->setItem(r, c, new QTableWidgetItem(rows[r].value(c)));
}

} // namespace

TfrmHistoryOutpatients* TfrmHistoryOutpatients::Current() { return g_viewer; }

// Builds the widgets and reads no data. The opener can fill in the visit keys only after
// construction, so loading waits for the first showEvent.
TfrmHistoryOutpatients::TfrmHistoryOutpatients(QWidget* parent)
    : TBorderlessDialog(parent)
{
    // The newest viewer takes the slot even while an older one still waits for its deletion.
    g_viewer = this;
    setObjectName(QStringLiteral("frmHistoryOutpatients"));
    setWindowTitle(QStringLiteral("门诊就诊"));
    SetHouseRole(this, "form");
    resize(1180, 820);

    auto* title = new TTitleBar(QStringLiteral("pnl_title"), this);
    lbl_title = title->Title();
    lbl_title->setText(QStringLiteral("历史就诊记录"));
    btn_close = title->CloseButton();

    pnl_search = new TDictSearchPanel(this);
    // The patient header takes the search panel as an argument, so the panel has to exist first,
    // although this window keeps it hidden.
    pnl_patient = new TPatientHeader(pnl_search, this);
    const auto label = [this](const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setFont(HouseFont());
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    edt_contacts = new QLineEdit(this);
    edt_contacts->setObjectName(QStringLiteral("edt_contacts"));
    edt_outpatient_no = new QLineEdit(this);
    edt_outpatient_no->setObjectName(QStringLiteral("edt_outpatient_no"));
    // Six columns as three caption and field pairs. The empty widget spans columns 4 and 5, so
    // with equal stretch on 1, 3 and 5 the two real fields take about a third of the width each.
    auto* visitRow = new QGridLayout;
    visitRow->setHorizontalSpacing(10);
    visitRow->addWidget(label("联系人"), 0, 0);
    visitRow->addWidget(edt_contacts, 0, 1);
    visitRow->addWidget(label("就诊号"), 0, 2);
    visitRow->addWidget(edt_outpatient_no, 0, 3);
    visitRow->addWidget(new QWidget(this), 0, 4, 1, 2);
    for (int c : {1, 3, 5}) visitRow->setColumnStretch(c, 1);

    pgc = new QTabWidget(this);
    pgc->setObjectName(QStringLiteral("pgc"));
    pgc->setFont(HouseFont());

    auto* casePage = new QWidget(pgc);
    auto* caseGrid = new QGridLayout(casePage);
    // One logical row takes two grid rows, the caption above its memo: row 2 puts the caption in
    // grid row 4 and the memo in grid row 5.
    const auto memo = [&](const char* name, const char* caption, int row, int col) {
        auto* m = new QPlainTextEdit(casePage);
        m->setObjectName(QString::fromLatin1(name));
        auto* l = new QLabel(QString::fromUtf8(caption), casePage);
        l->setFont(HouseFont());
        caseGrid->addWidget(l, row * 2, col);
        caseGrid->addWidget(m, row * 2 + 1, col);
        return m;
    };
    mmo_diagnose_encry = memo("mmo_diagnose_encry", "主要诊断", 0, 0);
    mmo_allergic_history = memo("mmo_allergic_history", "过敏史", 0, 1);
    mmo_complain_encry = memo("mmo_complain_encry", "主诉", 1, 0);
    mmo_hpc_encry = memo("mmo_hpc_encry", "现病史", 1, 1);
    mmo_past_history_enry = memo("mmo_past_history_enry", "既往史", 2, 0);
    mmo_dispose_enry = memo("mmo_dispose_enry", "其它诊断", 2, 1);
    // The order of the addTab calls matters: this page gets index 0, the prescriptions 1 and the
    // fee items 2, and pgcClick tests these numbers.
    pgc->addTab(casePage, QStringLiteral("病历"));

    auto* recipePage = new QWidget(pgc);
    auto* recipeLayout = new QHBoxLayout(recipePage);
    auto* listSide = new QVBoxLayout;
    auto* listLabel = new QLabel(QStringLiteral("当前处方列表："), recipePage);
    listLabel->setFont(HouseFont());
    lbx_recipelist = new QListWidget(recipePage);
    lbx_recipelist->setObjectName(QStringLiteral("lbx_recipelist"));
    lbx_recipelist->setFixedWidth(220);
    listSide->addWidget(listLabel);
    listSide->addWidget(lbx_recipelist, 1);
    recipeLayout->addLayout(listSide);
    grd_recipe = makeGrid(recipePage, "grd_recipe",
                          {QStringLiteral("药品编码"), QStringLiteral("药品名称"), QStringLiteral("数量"),
                           QStringLiteral("单位"), QStringLiteral("单价"), QStringLiteral("金额"), QStringLiteral("规格")});
    recipeLayout->addWidget(grd_recipe, 1);
    pgc->addTab(recipePage, QStringLiteral("处方"));

    grd_item = makeGrid(pgc, "grd_item",
                        {QStringLiteral("项目编码"), QStringLiteral("项目名称"), QStringLiteral("数量"), QStringLiteral("单位"),
                         QStringLiteral("单价"), QStringLiteral("金额"), QStringLiteral("备注")});
    pgc->addTab(grd_item, QStringLiteral("检查治疗"));

    lbl_payment = new QLabel(QStringLiteral("0.00"), this);
    lbl_payment->setObjectName(QStringLiteral("lbl_payment"));
    lbl_payment1 = new QLabel(QStringLiteral("0.00"), this);
    lbl_payment1->setObjectName(QStringLiteral("lbl_payment1"));
    btn_exit = new QPushButton(QStringLiteral("取消"), this);
    btn_exit->setObjectName(QStringLiteral("btn_exit"));
    btn_exit->setFixedSize(100, 34);
    btn_exit->setFont(HouseFont());
    // Qt makes push buttons in a dialog auto-default, so without this the Enter key could press
    // the button and close the window.
    btn_exit->setAutoDefault(false);
    SetHouseRole(btn_exit, "button");
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(label("待缴费金额："));
    bottom->addWidget(lbl_payment);
    bottom->addSpacing(20);
    bottom->addWidget(label("已缴费金额："));
    bottom->addWidget(lbl_payment1);
    bottom->addStretch(1);
    bottom->addWidget(btn_exit);
    for (QLabel* l : {lbl_payment, lbl_payment1}) l->setFont(HouseFont());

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
    // The panel is in no layout and would otherwise appear at its default position on top of the
    // form.
    pnl_search->hide();

    // Connected only after the tabs and the sum labels exist. Adding the first tab already emits
    // currentChanged, and an earlier connection would run pgcClick on labels not created yet.
    connect(pgc, &QTabWidget::currentChanged, this, [this] { pgcClick(); });
    // itemClicked comes from the mouse only. Selecting a row from code does not emit it, which is
    // why LoadRecipeList calls the handler itself.
    connect(lbx_recipelist, &QListWidget::itemClicked, this, [this] { lbx_recipelistClick(); });
    connect(btn_exit, &QPushButton::clicked, this, &TfrmHistoryOutpatients::CloseForm);
    connect(btn_close, &QToolButton::clicked, this, &TfrmHistoryOutpatients::CloseForm);
}

// Clears the slot only if it still names this viewer. With a deferred deletion a newer viewer may
// have registered meanwhile, and it must stay registered.
TfrmHistoryOutpatients::~TfrmHistoryOutpatients()
{
    if (g_viewer == this) g_viewer = nullptr;
}

void TfrmHistoryOutpatients::showEvent(QShowEvent* e)
{
    TBorderlessDialog::showEvent(e);
    // Show events come again when the window is hidden and shown once more; styling, locking and
    // loading belong to the first one.
    if (m_shown) return;
    m_shown = true;
    StyleFormEdits(this);
    StyleFormMemos(this);
    StyleFormDateEdits(this);
    {
        // Without the blocker a change of tab would run pgcClick and query the sums, which
        // LoadHistoryVisit reads at its end anyway.
        const QSignalBlocker block(pgc);
        pgc->setCurrentIndex(0);
    }
    if (!outpatient_no.isEmpty()) edt_outpatient_no->setText(outpatient_no);
    // Searching by class reaches the inputs inside the header and the search panel too, and any
    // added to the constructor later. Only these four classes are covered; another kind of input
    // would stay enabled. Code can still set texts on a disabled field, so the load below works.
    for (QLineEdit* w : findChildren<QLineEdit*>()) w->setEnabled(false);
    for (QPlainTextEdit* w : findChildren<QPlainTextEdit*>()) w->setEnabled(false);
    for (QDateTimeEdit* w : findChildren<QDateTimeEdit*>()) w->setEnabled(false);
    for (QRadioButton* w : findChildren<QRadioButton*>()) w->setEnabled(false);
    // A button belongs to none of the classes locked above, so it is disabled by name.
    pnl_patient->btn_readcard->setEnabled(false);
    LoadHistoryVisit();
}

// The id number comes from the header field that the opener filled, and the visit number from
// outpatient_no. Sex code "2" selects rbtn_w; any other value, an empty one included, selects
// rbtn_m.
void TfrmHistoryOutpatients::LoadHistoryVisit()
{
    TPatientHeader* h = pnl_patient;
    const QString id = h->edt_id_number->text().trimmed();
    historyvisit::TRow p;
    if (!historyvisit::Patient(id, outpatient_no, &p)) {
        for (QLineEdit* e : {h->edt_name, h->edt_stature, h->edt_nation, h->edt_native_place, h->edt_weight, h->edt_job,
                             h->edt_marital_status, h->edt_home_phone, h->edt_blood_type, edt_contacts, h->edt_literacy,
                             h->edt_home_address, h->edt_work_unit})
            e->clear();
        h->rbtn_m->setChecked(true);
    } else {
        const auto v = [&](const char* c) { return p.value(QString::fromLatin1(c)); };
        // A patient id given by the opener wins; the stored one only fills a gap.
        if (patient_id.isEmpty()) patient_id = v("patient_id");
        h->edt_name->setText(v("patient_name"));
        h->edt_stature->setText(v("stature"));
        h->edt_nation->setText(v("nation"));
        h->edt_native_place->setText(v("native_place"));
        h->edt_weight->setText(v("weight"));
        h->edt_job->setText(v("job"));
        h->edt_marital_status->setText(v("marital_status"));
        h->edt_home_phone->setText(v("home_phone"));
        h->edt_blood_type->setText(v("blood_type"));
        edt_contacts->setText(v("contacts"));
        h->edt_literacy->setText(v("educational_level"));
        h->edt_work_unit->setText(v("work_unit"));
        h->PutAddr(v("home_address"));
        (v("sex") == QLatin1String("2") ? h->rbtn_w : h->rbtn_m)->setChecked(true);
        // Only a number of 15 or 18 characters, counted after trimming, is turned into a birthday;
        // with any other length the date field is left alone.
        if (id.size() == 15 || id.size() == 18) {
            const QDate d = QDate::fromString(GetBirthdayFromIDCard(id), QStringLiteral("yyyy-MM-dd"));
            if (d.isValid()) h->dtp_birthday->setDate(d); // an unconvertible number is ignored
        }
        h->edt_age->setText(v("age"));
    }
    historyvisit::TRow c;
    const bool hasCase = historyvisit::CaseHistory(outpatient_no, &c);
    // Pairs each memo with its column; the widget names are the column names with mmo_ in front.
    const struct {
        QPlainTextEdit* memo;
        const char* column;
    } memos[] = {{mmo_diagnose_encry, "diagnose_encry"}, {mmo_allergic_history, "allergic_history"},
                 {mmo_complain_encry, "complain_encry"}, {mmo_hpc_encry, "hpc_encry"},
                 {mmo_past_history_enry, "past_history_enry"}, {mmo_dispose_enry, "dispose_enry"}};
    // Each memo is written in both cases, so without a case history they become empty instead of
    // keeping older text.
    for (const auto& m : memos) m.memo->setPlainText(hasCase ? c.value(QString::fromLatin1(m.column)) : QString());
    ShowPaymentSums();
}

// Called after the first load and on each change of tab. Both labels are reset before the query
// and written again from its two results, with two decimals.
void TfrmHistoryOutpatients::ShowPaymentSums()
{
    lbl_payment->setText(QStringLiteral("0.00"));
    lbl_payment1->setText(QStringLiteral("0.00"));
    TDecimal toPay, paid;
    historyvisit::PaymentSums(outpatient_no, &toPay, &paid);
    lbl_payment->setText(toPay.toString(2));
    lbl_payment1->setText(paid.toString(2));
}

// Tabs 1 and 2 are read again each time they are selected, with no cache. Tab 0 keeps what the
// first show loaded; only its sums are refreshed.
void TfrmHistoryOutpatients::pgcClick()
{
    if (pgc->currentIndex() == 1)
        LoadRecipeList();
    else if (pgc->currentIndex() == 2)
        LoadItemDetail();
    ShowPaymentSums();
}

void TfrmHistoryOutpatients::LoadRecipeList()
{
    // Without a visit number there is nothing to ask for, and list and lines stay as they are.
    if (outpatient_no.isEmpty()) return;
    lbx_recipelist->clear();
    lbx_recipelist->addItems(historyvisit::RecipeNumbers(outpatient_no));
    if (recipe_no.isEmpty()) grd_recipe->setRowCount(0);
    lbx_recipelist->setFocus();
    if (lbx_recipelist->count() > 0) {
        lbx_recipelist->setCurrentRow(0);
        // setCurrentRow does not emit itemClicked, so the lines of the first prescription are
        // loaded by this call. Coming back to the tab therefore starts at the first prescription
        // again.
        lbx_recipelistClick();
    }
}

// The text of a list entry is the prescription number itself and goes into the query as a key, so
// the entries must not be decorated for display.
void TfrmHistoryOutpatients::lbx_recipelistClick()
{
    if (lbx_recipelist->count() == 0 || !lbx_recipelist->currentItem()) {
        grd_recipe->setRowCount(0);
        return;
    }
    recipe_no = lbx_recipelist->currentItem()->text();
    fill(grd_recipe, historyvisit::RecipeLines(outpatient_no, recipe_no));
}

void TfrmHistoryOutpatients::LoadItemDetail()
{
    // Same guard as in LoadRecipeList: no visit number, no query, and the grid is left unchanged.
    if (outpatient_no.isEmpty()) return;
    fill(grd_item, historyvisit::FeeItems(outpatient_no));
}

void ShowHistoryOutpatients(QWidget* owner, const QString& idNumber, const QString& outpatientNo,
                            const QString& patientId, const QString& basicInfoId)
{
    // The viewer left from before (its deletion still pending) goes now; one
    // whose modal wait is still running goes when that wait returns.
    if (TfrmHistoryOutpatients* old = TfrmHistoryOutpatients::Current()) {
        if (old == g_waiting)
            old->deleteLater();
        else
            delete old;
    }
    // The owner may be destroyed during the modal wait and take the dialog with it; the guarded
    // pointer then turns null and the last line does nothing.
    QPointer<TfrmHistoryOutpatients> v = new TfrmHistoryOutpatients(owner);
    // These values must be in place before ExecModal, because the first show event reads them. The
    // id number travels through the header's edit field, from which LoadHistoryVisit takes it
    // back.
    v->pnl_patient->edt_id_number->setText(idNumber);
    v->outpatient_no = outpatientNo;
    v->patient_id = patientId;
    v->basic_info_id = basicInfoId;
    // Waits can nest. If viewer A is waiting and B is opened from within, g_waiting goes from A to
    // B and back to A when B closes; if A has been destroyed by then, it becomes null.
    const QPointer<TfrmHistoryOutpatients> outer = g_waiting;
    g_waiting = v;
    ExecModal(v);
    g_waiting = outer;
    // Until the event loop carries out this deletion, Current() still returns the viewer, and the
    // next call of this function then deletes it directly.
    if (v) v->deleteLater();
}
