/*
 * Lets the user add or change one drug. The constructor builds the boxes and their links; the
 * first showEvent loads the dictionary names, resets the controller's record and, when Tag() is 1,
 * loads the drug with drug_id, so both must be set before the form is shown. In add mode a press
 * on the name box opens the library search, and the drug chosen there goes into the same record.
 * fillFromRecord copies the record into the boxes, and SaveChecks gives the steps that test the
 * boxes and copy them back. btn_saveClick runs these steps, asks for confirmation and has the
 * controller update or save the record.
 */
#include "udrugModifyForm.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "uDictSearchPanel.h"
#include "uDrugController.h"
#include "uIDrugDao.h"
#include "uILogger.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"
#include "ufrmFindDrug.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("操作提示");
// These are dictionary type keys. showEvent loads the names of all six types, and pickerType gives
// the units, usages and frequencies to the search panel, so a changed key affects both places.
const QString kFeeTypes = QStringLiteral("CV99.Zq.XMLB");
const QString kUnits = QStringLiteral("单位");
const QString kUsages = QStringLiteral("WS364.12/CV06.00.102");
const QString kForms = QStringLiteral("WS364.16/CV08.50.002");
const QString kDrugTypes = QStringLiteral("药品类型");
const QString kFrequencies = QStringLiteral("CV06.00.228");

QString priceText(const TDecimal& d) { return DrugPriceText(d); }
bool isNumberAbove0(const QString& text) { return IsDrugNumberAbove0(text); }
bool isWholeAtLeast(const QString& text, int least) { return IsDrugWholeAtLeast(text, least); }
TDecimal decimalOf(const QString& text) { return TDecimal::fromString(text); }

} // namespace

