/*
 * Shows one herb for adding or editing and saves it through the controller. The controller's
 * DrugEntity is the shared working record: a library pick or a query fills it, fillFromRecord
 * copies it to the boxes, and the actions in SaveChecks copy the boxes back before Save or Update.
 * The first showEvent must run before any of this, since it loads the dictionary names, builds the
 * note check boxes and resets the record. Tag and drug_id therefore have to be set before the
 * dialog is shown. Clicks on the name and unit boxes are caught in eventFilter.
 */
#include "uChinesedrugModifyForm.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "uDictSearchPanel.h"
#include "uDrugController.h"
#include "uIDrugDao.h"
#include "uIDataVisit.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"
#include "ufrmChineseFindDrug.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("操作提示");
// The dictionary type behind both the dose unit and the pack unit, so one search panel list serves
// the two boxes.
const QString kUnits = QStringLiteral("单位");
const QString kUsages = QStringLiteral("WS364.12/CV06.00.102");
const QString kHerb = QStringLiteral("中草药");
// Written into the cost box for a new herb. SaveChecks accepts it only if the loaded dictionaries
// contain this exact name.
const QString kHerbFee = QStringLiteral("中草药费");

} // namespace

TChinesedrugModifyForm::TChinesedrugModifyForm(TDrugController* controller, QWidget* parent)
    : TBorderlessDialog(parent)
    , FdrugModifyController(controller)
{
    setObjectName(QStringLiteral("ChinesedrugModifyForm"));
    SetHouseRole(this, "form");
    resize(860, 560);

    auto* title = new TTitleBar(QStringLiteral("pnl_title"), this);
    lbl_title = title->Title();
    btn_close = title->CloseButton();

    auto edit = [this](const char* name, int maxLength) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(maxLength);
        e->setMinimumHeight(28);
        return e;
    };
    edt_drug_code = edit("edt_drug_code", 255);
    edt_drug_name = edit("edt_drug_name", 255);
    edt_drug_alias = edit("edt_drug_alias", 255);
    edt_py_code = edit("edt_py_code", 255);
    edt_wb_code = edit("edt_wb_code", 255);
    edt_type_name = edit("edt_type_name", 32);
    edt_form_name = edit("edt_form_name", 32);
    edt_approval_number = edit("edt_approval_number", 32);
    edt_specification = edit("edt_specification", 255);
    edt_drug_manufacture = edit("edt_drug_manufacture", 32);
    edt_cost_name = edit("edt_cost_name", 32);
    edt_production_place = edit("edt_production_place", 32);
    edt_use_dose = edit("edt_use_dose", 10);
    edt_dose_unit = edit("edt_dose_unit", 32);
    edt_pack_name = edit("edt_pack_name", 32);
    edt_retail_price = edit("edt_retail_price", 10);
    edt_validity_warn_days = edit("edt_validity_warn_days", 10);
    edt_stock_warn = edit("edt_stock_warn", 10);
    // The pattern lets through digits or nothing, so no sign or decimal point can be typed; the
    // lower limit of 1 is left to SaveChecks.
    for (QLineEdit* e : {edt_validity_warn_days, edt_stock_warn})
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), e));
    lbl_retail_price_unit = new QLabel(QStringLiteral("元"), this);
    lbl_retail_price_unit->setObjectName(QStringLiteral("lbl_retail_price_unit"));
    lbl_stock_warn_unit = new QLabel(this);
    lbl_stock_warn_unit->setObjectName(QStringLiteral("lbl_stock_warn_unit"));
    pnl_special_remarks = new QFrame(this);
    pnl_special_remarks->setObjectName(QStringLiteral("pnl_special_remarks"));
    // A layout constructed with a widget installs itself there, so the pointer is not kept;
    // loadRemarkChoices reaches it through layout().
    new QHBoxLayout(pnl_special_remarks);
    pnl_special_remarks->layout()->setContentsMargins(0, 0, 0, 0);

    // Each logical column takes two grid columns, label then field: column 2 becomes grid columns
    // 4 and 5. The rows built by hand below must follow the same numbering.
    auto place = [](QGridLayout* g, QWidget* parent, int row, int col, const QString& label, QWidget* field) {
        auto* l = new QLabel(label, parent);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        g->addWidget(l, row, col * 2);
        g->addWidget(field, row, col * 2 + 1);
    };
    grp_basic = new QGroupBox(QStringLiteral("基本信息"), this);
    grp_basic->setObjectName(QStringLiteral("grp_basic"));
    auto* basic = new QGridLayout(grp_basic);
    place(basic, grp_basic, 0, 0, QStringLiteral("药品编码"), edt_drug_code);
    place(basic, grp_basic, 0, 1, QStringLiteral("*通用名"), edt_drug_name);
    place(basic, grp_basic, 0, 2, QStringLiteral("药品别名"), edt_drug_alias);
    place(basic, grp_basic, 1, 0, QStringLiteral("拼音简码"), edt_py_code);
    place(basic, grp_basic, 1, 1, QStringLiteral("五笔简码"), edt_wb_code);
    place(basic, grp_basic, 1, 2, QStringLiteral("*药品类型"), edt_type_name);
    place(basic, grp_basic, 2, 0, QStringLiteral("剂型"), edt_form_name);
    place(basic, grp_basic, 2, 1, QStringLiteral("国药准字"), edt_approval_number);
    place(basic, grp_basic, 2, 2, QStringLiteral("规格"), edt_specification);
    place(basic, grp_basic, 3, 0, QStringLiteral("生产厂家"), edt_drug_manufacture);
    place(basic, grp_basic, 3, 1, QStringLiteral("*费用类型"), edt_cost_name);
    place(basic, grp_basic, 3, 2, QStringLiteral("产地"), edt_production_place);

    auto* more = new QGroupBox(QStringLiteral("用药与价格"), this);
    more->setObjectName(QStringLiteral("grp_use"));
    auto* use = new QGridLayout(more);
    place(use, more, 0, 0, QStringLiteral("默认剂量"), edt_use_dose);
    place(use, more, 0, 1, QStringLiteral("剂量单位"), edt_dose_unit);
    place(use, more, 0, 2, QStringLiteral("*出库单位"), edt_pack_name);
    auto* remarksLabel = new QLabel(QStringLiteral("特殊说明"), more);
    remarksLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    use->addWidget(remarksLabel, 1, 0);
    use->addWidget(pnl_special_remarks, 1, 1, 1, 5);
    // The price shares its cell with a unit label, which place() cannot do as it takes a single
    // widget; the stock warning is laid out likewise.
    auto* priceBox = new QHBoxLayout;
    priceBox->addWidget(edt_retail_price, 1);
    priceBox->addWidget(lbl_retail_price_unit);
    auto* priceLabel = new QLabel(QStringLiteral("*零售价"), more);
    priceLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    use->addWidget(priceLabel, 2, 0);
    use->addLayout(priceBox, 2, 1);
    place(use, more, 2, 1, QStringLiteral("有效期预警 (天)"), edt_validity_warn_days);
    auto* warnBox = new QHBoxLayout;
    warnBox->addWidget(edt_stock_warn, 1);
    warnBox->addWidget(lbl_stock_warn_unit);
    auto* warnLabel = new QLabel(QStringLiteral("库存预警阀值"), more);
    warnLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    use->addWidget(warnLabel, 2, 4);
    use->addLayout(warnBox, 2, 5);

    btn_save = new QPushButton(QStringLiteral("保存"), this);
    btn_save->setObjectName(QStringLiteral("btn_save"));
    btn_exit = new QPushButton(QStringLiteral("取消"), this);
    btn_exit->setObjectName(QStringLiteral("btn_exit"));
    auto* buttons = NewDialogButtonRow({btn_save, btn_exit}, 20);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(20, 12, 20, 0);
    body->setSpacing(12);
    body->addWidget(grp_basic);
    body->addWidget(more);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(title);
    root->addLayout(body);
    root->addStretch(1);
    root->addLayout(buttons);

    pnl_search = new TDictSearchPanel(this);
    StyleFormEdits(this);

    // The filter needs these widgets for different reasons: the name box opens the library, the
    // unit boxes open the search panel, the price box has its keys filtered, and a press on a
    // group box closes the panel.
    for (QWidget* w : {static_cast<QWidget*>(edt_drug_name), static_cast<QWidget*>(edt_dose_unit),
                       static_cast<QWidget*>(edt_pack_name), static_cast<QWidget*>(edt_retail_price),
                       static_cast<QWidget*>(grp_basic), static_cast<QWidget*>(more)})
        w->installEventFilter(this);
    connect(btn_save, &QPushButton::clicked, this, &TChinesedrugModifyForm::btn_saveClick);
    connect(btn_exit, &QPushButton::clicked, this, &TChinesedrugModifyForm::CloseForm);
    connect(btn_close, &QToolButton::clicked, this, &TChinesedrugModifyForm::CloseForm);
    // This also fires on setText, not just on typing, so whoever fills the boxes from a record
    // must set the name before the two codes.
    connect(edt_drug_name, &QLineEdit::textChanged, this, [this](const QString& name) {
        const QString n = name.trimmed();
        edt_py_code->setText(n.isEmpty() ? QString() : GetPYCode(n));
        edt_wb_code->setText(n.isEmpty() ? QString() : GetWBCode(n));
    });
    connect(edt_pack_name, &QLineEdit::textChanged, this, [this](const QString& t) {
        // An emptied box keeps the last unit on the labels instead of showing a bare "元/". With
        // "克" they read "元/克" and "克".
        if (t.trimmed().isEmpty())
            return;
        lbl_retail_price_unit->setText(QStringLiteral("元/%1").arg(t));
        lbl_stock_warn_unit->setText(t);
    });
    connect(pnl_search, &TDictSearchPanel::RowChosen, this, [this](const QString&) {
        dict_code = pnl_search->dict_code.trimmed();
        dict_name = pnl_search->dict_name.trimmed();
    });
    connect(pnl_search, &TDictSearchPanel::ControlCleared, this, [this](const QString&) {
        dict_code.clear();
        dict_name.clear();
    });
}

