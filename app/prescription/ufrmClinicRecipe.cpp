/*
 * Edits the drug lines of a prescription, or of a template in template mode, in an in-memory
 * table. DrugPick or SelectLine loads a drug and fills the fields, the field handlers derive price
 * and quantity, and btn_SaveDrugClick adds a line or updates the one that NowSelectRecipeDetailId
 * names. The database is written when btn_SaveRecipeClick saves the lines in one transaction or
 * btn_SaveTemplateClick stores them as a template. m_handlersDetached silences the field handlers
 * while code fills the fields. Tag, and RecipeNo for an existing prescription, must be set before
 * the form is first shown.
 */
#include "ufrmClinicRecipe.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "uDictSearchPanel.h"
#include "uDrugDosing.h"
#include "uIDrugDao.h"
#include "uILogger.h"
#include "uModalHost.h"
#include "uRecipeWriter.h"
#include "uDbConnection.h"
#include "uTemplateController.h"
#include "ufrmSaveAsTempalte.h"
#include "ufrmSelectTemplate.h"
#include "uRunConfigEntity.h"
#include "uVisitRow.h"
#include "ufrm_dict_retrieval_drug.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlError>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>
#include <stdexcept>

namespace {

// Checked by DrugPick before the search opens and again by btn_AddDrug before a line is built. The
// message in btn_AddDrug spells out the number, so both must change together.
constexpr int kMaxLines = 5;

QLineEdit* makeEdit(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setFont(HouseFont());
    return e;
}

QString rowText(const TMemTable& t, int row, const char* field)
{
    return visitrow::ColumnText(t.Value(row, QLatin1String(field)));
}

// A value shown in a field: decimals in their shortest form.
QString fieldText(const TMemTable& t, int row, const char* field)
{
    // Text without a point is left alone, so "007" stays "007", while "2.5000" held as text is
    // shortened. A null value gives an empty field and not a zero.
    const QVariant v = t.Value(row, QLatin1String(field));
    if (v.isNull()) return {};
    bool ok = false;
    const TDecimal d = TDecimal::fromVariant(v, &ok);
    if (ok && v.metaType().id() != QMetaType::QString) return DrugNumberText(d);
    if (ok && v.toString().contains(u'.')) return DrugNumberText(d);
    return v.toString();
}

} // namespace

TfrmClinicRecipe::TfrmClinicRecipe(QWidget* parent) : TfrmClinicRecipe(parent, false) {}

