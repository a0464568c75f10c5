/*
 * Edits the fee of one doctor in a modal dialog. The caller sets Tag, and crfId for a change,
 * before showing it, because showEvent uses them to choose the title and to load the stored row.
 * While the user types, eventFilter lets amountKeyAccepted judge the keys of the amount field;
 * btn_saveClick then checks the whole form again, finds the user id behind the doctor's name and
 * hands a filled entity to TClincRegFeeController. A refused check shows a message, puts the focus
 * on the field concerned and writes nothing.
 */
#include "ufrmClincRegFeeModify.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "uClincRegFeeController.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("操作提示");

// The stored amount as the fee field shows it: no trailing zeros ("12",
// "12.5", "0.05").
QString amountText(const TDecimal& d)
{
    QString s = d.toString();
    // The test for a point protects whole numbers: "100" has none and keeps its zeros, while
    // "12.00" shrinks to "12.0", "12." and then "12", where the loop ends.
    while (s.contains(QLatin1Char('.')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char('.'))))
        s.chop(1);
    return s;
}

} // namespace

TfrmClincRegFeeModify::TfrmClincRegFeeModify(QWidget* parent)
    : TBorderlessDialog(parent)
{
    setObjectName(QStringLiteral("frmClincRegFeeModify"));
    SetHouseRole(this, "form");
    resize(460, 330);

    auto* title = new TTitleBar(QStringLiteral("pnl_title"), this);
    lbl_title = title->Title();
    btn_close = title->CloseButton();

    cbb_doctor = new QComboBox(this);
    cbb_doctor->setObjectName(QStringLiteral("cbb_doctor"));
    cbb_doctor->setEditable(true);
    // The doctor's name can be typed, but Enter must not add the typed text to the list of
    // doctors.
    cbb_doctor->setInsertPolicy(QComboBox::NoInsert);
    edt_costName = new QLineEdit(this);
    edt_costName->setObjectName(QStringLiteral("edt_costName"));
    edt_amount = new QLineEdit(this);
    edt_amount->setObjectName(QStringLiteral("edt_amount"));
    // Ten characters hold the longest amount in the pattern of btn_saveClick: seven digits, the
    // point and two decimals, as in "1234567.89".
    edt_amount->setMaxLength(10);
    cbb_is_usable = new QComboBox(this);
    cbb_is_usable->setObjectName(QStringLiteral("cbb_is_usable"));

    auto* form = new QFormLayout;
    form->setContentsMargins(40, 25, 40, 10);
    form->setHorizontalSpacing(16);
    form->setVerticalSpacing(16);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const struct {
        const char* label;
        QWidget* field;
    } rows[] = {{"医生姓名", cbb_doctor}, {"费用类别", edt_costName}, {"*单价/次", edt_amount}, {"是否可用", cbb_is_usable}};
    for (const auto& r : rows) {
        auto* l = new QLabel(QString::fromUtf8(r.label), this);
        l->setFont(HouseFont());
        r.field->setMinimumHeight(30);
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

    StyleFormEdits(this);
    StyleFormComboBoxes(this);
    StyleFormComboEdits(this);
    cbb_is_usable->addItems({QStringLiteral("是"), QStringLiteral("否")});
    const QStringList doctors = TClincRegFeeController::DoctorNames();
    if (!doctors.isEmpty())
        cbb_doctor->addItems(doctors);
    // Adding items to an empty combo box selects the first one. Clearing the selection makes the
    // user name a doctor, since btn_saveClick refuses an empty name.
    cbb_doctor->setCurrentIndex(-1);

    edt_amount->installEventFilter(this);
    connect(btn_save, &QPushButton::clicked, this, &TfrmClincRegFeeModify::btn_saveClick);
    connect(btn_exit, &QPushButton::clicked, this, &TfrmClincRegFeeModify::CloseForm);
    connect(btn_close, &QToolButton::clicked, this, &TfrmClincRegFeeModify::CloseForm);
}

void TfrmClincRegFeeModify::showEvent(QShowEvent* e)
{
    TBorderlessDialog::showEvent(e);
    // These defaults serve both modes. For a change, the stored row overwrites the usable flag
    // further down; without a row they stay.
    cbb_is_usable->setCurrentText(QStringLiteral("是"));
    edt_costName->setText(QStringLiteral("挂号费"));
    edt_costName->setEnabled(false);
    if (Tag() == 0) {
        lbl_title->setText(QStringLiteral("添加挂号费"));
        return;
    }
    lbl_title->setText(QStringLiteral("修改挂号费"));
    if (crfId.trimmed().isEmpty())
        return;
    const std::unique_ptr<Ttb_clinc_reg_feeEntity> row = TClincRegFeeController::QueryBycrf_id(crfId);
    if (!row)
        return;
    if (!row->user_id.isEmpty()) {
        const QString name = TClincRegFeeController::QueryUserNameByUserId(row->user_id);
        // The combo box is editable, so this sets the text even when the name is not among its
        // items.
        if (!name.isEmpty())
            cbb_doctor->setCurrentText(name);
    }
    edt_amount->setText(amountText(row->amount));
    // A stored value other than 1 is shown as 否, and saving then writes it back as 0.
    cbb_is_usable->setCurrentText(row->is_usable == 1 ? QStringLiteral("是") : QStringLiteral("否"));
}

// Decides whether one typed character may enter the amount. When the whole text is selected the
// character replaces it, so the old content no longer counts: "." is refused after "12.5" but
// accepted when "12.5" is selected.
bool TfrmClincRegFeeModify::amountKeyAccepted(const QString& typed) const
{
    if (typed.size() != 1)
        return false;
    const QChar c = typed[0];
    const QString text = edt_amount->text();
    const bool allSelected = !text.isEmpty() && edt_amount->selectedText() == text;
    if (c == QLatin1Char('.'))
        return allSelected || !text.contains(QLatin1Char('.'));
    // isDigit also accepts digits of other scripts and full-width ones; the limit of 128 leaves
    // just 0 to 9.
    if (c.isDigit() && c.unicode() < 128)
        return allSelected || IsMoney(text + c);
    return false;
}

bool TfrmClincRegFeeModify::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edt_amount) {
        if (event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            // Returning false passes the key on to the field. Without these cases editing and
            // moving keys would reach amountKeyAccepted, which refuses them because they carry no
            // digit or point.
            switch (k->key()) {
            case Qt::Key_Backspace:
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
                return false;
            default:
                break;
            }
            if (k->matches(QKeySequence::Copy))
                return false;
            // True swallows the key. Ctrl+V ends here too, as its text is neither a digit nor a
            // point.
            return !amountKeyAccepted(k->text());
        }
        // Leaving the field with "12." turns it into "12", because the pattern in btn_saveClick
        // wants a digit after the point. The event still goes on to the base class.
        if (event->type() == QEvent::FocusOut) {
            const QString t = edt_amount->text();
            if (t.endsWith(QLatin1Char('.')))
                edt_amount->setText(t.left(t.size() - 1));
        }
    }
    return TBorderlessDialog::eventFilter(watched, event);
}