TChinesedrugModifyForm::~TChinesedrugModifyForm() = default;

// Builds one check box per usable entry of the dictionary, in its sort order, and leaves them all
// unticked. It runs on first show and again after a library pick.
void TChinesedrugModifyForm::loadRemarkChoices()
{
    QHash<QString, QString> names;
    QStringList ordered;
    auto q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT dict_name FROM tb_dict_basics WHERE dict_type = ? AND is_usable = 1 ORDER BY sort"), 0, {kUsages});
    // A null query skips the loop, so a failed read looks the same as an empty dictionary below.
    while (q && q->next())
        ordered << q->value(0).toString();
    // When a later read brings nothing, the boxes already on screen are kept and merely unticked,
    // so the choices survive a failed query.
    if (ordered.isEmpty() && !m_remarkNames.isEmpty()) {
        for (QCheckBox* c : chk_special_remarks)
            c->setChecked(false);
        return;
    }
    // Deleting a widget also takes it out of its layout. The list must be cleared straight after,
    // as it still holds the dead pointers.
    qDeleteAll(chk_special_remarks);
    chk_special_remarks.clear();
    m_remarkNames = ordered;
    for (const QString& name : m_remarkNames) {
        auto* c = new QCheckBox(name, pnl_special_remarks);
        c->setObjectName(QStringLiteral("chk_") + name);
        pnl_special_remarks->layout()->addWidget(c);
        chk_special_remarks << c;
    }
}