// Builds the widgets first and connects their signals near the end, so that setting them up
// triggers no calculation. In template mode the same widgets serve with other buttons and one more
// column; the one-argument constructor passes false.
TfrmClinicRecipe::TfrmClinicRecipe(QWidget* parent, bool templateMode)
    : TBorderlessDialog(parent), m_templateMode(templateMode)
{
    setObjectName(QStringLiteral("frmClinicRecipe"));
    SetHouseRole(this, "whiteForm");
    resize(900, 640);
    m_table = new TMemTable(this);
    m_table->setObjectName(QStringLiteral("fdmtbl_detail"));
    m_table->SetViewColumns({"drug_code", "drug_name", "unit_price", "drug_count", "dispensing_unit",
                             "receivable_money", "drug_size"},
                            {"药品编码", "药品名称", "单价", "数量", "单位", "金额", "规格"},
                            {"unit_price", "receivable_money"}, {"drug_count"});
    fdmtbl_detail = m_table;
    fdqry_query = &m_spare;
    // Created at once because the handlers dereference these without a test. DrugPick and
    // SelectLine keep to this by replacing NowSelectDrugInfo after testing that a drug was found.
    NowSelectDrugInfo = std::make_unique<TTbDictDrug>();
    NowSelectRecipeDetail = std::make_unique<Ttemp_clinic_recipe_detailEntity>();

    auto* title = new TTitleBar(QStringLiteral("pnl_title"), this);
    lbl_title = title->Title();
    lbl_title->setText(QStringLiteral("添加处方"));
    btn_close = title->CloseButton();
    btn_close->setObjectName(QStringLiteral("btn_close"));

    grid_detail = new QTableView(this);
    grid_detail->setObjectName(QStringLiteral("grid_detail"));
    grid_detail->setModel(m_table);
    grid_detail->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_detail->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_detail->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_detail->verticalHeader()->setVisible(false);
    grid_detail->horizontalHeader()->setStretchLastSection(true);
    grid_detail->setFont(HouseFont());
    grid_detail->setColumnWidth(1, 220);

    edt_drug_name = makeEdit("edt_drug_name", this);
    btn1 = new QToolButton(this);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn1->setText(QStringLiteral("…"));
    edt_specification = makeEdit("edt_specification", this);
    edt_unit_measure = makeEdit("edt_unit_measure", this);
    edtdose_unit = makeEdit("edtdose_unit", this);
    // Hidden copy of the dose unit. buildLine saves measure_unit from it, so code that sets
    // edtdose_unit with the handlers detached must set this field too.
    edt_carry_out_unit = makeEdit("edt_carry_out_unit", this);
    edt_carry_out_unit->hide();
    edt_drug_usage = makeEdit("edt_drug_usage", this);
    edt_drug_in_time = makeEdit("edt_drug_in_time", this);
    edt_drug_use_day = makeEdit("edt_drug_use_day", this);
    cbb_dw = new QComboBox(this);
    cbb_dw->setObjectName(QStringLiteral("cbb_dw"));
    cbb_dw->setFont(HouseFont());
    // Hidden label holding the dispensing unit that price, quantity, stock check and buildLine
    // read; unitChanged copies the choice of cbb_dw into it.
    lb_fydw = new QLabel(this);
    lb_fydw->setObjectName(QStringLiteral("lb_fydw"));
    lb_fydw->hide();
    edt_drug_unit_price = makeEdit("edt_drug_unit_price", this);
    edt_drug_count = makeEdit("edt_drug_count", this);
    lbl_MaxDrugNum = new QLabel(this);
    lbl_MaxDrugNum->setObjectName(QStringLiteral("lbl_MaxDrugNum"));
    lbl_MaxDrugNum->setFont(HouseFont());

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(10);
    fields->setVerticalSpacing(8);
    const auto label = [this](const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setFont(HouseFont());
        return l;
    };
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(2);
    nameRow->addWidget(edt_drug_name, 1);
    nameRow->addWidget(btn1);
    fields->addWidget(label("*药品名称"), 0, 0);
    fields->addLayout(nameRow, 0, 1);
    fields->addWidget(label("*规　　格"), 0, 2);
    fields->addWidget(edt_specification, 0, 3);
    fields->addWidget(label("*单次剂量"), 1, 0);
    fields->addWidget(edt_unit_measure, 1, 1);
    fields->addWidget(label("*剂量单位"), 1, 2);
    fields->addWidget(edtdose_unit, 1, 3);
    fields->addWidget(label("*药品用法"), 2, 0);
    fields->addWidget(edt_drug_usage, 2, 1);
    fields->addWidget(label("*药品用次"), 2, 2);
    fields->addWidget(edt_drug_in_time, 2, 3);
    fields->addWidget(label("*用药天数"), 3, 0);
    fields->addWidget(edt_drug_use_day, 3, 1);
    fields->addWidget(label("*单　　价"), 3, 2);
    auto* priceRow = new QHBoxLayout;
    priceRow->addWidget(edt_drug_unit_price, 1);
    priceRow->addWidget(cbb_dw);
    fields->addLayout(priceRow, 3, 3);
    fields->addWidget(label("*数        量"), 4, 0);
    fields->addWidget(edt_drug_count, 4, 1);
    fields->addWidget(lbl_MaxDrugNum, 4, 2, 1, 2);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);

    const auto button = [this](const char* text, const char* name) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QLatin1String(name));
        b->setFont(HouseFont());
        // An auto-default button of a dialog would react to Enter, which moves from field to field
        // in this form.
        b->setAutoDefault(false);
        b->setFixedHeight(34);
        b->setMinimumWidth(100);
        SetHouseRole(b, "button");
        return b;
    };
    btn_SaveDrug = button("保存药品", "btn_SaveDrug");
    btn_DeleteDrug = button("删除药品", "btn_DeleteDrug");
    btn_SelectTemplate = button("选择模板", "btn_SelectTemplate");
    btn_SaveTemplate = button("存为模板", "btn_SaveTemplate");
    btn_SaveRecipe = button("保存处方", "btn_SaveRecipe");
    btn_cancel = button("取消", "btn_cancel");
    if (m_templateMode) {
        // The template editor: its lines are a template's, its one save
        // button 保存 (btn_SaveTemplate), a line goes by its 操作 column.
        for (QPushButton* b : {btn_DeleteDrug, btn_SelectTemplate, btn_SaveRecipe}) b->hide();
        btn_SaveTemplate->setText(QStringLiteral("保存"));
        m_askOnClose = false;
        local_flag = 0;
        // The captions match the field names by position, eight of each, so a column has to be
        // added to both lists.
        m_table->SetViewColumns({"drug_code", "drug_name", "unit_price", "drug_count", "dispensing_unit",
                                 "receivable_money", "drug_size", "del"},
                                {"药品编码", "药品名称", "单价", "数量", "单位", "金额", "规格", "操作"},
                                {"unit_price", "receivable_money"}, {"drug_count"});
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btn_SaveDrug);
    buttons->addWidget(btn_DeleteDrug);
    buttons->addStretch(1);
    buttons->addWidget(btn_SelectTemplate);
    buttons->addWidget(btn_SaveTemplate);
    buttons->addWidget(btn_SaveRecipe);
    buttons->addWidget(btn_cancel);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(20, 12, 20, 12);
    body->setSpacing(10);
    body->addWidget(grid_detail, 1);
    body->addLayout(fields);
    body->addLayout(buttons);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(title);
    root->addLayout(body, 1);

    pnl_search = new TDictSearchPanel(this);
    pnl_search->hide();
    StyleFormEdits(this);
    StyleFormComboBoxes(this);

    const QSqlDatabase db = DataVisit()->GetLongConnection();
    if (!db.isValid() || !db.isOpen())
        Logger()->ErrorFmt(QStringLiteral("TfrmClinicRecipe  创建数据库连接时发行错误，错误消息=%s"),
                           {db.isValid() ? db.lastError().text() : QStringLiteral("no display connection")});

    connect(btn_close, &QToolButton::clicked, this, &TfrmClinicRecipe::CloseForm);
    connect(btn_cancel, &QPushButton::clicked, this, &TfrmClinicRecipe::CloseForm);
    connect(btn1, &QToolButton::clicked, this, &TfrmClinicRecipe::DrugPick);
    OnGuardedClick(btn_SaveDrug, this, [this] { btn_SaveDrugClick(); });
    OnGuardedClick(btn_DeleteDrug, this, [this] { btn_DeleteDrugClick(); });
    // These three fields and the dose unit decide the quantity, so an edit in one of them replaces
    // the quantity in edt_drug_count, even one typed by hand.
    for (QLineEdit* e : {edt_unit_measure, edt_drug_in_time, edt_drug_use_day})
        connect(e, &QLineEdit::textChanged, this, [this] { recompute(); });
    connect(edtdose_unit, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (m_handlersDetached) return;
        edt_carry_out_unit->setText(t);
        recompute();
    });
    connect(cbb_dw, &QComboBox::currentIndexChanged, this, [this] { unitChanged(); });
    // Also runs when recompute or unitChanged sets a new quantity, so the stock check covers
    // calculated and typed values alike. textChanged stays silent when the text is the same.
    connect(edt_drug_count, &QLineEdit::textChanged, this, [this] { quantityChanged(); });
    connect(grid_detail, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) {
        if (m_table->RecordCount() == 0) return;
        // The template editor's 操作 column deletes its line at once.
        if (m_templateMode && m_table->ViewField(i.column()) == QLatin1String("del")) {
            // The selected line may be the one that goes; with the id cleared, the next save of
            // the fields adds a line and does not look for a deleted one.
            NowSelectRecipeDetailId.clear();
            m_table->DeleteRow(i.row());
            UpdateDrugCountLabel();
            return;
        }
        SelectLine(i.row());
    });
    OnGuardedClick(btn_SaveRecipe, this, [this] { btn_SaveRecipeClick(); });
    OnGuardedClick(btn_SelectTemplate, this, [this] { btn_SelectTemplateClick(); });
    OnGuardedClick(btn_SaveTemplate, this, [this] { btn_SaveTemplateClick(); });
    for (QLineEdit* e : {edt_drug_name, edt_unit_measure, edtdose_unit, edt_drug_usage, edt_drug_in_time,
                         edt_drug_use_day, edt_drug_unit_price, edt_drug_count, edt_specification})
        e->installEventFilter(this);
}

TfrmClinicRecipe::~TfrmClinicRecipe() = default;