TdrugModifyForm::TdrugModifyForm(TDrugController* controller, QWidget* parent)
    : TBorderlessDialog(parent)
    , FdrugModifyController(controller)
{
    setObjectName(QStringLiteral("drugModifyForm"));
    SetHouseRole(this, "form");
    resize(900, 640);

    auto* title = new TTitleBar(QStringLiteral("pnl_title"), this);
    lbl_title = title->Title();
    btn_close = title->CloseButton();

    // The object name is more than a label for tests or styles: eventFilter hands it to the search
    // panel together with the dictionary type. It should stay the same as the member's name.
    auto edit = [this](const char* name, int maxLength) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(maxLength);
        e->setMinimumHeight(28);
        return e;
    };
    // The choices are made without items. showEvent adds them, and it has to do so before
    // fillFromRecord selects an index, because an index can't be selected in an empty combo box.
    auto choice = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setMinimumHeight(28);
        return c;
    };
    edt_drug_code = edit("edt_drug_code", 255);
    edt_drug_name = edit("edt_drug_name", 255);
    edt_drug_alias = edit("edt_drug_alias", 255);
    edt_py_code = edit("edt_py_code", 255);
    edt_wb_code = edit("edt_wb_code", 255);
    edt_cost_name = edit("edt_cost_name", 32);
    edt_type_name = edit("edt_type_name", 32);
    edt_form_name = edit("edt_form_name", 32);
    edt_approval_number = edit("edt_approval_number", 32);
    edt_specification = edit("edt_specification", 255);
    edt_drug_manufacture = edit("edt_drug_manufacture", 32);
    cbb_is_prescription = choice("cbb_is_prescription");
    cbb_otc_level = choice("cbb_otc_level");
    edt_use_dose = edit("edt_use_dose", 10);
    edt_dose_unit = edit("edt_dose_unit", 32);
    edt_frequency_name = edit("edt_frequency_name", 32);
    edt_drug_method = edit("edt_drug_method", 32);
    edt_drug_use_day = edit("edt_drug_use_day", 6);
    edt_unit_metering = edit("edt_unit_metering", 10);
    edt_metering_unit = edit("edt_metering_unit", 32);
    edt_preparation_num = edit("edt_preparation_num", 6);
    edt_preparation_unit_name = edit("edt_preparation_unit_name", 32);
    edt_pack_name = edit("edt_pack_name", 32);
    edt_retail_price = edit("edt_retail_price", 10);
    cbb_is_piece = choice("cbb_is_piece");
    edt_retail_sell_price = edit("edt_retail_sell_price", 10);
    edt_validity_warn_days = edit("edt_validity_warn_days", 10);
    edt_stock_warn = edit("edt_stock_warn", 10);
    // The pattern lets through digits only, and also no text at all, since some of these boxes may
    // stay blank. It doesn't stop a 0; the checks before saving ask for at least 1.
    for (QLineEdit* e : {edt_drug_use_day, edt_preparation_num, edt_validity_warn_days, edt_stock_warn})
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), e));
    lbl_retail_price_unit = new QLabel(QStringLiteral("元"), this);
    lbl_retail_price_unit->setObjectName(QStringLiteral("lbl_retail_price_unit"));
    lbl_retail_sell_price_unit = new QLabel(QStringLiteral("元"), this);
    lbl_retail_sell_price_unit->setObjectName(QStringLiteral("lbl_retail_sell_price_unit"));
    lbl_otc_level = new QLabel(QStringLiteral("*OTC等级"), this);
    lbl_otc_level->setObjectName(QStringLiteral("lbl_otc_level"));

    // 基本信息: filled from the library or the stored drug.
    grp_basic = new QGroupBox(QStringLiteral("基本信息"), this);
    grp_basic->setObjectName(QStringLiteral("grp_basic"));
    auto* basic = new QGridLayout(grp_basic);
    basic->setHorizontalSpacing(10);
    basic->setVerticalSpacing(8);
    // Each field takes two grid columns, the label in col * 2 and the field beside it, so logical
    // column 2 means grid columns 4 and 5. An existing label can be passed in when the form has to
    // reach it later, as with the OTC label that is hidden together with its choice; the label
    // text is then ignored.
    auto place = [](QGridLayout* g, QWidget* parent, int row, int col, const QString& label, QWidget* field,
                    QLabel* existing = nullptr) {
        QLabel* l = existing ? existing : new QLabel(label, parent);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        g->addWidget(l, row, col * 2);
        g->addWidget(field, row, col * 2 + 1);
    };
    place(basic, grp_basic, 0, 0, QStringLiteral("药品编码"), edt_drug_code);
    place(basic, grp_basic, 0, 1, QStringLiteral("*通用名"), edt_drug_name);
    place(basic, grp_basic, 0, 2, QStringLiteral("药品别名"), edt_drug_alias);
    place(basic, grp_basic, 1, 0, QStringLiteral("拼音简码"), edt_py_code);
    place(basic, grp_basic, 1, 1, QStringLiteral("五笔简码"), edt_wb_code);
    place(basic, grp_basic, 1, 2, QStringLiteral("*费用类型"), edt_cost_name);
    place(basic, grp_basic, 2, 0, QStringLiteral("*药品类型"), edt_type_name);
    place(basic, grp_basic, 2, 1, QStringLiteral("剂型"), edt_form_name);
    place(basic, grp_basic, 2, 2, QStringLiteral("国药准字"), edt_approval_number);
    place(basic, grp_basic, 3, 0, QStringLiteral("规格"), edt_specification);
    place(basic, grp_basic, 3, 1, QStringLiteral("生产厂家"), edt_drug_manufacture);
    place(basic, grp_basic, 3, 2, QStringLiteral("*是否处方药"), cbb_is_prescription);
    place(basic, grp_basic, 4, 0, QString(), cbb_otc_level, lbl_otc_level);

    auto* more = new QGroupBox(QStringLiteral("用药与价格"), this);
    more->setObjectName(QStringLiteral("grp_use"));
    auto* use = new QGridLayout(more);
    use->setHorizontalSpacing(10);
    use->setVerticalSpacing(8);
    place(use, more, 0, 0, QStringLiteral("*单次剂量"), edt_use_dose);
    place(use, more, 0, 1, QStringLiteral("*单次剂量单位"), edt_dose_unit);
    place(use, more, 0, 2, QStringLiteral("默认用次"), edt_frequency_name);
    place(use, more, 1, 0, QStringLiteral("默认用法"), edt_drug_method);
    place(use, more, 1, 1, QStringLiteral("默认用药天数"), edt_drug_use_day);
    place(use, more, 1, 2, QStringLiteral("*剂量"), edt_unit_metering);
    place(use, more, 2, 0, QStringLiteral("*剂量单位"), edt_metering_unit);
    place(use, more, 2, 1, QStringLiteral("*制剂数量"), edt_preparation_num);
    place(use, more, 2, 2, QStringLiteral("*制剂单位"), edt_preparation_unit_name);
    btn_help = new QToolButton(more);
    btn_help->setObjectName(QStringLiteral("btn_help"));
    btn_help->setText(QStringLiteral("?"));
    btn_help->setToolTip(QStringLiteral("示例介绍"));
    // place takes a single widget as the field. The rows that hold a box with a button, a unit or
    // a note beside it are therefore laid out by hand, with the same column numbering: grid
    // columns 0 and 1, then 2 and 3, then 4 and 5.
    auto* packBox = new QHBoxLayout;
    packBox->addWidget(edt_pack_name, 1);
    packBox->addWidget(btn_help);
    auto* packLabel = new QLabel(QStringLiteral("*包装单位"), more);
    packLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    use->addWidget(packLabel, 3, 0);
    use->addLayout(packBox, 3, 1);
    auto* priceBox = new QHBoxLayout;
    priceBox->addWidget(edt_retail_price, 1);
    priceBox->addWidget(lbl_retail_price_unit);
    auto* priceLabel = new QLabel(QStringLiteral("*零售价"), more);
    priceLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    use->addWidget(priceLabel, 3, 2);
    use->addLayout(priceBox, 3, 3);
    auto* pieceBox = new QHBoxLayout;
    pieceBox->addWidget(cbb_is_piece, 1);
    pieceBox->addWidget(new QLabel(QStringLiteral("(保存后不可修改)"), more));
    auto* pieceLabel = new QLabel(QStringLiteral("*是否拆零"), more);
    pieceLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    use->addWidget(pieceLabel, 3, 4);
    use->addLayout(pieceBox, 3, 5);
    auto* sellBox = new QHBoxLayout;
    sellBox->addWidget(edt_retail_sell_price, 1);
    sellBox->addWidget(lbl_retail_sell_price_unit);
    auto* sellLabel = new QLabel(QStringLiteral("拆零售价"), more);
    sellLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    use->addWidget(sellLabel, 4, 0);
    use->addLayout(sellBox, 4, 1);
    place(use, more, 4, 1, QStringLiteral("有效期预警 (天)"), edt_validity_warn_days);
    place(use, more, 4, 2, QStringLiteral("库存预警阀值"), edt_stock_warn);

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

    // The example of the split setting.
    pnl_help = new QFrame(this);
    pnl_help->setObjectName(QStringLiteral("pnl_help"));
    pnl_help->setFixedSize(260, 238);
    pnl_help->setFrameShape(QFrame::Box);
    pnl_help->setFocusPolicy(Qt::ClickFocus);
    SetHouseRole(pnl_help, "whiteForm");
    auto* helpText = new QLabel(QStringLiteral("示例：阿莫西林胶囊\n规格 0.25g*24粒\n\n包装单位：盒\n制剂数量：24\n制剂单位：粒\n"
                                               "零售价：24 元/盒\n\n是否拆零 选“是”时可按粒出售，\n拆零售价：1 元/粒"),
                                pnl_help);
    helpText->setMargin(12);
    helpText->setWordWrap(true);
    (new QVBoxLayout(pnl_help))->addWidget(helpText);
    pnl_help->hide();

    // The search panel is in no layout either; eventFilter gives it its place over the box that
    // was pressed.
    pnl_search = new TDictSearchPanel(this);

    StyleFormEdits(this);
    StyleFormComboBoxes(this);

    // eventFilter only sees events of the widgets named here. A new box with a dictionary picker
    // needs an entry in this list as well as one in pickerType. The two group boxes are included
    // so that a press on their empty area can close the floating panels.
    for (QWidget* w : {static_cast<QWidget*>(edt_drug_name), static_cast<QWidget*>(edt_dose_unit),
                       static_cast<QWidget*>(edt_frequency_name), static_cast<QWidget*>(edt_drug_method),
                       static_cast<QWidget*>(edt_metering_unit), static_cast<QWidget*>(edt_preparation_unit_name),
                       static_cast<QWidget*>(edt_pack_name), static_cast<QWidget*>(edt_retail_price),
                       static_cast<QWidget*>(edt_retail_sell_price), static_cast<QWidget*>(pnl_help),
                       static_cast<QWidget*>(grp_basic), static_cast<QWidget*>(more)})
        w->installEventFilter(this);
    // Enter moves on to the next field. The search panel's own edit is left out by its parent, and
    // edits that belong to another window by the window test.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (e->parent() != pnl_search && e->window() == this)
            connect(e, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });

    connect(btn_save, &QPushButton::clicked, this, &TdrugModifyForm::btn_saveClick);
    connect(btn_exit, &QPushButton::clicked, this, &TdrugModifyForm::CloseForm);
    connect(btn_close, &QToolButton::clicked, this, &TdrugModifyForm::CloseForm);
    connect(btn_help, &QToolButton::clicked, this, [this] {
        if (pnl_help->isVisible()) {
            pnl_help->hide();
            return;
        }
        // The lower left corner of the packing unit box, in the form's coordinates, so the example
        // opens right below the box it explains.
        const QPoint at = edt_pack_name->mapTo(this, QPoint(0, edt_pack_name->height()));
        pnl_help->move(at);
        pnl_help->raise();
        pnl_help->show();
        // The panel takes the focus so that losing it again, which eventFilter watches for, closes
        // the panel when the user goes on to another field.
        pnl_help->setFocus();
    });
    // Only index 1 (是) hides the OTC level. It stays visible for 0 (否), where SaveChecks demands a
    // level, and for -1, where nothing has been chosen yet.
    connect(cbb_is_prescription, &QComboBox::currentIndexChanged, this, [this](int i) {
        lbl_otc_level->setVisible(i != 1);
        cbb_otc_level->setVisible(i != 1);
    });
    // A split price can be entered only when the drug is split (index 1). While editing, the
    // preparation number and unit are open only at index 0. fillFromRecord blocks this signal and
    // sets the same boxes itself, so a change to these rules has to be made in both places.
    connect(cbb_is_piece, &QComboBox::currentIndexChanged, this, [this](int i) {
        edt_retail_sell_price->setEnabled(i == 1);
        if (Tag() == 1) {
            edt_preparation_num->setEnabled(i == 0);
            edt_preparation_unit_name->setEnabled(i == 0);
        }
        ProposeSplitPrice();
    });
    for (QLineEdit* e : {edt_preparation_num, edt_retail_price, edt_drug_use_day})
        connect(e, &QLineEdit::textChanged, this, [this] { ProposeSplitPrice(); });
    // The two unit boxes mirror each other. This doesn't run forever, because setText with an
    // unchanged text sends no textChanged: "mg" entered here goes to the other box, which sends
    // "mg" back, and there it ends. An empty text isn't copied, so clearing one box leaves the
    // other as it was.
    connect(edt_dose_unit, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!t.isEmpty())
            edt_metering_unit->setText(t);
    });
    connect(edt_metering_unit, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!t.isEmpty())
            edt_dose_unit->setText(t);
    });
    // The price's unit follows the packing unit, so 盒 gives 元/盒. When the box is emptied, the
    // label keeps the last unit.
    connect(edt_pack_name, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!t.trimmed().isEmpty())
            lbl_retail_price_unit->setText(QStringLiteral("元/%1").arg(t));
    });
    connect(edt_preparation_unit_name, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!t.trimmed().isEmpty())
            lbl_retail_sell_price_unit->setText(QStringLiteral("元/%1").arg(t));
    });
    // The signal's argument is not used; code and name are read from the panel's members, so the
    // panel must have set them before it sends RowChosen.
    connect(pnl_search, &TDictSearchPanel::RowChosen, this, [this](const QString&) {
        dict_code = pnl_search->dict_code.trimmed();
        dict_name = pnl_search->dict_name.trimmed();
    });
}

