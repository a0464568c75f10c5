/*
 * Builds and runs the dialog that adds or changes one row of the fee-item catalogue. The
 * constructor only creates and connects widgets; showing the dialog fills the drop-down lists from
 * the database and, with Tag 1, loads the item, so Tag and medical_id must be set beforehand.
 * Saving checks the fields from top to bottom, then asks the controller whether the code is taken,
 * resolves the department and writes the entity. After a successful add the form is emptied for
 * the next item; after a change it closes.
 */
#include "ufrmdict_medical_modify.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "uDictMedicalController.h"
#include "uFeeItemRules.h"
#include "uIDataVisit.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"
#include "utb_dict_medicalDao.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("操作提示");
// The entry for "no executing department". showEvent puts it first in the hidden box, and saving
// turns it into the code "0" without a lookup.
const QString kNone = QStringLiteral("无");

// The selected caption of a drop-down list; empty without a selection.
QString selected(const QComboBox* box)
{
    return box->currentIndex() < 0 ? QString() : box->currentText();
}

} // namespace

Tfrmdict_medical_modify::Tfrmdict_medical_modify(QWidget* parent)
    : TBorderlessDialog(parent)
{
    setObjectName(QStringLiteral("frmdict_medical_modify"));
    SetHouseRole(this, "form");
    resize(480, 470);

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
    auto combo = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setMinimumHeight(30);
        return c;
    };
    edt_itemcode = edit("edt_itemcode", 32);
    edt_itemname = edit("edt_itemname", 32);
    edt_pycode = edit("edt_pycode", 32);
    edt_wbcode = edit("edt_wbcode", 32);
    cbb_unit = combo("cbb_unit");
    // The limit of 10 only caps the typing; whether the text is an acceptable price is decided
    // when saving.
    edt_unit_price = edit("edt_unit_price", 10);
    cbb_costname = combo("cbb_costname");
    cbb_is_usable = combo("cbb_is_usable");
    cbb_exec_division_name = combo("cbb_exec_division_name");
    edt_create_time = edit("edt_create_time", 32);
    edt_create_time->setReadOnly(true);
    // These three belong to no form row, so without hide() they would show up unplaced on the
    // dialog. Two of them still count: saving reads cbb_is_usable and cbb_exec_division_name.
    for (QWidget* hidden : {static_cast<QWidget*>(cbb_is_usable), static_cast<QWidget*>(cbb_exec_division_name),
                            static_cast<QWidget*>(edt_create_time)})
        hidden->hide();

    auto* form = new QFormLayout;
    form->setContentsMargins(40, 25, 40, 10);
    form->setHorizontalSpacing(16);
    form->setVerticalSpacing(14);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The captions are plain char literals holding Chinese text, so they need fromUtf8 below; the
    // fromLatin1 used for the object names would garble them.
    const struct {
        const char* label;
        QWidget* field;
    } rows[] = {{"*项目编码", edt_itemcode}, {"*项目名称", edt_itemname}, {"*拼音简码", edt_pycode},
                {"*五笔简码", edt_wbcode},   {"*单　　位", cbb_unit},    {"*单　　价", edt_unit_price},
                {"*费用类别", cbb_costname}};
    for (const auto& r : rows) {
        auto* l = new QLabel(QString::fromUtf8(r.label), this);
        l->setFont(HouseFont());
        form->addRow(l, r.field);
    }

    btn_save = new QPushButton(QStringLiteral("保存"), this);
    btn_save->setObjectName(QStringLiteral("btn_save"));
    btn_exit = new QPushButton(QStringLiteral("取消"), this);
    btn_exit->setObjectName(QStringLiteral("btn_exit"));
    auto* buttons = NewDialogButtonRow({btn_save, btn_exit}, 25);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(title);
    root->addLayout(form);
    root->addStretch(1);
    root->addLayout(buttons);

    feeitem::LinkNameToInitials(edt_itemname, edt_pycode, edt_wbcode);
    feeitem::InstallPriceRules(edt_unit_price);
    // Return moves on in the tab order, which by default is the order of creation. From the price
    // it reaches cbb_costname, so moving the creation lines above also changes this path.
    for (QLineEdit* e : {edt_itemcode, edt_itemname, edt_pycode, edt_wbcode, edt_unit_price})
        connect(e, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
    connect(btn_save, &QPushButton::clicked, this, &Tfrmdict_medical_modify::btn_saveClick);
    connect(btn_exit, &QPushButton::clicked, this, &Tfrmdict_medical_modify::CloseForm);
    connect(btn_close, &QToolButton::clicked, this, &Tfrmdict_medical_modify::CloseForm);
}