void TfrmClinicRecipe::showEvent(QShowEvent* e)
{
    TBorderlessDialog::showEvent(e);
    // showEvent comes each time the form is shown, but the lines must be loaded once, or unsaved
    // changes would be replaced. Loading here and not in the constructor lets the caller set Tag
    // and RecipeNo first.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmClinicRecipe::FormShow()
{
    // Tag 0 starts a new prescription with fresh numbers. Otherwise RecipeNo must already be set,
    // and its collect id is looked up; when the query fails or finds no row, RecipeCollectId keeps
    // the value it had.
    if (Tag() == 0) {
        RecipeNo = GetRandomStr(10, false);
        RecipeCollectId = NewGUIDStr();
        lbl_title->setText(QStringLiteral("添加处方"));
    } else {
        lbl_title->setText(QStringLiteral("修改处方"));
        std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
            QStringLiteral("SELECT recipe_collect_id FROM temp_clinic_recipe_collect WHERE recipe_no = ? LIMIT 1"), 0,
            {RecipeNo});
        if (q) {
            visitrow::TQueryCloser closer(q.get());
            if (q->next()) RecipeCollectId = q->value(0).toString();
        }
    }
    NowSelectRecipeDetailId.clear();
    TClinicRecipeController::loadDrugList(*this);
    UpdateDrugCountLabel();
    // Must follow the loading: done() compares against this text, and a snapshot of the empty
    // table would make an untouched prescription look changed.
    FOldList = LinesSnapshot();
}

void TfrmClinicRecipe::ShowDictPanel(const QString& controlName, const QString& dictType)
{
    pnl_search->ShowDictPanel(controlName, dictType);
}

// iMaxDrugNum receives the present number of lines, while the limit is kMaxLines. DrugPick and
// btn_AddDrug call this first so that they test a current count.
void TfrmClinicRecipe::UpdateDrugCountLabel()
{
    iMaxDrugNum = m_table->RecordCount();
    lbl_MaxDrugNum->setText(QStringLiteral("单张处方最多可以添加%1个药品，目前已添加 %2 个！").arg(kMaxLines).arg(iMaxDrugNum));
}

QString TfrmClinicRecipe::getSumDrugCount()
{
    // The leading :: selects the free function; without it the member of the same name would hide
    // it. CheckStock does the same.
    return ::getSumDrugCount(edt_drug_in_time->text(), edt_unit_measure->text(), edt_drug_use_day->text(),
                             edtdose_unit->text(), lb_fydw->text(), NowSelectDrugInfo.get());
}

bool TfrmClinicRecipe::CheckStock()
{
    return ::CheckStock(edt_drug_count->text(), lb_fydw->text(), NowSelectDrugInfo.get(), local_flag);
}

// Setting a new quantity fires quantityChanged, so one edit of a dose field leads from here to the
// stock check.
void TfrmClinicRecipe::recompute()
{
    if (m_handlersDetached) return;
    edt_drug_count->setText(getSumDrugCount());
}

// Warns without altering the quantity; btn_AddDrug and btn_UpdateDrug repeat the check and refuse
// the line.
void TfrmClinicRecipe::quantityChanged()
{
    if (m_handlersDetached) return;
    if (!CheckStock())
        ShowMsgBox(NowSelectDrugInfo->drug_name + QStringLiteral("库存不足！"), QStringLiteral("提示"), mbOk, miPrompt);
}

void TfrmClinicRecipe::unitChanged()
{
    if (m_handlersDetached) return;
    // The label comes first, because the price reads its text and so does the quantity
    // calculation. With the old unit still in it, both would be worked out for the wrong unit.
    lb_fydw->setText(cbb_dw->currentText());
    edt_drug_unit_price->setText(DrugUnitPrice(*NowSelectDrugInfo, lb_fydw->text()));
    edt_drug_count->setText(getSumDrugCount());
}

// Fills cbb_dw from the units of the chosen drug. With selectFirst it takes the first unit and
// works out price and quantity, as for a newly picked drug; otherwise it selects the given unit
// and leaves both as they are. A unit the drug no longer has gives index -1, which CheckInput
// later refuses.
void TfrmClinicRecipe::fillUnitList(const QString& select, bool selectFirst)
{
    // clear() and addItems() change the index on the way, and such a change would run unitChanged
    // with a passing value.
    cbb_dw->blockSignals(true);
    cbb_dw->clear();
    cbb_dw->addItems(DrugUnitList(*NowSelectDrugInfo));
    cbb_dw->setCurrentIndex(selectFirst ? 0 : cbb_dw->findText(select));
    cbb_dw->blockSignals(false);
    // The blocked signal did not run this, so it is called by hand. It does nothing while
    // m_handlersDetached is set.
    if (selectFirst) unitChanged();
}

// Empties the fields but not NowSelectRecipeDetailId or NowSelectDrugInfo; callers that end a
// selection clear the id themselves.
void TfrmClinicRecipe::ClearInput()
{
    // The former state is put back at the end, so a call from a section that has the handlers
    // detached does not attach them early.
    const bool detached = m_handlersDetached;
    m_handlersDetached = true;
    for (QLineEdit* e : {edt_drug_name, edt_carry_out_unit, edt_specification, edt_drug_unit_price, edt_unit_measure,
                         edt_drug_use_day, edt_drug_in_time, edt_drug_usage, edt_drug_count, edtdose_unit})
        e->clear();
    cbb_dw->clear();
    lb_fydw->clear();
    m_handlersDetached = detached;
    edt_drug_name->setFocus();
}

