/*
 * Edits one fee item of a partition in a dialog, either a new one or, with Tag 1, the one named by
 * medical_id. The constructor lays out the controls the partition asks for, and showEvent sets the
 * title and loads the stored item, so Tag and medical_id must be set before the dialog is shown.
 * The unit, cost type and examination area edits share one lookup panel, opened through GetDict.
 * btn_saveClick checks the input, asks the controller whether the code is taken, and only then
 * writes. A saved change closes the dialog; a saved new item empties it for the next.
 */
#include "ufrmFeeItemModify.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "uDictSearchPanel.h"
#include "uFeeItemRules.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"
#include "utb_dict_medicalDao.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("操作提示");

// An edit with its lookup button beside it.
QWidget* withButton(QWidget* parent, QLineEdit* edit, QToolButton* button)
{
    // The edit and the button were created on the dialog; adding them to this layout makes them
    // children of w.
    auto* w = new QWidget(parent);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    l->addWidget(edit, 1);
    button->setText(QStringLiteral("…"));
    button->setFixedSize(30, 30);
    // Without focus the button is skipped when Tab or Enter moves from edit to edit.
    button->setFocusPolicy(Qt::NoFocus);
    l->addWidget(button);
    return w;
}

} // namespace

TfrmFeeItemModify::TfrmFeeItemModify(const TFeeItemPartition& partition, QWidget* parent)
    : TBorderlessDialog(parent)
    , m_partition(partition)
    , m_controller(partition)
{
    SetHouseRole(this, "form");
    // The 40 extra pixels make room for the examination area's row.
    resize(500, partition.hasInspectionArea ? 560 : 520);

    auto* title = new TTitleBar(QStringLiteral("pnl_title"), this);
    lbl_title = title->Title();
    btn_close = title->CloseButton();

    auto edit = [this](const char* name, int maxLength) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(maxLength);
        e->setMinimumHeight(30);
        return e;
    };
    edt_itemcode = edit("edt_itemcode", 32);
    edt_itemname = edit("edt_itemname", 32);
    edt_pycode = edit("edt_pycode", 32);
    edt_wbcode = edit("edt_wbcode", 32);
    edt_unit = edit("edt_unit", 32);
    // Ten characters fit the longest form with a point that CheckPrice describes: "1234567.89" is
    // 7 digits, the point and 2 digits.
    edt_unit_price = edit("edt_unit_price", 10);
    edt_costname = edit("edt_costname", 32);
    edt_inspection_area = edit("edt_inspection_area", 32);
    btn_unit = new QToolButton(this);
    btn_unit->setObjectName(QStringLiteral("btn_unit"));
    btn_costname = new QToolButton(this);
    btn_costname->setObjectName(QStringLiteral("btn_costname"));
    btn_inspection_area = new QToolButton(this);
    btn_inspection_area->setObjectName(QStringLiteral("btn_inspection_area"));
    cbb_is_usable = new QComboBox(this);
    cbb_is_usable->setObjectName(QStringLiteral("cbb_is_usable"));
    cbb_is_usable->setMinimumHeight(30);

    grp_basic = new QGroupBox(QStringLiteral("基本信息"), this);
    grp_basic->setObjectName(QStringLiteral("grp_basic"));
    grp_basic->setFont(HouseFont());
    auto* form = new QFormLayout(grp_basic);
    form->setContentsMargins(30, 20, 40, 15);
    form->setHorizontalSpacing(16);
    form->setVerticalSpacing(12);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto row = [this, form](const char* label, QWidget* field) {
        auto* l = new QLabel(QString::fromUtf8(label), grp_basic);
        l->setFont(HouseFont());
        form->addRow(l, field);
    };
    row("*费用编码", edt_itemcode);
    row("*费用名称", edt_itemname);
    row("*拼音简码", edt_pycode);
    row("*五笔简码", edt_wbcode);
    row("*单　　位", withButton(grp_basic, edt_unit, btn_unit));
    row("*零 售 价", edt_unit_price);
    // A fixed cost type needs no lookup, so its button is hidden, not left out: the pointer stays
    // valid for the connections below.
    if (m_partition.fixedCostName.isEmpty()) {
        row("*费用类别", withButton(grp_basic, edt_costname, btn_costname));
    } else {
        row("*费用类别", edt_costname);
        btn_costname->hide();
    }
    if (m_partition.hasInspectionArea) {
        row("*检查部位", withButton(grp_basic, edt_inspection_area, btn_inspection_area));
    } else {
        // The edit exists for each partition, since the event filter and the connections use it
        // without a test. Hidden, it is ignored by GetDict, and btn_saveClick does not ask for it.
        edt_inspection_area->hide();
        btn_inspection_area->hide();
    }
    row("*是否可用", cbb_is_usable);

    btn_save = new QPushButton(QStringLiteral("保存"), this);
    btn_save->setObjectName(QStringLiteral("btn_save"));
    btn_exit = new QPushButton(QStringLiteral("取消"), this);
    btn_exit->setObjectName(QStringLiteral("btn_exit"));
    auto* buttons = NewDialogButtonRow({btn_save, btn_exit}, 20);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(title);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(20, 15, 20, 0);
    body->addWidget(grp_basic);
    root->addLayout(body);
    root->addStretch(1);
    root->addLayout(buttons);

    pnl_search = new TDictSearchPanel(this, feeitem::LookupPanelOptions(m_partition.lookupHeight));

    StyleFormEdits(this);
    StyleFormComboBoxes(this);
    // The choices must be in place before showEvent, because setCurrentText on a list that cannot
    // be edited selects an existing entry only.
    cbb_is_usable->addItems({QStringLiteral("是"), QStringLiteral("否")});
    // Proposes a code for a new item; when an item is changed, showEvent replaces it with the
    // stored one.
    edt_itemcode->setText(m_controller.GetItemCode());

    feeitem::LinkNameToInitials(edt_itemname, edt_pycode, edt_wbcode);
    feeitem::InstallPriceRules(edt_unit_price);
    for (QLineEdit* e : {edt_unit, edt_costname, edt_inspection_area})
        e->installEventFilter(this);
    grp_basic->installEventFilter(this);
    // Enter moves on to the next control, as Tab does.
    for (QLineEdit* e : {edt_itemcode, edt_itemname, edt_pycode, edt_wbcode, edt_unit, edt_unit_price, edt_costname,
                         edt_inspection_area})
        connect(e, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });

    connect(btn_unit, &QToolButton::clicked, this, [this] { GetDict(edt_unit); });
    connect(btn_costname, &QToolButton::clicked, this, [this] { GetDict(edt_costname); });
    connect(btn_inspection_area, &QToolButton::clicked, this, [this] { GetDict(edt_inspection_area); });
    connect(pnl_search, &TDictSearchPanel::RowChosen, this, [this](const QString&) {
        dict_code = pnl_search->dict_code.trimmed();
        dict_name = pnl_search->dict_name.trimmed();
    });
    connect(btn_save, &QPushButton::clicked, this, &TfrmFeeItemModify::btn_saveClick);
    connect(btn_exit, &QPushButton::clicked, this, &TfrmFeeItemModify::CloseForm);
    connect(btn_close, &QToolButton::clicked, this, &TfrmFeeItemModify::CloseForm);
}