// The notes follow the order of the boxes, not the order of ticking, so the same choice gives the
// same text each time.
QString TChinesedrugModifyForm::SpecialRemarks() const
{
    QStringList ticked;
    for (QCheckBox* c : chk_special_remarks)
        if (c->isChecked())
            ticked << c->text();
    return ticked.join(u';');
}

// This only adds ticks and never removes one, so the boxes must be unticked beforehand. A part
// that matches no box is passed over.
void TChinesedrugModifyForm::TickSpecialRemarks(const QString& remarks)
{
    for (const QString& part : remarks.split(u';', Qt::SkipEmptyParts))
        for (QCheckBox* c : chk_special_remarks)
            if (c->text().compare(part.trimmed(), Qt::CaseInsensitive) == 0)
                c->setChecked(true);
}

void TChinesedrugModifyForm::showEvent(QShowEvent* e)
{
    TBorderlessDialog::showEvent(e);
    // Qt sends a show event each time the dialog becomes visible again; a second run would reset
    // the record and lose what the user has entered.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // Maps dictionary names to codes. SaveChecks uses it both to test a name and to find its code,
    // so it must be filled before saving.
    FdrugDict.clear();
    for (const QString& t : {QStringLiteral("CV99.Zq.XMLB"), kUnits, QStringLiteral("药品类型"), kUsages,
                             QStringLiteral("WS364.16/CV08.50.002")})
        TDrugController::LoadDictNames(FdrugDict, t);
    // The check boxes must exist before fillFromRecord, which ticks them by name.
    loadRemarkChoices();
    TTbDictDrug& d = *FdrugModifyController->DrugEntity();
    d.init();
    d.drugImgList.clear();
    // These values come from the library or the stored record, not from typing. Dose, units,
    // notes, price and the warning limits stay open to the user.
    for (QLineEdit* b : {edt_drug_code, edt_drug_name, edt_drug_alias, edt_py_code, edt_wb_code, edt_type_name,
                         edt_form_name, edt_approval_number, edt_specification, edt_drug_manufacture, edt_cost_name,
                         edt_production_place})
        b->setEnabled(false);
    if (Tag() == 1) {
        lbl_title->setText(QStringLiteral("修改中草药"));
        // d is a reference taken before the query, so this relies on the controller filling that
        // same object. If the name is still empty afterwards, the boxes are left blank.
        FdrugModifyController->queryObjectByDrugid(drug_id);
        if (!d.drug_name.isEmpty())
            fillFromRecord(true);
    } else {
        lbl_title->setText(QStringLiteral("添加中草药"));
        edt_drug_name->setEnabled(true);
        // Enabled but read-only: the box cannot be typed in, yet eventFilter accepts a press on it
        // and opens the library.
        edt_drug_name->setReadOnly(true);
        edt_drug_name->setFocus();
    }
}