TdrugModifyForm::~TdrugModifyForm() = default;

// The boxes that showEvent disables, because their values come from the library or the stored drug
// and aren't typed in. The name box is among them; add mode enables it again afterwards.
QList<QLineEdit*> TdrugModifyForm::basicBoxes() const
{
    return {edt_drug_code, edt_drug_name,     edt_drug_alias,      edt_py_code,       edt_wb_code,
            edt_cost_name, edt_type_name,     edt_form_name,       edt_approval_number, edt_specification,
            edt_drug_manufacture};
}

void TdrugModifyForm::showEvent(QShowEvent* e)
{
    TBorderlessDialog::showEvent(e);
    // A form can be shown more than once, for example after being hidden. A second run would reset
    // the record and throw away what the user has entered, so the setup is done for the first show
    // only.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The map is cleared once and then filled by six calls. SaveChecks reads it as name to code
    // without giving a type, so all the types share one set of names.
    FdrugDict.clear();
    TDrugController::LoadDictNames(FdrugDict, kFeeTypes, {QStringLiteral("1"), QStringLiteral("2")});
    for (const QString& t : {kUnits, kUsages, kForms, kDrugTypes, kFrequencies})
        TDrugController::LoadDictNames(FdrugDict, t);
    // d refers to the controller's own record and is read again after the query below, so the
    // controller has to fill this same object and not replace it.
    TTbDictDrug& d = *FdrugModifyController->DrugEntity();
    d.init();
    d.drugImgList.clear();
    for (QComboBox* c : {cbb_is_prescription, cbb_is_piece}) {
        c->clear();
        c->addItems({QStringLiteral("否"), QStringLiteral("是")});
        // Adding items to an empty combo box selects the first one, so -1 must be set after
        // addItems. Otherwise the form would open with 否 chosen, and the checks for a missing
        // choice would never stop a save.
        c->setCurrentIndex(-1);
    }
    cbb_otc_level->clear();
    cbb_otc_level->addItems({QStringLiteral("甲类"), QStringLiteral("乙类")});
    cbb_otc_level->setCurrentIndex(-1);
    // This has to come before the mode is handled below, since add mode enables the name box again
    // and fillFromRecord decides about the preparation unit and the split price.
    for (QLineEdit* b : basicBoxes())
        b->setEnabled(false);
    cbb_is_prescription->setEnabled(true);
    cbb_otc_level->setEnabled(true);
    edt_retail_sell_price->setEnabled(false);

    if (Tag() == 1) {
        lbl_title->setText(QStringLiteral("修改西/成药"));
        FdrugModifyController->queryObjectByDrugid(drug_id);
        // A name in the record is taken as the sign that the drug was found, which is why init()
        // has to run before the query. Without a name the boxes stay unfilled.
        if (!d.drug_name.isEmpty())
            fillFromRecord(true);
    } else {
        lbl_title->setText(QStringLiteral("添加西/成药"));
        // The name box is enabled because eventFilter opens the library search only from an
        // enabled box, and read-only because the name must come from the library and not from the
        // keyboard.
        edt_drug_name->setEnabled(true);
        edt_drug_name->setReadOnly(true);
        edt_drug_name->setFocus();
    }
}