void Tfrmdict_medical_modify::showEvent(QShowEvent* e)
{
    TBorderlessDialog::showEvent(e);
    StyleFormEdits(this);
    StyleFormMemos(this);
    StyleFormComboBoxes(this);
    StyleFormComboEdits(this);
    StyleFormNumericEdits(this);
    // Each list is cleared before it is filled, since a dialog shown again would otherwise hold
    // every entry twice.
    cbb_is_usable->clear();
    cbb_is_usable->addItems({QStringLiteral("是"), QStringLiteral("否")});
    {
        // The lists are read on a connection of the editor's own, closed
        // when they are filled.
        std::unique_ptr<TDbConnection> conn = DataVisit()->SetConnection();
        // Declared after conn, so it is destroyed before the connection it works on.
        TQuery q = conn ? TQuery(conn->db()) : TQuery();
        cbb_unit->clear();
        cbb_unit->addItems(TDictMedicalController::DictNames(&q, QStringLiteral("单位")));
        cbb_costname->clear();
        cbb_costname->addItems(TDictMedicalController::DictNames(&q, QString::fromLatin1(feeitem::kCostTypeDict)));
        cbb_exec_division_name->clear();
        cbb_exec_division_name->addItem(kNone);
        cbb_exec_division_name->addItems(TDictMedicalController::DivisionNames(&q));
        q.Close();
    }
    cbb_exec_division_name->setCurrentText(kNone);
    cbb_is_usable->setCurrentText(QStringLiteral("是"));
    // A QComboBox selects its first entry when an empty list is filled. Dropping that selection
    // makes the user choose a unit and a cost type, as saving refuses an empty choice.
    cbb_unit->setCurrentIndex(-1);
    cbb_costname->setCurrentIndex(-1);

    if (Tag() != 1) {
        lbl_title->setText(QStringLiteral("添加收费项目"));
        return;
    }
    lbl_title->setText(QStringLiteral("修改收费项目"));
    // When no item comes back, the edits keep their content and the two lists stay unselected.
    const std::unique_ptr<Ttb_dict_medicalEntity> item = TDictMedicalController::QueryVisible(medical_id);
    if (!item)
        return;
    edt_itemcode->setText(item->item_code);
    edt_itemname->setText(item->item_name);   // proposes initials, replaced by the stored ones
    edt_pycode->setText(item->py_code);
    edt_wbcode->setText(item->wb_code);
    edt_unit_price->setText(Ttb_dict_medicalDao::PriceText(item->item_unit_price));
    // findText gives -1 for a unit that is no longer in the dictionary. The box then stays empty
    // and saving asks for a new choice; the cost type below works the same way.
    cbb_unit->setCurrentIndex(cbb_unit->findText(item->item_unit));
    // Any stored value but "1", an empty one included, counts as not usable and is saved back as
    // "0".
    cbb_is_usable->setCurrentText(item->is_usable == QLatin1String("1") ? QStringLiteral("是") : QStringLiteral("否"));
    cbb_costname->setCurrentIndex(cbb_costname->findText(item->cost_name));
    edt_create_time->setText(item->create_time.isValid() ? DateTimeToStr(item->create_time) : QString());
}

// Shows the message, then leads the user to the field at fault. The dialog may be gone once the
// message box returns, hence the QPointer. The focus stays where it is for nullptr and for a
// hidden or disabled field.
void Tfrmdict_medical_modify::refuse(const QString& msg, QWidget* focus, int icon)
{
    QPointer<Tfrmdict_medical_modify> self(this);
    ShowMsgBox(msg, kCaption, 1, icon);
    if (self && focus && focus->isEnabled() && focus->isVisible())
        focus->setFocus();
}