// Copies the record to the boxes. With editMode the stored type, cost name, price and limits are
// shown; without it the record is a library pick, so the herbal type and cost names are put in and
// the price and limits are left for the user.
void TChinesedrugModifyForm::fillFromRecord(bool editMode)
{
    const TTbDictDrug& d = *FdrugModifyController->DrugEntity();
    edt_drug_code->setText(d.drug_code);
    edt_drug_name->setText(d.drug_name);
    // The stored codes, not those worked out from the name.
    edt_py_code->setText(d.py_code);
    edt_wb_code->setText(d.wb_code);
    edt_drug_alias->setText(d.drug_alias);
    edt_specification->setText(d.specification);
    edt_form_name->setText(d.form_name);
    edt_type_name->setText(editMode ? d.type_name : kHerb);
    edt_cost_name->setText(editMode ? d.cost_name : kHerbFee);
    edt_drug_manufacture->setText(d.drug_manufacture);
    edt_approval_number->setText(d.approval_number);
    edt_production_place->setText(d.production_place);
    // For a library pick -1 means no dose, so 0 would be shown there; for a stored record anything
    // not above 0 leaves the box empty.
    if (editMode ? d.use_dose > TDecimal() : d.use_dose != TDecimal::fromUnits(-1))
        edt_use_dose->setText(DrugNumberText(d.use_dose));
    edt_dose_unit->setText(d.dose_unit);
    TickSpecialRemarks(d.special_remarks);
    edt_pack_name->setText(d.pack_name);
    // Values not above 0 count as unset and leave their box empty, which for the two limits also
    // passes the checks on saving.
    if (editMode) {
        if (d.retail_price > TDecimal()) edt_retail_price->setText(DrugPriceText(d.retail_price));
        if (d.validity_warn_days > TDecimal()) edt_validity_warn_days->setText(d.validity_warn_days.toString(0));
        if (d.stock_warn > TDecimal()) edt_stock_warn->setText(d.stock_warn.toString(0));
    }
}