// Needed before a newly chosen drug is filled in: fillFromRecord skips values that the library
// didn't give, and without the clearing those boxes would keep the numbers of the drug chosen
// before. The search panel's own edit is left alone.
void TdrugModifyForm::clearBoxes()
{
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (e->window() == this && e->parent() != pnl_search)
            e->clear();
    for (QComboBox* c : {cbb_is_prescription, cbb_otc_level, cbb_is_piece})
        c->setCurrentIndex(-1);
}

// With editMode the record is a stored drug, and numbers are shown when they are above 0. Without
// it the record comes from the library, where -1 stands for a number that wasn't given. The texts
// are filled the same way in both cases.
void TdrugModifyForm::fillFromRecord(bool editMode)
{
    const TTbDictDrug& d = *FdrugModifyController->DrugEntity();
    const struct {
        QLineEdit* box;
        QString text;
    } texts[] = {{edt_drug_code, d.drug_code},
                 {edt_drug_name, d.drug_name},
                 {edt_drug_alias, d.drug_alias},
                 {edt_py_code, d.py_code},
                 {edt_wb_code, d.wb_code},
                 {edt_specification, d.specification},
                 {edt_form_name, d.form_name},
                 {edt_type_name, d.type_name},
                 {edt_cost_name, d.cost_name},
                 {edt_drug_manufacture, d.drug_manufacture},
                 {edt_approval_number, d.approval_number},
                 {edt_dose_unit, d.dose_unit},
                 {edt_frequency_name, d.frequency_name},
                 {edt_drug_method, d.drug_method},
                 {edt_unit_metering, d.unit_metering},
                 {edt_metering_unit, d.metering_unit},
                 {edt_preparation_unit_name, d.preparation_unit_name},
                 {edt_pack_name, d.pack_name}};
    // The units copy each other as they change: the record's own pair last.
    for (const auto& t : texts)
        t.box->setText(t.text);
    // Take a record with dose unit "mg" and metering unit "g". The loop above sets the dose box to
    // "mg", and later the metering box to "g", which is copied back over the dose box. Writing
    // both again with their signals blocked leaves "mg" and "g" as stored.
    edt_dose_unit->blockSignals(true);
    edt_metering_unit->blockSignals(true);
    edt_dose_unit->setText(d.dose_unit);
    edt_metering_unit->setText(d.metering_unit);
    edt_dose_unit->blockSignals(false);
    edt_metering_unit->blockSignals(false);
    // The stored text is the index of the choice, "0" for 否 and "1" for 是. Selecting it also shows
    // or hides the OTC level through the signal. An empty text leaves the choice open.
    if (!d.is_prescription.isEmpty())
        cbb_is_prescription->setCurrentIndex(d.is_prescription.toInt());
    // The stored levels count from 1 and the choices from 0, so "1" selects 甲类 and "2" selects 乙类.
    // Any other text selects nothing. SaveChecks adds the 1 again.
    if (!d.otc_level.isEmpty())
        cbb_otc_level->setCurrentIndex(d.otc_level == QLatin1String("1") ? 0 : d.otc_level == QLatin1String("2") ? 1 : -1);
    const TDecimal zero;
    const TDecimal minusOne = TDecimal::fromUnits(-1);
    if (editMode) {
        // The stored split price is shown as it is, not proposed again.
        cbb_is_piece->blockSignals(true);
        cbb_is_piece->setCurrentIndex(d.is_piece == 1 ? 1 : 0);
        cbb_is_piece->blockSignals(false);
        // These boxes call ProposeSplitPrice when they change. The split price is set before the
        // retail price below, so an unblocked signal would overwrite it: with a price of 24 and 24
        // pieces, a stored 1.2 would turn into the proposed 1.
        for (QLineEdit* e : {edt_preparation_num, edt_retail_price, edt_drug_use_day})
            e->blockSignals(true);
        if (d.use_dose > zero) edt_use_dose->setText(DrugNumberText(d.use_dose));
        if (d.drug_use_day > zero) edt_drug_use_day->setText(DrugNumberText(d.drug_use_day));
        if (d.preparation_num > zero) edt_preparation_num->setText(DrugNumberText(d.preparation_num));
        if (d.retail_sell_price > zero) edt_retail_sell_price->setText(DrugNumberText(d.retail_sell_price));
        if (d.retail_price > zero) edt_retail_price->setText(priceText(d.retail_price));
        if (d.validity_warn_days > zero) edt_validity_warn_days->setText(d.validity_warn_days.toString(0));
        if (d.stock_warn > zero) edt_stock_warn->setText(d.stock_warn.toString(0));
        for (QLineEdit* e : {edt_preparation_num, edt_retail_price, edt_drug_use_day})
            e->blockSignals(false);
        // The signal of the split choice was blocked above, so its handler hasn't set these
        // states. For a drug that is split, the split price is open and the preparation number and
        // unit are locked; otherwise it is the other way round.
        edt_retail_sell_price->setEnabled(d.is_piece == 1);
        edt_preparation_num->setEnabled(d.is_piece != 1);
        edt_preparation_unit_name->setEnabled(d.is_piece != 1);
        // Whether a drug is split can't be changed once it has been saved, as the note beside the
        // choice tells the user.
        cbb_is_piece->setEnabled(false);
    } else {
        // A 0 from the library is shown here, unlike in edit mode. The signals aren't blocked, but
        // clearBoxes has just set the split choice to -1, so the handlers do no more than clear
        // the split price.
        if (d.use_dose != minusOne) edt_use_dose->setText(DrugNumberText(d.use_dose));
        if (d.drug_use_day != minusOne) edt_drug_use_day->setText(DrugNumberText(d.drug_use_day));
        if (d.preparation_num != minusOne) edt_preparation_num->setText(DrugNumberText(d.preparation_num));
    }
}