void TfrmClinicRecipe::DrugPick()
{
    UpdateDrugCountLabel();
    if (iMaxDrugNum >= kMaxLines) {
        ShowMsgBox(QStringLiteral("单张处方最多可添加%1个药品，请勿继续添加！").arg(kMaxLines), QStringLiteral("提示"), mbOk,
                   miInfo);
        return;
    }
    // The search dialog runs its own event loop, in which this form can be destroyed; members may
    // be touched afterwards just when guard is still set.
    QPointer<TfrmClinicRecipe> guard(this);
    const QString statement = DrugStatementFor(local_flag);
    auto dlg = std::make_unique<Tfrm_dict_retrieval_drug>();
    dlg->js_name = edt_drug_name->text();
    dlg->dict_sqlstr = statement;
    dlg->ts3_caption = QStringLiteral("规格"), dlg->ts3_FieldName = QStringLiteral("specification"), dlg->ts3_visble = true;
    dlg->ts4_caption = QStringLiteral("药品厂商"), dlg->ts4_FieldName = QStringLiteral("drug_manufacture"),
    dlg->ts4_visble = true;
    if (local_flag == 1) {
        dlg->ts5_caption = QStringLiteral("库存数量"), dlg->ts5_FieldName = QStringLiteral("itemnum"), dlg->ts5_visble = true;
        dlg->ts6_caption = QStringLiteral("包装数量"), dlg->ts6_FieldName = QStringLiteral("pack_num");
        dlg->ts7_caption = QStringLiteral("包装单位"), dlg->ts7_FieldName = QStringLiteral("item_pack_unit");
        dlg->ts8_caption = QStringLiteral("制剂数量"), dlg->ts8_FieldName = QStringLiteral("preparationnum");
        dlg->ts9_caption = QStringLiteral("制剂单位"), dlg->ts9_FieldName = QStringLiteral("item_preparation_unit");
    }
    dlg->ShowLoadingWindow(QString(), true);
    ExecModal(dlg.get());
    if (!guard) return;
    const QString name = dlg->js_name.trimmed(), code = dlg->js_code.trimmed(), id = dlg->js_id;
    dlg.reset();
    // An empty name or code means that nothing was chosen, and the fields keep their contents.
    if (name.isEmpty() || code.isEmpty()) {
        edt_drug_usage->setFocus();
        return;
    }
    ClearInput();
    edt_drug_name->setText(name);
    TDrugDao dao;
    std::unique_ptr<TTbDictDrug> drug = static_cast<IDrugDao&>(dao).queryObjectByDrugid(id);
    if (!drug) return;
    NowSelectDrugInfo = std::move(drug);
    std::unique_ptr<TQuery> q = QueryDrugRow(id, local_flag);
    if (!q || !q->next()) {
        NowSelectDrugInfo->drug_id.clear();
        NowSelectDrugInfo->form_name.clear();
        NowSelectDrugInfo->cost_name.clear();
        ClearInput();
        edt_drug_usage->setFocus();
        return;
    }
    if (local_flag == 1) BuildStockText(*NowSelectDrugInfo, q->record());
    const auto col = [&](const char* c) { return visitrow::ColumnText(q->value(QLatin1String(c))); };
    // Shortens a readable number, so "24.0000" gives "24", and passes other text through
    // unchanged.
    const auto number = [&](const char* c) {
        const QString t = col(c);
        bool ok = false;
        const TDecimal d = TDecimal::fromString(t, &ok);
        return ok ? DrugNumberText(d) : t;
    };
    // Detached so that the fields fill without a calculation after each one, while some of them
    // are still empty.
    m_handlersDetached = true;
    // For example 0.25, g, 24, 片 and 盒 give "0.25g*24片/盒". The five values go into one arg() call,
    // so a % sign inside a value is not taken for a placeholder.
    edt_specification->setText(QStringLiteral("%1%2*%3%4/%5")
                                   .arg(col("unit_metering"), col("metering_unit"), number("preparation_num"),
                                        col("preparation_unit_name"), col("pack_name")));
    const QString dose = number("use_dose");
    // A stored -1 leaves the field empty, and CheckInput then asks for the dose; the days below
    // work the same way.
    edt_unit_measure->setText(dose == QLatin1String("-1") ? QString() : dose);
    edtdose_unit->setText(col("dose_unit"));
    edt_carry_out_unit->setText(col("dose_unit"));
    edt_drug_usage->setText(col("drug_method"));
    edt_drug_in_time->setText(col("frequency_name"));
    const QString days = number("drug_use_day");
    edt_drug_use_day->setText(days == QLatin1String("-1") ? QString() : days);
    m_handlersDetached = false;
    DataVisit()->CloseDataSet(q.get());
    // Comes after the handlers are attached again, since unitChanged must run to set the unit,
    // price and quantity. The quantity uses the dose, times and days filled in above.
    fillUnitList(QString(), true);
    edt_drug_usage->setFocus();
}

// Loads a line into the fields for editing; a row out of range is ignored. The handlers stay
// detached meanwhile, so the price and quantity stored in the line are shown and not calculated
// afresh. NowSelectRecipeDetailId then marks the line, which makes btn_SaveDrugClick update it.
void TfrmClinicRecipe::SelectLine(int row)
{
    if (row < 0 || row >= m_table->RecordCount()) return;
    m_handlersDetached = true;
    NowSelectRecipeDetailId = rowText(*m_table, row, "recipe_detail_id");
    edt_drug_name->setText(rowText(*m_table, row, "drug_name"));
    edt_carry_out_unit->setText(rowText(*m_table, row, "measure_unit"));
    edtdose_unit->setText(rowText(*m_table, row, "measure_unit"));
    edt_specification->setText(rowText(*m_table, row, "drug_size"));
    edt_drug_unit_price->setText(fieldText(*m_table, row, "unit_price"));
    edt_unit_measure->setText(fieldText(*m_table, row, "unit_measure"));
    edt_drug_use_day->setText(fieldText(*m_table, row, "drug_use_day"));
    edt_drug_in_time->setText(rowText(*m_table, row, "drug_in_time"));
    edt_drug_usage->setText(rowText(*m_table, row, "drug_usage"));
    edt_drug_count->setText(fieldText(*m_table, row, "drug_count"));
    const QString unit = rowText(*m_table, row, "dispensing_unit");
    lb_fydw->setText(unit);
    std::unique_ptr<TQuery> q = QueryDrugRow(rowText(*m_table, row, "drug_repertory_id"), local_flag);
    if (q && q->next()) {
        TDrugDao dao;
        std::unique_ptr<TTbDictDrug> drug =
            static_cast<IDrugDao&>(dao).queryObjectByDrugid(q->value(QStringLiteral("drug_id")).toString());
        if (!drug) {
            ShowMsgBox(QStringLiteral("查找药品库存时发生异常，请重试！"), QStringLiteral("提示"), mbOk, miPrompt);
        } else {
            NowSelectDrugInfo = std::move(drug);
            if (local_flag == 1) BuildStockText(*NowSelectDrugInfo, q->record());
            fillUnitList(unit, false);
        }
    }
    if (q) DataVisit()->CloseDataSet(q.get());
    m_handlersDetached = false;
}

bool TfrmClinicRecipe::CheckInput()
{
    // The conditions are worked out together, and the loop reports the first failed one, so the
    // order of the entries is the order in which the user meets the messages.
    struct Check {
        bool failed;
        const char* message;
        QWidget* focus;
    } checks[] = {
        {edt_drug_name->text().trimmed().isEmpty(), "请选择药品！", edt_drug_name},
        {edt_unit_measure->text().isEmpty(), "请输入单次剂量！", edt_unit_measure},
        {edt_drug_usage->text().trimmed().isEmpty(), "请选择药品用法！", edt_drug_usage},
        {edt_drug_in_time->text().trimmed().isEmpty(), "请选择药品用次！", edt_drug_in_time},
        {edt_drug_use_day->text().isEmpty(), "请输入用药天数！", edt_drug_use_day},
        {cbb_dw->currentIndex() < 0, "请选择药品单位！", cbb_dw},
        {edt_drug_count->text().isEmpty(), "请输入药品数量！", edt_drug_count},
    };
    for (const Check& c : checks) {
        if (!c.failed) continue;
        QPointer<QWidget> focus(c.focus);
        ShowMsgBox(QString::fromUtf8(c.message), QStringLiteral("操作提示"), mbOk, miPrompt);
        if (focus) focus->setFocus();
        return false;
    }
    return true;
}