void Tfrmdict_medical_modify::btn_saveClick()
{
    // Trimmed once, so that the empty check, CheckPrice and ParsePrice all judge the same text.
    const QString price = edt_unit_price->text().trimmed();
    if (edt_itemcode->text().trimmed().isEmpty())
        return refuse(QStringLiteral("请输入项目编码！"), edt_itemcode);
    if (edt_itemname->text().trimmed().isEmpty())
        return refuse(QStringLiteral("请输入项目名称！"), edt_itemname);
    if (edt_pycode->text().trimmed().isEmpty())
        return refuse(QStringLiteral("输入拼音简码！"), edt_pycode);
    if (edt_wbcode->text().trimmed().isEmpty())
        return refuse(QStringLiteral("请输入五笔简码！"), edt_wbcode);
    const QString unit = selected(cbb_unit);
    if (unit.trimmed().isEmpty())
        return refuse(QStringLiteral("请选择单位！"), cbb_unit);
    if (price.isEmpty())
        return refuse(QStringLiteral("请输入单价！"), edt_unit_price);
    // CheckPrice comes first because too many digits have a message of their own. A malformed
    // number and one that ParsePrice rejects share the second message, and unitPrice is used only
    // after ParsePrice has succeeded.
    const feeitem::TPriceCheck check = feeitem::CheckPrice(price);
    if (check == feeitem::TPriceCheck::EightDigits)
        return refuse(QStringLiteral("单价输入不正确,不能超过八位数，请重输！"), edt_unit_price);
    TDecimal unitPrice;
    if (check == feeitem::TPriceCheck::BadDecimal || !feeitem::ParsePrice(price, &unitPrice))
        return refuse(QStringLiteral("单价输入不正确，请重输！"), edt_unit_price);
    const QString costName = selected(cbb_costname);
    if (costName.trimmed().isEmpty())
        return refuse(QStringLiteral("请输入费用类别！"), cbb_costname);
    const QString isUsable = cbb_is_usable->currentText() == QStringLiteral("是") ? QStringLiteral("1") : QStringLiteral("0");

    QPointer<Tfrmdict_medical_modify> self(this);
    // The database is asked only after all the typed fields have passed. A negative answer stops
    // the save just as a taken code does; only 0 goes on.
    const int taken = TDictMedicalController::ItemCodeIsExist(Tag(), edt_itemcode->text(), medical_id);
    if (taken < 0)
        return refuse(QStringLiteral("保存数据失败！"), nullptr, 1);   // the check could not be made
    if (taken > 0)
        return refuse(QStringLiteral("您输入的项目编码已经存在，请检查！"), edt_itemcode);

    // With "无" the code stays "0" and nothing is looked up. Any other name is resolved by the
    // controller, and an empty result, meaning no code for that name, ends the save before
    // anything is written.
    const QString division = selected(cbb_exec_division_name);
    QString divisionCode = QStringLiteral("0");
    if (division.trimmed() != kNone)
        divisionCode = TDictMedicalController::DivisionCode(division);
    if (divisionCode.trimmed().isEmpty())
        return refuse(QStringLiteral("请选择执行科室！"), cbb_exec_division_name);

    Ttb_dict_medicalEntity item;
    // A change keeps the id of the loaded item, an add gets a fresh GUID.
    item.item_id = Tag() == 1 ? medical_id : NewGUIDStr();
    item.item_code = edt_itemcode->text();
    item.item_name = edt_itemname->text();
    item.py_code = edt_pycode->text();
    item.wb_code = edt_wbcode->text();
    item.item_unit = unit;
    item.item_unit_price = unitPrice;
    // The code is derived from the chosen name, so the two are always stored as a pair.
    item.cost_code = feeitem::CostCodeOf(costName);
    item.cost_name = costName;
    item.is_usable = isUsable;
    item.exec_division_code = divisionCode;
    item.exec_division_name = division;
    item.institution_code = RunConfig.InstitutionCode;
    item.institution_id = RunConfig.InstitutionId;
    // One timestamp serves both cases: Ttb_dict_medicalDao::Add writes only create_time, Update
    // only update_time.
    item.create_time = item.update_time = QDateTime::currentDateTime();
    // A change that matched no row (deleted meanwhile) saved nothing.
    const int written = Tag() == 1 ? TDictMedicalController::ChangeItem(item, medical_id)
                                   : TDictMedicalController::AddItem(item);
    // If the dialog went away during the write, the result is not reported, for there is no form
    // left to refuse on or to clear.
    if (!self)
        return;
    if (written < 1)
        return refuse(QStringLiteral("保存数据失败！"), nullptr, 1);
    ShowMsgBox(QStringLiteral("保存数据成功！"), kCaption, 1, 0);
    if (!self)
        return;
    if (Tag() == 1)
        CloseForm();
    else
        clearForNext();
}

// Prepares the next add. The hidden usable flag and department are not touched, so they carry over
// to the next item. The initials are cleared after the name because the name edit is linked to
// them and may propose new ones.
void Tfrmdict_medical_modify::clearForNext()
{
    edt_itemcode->clear();
    edt_itemname->clear();
    edt_pycode->clear();
    edt_wbcode->clear();
    edt_unit_price->clear();
    edt_create_time->clear();
    cbb_unit->setCurrentIndex(-1);
    cbb_costname->setCurrentIndex(-1);
    edt_itemcode->setFocus();
}