void TfrmFeeItemModify::showEvent(QShowEvent* e)
{
    TBorderlessDialog::showEvent(e);
    cbb_is_usable->setCurrentText(QStringLiteral("是"));
    // Disabling the edit keeps the fixed text from being changed; GetDict and refuse both pass
    // over a disabled edit.
    if (!m_partition.fixedCostName.isEmpty()) {
        edt_costname->setText(m_partition.fixedCostName);
        edt_costname->setEnabled(false);
    }
    // Any tag other than 1 means adding, and medical_id is then not read.
    if (Tag() != 1) {
        lbl_title->setText(m_partition.addTitle);
        return;
    }
    lbl_title->setText(m_partition.editTitle);
    if (medical_id.trimmed().isEmpty())
        return;
    const std::unique_ptr<Ttb_dict_medicalEntity> item = m_controller.QueryByitem_id(medical_id);
    // When the item is not found, the dialog stays open with the values the constructor gave it.
    if (!item)
        return;
    edt_itemcode->setText(item->item_code);
    edt_itemname->setText(item->item_name);   // proposes initials, replaced by the stored ones
    edt_pycode->setText(item->py_code);
    edt_wbcode->setText(item->wb_code);
    edt_unit_price->setText(Ttb_dict_medicalDao::PriceText(item->item_unit_price));
    edt_unit->setText(item->item_unit);
    // Any stored value other than "1" shows as 否.
    cbb_is_usable->setCurrentText(item->is_usable == QLatin1String("1") ? QStringLiteral("是") : QStringLiteral("否"));
    edt_costname->setText(item->cost_name);
    if (m_partition.hasInspectionArea)
        edt_inspection_area->setText(item->inspection_area);
}