void TdrugModifyForm::PickFromLibrary()
{
    // In this mode the library search isn't opened at all; the user gets the message and the boxes
    // stay as they are.
    if (RunConfig.RunMode == 2) {
        ShowMsgBox(QStringLiteral("连接失败，请稍后再试！"), kCaption, 1, 0);
        return;
    }
    QPointer<TdrugModifyForm> self(this);
    // While the search is open the name box is disabled. eventFilter starts a search only from an
    // enabled box, so another press can't start a second one. The last line of the method enables
    // it again.
    edt_drug_name->setEnabled(false);
    {
        TFindDrugForm find(FdrugModifyController->Kind(), this);
        ExecModal(&find);
        if (!self)
            return;
        // An empty drugId means that the search ended without a choice, and the controller's
        // record is then left unchanged.
        if (!find.drugId.isEmpty()) {
            try {
                if (find.PageDict) {
                    // drugId is the key written as text, so each key is turned into text for the
                    // comparison; key 1203 matches "1203". The copy is made inside this block
                    // because the page records are reached through find, which ends with the
                    // block.
                    for (const auto& [key, rec] : *find.PageDict) {
                        Logger()->DebugFmt(QStringLiteral("key=%d"), {key});
                        if (QString::number(key) == find.drugId) {
                            Logger()->DebugFmt(QStringLiteral("Getkey=%d"), {key});
                            FdrugModifyController->CloneJavaDrugInfo(*rec);
                            break;
                        }
                    }
                }
            } catch (const std::exception& e) {
                // An error while copying goes to the log and no further. The method carries on
                // below, so the name box is enabled again in this case too.
                Logger()->ErrorFmt(QStringLiteral("选择药品=%s,错误原因=%s"), {find.drugId, QString::fromUtf8(e.what())});
            }
        }
    }
    const TTbDictDrug& d = *FdrugModifyController->DrugEntity();
    // While the record has no name, no drug has been taken over yet, and the boxes are left
    // untouched.
    if (!d.drug_name.isEmpty()) {
        clearBoxes();
        fillFromRecord(false);
    }
    edt_drug_name->setEnabled(true);
}

// Tells eventFilter which dictionary a box picks from. An empty result means that the box has no
// picker, and a press on it opens nothing.
QString TdrugModifyForm::pickerType(QObject* box) const
{
    if (box == edt_dose_unit || box == edt_metering_unit || box == edt_preparation_unit_name || box == edt_pack_name)
        return kUnits;
    if (box == edt_frequency_name)
        return kFrequencies;
    if (box == edt_drug_method)
        return kUsages;
    return {};
}