bool TfrmClinicRecipe::readNumbers(TDecimal* price, TDecimal* count, TDecimal* dose, int* days, int* quantity)
{
    // A number that cannot be read, or leaves the 32-bit range, stops the
    // line with a message naming its field; nothing is changed.
    const TDecimal limit = TDecimal::fromUnits(INT_MAX);
    const auto decimal = [&](QLineEdit* e, const char* field, TDecimal* out, bool emptyIsOne) {
        const QString t = e->text().trimmed();
        bool ok = false;
        *out = emptyIsOne && t.isEmpty() ? TDecimal(1) : TDecimal::fromString(t, &ok);
        if (emptyIsOne && t.isEmpty()) ok = true;
        if (ok && out->abs() <= limit) return true;
        ShowMsgBox(QString::fromUtf8(field) + QStringLiteral("不是有效的数字！"), QStringLiteral("操作提示"), mbOk, miPrompt);
        e->setFocus();
        return false;
    };
    const auto whole = [&](QLineEdit* e, const char* field, int* out, bool emptyIsOne) {
        const QString t = e->text().trimmed();
        bool ok = false;
        *out = emptyIsOne && t.isEmpty() ? 1 : t.toInt(&ok);
        if (emptyIsOne && t.isEmpty()) ok = true;
        if (ok) return true;
        ShowMsgBox(QString::fromUtf8(field) + QStringLiteral("不是有效的数字！"), QStringLiteral("操作提示"), mbOk, miPrompt);
        e->setFocus();
        return false;
    };
    // The && chain stops at the first bad field, so one message appears. The quantity is read
    // twice: as a whole number, which refuses 2.5 and 2147483648, then as a decimal for
    // drug_count. Blank days count as 1.
    return decimal(edt_drug_unit_price, "单价", price, false) && decimal(edt_unit_measure, "单次剂量", dose, false) &&
           whole(edt_drug_use_day, "用药天数", days, true) && whole(edt_drug_count, "数量", quantity, false) &&
           decimal(edt_drug_count, "数量", count, false);
}

// Fills the shared NowSelectRecipeDetail from the fields and the chosen drug; the caller then
// copies it to the table with writeLine. The numbers are read first, so refused input leaves the
// object as it was. Code, name, form and cost name come from NowSelectDrugInfo, not from the
// visible fields.
bool TfrmClinicRecipe::buildLine(bool isNew)
{
    TDecimal price, count, dose, money;
    int days = 0, quantity = 0;
    if (!readNumbers(&price, &count, &dose, &days, &quantity)) return false;
    try {
        // Works in decimals, so 3 at 12.5 give exactly 37.5; a product that throws is reported as
        // a bad quantity.
        money = TDecimal::fromUnits(quantity) * price;
    } catch (const std::exception&) {
        ShowMsgBox(QStringLiteral("数量不是有效的数字！"), QStringLiteral("操作提示"), mbOk, miPrompt);
        edt_drug_count->setFocus();
        return false;
    }
    Ttemp_clinic_recipe_detailEntity& d = *NowSelectRecipeDetail;
    const TTbDictDrug& drug = *NowSelectDrugInfo;
    // The object is reused from line to line, so the remaining fields are reset and do not carry
    // over.
    fillLineDefaults(d);
    d.recipe_detail_id = isNew ? NewGUIDStr() : NowSelectRecipeDetailId;
    d.drug_code = drug.drug_code;
    d.drug_name = drug.drug_name;
    d.dispensing_unit = lb_fydw->text();
    d.drug_size = edt_specification->text();
    d.dosage_form = drug.form_name;
    d.unit_price = price;
    d.drug_count = count;
    d.receivable_money = money;
    d.drug_type = drug.type_name;
    d.drug_usage = edt_drug_usage->text();
    d.drug_in_time = edt_drug_in_time->text();
    d.drug_use_day = TDecimal(days);
    d.measure_unit = edt_carry_out_unit->text();
    d.unit_measure = dose;
    d.drug_repertory_id = drug.drug_id;
    d.cost_name = drug.cost_name;
    return true;
}

// Sets the fields that do not depend on the drug, for typed lines and template lines alike. The
// time is read once, so create_time and update_time are equal.
void TfrmClinicRecipe::fillLineDefaults(Ttemp_clinic_recipe_detailEntity& d) const
{
    const QString now = visitrow::NowText();
    d.recipe_no = RecipeNo;
    d.batch_no.clear();
    d.dose_number = TDecimal(1);
    d.actual_money = d.discount_money = d.refund_money = TDecimal();
    d.is_pay = d.is_recede_drug = d.is_refund = 0;
    d.once_count = d.once_dose = d.overall_count = d.overall_dose = d.stock = TDecimal();
    d.grouping_no = QStringLiteral("1");
    d.institution_code = RunConfig.InstitutionCode;
    d.create_time = now;
    d.update_time = now;
    d.now_user_id = RunConfig.NowLoginUserID;
    d.now_id_number = IdNumber;
    d.local_flag = QString::number(local_flag);
    d.institution_id = RunConfig.InstitutionId;
    d.in_select = QStringLiteral("否");
}

namespace {

// Copies the fields that the table also has, by name. A member pointer from Fields() is visited
// with its own type: decimals and times go in as text, strings as they are, and the rest as int. A
// new member type that does not convert to int fails to compile here.
void writeLine(TMemTable& t, int row, const Ttemp_clinic_recipe_detailEntity& d)
{
    for (const auto& f : Ttemp_clinic_recipe_detailEntity::Fields()) {
        const QString name = QString::fromLatin1(f.name);
        if (t.FieldIndex(name) < 0) continue;
        const QVariant v = std::visit(
            [&](auto m) -> QVariant {
                using T = std::remove_cvref_t<decltype(d.*m)>;
                if constexpr (std::is_same_v<T, TDecimal>) return (d.*m).toString();
                else if constexpr (std::is_same_v<T, QString>) return d.*m;
                else if constexpr (std::is_same_v<T, QDateTime>) return (d.*m).toString("yyyy-MM-dd hh:mm:ss");
                else return int(d.*m);
            },
            f.member);
        t.SetValue(row, name, v);
    }
}

} // namespace