void TfrmClincRegFeeModify::refuse(const QString& msg, QWidget* focus)
{
    // The dialog can be destroyed while the message is open, and the field to focus would go with
    // it, so self guards both.
    QPointer<TfrmClincRegFeeModify> self(this);
    ShowMsgBox(msg, kCaption, 1, 0);
    if (self && focus)
        focus->setFocus();
}

void TfrmClincRegFeeModify::btn_saveClick()
{
    const QString doctor = cbb_doctor->currentText().trimmed();
    if (doctor.isEmpty())
        return refuse(QStringLiteral("请选择医生！"), cbb_doctor);
    const QString amount = edt_amount->text().trimmed();
    if (amount.isEmpty())
        return refuse(QStringLiteral("请输入单价！"), edt_amount);
    if (!amount.contains(QLatin1Char('.'))) {
        // Eight digits in a row are refused: "1234567" passes, "12345678" does not.
        if (amount.contains(QRegularExpression(QStringLiteral("\\d{8}"))))
            return refuse(QStringLiteral("单价输入不正确,不能超过八位数，请重输！"), edt_amount);
    } else if (!amount.contains(QRegularExpression(QStringLiteral("\\d{1,7}\\.\\d{1,2}")))) {
        // A point needs a digit on both sides, so ".5" and "12." are refused while "0.5" passes.
        return refuse(QStringLiteral("单价输入不正确，请重输！"), edt_amount);
    }
    bool ok = false;
    const TDecimal fee = TDecimal::fromString(amount, &ok);
    if (!ok)
        return refuse(QStringLiteral("单价输入不正确，请重输！"), edt_amount);
    const int isUsable = cbb_is_usable->currentText() == QStringLiteral("是") ? 1 : 0;
    // A name without a usable operator row names no doctor: a fee without
    // one could serve no registration.
    const QString userId = TClincRegFeeController::QueryUserIdByUserName(doctor);
    if (userId.isEmpty())
        return refuse(QStringLiteral("请选择医生！"), cbb_doctor);
    if (TClincRegFeeController::UserIDIsExist(Tag(), userId, crfId))
        return refuse(QStringLiteral("当前医生的挂号费已存在，请检查！"), cbb_doctor);

    Ttb_clinc_reg_feeEntity row;
    // A new row gets a fresh key; a change keeps the key it was opened with.
    row.crf_id = Tag() == 1 ? crfId : NewGUIDStr();
    row.user_id = userId;
    row.amount = fee;
    row.is_usable = isUsable;
    // Create and update fields are both filled here for either mode. The statements in
    // Ttb_clinc_reg_feeDao pick the pair they need.
    row.create_time = row.update_time = QDateTime::currentDateTime();
    row.create_user = row.update_user = RunConfig.NowDoctor_UserName;
    row.institution_id = RunConfig.InstitutionId;
    const int written = Tag() == 1 ? TClincRegFeeController::Update(row, crfId) : TClincRegFeeController::Add(row);

    QPointer<TfrmClincRegFeeModify> self(this);
    if (written < 1) {
        ShowMsgBox(QStringLiteral("保存失败！"), kCaption, 1, 1);
        return;
    }
    ShowMsgBox(QStringLiteral("保存成功！"), kCaption, 1, 0);
    if (!self)
        return;
    // After a change the dialog is done. After an add it stays open with just the amount emptied,
    // so the next doctor's fee can be entered at once.
    if (Tag() == 1)
        CloseForm();
    else
        edt_amount->clear();
}