// Lets the user choose a herb in the finder and copies it into the controller's record, then
// rebuilds the boxes from that record. Run mode 2 is refused before anything is changed.
void TChinesedrugModifyForm::PickFromLibrary()
{
    if (RunConfig.RunMode == 2) {
        ShowMsgBox(QStringLiteral("连接失败，请稍后再试！"), kCaption, 1, 0);
        return;
    }
    QPointer<TChinesedrugModifyForm> self(this);
    // While the finder is open the box stays disabled, and eventFilter ignores presses on a
    // disabled name box, so a second finder cannot be opened from it.
    edt_drug_name->setEnabled(false);
    {
        TChineseFindDrugForm find(this);
        ExecModal(&find);
        if (!self)
            return;
        bool ok = false;
        // An empty or non-numeric id leaves ok false, so nothing is copied. The copy happens
        // inside this block because find, through which the page is reached, is destroyed at its
        // end.
        const qint64 key = find.drugId.toLongLong(&ok);
        // A failure in the pick is ignored, without a log line.
        if (ok && find.PageDict && find.PageDict->count(key))
            FdrugModifyController->CloneJavaDrugInfo(*find.PageDict->at(key));
    }
    const TTbDictDrug& d = *FdrugModifyController->DrugEntity();
    // An empty name means the record holds no herb yet, as when the first finder is closed without
    // a choice; the boxes then stay as they were.
    if (!d.drug_name.isEmpty()) {
        // fillFromRecord skips the price, the limits and a missing dose, so without this clearing
        // they would keep the values of the herb shown before. The panel's own search box and
        // edits in other windows are left out.
        for (QLineEdit* e : findChildren<QLineEdit*>())
            if (e->window() == this && e->parent() != pnl_search)
                e->clear();
        // Removes the ticks of the previous herb, since TickSpecialRemarks can only add to them.
        loadRemarkChoices();
        fillFromRecord(false);
    }
    edt_drug_name->setEnabled(true);
}

// Sees the events of the watched widgets before they do. Returning true swallows the event; the
// rest go on to the base class.
bool TChinesedrugModifyForm::eventFilter(QObject* watched, QEvent* event)
{
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == edt_drug_name && Tag() == 0 && edt_drug_name->isEnabled()) {
            // The finder runs a modal loop, so it is started from the event loop once this press
            // has been dealt with, not from inside the filter.
            QTimer::singleShot(0, this, &TChinesedrugModifyForm::PickFromLibrary);
            return true;
        }
        // box is null for a group box, so it may be used only after watched has been matched to
        // one of the line edits.
        if ((watched == edt_dose_unit || watched == edt_pack_name) && box->isEnabled()) {
            pnl_search->ShowDictPanel(box->objectName(), kUnits);
            const QPoint at = box->mapTo(this, QPoint(0, 0));
            // The panel lies over the box from its top left corner and ends at the form's lower
            // edge at the latest: in a form 560 high, a box at y = 400 leaves 160, not 300.
            pnl_search->setGeometry(at.x(), at.y(), box->width(), qMin(300, height() - at.y()));
            pnl_search->raise();
        } else if (qobject_cast<QGroupBox*>(watched)) {
            pnl_search->HidePanel();
        }
    }
    // Outside the press branch on purpose, because the price filter has to see key events too.
    if (watched == edt_retail_price && FilterDrugMoneyKey(edt_retail_price, event))
        return true;
    return TBorderlessDialog::eventFilter(watched, event);
}