void TfrmFeeItemModify::GetDict(QLineEdit* edit)
{
    // Stops a lookup for a cost type that is fixed or an examination area the partition does not
    // have.
    if (!edit->isEnabled() || !edit->isVisible())
        return;
    if (edit == edt_costname) {
        const feeitem::TLookupSql l = feeitem::OtherCostTypeLookup();
        // The panel learns which edit it serves from the object name, so the names given in the
        // constructor matter here.
        pnl_search->ShowSqlPanel(edit->objectName(), l.sql, l.params);
        return;
    }
    // Any edit other than the cost type and the examination area gets the unit dictionary, so a
    // further lookup edit needs its own case.
    const feeitem::TLookupSql l =
        feeitem::DictLookup(edit == edt_inspection_area ? QStringLiteral("检查部位") : QStringLiteral("单位"));
    pnl_search->ShowSqlPanel(edit->objectName(), l.sql, l.params);
}

// A mouse press in a lookup edit opens the panel and goes no further, so the edit does not handle
// the click itself. A press on the group box closes the panel but is still passed on.
bool TfrmFeeItemModify::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == edt_unit || watched == edt_inspection_area ||
            (watched == edt_costname && m_partition.fixedCostName.isEmpty())) {
            GetDict(static_cast<QLineEdit*>(watched));
            return true;
        }
        if (watched == grp_basic)
            pnl_search->HidePanel();
    }
    return TBorderlessDialog::eventFilter(watched, event);
}

void TfrmFeeItemModify::mousePressEvent(QMouseEvent* e)
{
    // Covers presses that reach the dialog itself, outside the group box.
    pnl_search->HidePanel();
    TBorderlessDialog::mousePressEvent(e);
}

// Shows the message, then moves the focus to the field at fault if it can take it. The dialog may
// be destroyed while the box is open, and its fields with it, so self is tested before focus is
// touched. The result is always false.
bool TfrmFeeItemModify::refuse(const QString& msg, QWidget* focus, int icon)
{
    QPointer<TfrmFeeItemModify> self(this);
    ShowMsgBox(msg, kCaption, 1, icon);
    if (self && focus && focus->isEnabled() && focus->isVisible())
        focus->setFocus();
    return false;
}