bool TdrugModifyForm::MoneyKeyAccepted(const QString& current, bool allSelected, const QString& typed)
{
    return DrugMoneyKeyAccepted(current, allSelected, typed);
}

// Handles the presses that open or close the floating panels and the keys of the price boxes.
// Where it returns true the event ends here; everything else goes on to the base class, so a box
// whose picker opens still gets its press.
bool TdrugModifyForm::eventFilter(QObject* watched, QEvent* event)
{
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == edt_drug_name && Tag() == 0 && edt_drug_name->isEnabled()) {
            // The search runs modally, so it is started from the event loop once this press has
            // been dealt with, and not from inside the filter. Returning true keeps the press from
            // the name box.
            QTimer::singleShot(0, this, &TdrugModifyForm::PickFromLibrary);
            return true;
        }
        const QString type = pickerType(watched);
        // An event filter also sees presses on a disabled box, so the state is tested here.
        // Without the test, the locked preparation unit of a split drug could still be changed
        // through the picker.
        if (!type.isEmpty() && box && box->isEnabled()) {
            pnl_help->hide();
            pnl_search->ShowDictPanel(box->objectName(), type);
            // At the box's place, as wide as the box and 300 high.
            const QPoint at = box->mapTo(this, QPoint(0, 0));
            // The height is cut so that the panel ends inside the form, which would clip it
            // anyway. In a form 640 high, a box at y = 400 gets a panel of 240, and one at y = 200
            // gets the full 300.
            pnl_search->setGeometry(at.x(), at.y(), box->width(), qMin(300, height() - at.y()));
            pnl_search->raise();
        } else if (qobject_cast<QGroupBox*>(watched)) {
            pnl_search->HidePanel();
            pnl_help->hide();
        }
    }
    // The example closes when it loses the focus and, by the next test, when it is clicked.
    if (watched == pnl_help && event->type() == QEvent::FocusOut)
        pnl_help->hide();
    if (watched == pnl_help && event->type() == QEvent::MouseButtonPress)
        pnl_help->hide();
    // A true result from the filter means that the event is swallowed and never reaches the price
    // box. Only the two price boxes are treated this way.
    if ((watched == edt_retail_price || watched == edt_retail_sell_price) && box && FilterDrugMoneyKey(box, event))
        return true;
    return TBorderlessDialog::eventFilter(watched, event);
}

// Proposes the price of one piece as the pack price divided by the preparation number, rounded to
// two decimals: 24 by 24 gives 1, and 10 by 3 gives 3.33. It runs whenever one of its sources
// changes and replaces what the split price box holds. The split price box doesn't trigger it, so
// a price typed there afterwards stays until the next such change.
void TdrugModifyForm::ProposeSplitPrice()
{
    const QString num = edt_preparation_num->text().trimmed();
    const QString price = edt_retail_price->text().trimmed();
    // Without both numbers, or when the drug isn't split, there is no split price, so an old one
    // is removed and not left standing.
    if (num.isEmpty() || price.isEmpty() || cbb_is_piece->currentIndex() != 1) {
        edt_retail_sell_price->clear();
        return;
    }
    if (!IsMoney(num))
        return;
    bool okNum = false, okPrice = false;
    const TDecimal n = TDecimal::fromString(num, &okNum);
    const TDecimal p = TDecimal::fromString(price, &okPrice);
    // The test for zero has to come before the division. A number being typed can pass through 0,
    // and the box is then simply emptied.
    if (!okNum || !okPrice || n.isZero()) {
        edt_retail_sell_price->clear();
        return;
    }
    try {
        edt_retail_sell_price->setText(priceText((p / n).rounded(2)));
    } catch (const std::exception&) {
        // An error in the calculation, too, ends with an empty box, which SaveChecks refuses for a
        // split drug.
        edt_retail_sell_price->clear();
    }
}