// Finds a line by id, as row numbers shift when lines are deleted; -1 when none has it.
int TfrmClinicRecipe::rowOfDetail(const QString& id) const
{
    for (int r = 0; r < m_table->RecordCount(); ++r)
        if (rowText(*m_table, r, "recipe_detail_id") == id) return r;
    return -1;
}

// Adds the fields as a new line. The limit, the input, a second line with the same drug_code, the
// stock and the numbers are checked in this order, and the table changes after the last check has
// passed, so a refusal leaves the lines alone.
void TfrmClinicRecipe::btn_AddDrug()
{
    QMutexLocker lock(&gLocker);
    UpdateDrugCountLabel();
    if (iMaxDrugNum >= kMaxLines) {
        ShowMsgBox(QStringLiteral("单张处方最多可添加5个药品，请勿继续添加！"), QStringLiteral("提示"), mbOk, miPrompt);
        return;
    }
    if (!CheckInput()) return;
    for (int r = 0; r < m_table->RecordCount(); ++r)
        if (rowText(*m_table, r, "drug_code") == NowSelectDrugInfo->drug_code) {
            ShowMsgBox(QStringLiteral("处方中已存在该药品，请勿重复添加！"), QStringLiteral("操作提示"), mbOk, miPrompt);
            return;
        }
    if (!CheckStock()) {
        ShowMsgBox(NowSelectDrugInfo->drug_name + QStringLiteral("库存不足！"), QStringLiteral("提示"), mbOk, miPrompt);
        return;
    }
    if (!buildLine(true)) return;
    const int row = m_table->AppendRow();
    writeLine(*m_table, row, *NowSelectRecipeDetail);
    if (m_table->FieldIndex(QStringLiteral("del")) >= 0) m_table->SetValue(row, QStringLiteral("del"), QStringLiteral("删除"));
    UpdateDrugCountLabel();
    ClearInput();
}

// Rewrites the selected line with the checks of btn_AddDrug, but without the limit, as the count
// does not grow, and with the line itself left out of the search for duplicates, or saving it with
// the same drug would be refused.
void TfrmClinicRecipe::btn_UpdateDrug()
{
    QMutexLocker lock(&gLocker);
    if (NowSelectRecipeDetailId.trimmed().isEmpty()) {
        ShowMsgBox(QStringLiteral("请选择要修改的药品！"), QStringLiteral("操作提示"), mbOk, miInfo);
        return;
    }
    if (!CheckInput()) return;
    for (int r = 0; r < m_table->RecordCount(); ++r)
        if (rowText(*m_table, r, "recipe_detail_id") != NowSelectRecipeDetailId &&
            rowText(*m_table, r, "recipe_no") == RecipeNo &&
            rowText(*m_table, r, "drug_code") == NowSelectDrugInfo->drug_code) {
            ShowMsgBox(QStringLiteral("处方中已存在该药品，请勿重复添加！"), QStringLiteral("操作提示"), mbOk, miPrompt);
            return;
        }
    if (!CheckStock()) {
        ShowMsgBox(NowSelectDrugInfo->drug_name + QStringLiteral("库存不足！"), QStringLiteral("提示"), mbOk, miPrompt);
        return;
    }
    if (!buildLine(false)) return;
    try {
        const int row = rowOfDetail(NowSelectRecipeDetailId);
        if (row < 0) throw std::out_of_range("the line is no longer in the table");
        writeLine(*m_table, row, *NowSelectRecipeDetail);
    } catch (const std::exception& ex) {
        Logger()->Debug(QStringLiteral("修改失败,原因：") + QString::fromUtf8(ex.what()));
        ShowMsgBox(QStringLiteral("修改失败！"), QStringLiteral("操作提示"), mbOk, miInfo);
        return;
    }
    // Without this the next drug would overwrite the same line instead of being added.
    NowSelectRecipeDetailId.clear();
    ClearInput();
    UpdateDrugCountLabel();
}

void TfrmClinicRecipe::btn_SaveDrugClick()
{
    if (!NowSelectRecipeDetailId.trimmed().isEmpty()) btn_UpdateDrug();
    else btn_AddDrug();
}

void TfrmClinicRecipe::btn_DeleteDrugClick()
{
    if (NowSelectRecipeDetailId.trimmed().isEmpty()) {
        ShowMsgBox(QStringLiteral("请选择要删除的药品！"), QStringLiteral("操作提示"), mbOk, miInfo);
        return;
    }
    QPointer<TfrmClinicRecipe> guard(this);
    btn_DeleteDrug->setEnabled(false);
    if (m_table->RecordCount() > 0) {
        const int current = grid_detail->currentIndex().isValid() ? grid_detail->currentIndex().row()
                                                                   : rowOfDetail(NowSelectRecipeDetailId);
        const QString name = rowText(*m_table, current, "drug_name");
        const int answer = ShowMsgBox(QStringLiteral("确定要删除药品：“") + name + QStringLiteral("”？"),
                                      QStringLiteral("操作提示"), mbYesNo, miQuestion);
        if (!guard) return;
        if (answer == mrYes) {
            // Runs backwards, so a deletion does not shift the rows still to be visited.
            for (int r = m_table->RecordCount() - 1; r >= 0; --r)
                if (rowText(*m_table, r, "recipe_detail_id") == NowSelectRecipeDetailId) {
                    // For a stored prescription the id is kept for the next save, which receives
                    // it in its request; the database is not touched here.
                    if (Tag() == 1) FDeleteDetailList << NowSelectRecipeDetailId;
                    m_table->DeleteRow(r);
                }
        }
    }
    NowSelectRecipeDetailId.clear();
    ClearInput();
    UpdateDrugCountLabel();
    btn_DeleteDrug->setEnabled(true);
}