void TfrmFeeItemModify::btn_saveClick()
{
    const QString code = edt_itemcode->text().trimmed();
    const QString costName = edt_costname->text().trimmed();
    const QString price = edt_unit_price->text().trimmed();
    // The checks run one after another and stop at the first refusal, so the user sees one message
    // at a time and nothing is queried or written until all have passed.
    if (code.isEmpty())
        return (void)refuse(QStringLiteral("请输入项目编码！"), edt_itemcode);
    if (edt_itemname->text().trimmed().isEmpty())
        return (void)refuse(QStringLiteral("请输入项目名称！"), edt_itemname);
    if (edt_unit->text().trimmed().isEmpty())
        return (void)refuse(QStringLiteral("请选择单位！"), edt_unit);
    if (edt_pycode->text().trimmed().isEmpty())
        return (void)refuse(QStringLiteral("输入拼音简码！"), edt_pycode);
    if (edt_wbcode->text().trimmed().isEmpty())
        return (void)refuse(QStringLiteral("请输入五笔简码！"), edt_wbcode);
    if (costName.isEmpty())
        return (void)refuse(m_partition.costTypeRefusal, edt_costname);
    if (m_partition.hasInspectionArea && edt_inspection_area->text().trimmed().isEmpty())
        return (void)refuse(QStringLiteral("请选择检查部位！"), edt_inspection_area);
    if (price.isEmpty())
        return (void)refuse(QStringLiteral("请输入零售价！"), edt_unit_price);
    const feeitem::TPriceCheck check = feeitem::CheckPrice(price);
    if (check == feeitem::TPriceCheck::EightDigits)
        return (void)refuse(QStringLiteral("零售价输入不正确,不能超过八位数，请重输！"), edt_unit_price);
    TDecimal unitPrice;
    // ParsePrice runs only when the form is acceptable, and it fills unitPrice. "1.2.3" passes
    // CheckPrice on its "1.2" and is refused here.
    if (check == feeitem::TPriceCheck::BadDecimal || !feeitem::ParsePrice(price, &unitPrice))
        return (void)refuse(QStringLiteral("零售价输入不正确，请重输！"), edt_unit_price);
    const QString isUsable = cbb_is_usable->currentText() == QStringLiteral("是") ? QStringLiteral("1") : QStringLiteral("0");

    QPointer<TfrmFeeItemModify> self(this);
    // A negative answer means the check failed, a positive one that the code is in use, and 0 that
    // saving may go on.
    const int taken = m_controller.ItemCodeIsExist(Tag(), code, costName, medical_id);
    if (taken < 0)
        return (void)refuse(QStringLiteral("保存失败！"), nullptr, 1);   // the check could not be made
    if (taken > 0)
        return (void)refuse(QStringLiteral("您输入的项目编码已经存在，请检查！"), edt_itemcode);

    Ttb_dict_medicalEntity item;
    // A change keeps the item's id; a new item gets a fresh GUID.
    item.item_id = Tag() == 1 ? medical_id : NewGUIDStr();
    item.item_code = edt_itemcode->text();
    item.item_name = edt_itemname->text();
    item.py_code = edt_pycode->text();
    item.wb_code = edt_wbcode->text();
    item.item_unit = edt_unit->text();
    item.item_unit_price = unitPrice;
    // The code is looked up from the name at saving time. A name missing from the dictionary gives
    // an empty code, and the item is saved with it.
    item.cost_code = feeitem::CostCodeOf(costName);
    item.is_usable = isUsable;
    item.exec_division_code = QStringLiteral("0");
    item.exec_division_name = QStringLiteral("无");
    item.institution_code = RunConfig.InstitutionCode;
    item.institution_id = RunConfig.InstitutionId;
    item.create_time = item.update_time = QDateTime::currentDateTime();
    item.cost_name = costName;
    // The list page opens the editor only for rows with is_edit 1, so an item saved with this
    // value can be opened again.
    item.is_edit = QStringLiteral("1");
    if (m_partition.hasInspectionArea)
        item.inspection_area = edt_inspection_area->text();
    // A change that matched no row (deleted meanwhile) saved nothing.
    const int written = Tag() == 1 ? m_controller.Update(item, medical_id) : m_controller.Add(item);
    if (!self)
        return;
    // 0 rows and a negative result are both failures; the dialog stays open with the input intact
    // for another try.
    if (written < 1)
        return (void)refuse(QStringLiteral("保存失败！"), nullptr, 1);
    ShowMsgBox(QStringLiteral("保存成功！"), kCaption, 1, 0);
    if (!self)
        return;
    // Adding leaves the dialog open so that several items can be entered in a row; the list page
    // reloads when it closes.
    if (Tag() == 1)
        CloseForm();
    else
        clearForNext();
}

// Empties the fields after an item has been added. The code is left blank, with no new proposal,
// and cbb_is_usable keeps its last choice.
void TfrmFeeItemModify::clearForNext()
{
    edt_itemcode->clear();
    edt_itemname->clear();
    edt_pycode->clear();
    edt_wbcode->clear();
    edt_unit_price->clear();
    edt_unit->clear();
    edt_inspection_area->clear();
    // Puts a fixed cost type back; where the user chooses the type, fixedCostName is empty and
    // this clears the edit.
    edt_costname->setText(m_partition.fixedCostName);
    edt_itemcode->setFocus();
}