// Returns the tests as data, each with its message, the box concerned and an action that stores
// values in the record. The helpers are captured by value because the table is run after this
// function has returned; d refers to the controller's record, which is no local.
std::vector<TDrugCheck> TChinesedrugModifyForm::SaveChecks()
{
    TTbDictDrug& d = *FdrugModifyController->DrugEntity();
    auto t = [](QLineEdit* e) { return e->text().trimmed(); };
    auto inDict = [this](const QString& name) { return FdrugDict.contains(name); };
    auto dictCode = [this](const QString& name) { return FdrugDict.value(name); };
    // Order matters: empty boxes are reported before wrong values, and some actions use what an
    // earlier one stored. The duplicate test applies to Tag 0 alone, as a herb being edited would
    // find its own code; it points to the name box because the code box is disabled.
    std::vector<TDrugCheck> checks{
        {[=] { return !t(edt_drug_name).isEmpty(); }, QStringLiteral("药品通用名不能为空！"), edt_drug_name, {}},
        {[=] { return !t(edt_cost_name).isEmpty(); }, QStringLiteral("费用类型不能为空！"), edt_cost_name, {}},
        {[=] { return !t(edt_pack_name).isEmpty(); }, QStringLiteral("出库单位不能为空！"), edt_pack_name, {}},
        {[=] { return !t(edt_retail_price).isEmpty(); }, QStringLiteral("零售价不能为空！"), edt_retail_price,
         [=, &d] {
             d.drug_code = t(edt_drug_code);
             d.drug_name = t(edt_drug_name);
         }},
        {[=] { return Tag() != 0 || !FdrugModifyController->IsExitsDrugCode(t(edt_drug_code)); },
         QStringLiteral("药品编码重复，请重新选择药品！"), edt_drug_name,
         [=, &d] {
             d.drug_alias = t(edt_drug_alias);
             d.py_code = t(edt_py_code);
             d.wb_code = t(edt_wb_code);
             d.specification = t(edt_specification);
             d.form_name = t(edt_form_name);
             // A code already in the record is kept; an empty one is looked up by name, and a name
             // not in FdrugDict gives an empty code.
             if (d.form_code.isEmpty()) d.form_code = dictCode(d.form_name);
             d.type_name = t(edt_type_name);
             if (d.type_code.isEmpty()) d.type_code = dictCode(d.type_name);
             d.cost_name = t(edt_cost_name);
         }},
        {[=] { return inDict(t(edt_cost_name)); }, QStringLiteral("费用类型不正确，请重输！"), edt_cost_name,
         [=, &d] {
             // Needs d.cost_name, which the action of the preceding entry stores, so the two
             // entries cannot change places.
             if (d.cost_code.isEmpty()) d.cost_code = dictCode(d.cost_name);
             d.drug_manufacture = t(edt_drug_manufacture);
             d.approval_number = t(edt_approval_number);
             d.production_place = t(edt_production_place);
         }},
        {[=] { return t(edt_use_dose).isEmpty() || IsDrugNumberAbove0(t(edt_use_dose)); },
         QStringLiteral("默认剂量输入不正确！"), edt_use_dose,
         [=, &d] {
             if (!t(edt_use_dose).isEmpty()) d.use_dose = TDecimal::fromString(t(edt_use_dose));
             d.dose_unit = t(edt_dose_unit);
         }},
        {[=] { return t(edt_dose_unit).isEmpty() || inDict(t(edt_dose_unit)); }, QStringLiteral("剂量单位不正确，请重输！"),
         edt_dose_unit, [=, &d] { d.special_remarks = SpecialRemarks(); }},
        {[=] { return inDict(t(edt_pack_name)); }, QStringLiteral("出库单位不正确，请重输！"), edt_pack_name,
         [=, &d] {
             d.pack_name = t(edt_pack_name);
             if (d.pack_code.isEmpty()) d.pack_code = dictCode(d.pack_name);
         }},
    };
    // The shared price tests get the address of the record's price, so the entity must outlive the
    // table.
    AppendRetailPriceChecks(checks, edt_retail_price, &d.retail_price, QStringLiteral("零售价"));
    // An empty box passes, as the limit is optional; otherwise 1 is the smallest value, so 0 is
    // refused.
    checks.push_back({[=] { return t(edt_validity_warn_days).isEmpty() || IsDrugWholeAtLeast(t(edt_validity_warn_days), 1); },
                      QStringLiteral("有效期预警输入不正确！"), edt_validity_warn_days,
                      [=, &d] { d.validity_warn_days = TDecimal::fromString(t(edt_validity_warn_days)); }});
    checks.push_back({[=] { return t(edt_stock_warn).isEmpty() || IsDrugWholeAtLeast(t(edt_stock_warn), 1); },
                      QStringLiteral("库存预警输入不正确！"), edt_stock_warn,
                      [=, &d] { d.stock_warn = TDecimal::fromString(t(edt_stock_warn)); }});
    return checks;
}

// Checks, asks for confirmation, writes and closes. The checks have already copied the boxes into
// the record by the time the question appears, so answering no leaves the record changed but
// nothing written.
void TChinesedrugModifyForm::btn_saveClick()
{
    QPointer<TChinesedrugModifyForm> self(this);
    pnl_search->HidePanel();
    // A result of 0 or more ends the save with the form still open; a negative one lets it go on.
    // Message boxes run their own event loop, so self is tested after them in case the form was
    // deleted meanwhile.
    if (RunDrugChecks(SaveChecks()) >= 0 || !self)
        return;
    if (ShowMsgBox(QStringLiteral("确认要保存数据吗？"), kCaption, 2, 2) != mrYes || !self)
        return;
    if (Tag() == 1) {
        const bool ok = FdrugModifyController->Update();
        ShowMsgBox(ok ? QStringLiteral("更新数据成功！") : QStringLiteral("更新数据失败！"), kCaption, 1, 0);
    } else {
        const bool ok = FdrugModifyController->Save();
        ShowMsgBox(ok ? QStringLiteral("保存数据成功！") : QStringLiteral("保存数据失败！"), kCaption, 1, 0);
    }
    // The form closes after either outcome; the message just shown tells the user which it was.
    if (self)
        CloseForm();
}