// Decides by the typed text which keys a field takes. In the fields limited to digits, a key whose
// text is not one digit is refused, apart from Backspace, Enter and copy. A false result makes
// eventFilter swallow the key.
bool TfrmClinicRecipe::keyAllowed(QLineEdit* edit, QKeyEvent* k) const
{
    const int key = k->key();
    if (key == Qt::Key_Backspace || key == Qt::Key_Return || key == Qt::Key_Enter) return true;
    if (k->matches(QKeySequence::Copy)) return true;
    const QString t = k->text();
    const bool digit = t.size() == 1 && t[0] >= u'0' && t[0] <= u'9';
    if (edit == edt_drug_count || edit == edt_drug_use_day || edit == edt_drug_usage) return digit;
    if (edit == edt_unit_measure) return digit || (t == QLatin1String(".") && !edit->text().contains(u'.'));
    if (edit == edt_drug_unit_price) {
        const QString cur = edit->text();
        const int dot = cur.indexOf(u'.');
        // A point may leave at most two digits behind it: in "125" it is accepted after the 1,
        // giving 1.25, and refused before it, where three would follow.
        if (t == QLatin1String(".")) return dot < 0 && cur.size() - edit->cursorPosition() <= 2;
        if (!digit) return false;
        // In "1.25" a further digit is refused behind the point but accepted in front of it, where
        // it does not add a third decimal place.
        return !(dot >= 0 && edit->cursorPosition() > dot && cur.size() - dot - 1 >= 2);
    }
    if (edit == edt_drug_in_time) return false;
    return true;
}

// Returning true swallows the event, false leaves it to the field. Enter leads from edt_drug_usage
// to edt_drug_in_time, edt_drug_use_day and edt_drug_count; either of the first two opens its
// dictionary instead when empty, and in edt_drug_name Enter opens the drug search.
bool TfrmClinicRecipe::eventFilter(QObject* watched, QEvent* event)
{
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit && event->type() == QEvent::MouseButtonDblClick && edit == edt_drug_name) {
        DrugPick();
        return true;
    }
    if (edit && event->type() == QEvent::MouseButtonPress && edit == edtdose_unit) {
        ShowDictPanel(QStringLiteral("edtdose_unit"), QStringLiteral("单位"));
        // The click still has to place the cursor, so it is passed on.
        return false;
    }
    if (!edit || event->type() != QEvent::KeyPress) return TBorderlessDialog::eventFilter(watched, event);
    auto* k = static_cast<QKeyEvent*>(event);
    if (!keyAllowed(edit, k)) return true;
    if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) return false;
    if (edit == edt_drug_name) {
        DrugPick();
    } else if (edit == edt_drug_in_time) {
        if (edit->text().isEmpty()) ShowDictPanel(QStringLiteral("edt_drug_in_time"), QStringLiteral("CV06.00.228"));
        else edt_drug_use_day->setFocus();
    } else if (edit == edt_drug_usage) {
        if (edit->text().isEmpty())
            ShowDictPanel(QStringLiteral("edt_drug_usage"), QStringLiteral("WS364.12/CV06.00.102"));
        else edt_drug_in_time->setFocus();
    } else if (edit == edt_drug_use_day) {
        edt_drug_count->setFocus();
    } else {
        focusNextChild();
    }
    return true;
}