// Each entry holds a test, the message for its failure, the box concerned and, for some, a step
// that copies boxes into the record. The order matters: required fields come first, and later
// steps use what earlier ones stored, as the cost code is looked up from the cost name stored one
// entry before. The numbers in the comments count the entries from 1.
std::vector<TDrugCheck> TdrugModifyForm::SaveChecks()
{
    // The storing steps capture d by reference so that they write to the controller's record. With
    // a plain [=] they would hold a copy of the record, and nothing would reach the controller.
    // The reference stays good after this method returns because the record belongs to the
    // controller and not to this method.
    TTbDictDrug& d = *FdrugModifyController->DrugEntity();
    auto t = [](QLineEdit* e) { return e->text().trimmed(); };
    auto inDict = [this](const QString& name) { return FdrugDict.contains(name); };
    auto dictCode = [this](const QString& name) { return FdrugDict.value(name); };
    // Read once, while the list is being built, and then copied into the tests. The list must
    // therefore be made anew for each save, or a changed choice would go unnoticed.
    const bool piece = cbb_is_piece->currentIndex() == 1;
    const QRegularExpression eight(QStringLiteral("\\d{8}"));
    const QRegularExpression money(QStringLiteral("\\d{1,7}\\.\\d{1,2}"));
    // Concerns prices without a decimal point: "1234567" passes, while "12345678" has eight digits
    // in a row and fails. A text with a point passes here and is left to the next test.
    auto priceOk8 = [=](const QString& s) { return s.contains(u'.') || !s.contains(eight); };
    auto priceOkPoint = [=](const QString& s) { return !s.contains(u'.') || s.contains(money); };

    return {
        {[=] { return !t(edt_drug_name).isEmpty(); }, QStringLiteral("药品通用名不能为空！"), edt_drug_name, {}},
        {[=] { return !t(edt_cost_name).isEmpty(); }, QStringLiteral("费用类型不能为空！"), edt_cost_name, {}},
        {[=] { return cbb_is_prescription->currentIndex() >= 0; }, QStringLiteral("是否处方药不能为空！"), cbb_is_prescription, {}},
        {[=] { return cbb_is_prescription->currentIndex() != 0 || cbb_otc_level->currentIndex() >= 0; },
         QStringLiteral("OTC等级不能为空！"), cbb_otc_level, {}},
        {[=] { return !t(edt_use_dose).isEmpty(); }, QStringLiteral("单次剂量不能为空！"), edt_use_dose, {}},
        {[=] { return !t(edt_dose_unit).isEmpty(); }, QStringLiteral("单次剂量单位不能为空！"), edt_dose_unit, {}},
        {[=] { return !t(edt_unit_metering).isEmpty(); }, QStringLiteral("剂量不能为空！"), edt_unit_metering, {}},
        {[=] { return !edt_unit_metering->text().contains(QRegularExpression(QStringLiteral("[^\\x{00}-\\x{ff}]"))); },
         QStringLiteral("剂量输入不正确！"), edt_unit_metering, {}},
        {[=] { return !t(edt_metering_unit).isEmpty(); }, QStringLiteral("剂量单位不能为空！"), edt_metering_unit, {}},
        {[=] { return !t(edt_preparation_num).isEmpty(); }, QStringLiteral("制剂数量不能为空！"), edt_preparation_num, {}},
        {[=] { return !t(edt_preparation_unit_name).isEmpty(); }, QStringLiteral("制剂单位不能为空！"), edt_preparation_unit_name, {}},
        {[=] { return !t(edt_pack_name).isEmpty(); }, QStringLiteral("包装单位不能为空！"), edt_pack_name, {}},
        {[=] { return !t(edt_retail_price).isEmpty(); }, QStringLiteral("零售价不能为空！"), edt_retail_price, {}},
        {[=] { return cbb_is_piece->currentIndex() >= 0; }, QStringLiteral("是否拆零不能为空！"), cbb_is_piece, {}},
        {[=] { return !piece || t(edt_preparation_unit_name).compare(t(edt_pack_name), Qt::CaseInsensitive) != 0; },
         QStringLiteral("制剂单位与包装单位相同，不允许拆零！"), cbb_is_piece, {}},
        {[=] { return !piece || !t(edt_retail_sell_price).isEmpty(); }, QStringLiteral("拆零售价输入不正确！"),
         edt_retail_sell_price,
         [=, &d] {
             // The first step that writes to the record. The entries before it have none, so a
             // missing required field stops the save with the record as it was.
             d.drug_code = t(edt_drug_code);
             d.drug_name = t(edt_drug_name);
         }},
        // 17
        {[=] { return Tag() != 0 || !FdrugModifyController->IsExitsDrugCode(t(edt_drug_code)); },
         QStringLiteral("药品编码重复，请重新选择药品！"), edt_drug_name,
         [=, &d] {
             d.drug_alias = t(edt_drug_alias);
             d.py_code = t(edt_py_code);
             d.wb_code = t(edt_wb_code);
             d.specification = t(edt_specification);
             d.form_name = t(edt_form_name);
             // A code that came with the record is kept, and only an empty one is looked up by
             // name. A name that isn't in the dictionary gives an empty code, since value()
             // returns a default for a missing key.
             if (d.form_code.isEmpty()) d.form_code = dictCode(d.form_name);
             d.type_name = t(edt_type_name);
             if (d.type_code.isEmpty()) d.type_code = dictCode(d.type_name);
             d.cost_name = t(edt_cost_name);
         }},
        // 18
        {[=] { return inDict(t(edt_cost_name)); }, QStringLiteral("费用类型不正确，请重输！"), edt_cost_name,
         [=, &d] {
             // This uses the cost name that the entry before has stored, and this entry's own test
             // has already made sure that the name is in the dictionary.
             if (d.cost_code.isEmpty()) d.cost_code = dictCode(d.cost_name);
             d.drug_manufacture = t(edt_drug_manufacture);
             d.approval_number = t(edt_approval_number);
             // The index is stored as text, "0" or "1"; an earlier entry has ruled out -1.
             d.is_prescription = QString::number(cbb_is_prescription->currentIndex());
             if (cbb_otc_level->currentIndex() >= 0) {
                 // The reverse of fillFromRecord: index 0 (甲类) is stored as "1" and index 1 (乙类)
                 // as "2".
                 d.otc_level = QString::number(cbb_otc_level->currentIndex() + 1);
                 d.otc_levelname = cbb_otc_level->currentText();
             }
         }},
        // 19
        {[=] { return t(edt_use_dose).isEmpty() || isNumberAbove0(t(edt_use_dose)); }, QStringLiteral("单次剂量输入不正确！"),
         edt_use_dose, [=, &d] { d.use_dose = decimalOf(t(edt_use_dose)); d.dose_unit = t(edt_dose_unit); }},
        {[=] { return t(edt_dose_unit).isEmpty() || inDict(t(edt_dose_unit)); }, QStringLiteral("单次剂量单位不正确，请重输！"),
         edt_dose_unit, [=, &d] { d.frequency_name = t(edt_frequency_name); }},
        {[=] { return t(edt_frequency_name).isEmpty() || inDict(t(edt_frequency_name)); },
         QStringLiteral("默认用次不正确，请重输！"), edt_frequency_name, [=, &d] { d.drug_method = t(edt_drug_method); }},
        {[=] { return t(edt_drug_method).isEmpty() || inDict(t(edt_drug_method)); }, QStringLiteral("默认用法不正确，请重输！"),
         edt_drug_method, {}},
        // 23
        {[=] { return t(edt_drug_use_day).isEmpty() || isWholeAtLeast(t(edt_drug_use_day), 1); },
         QStringLiteral("默认用药天数输入不正确！"), edt_drug_use_day,
         [=, &d] {
             if (!t(edt_drug_use_day).isEmpty()) d.drug_use_day = decimalOf(t(edt_drug_use_day));
             d.unit_metering = t(edt_unit_metering);
             d.metering_unit = t(edt_metering_unit);
         }},
        {[=] { return t(edt_metering_unit).isEmpty() || inDict(t(edt_metering_unit)); },
         QStringLiteral("剂量单位不正确，请重输！"), edt_metering_unit, {}},
        // 25
        {[=] { return t(edt_preparation_num).isEmpty() || isWholeAtLeast(t(edt_preparation_num), 1); },
         QStringLiteral("制剂数量输入不正确！"), edt_preparation_num,
         [=, &d] {
             if (!t(edt_preparation_num).isEmpty()) d.preparation_num = decimalOf(t(edt_preparation_num));
         }},
        {[=] { return t(edt_preparation_unit_name).isEmpty() || inDict(t(edt_preparation_unit_name)); },
         QStringLiteral("制剂单位不正确，请重输！"), edt_preparation_unit_name,
         [=, &d] {
             d.preparation_unit_name = t(edt_preparation_unit_name);
             if (d.preparation_unit_code.isEmpty()) d.preparation_unit_code = dictCode(d.preparation_unit_name);
         }},
        {[=] { return inDict(t(edt_pack_name)); }, QStringLiteral("包装单位不正确，请重输！"), edt_pack_name,
         [=, &d] {
             d.pack_name = t(edt_pack_name);
             if (d.pack_code.isEmpty()) d.pack_code = dictCode(d.pack_name);
         }},
        // 28
        {[=] { return isNumberAbove0(t(edt_retail_price)); }, QStringLiteral("零售价输入不正确！"), edt_retail_price,
         [=, &d] { d.retail_price = decimalOf(t(edt_retail_price)); }},
        {[=] { return priceOk8(t(edt_retail_price)); }, QStringLiteral("零售价输入不正确,不能超过八位数，请重输！"),
         edt_retail_price, {}},
        {[=] { return priceOkPoint(t(edt_retail_price)); }, QStringLiteral("零售价输入不正确，请重输！"), edt_retail_price,
         [=, &d] { d.is_piece = cbb_is_piece->currentIndex(); }},
        // 31
        {[=] { return t(edt_retail_sell_price).isEmpty() || !piece || isNumberAbove0(t(edt_retail_sell_price)); },
         QStringLiteral("拆零售价输入不正确！"), edt_retail_sell_price,
         [=, &d] {
             // The test of this entry passes an empty box, and any text when the drug isn't split,
             // so the number is tested again before it is converted and stored.
             if (isNumberAbove0(t(edt_retail_sell_price))) d.retail_sell_price = decimalOf(t(edt_retail_sell_price));
         }},
        {[=] { return priceOk8(t(edt_retail_sell_price)); }, QStringLiteral("拆零售价输入不正确,不能超过八位数，请重输！"),
         edt_retail_sell_price, {}},
        {[=] { return priceOkPoint(t(edt_retail_sell_price)); }, QStringLiteral("拆零售价输入不正确，请重输！"),
         edt_retail_sell_price, {}},
        // 34
        {[=] { return t(edt_validity_warn_days).isEmpty() || isWholeAtLeast(t(edt_validity_warn_days), 1); },
         QStringLiteral("有效期预警输入不正确！"), edt_validity_warn_days,
         [=, &d] { d.validity_warn_days = decimalOf(t(edt_validity_warn_days)); }},
        {[=] { return t(edt_stock_warn).isEmpty() || isWholeAtLeast(t(edt_stock_warn), 1); },
         QStringLiteral("库存预警输入不正确！"), edt_stock_warn,
         [=, &d] { d.stock_warn = decimalOf(t(edt_stock_warn)); }},
    };
}

// The record is filled by the steps of SaveChecks, so these must have run to the end before Update
// or Save is called. Answering no to the question leaves the form open, and the controller isn't
// asked to write anything.
void TdrugModifyForm::btn_saveClick()
{
    // The messages below run an event loop of their own, in which the form may be destroyed. The
    // pointer turns null in that case, so it is tested after each of them before a member is used
    // again.
    QPointer<TdrugModifyForm> self(this);
    pnl_search->HidePanel();
    // A result of 0 or more means that a check has failed, and the save stops there with the form
    // still open.
    if (RunDrugChecks(SaveChecks()) >= 0 || !self)
        return;
    if (ShowMsgBox(QStringLiteral("确认要保存数据吗？"), kCaption, 2, 2) != mrYes || !self)
        return;
    // Only 1 means a change to a stored drug; any other Tag() saves a new one. The test for a code
    // already in use is made only for Tag() 0.
    if (Tag() == 1) {
        const bool ok = FdrugModifyController->Update();
        ShowMsgBox(ok ? QStringLiteral("更新数据成功！") : QStringLiteral("更新数据失败！"), kCaption, 1, 0);
    } else {
        const bool ok = FdrugModifyController->Save();
        ShowMsgBox(ok ? QStringLiteral("保存数据成功！") : QStringLiteral("保存数据失败！"), kCaption, 1, 0);
    }
    if (self)
        CloseForm();
}