// Gives the lines as one JSON text. FormShow keeps it and done() compares it as a plain string, so
// a different number or order of lines counts as a change too.
QString TfrmClinicRecipe::LinesSnapshot() const
{
    const std::unique_ptr<TRecipeDetailList> lines = TClinicRecipeController::GetRecipeList(*m_table);
    if (!lines) return {};
    QStringList items;
    for (const auto& l : *lines) items << l->ToJsonString();
    return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Records no ids for deletion; a caller replacing stored lines has to note them first, as
// btn_SelectTemplateClick does.
void TfrmClinicRecipe::EmptyLines()
{
    m_table->EmptyDataSet();
    NowSelectRecipeDetailId.clear();
    ClearInput();
    UpdateDrugCountLabel();
}

bool TfrmClinicRecipe::btn_SaveRecipeClick()
{
    QPointer<TfrmClinicRecipe> guard(this);
    btn_SaveRecipe->setEnabled(false);
    // The refusals and failures below return through this, so that the button is usable again if
    // the form still exists.
    const auto notSaved = [&] {
        if (guard) btn_SaveRecipe->setEnabled(true);
        return false;
    };
    if (RecipeNo.trimmed().isEmpty()) return notSaved();
    if (m_table->RecordCount() == 0) {
        ShowMsgBox(QStringLiteral("当前处方未添加药品！"), QStringLiteral("操作提示"), mbOk, miError);
        return notSaved();
    }
    if (local_flag == 1) {
        const QString shortDrug = TRecipeWriter::FirstShortDrug(*m_table);
        if (!shortDrug.isEmpty()) {
            ShowMsgBox(shortDrug + QStringLiteral("库存不足！"), QStringLiteral("提示"), mbOk, miPrompt);
            return notSaved();
        }
    }
    TRecipeWriter::TResult result;
    {
        // The inner block ends the transaction before the messages below open, so it is not held
        // while the user reads them.
        std::unique_ptr<TDbTransaction> tr = TRecipeWriter::BeginTransaction();
        if (tr->Active()) {
            TRecipeWriter::TRequest request;
            request.editor = this;
            request.isNew = Tag() == 0;
            request.deleteIds = FDeleteDetailList;
            result = TRecipeWriter::Write(request);
            if (result.outcome == TRecipeWriter::TOutcome::Saved && !tr->Commit()) {
                result.outcome = TRecipeWriter::TOutcome::Failed;
                Logger()->Error(QStringLiteral("TfrmClinicRecipe.btn_SaveRecipeClick commit ") + tr->ErrorText());
            }
        } else {
            Logger()->Error(QStringLiteral("TfrmClinicRecipe.btn_SaveRecipeClick ") + tr->ErrorText());
        }
    } // rolled back unless committed
    if (result.outcome == TRecipeWriter::TOutcome::Paid) {
        ShowMsgBox(QStringLiteral("已收费处方不允许修改！"), QStringLiteral("提示"), mbOk, miPrompt);
        return notSaved();
    }
    if (result.outcome != TRecipeWriter::TOutcome::Saved) {
        ShowMsgBox(QStringLiteral("保存失败！"), QStringLiteral("操作提示"), mbOk, miInfo);
        return notSaved();
    }
    // Cleared after a successful commit; a failed save keeps the ids, and the next attempt passes
    // them on again.
    FDeleteDetailList.clear();
    ShowMsgBox(QStringLiteral("处方保存成功！"), QStringLiteral("操作提示"), mbOk, miInfo);
    if (!guard) return true;
    // Otherwise done() would ask about lines that have just been saved.
    m_askOnClose = false;
    CloseForm();
    return true;
}

// Holds up closing to ask about unsaved lines. While the question is open, m_asking lets a second
// call close at once and not ask again. Unchanged lines or the answer No go on to the base class;
// Yes saves, and btn_SaveRecipeClick closes the form itself.
void TfrmClinicRecipe::done(int r)
{
    if (!m_askOnClose || m_asking) {
        TBorderlessDialog::done(r);
        return;
    }
    FNewList = LinesSnapshot();
    if (FNewList != FOldList) {
        QPointer<TfrmClinicRecipe> guard(this);
        m_asking = true;
        const int answer =
            ShowMsgBox(QStringLiteral("处方已修改，是否保存修改？"), QStringLiteral("操作提示"), mbYesNo, miQuestion);
        if (!guard) return;
        m_asking = false;
        // A save that succeeds closes the form; one refused or failed keeps
        // it open with its lines.
        if (answer == mrYes) {
            btn_SaveRecipeClick();
            return;
        }
    }
    TBorderlessDialog::done(r);
}

// Replaces the lines by those of a chosen template. Nothing is cleared until a template with
// content has been chosen, so answering No or leaving the picker without a result keeps the lines.
void TfrmClinicRecipe::btn_SelectTemplateClick()
{
    QPointer<TfrmClinicRecipe> guard(this);
    if (m_table->RecordCount() > 0) {
        const int answer = ShowMsgBox(QStringLiteral("使用模板后会覆盖原有药品列表，是否继续？"),
                                      QStringLiteral("操作提示"), mbYesNo, miQuestion);
        if (!guard || answer != mrYes) return;
    }
    QString content;
    {
        TfrmSelectTemplate picker;
        picker.SetTag(2);
        ExecModal(&picker);
        if (!guard) return;
        content = picker.ResultJsonStr();
    }
    if (content.trimmed().isEmpty()) return;
    // The stored lines leave the prescription with its next save (in that
    // save's transaction); closing without saving keeps them.
    if (Tag() == 1)
        for (int r = 0; r < m_table->RecordCount(); ++r) {
            const QString id = rowText(*m_table, r, "recipe_detail_id");
            if (!id.isEmpty() && !FDeleteDetailList.contains(id)) FDeleteDetailList << id;
        }
    // The ids have to be collected before this, as it empties the table.
    EmptyLines();
    AppendTemplateLines(content);
    UpdateDrugCountLabel();
}

// Decodes, parses and appends a template's lines, each with a new id. The list is parsed in full
// before the first line is added, so malformed content adds none; an exception is logged and not
// passed on.
void TfrmClinicRecipe::AppendTemplateLines(const QString& content)
{
    try {
        const QString json = DecodeTemplateContent(content);
        Logger()->Debug(QStringLiteral("Decode64String=") + json);
        const std::unique_ptr<TDrugRecipeTemplateList> entries = DrugRecipeTemplateFromJsonString(json);
        if (!entries) return;
        const bool hasDel = m_table->FieldIndex(QStringLiteral("del")) >= 0;
        for (const TDrugRecipeTemplateEntity& t : *entries) {
            // Today's price of the line's unit: a piece at the piece price,
            // a pack at the pack price; the pack price when the unit is no
            // longer one of the drug's; 0 for a drug gone from the catalogue.
            TDecimal price;
            TDrugDao dao;
            if (const std::unique_ptr<TTbDictDrug> drug =
                    static_cast<IDrugDao&>(dao).queryObjectByDrugid(t.drug_repertory_id)) {
                bool ok = false;
                price = TDecimal::fromString(DrugUnitPrice(*drug, t.dispensing_unit), &ok);
                if (!ok) price = drug->retail_price;
            }
            Ttemp_clinic_recipe_detailEntity d;
            fillLineDefaults(d);
            d.recipe_detail_id = NewGUIDStr();
            d.drug_code = t.drug_code;
            d.drug_name = t.drug_name;
            d.dispensing_unit = t.dispensing_unit;
            d.drug_size = t.drug_size;
            d.dosage_form = t.dosage_form;
            d.drug_count = t.drug_count;
            d.drug_usage = t.drug_usage;
            d.drug_in_time = t.drug_in_time;
            d.drug_use_day = t.drug_use_day;
            d.measure_unit = t.measure_unit;
            d.unit_measure = t.unit_measure;
            d.drug_repertory_id = t.drug_repertory_id;
            d.cost_name = t.cost_name;
            d.drug_type = t.drug_type;
            // A template entry holds no price, so unit price and amount are worked out here from
            // the catalogue: 2 at 8.5 give 17.
            d.unit_price = price;
            d.receivable_money = t.drug_count * price;
            const int row = m_table->AppendRow();
            writeLine(*m_table, row, d);
            if (hasDel) m_table->SetValue(row, QStringLiteral("del"), QStringLiteral("删除"));
        }
    } catch (const std::exception& ex) {
        Logger()->Error(QStringLiteral("加载模板时发生错误,错误原因=") + QString::fromUtf8(ex.what()));
    }
}

// Saves the lines as a new template under a name asked from the user. The lines pass through
// DrugRecipeTemplateToJsonString and EncodeTemplateContent, the reverse of what
// AppendTemplateLines does.
void TfrmClinicRecipe::btn_SaveTemplateClick()
{
    QPointer<TfrmClinicRecipe> guard(this);
    if (m_table->RecordCount() == 0) {
        ShowMsgBox(QStringLiteral("处方模板至少添加一条西药记录！"), QStringLiteral("操作提示"), mbOk, miInfo);
        return;
    }
    QString name;
    {
        TfrmSaveAsTempalte prompt;
        prompt.lbl_title->setText(QStringLiteral("保存处方模板"));
        prompt.SetTag(2);
        const int result = ExecModal(&prompt);
        if (!guard || result == mrCancel) return;
        name = prompt.edt_name->text();
    }
    btn_SaveTemplate->setEnabled(false);
    const QString json = DrugRecipeTemplateToJsonString(TClinicRecipeController::GetRecipeTemplate(*m_table));
    bool saved = false;
    if (!json.trimmed().isEmpty()) {
        const QDateTime now = QDateTime::currentDateTime();
        Ttb_template_infoEntity e;
        e.template_id = NewGUIDStr();
        e.template_name = name;
        // Type 2 is the format that AppendTemplateLines reads. Property 2 together with user_id
        // makes loadTemplateList show the template to this user alone.
        e.template_type = QStringLiteral("2");
        e.template_property = QStringLiteral("2");
        e.user_id = RunConfig.NowLoginUserID;
        e.template_content = EncodeTemplateContent(json);
        e.create_time = e.update_time = now;
        e.create_user = e.update_user = RunConfig.NowDoctor_loginName;
        e.institution_id = RunConfig.InstitutionId;
        saved = TTemplateController::AddTemplate(e);
    }
    ShowMsgBox(saved ? QStringLiteral("保存成功！") : QStringLiteral("保存失败！"), QStringLiteral("操作提示"), mbOk, miInfo);
    if (guard) btn_SaveTemplate->setEnabled(true);
}
