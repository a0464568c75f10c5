/*
 * Runs the registration dialog for a new registration, an edit or a refund, as Tag() says. The
 * caller sets the ids and the identity number before showing it; the first show fills the payment
 * list, loads an existing registration and locks the fields for a refund. Division and doctor are
 * picked through one shared search panel, and the code and name of each pick are kept so that
 * saving can tell a pick from typed text. Saving checks the fields, draws an outpatient number if
 * there is none, hands everything to TClincRegController and closes the dialog only on success.
 */
#include "ufrmClincRegEdit.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "uDictSearchPanel.h"
#include "uModalHost.h"
#include "uPatientHeader.h"
#include "uVisitRow.h"
#include "utemp_clinic_regDao.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("操作提示");

// The doctors who can be registered with: a usable fee row, in service.
const char* const kDoctorsWithFee =
    "SELECT o.user_id, o.user_name, o.speciality FROM tb_dict_operator o "
    "JOIN tb_clinc_reg_fee f ON f.user_id = o.user_id "
    "WHERE f.is_usable = 1 AND o.institution_status = '0' AND o.doctor_status = '0'";

} // namespace

TfrmClincRegEdit::TfrmClincRegEdit(QWidget* parent)
    : TBorderlessDialog(parent)
{
    setObjectName(QStringLiteral("frmClincRegEdit"));
    setWindowTitle(QStringLiteral("门诊就诊"));
    SetHouseRole(this, "form");
    resize(900, 560);

    auto* title = new TTitleBar(QStringLiteral("pnl_title"), this);
    lbl_title = title->Title();
    btn_close = title->CloseButton();
    lbl_title->setText(QStringLiteral("登记挂号"));

    // Created before the header, which takes a pointer to it; the division and doctor edits use
    // the same panel.
    pnl_search = new TDictSearchPanel(this);
    pnl_patient = new TPatientHeader(pnl_search, this);

    const auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMinimumHeight(28);
        return e;
    };
    edt_OutpatientNo = edit("edt_OutpatientNo");
    edt_OutpatientNo->setReadOnly(true);
    edt_OutpatientNo->setPlaceholderText(QStringLiteral("系统自动生成"));
    edt_DivisionName = edit("edt_DivisionName");
    edt_AcceptDoctor = edit("edt_AcceptDoctor");
    cbb_payment = new QComboBox(this);
    cbb_payment->setObjectName(QStringLiteral("cbb_payment"));
    cbb_payment->setMinimumHeight(28);
    lbl_amount = new QLabel(QStringLiteral("0.00元"), this);
    lbl_amount->setObjectName(QStringLiteral("lbl_amount"));
    lbl_amount->setFont(HouseFont());

    const auto label = [this](const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setFont(HouseFont());
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    auto* visit = new QGridLayout;
    visit->setHorizontalSpacing(10);
    visit->setVerticalSpacing(12);
    visit->addWidget(label("就诊号"), 0, 0);
    visit->addWidget(edt_OutpatientNo, 0, 1);
    visit->addWidget(label("*就诊科室"), 0, 2);
    visit->addWidget(edt_DivisionName, 0, 3);
    visit->addWidget(label("*接诊医生"), 0, 4);
    visit->addWidget(edt_AcceptDoctor, 0, 5);
    visit->addWidget(label("支付方式"), 1, 0);
    visit->addWidget(cbb_payment, 1, 1);
    visit->addWidget(label("挂号费："), 1, 2);
    visit->addWidget(lbl_amount, 1, 3);
    for (int c : {1, 3, 5}) visit->setColumnStretch(c, 1);

    btn_SaveReg = new QPushButton(QStringLiteral("挂号"), this);
    btn_SaveReg->setObjectName(QStringLiteral("btn_SaveReg"));
    btn_exit = new QPushButton(QStringLiteral("取消"), this);
    btn_exit->setObjectName(QStringLiteral("btn_exit"));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(40);
    buttons->addStretch(1);
    for (QPushButton* b : {btn_SaveReg, btn_exit}) {
        b->setFixedSize(100, 34);
        b->setFont(HouseFont());
        // Enter would press an auto-default button of a dialog; here Enter is meant to move to the
        // next field, see keyPressEvent.
        b->setAutoDefault(false);
        SetHouseRole(b, "button");
        buttons->addWidget(b);
    }
    buttons->addStretch(1);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(30, 20, 30, 20);
    body->setSpacing(16);
    body->addWidget(pnl_patient);
    body->addLayout(visit);
    body->addStretch(1);
    body->addLayout(buttons);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(title);
    root->addLayout(body, 1);

    StyleFormEdits(this);
    StyleFormComboBoxes(this);
    StyleFormDateEdits(this);
    pnl_search->hide();
    // The panel is put in no layout here and is older than the header and the edits. Younger
    // siblings lie on top in Qt, so without raise() it would sit beneath them.
    pnl_search->raise();

    // Both values are read when the callback runs, not now, so it uses the identity number and
    // FBasicInfoId of that moment.
    pnl_patient->OnIdNumberLoad = [this] {
        LoadOutpatientsData(pnl_patient->edt_id_number->text(), FBasicInfoId);
    };
    // QLineEdit has no clicked signal, so the mouse press is caught in eventFilter to open the
    // list.
    edt_DivisionName->installEventFilter(this);
    edt_AcceptDoctor->installEventFilter(this);
    connect(pnl_search, &TDictSearchPanel::RowChosen, this, &TfrmClincRegEdit::rowChosen);
    OnGuardedClick(btn_SaveReg, this, [this] { btn_SaveRegClick(); });
    connect(btn_exit, &QPushButton::clicked, this, &TfrmClincRegEdit::CloseForm);
    connect(btn_close, &QToolButton::clicked, this, &TfrmClincRegEdit::CloseForm);
}

void TfrmClincRegEdit::showEvent(QShowEvent* e)
{
    TBorderlessDialog::showEvent(e);
    // A dialog can get more than one show event. Running FormShow again would empty the payment
    // choice and load over what the user has entered. The flag is set before the call, so a show
    // event during FormShow does not start it twice.
    if (m_shown) return;
    m_shown = true;
    FormShow();
}

void TfrmClincRegEdit::FormShow()
{
    const QPointer<TfrmClincRegEdit> self(this);
    if (!FOutpatientNo.isEmpty()) edt_OutpatientNo->setText(FOutpatientNo);
    cbb_payment->clear();
    if (std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
            QStringLiteral("SELECT dict_name FROM tb_dict_basics WHERE dict_type = ? AND is_usable = 1 ORDER BY sort"), 0,
            {QStringLiteral("收款方式")})) {
        while (q->next()) cbb_payment->addItem(q->value(0).toString());
        DataVisit()->CloseDataSet(q.get());
    }
    // The first item added to an empty combo box becomes current by itself. Clearing that makes
    // the payment method a deliberate choice, and saving refuses an index below zero.
    cbb_payment->setCurrentIndex(-1);
    switch (Tag()) {
    case rmEdit: lbl_title->setText(QStringLiteral("修改挂号")); break;
    case rmRefund: lbl_title->setText(QStringLiteral("挂号退费")); break;
    default: lbl_title->setText(QStringLiteral("登记挂号")); break;
    }
    btn_SaveReg->setText(Tag() == rmRefund ? QStringLiteral("退费") : QStringLiteral("挂号"));
    // A new registration has nothing stored to load. This runs before the identity number is
    // handled below, so that step sees whatever the load left in the edit.
    if (Tag() == rmEdit || Tag() == rmRefund)
        LoadOutpatientsData(pnl_patient->edt_id_number->text(), FBasicInfoId);
    if (!pnl_patient->edt_id_number->text().isEmpty()) {
        pnl_patient->edt_id_numberExit();
        // The dialog may be gone when edt_id_numberExit returns; no member may be used after that
        // without this test.
        if (!self) return;
    }
    if (Tag() == rmRefund) {
        // The refund shows the registration read-only.
        for (QWidget* w : findChildren<QWidget*>()) {
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                qobject_cast<QDateEdit*>(w))
                w->setEnabled(false);
        }
        // findChildren goes through all levels and QAbstractButton covers each kind of button, so
        // the loop has disabled these three as well. They are needed to confirm the refund or
        // leave the dialog.
        btn_SaveReg->setEnabled(true);
        btn_exit->setEnabled(true);
        btn_close->setEnabled(true);
    }
}

bool TfrmClincRegEdit::LoadOutpatientsData(const QString& AidNumber, const QString& AbasicInfoId)
{
    return TClincRegController::LoadOutpatientsData(this, AidNumber, AbasicInfoId, FOutpatientNo);
}

void TfrmClincRegEdit::SetChosenDivision(const QString& code, const QString& name)
{
    // Code, remembered name and shown text are set together. With the edit alone changed, the text
    // would differ from m_chosenDivision and saving would refuse it as not chosen.
    DivisionCode = code;
    m_chosenDivision = name;
    edt_DivisionName->setText(name);
}

void TfrmClincRegEdit::SetChosenDoctor(const QString& userId, const QString& name)
{
    FDoctorUserId = userId;
    m_chosenDoctor = name;
    edt_AcceptDoctor->setText(name);
}

void TfrmClincRegEdit::ShowAmount(TDecimal amount)
{
    // FAmount is what gets saved and the label is only its display, so both are changed here
    // together.
    FAmount = amount;
    lbl_amount->setText(amount.toDisplay() + QStringLiteral("元"));
}

bool TfrmClincRegEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == edt_DivisionName) edt_DivisionNameClick();
        else if (watched == edt_AcceptDoctor) edt_AcceptDoctorClick();
    }
    // The press is passed on, so the edit still gets its focus and cursor; the filter only adds
    // opening the list.
    return TBorderlessDialog::eventFilter(watched, event);
}

void TfrmClincRegEdit::keyPressEvent(QKeyEvent* e)
{
    // Enter moves on to the next field (the search panel handles its own).
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !pnl_search->isAncestorOf(focusWidget())) {
        // Returning here keeps Enter from the base class. With no focus widget, isAncestorOf gets
        // a null pointer and gives false, so Enter moves on in that case too.
        focusNextChild();
        return;
    }
    TBorderlessDialog::keyPressEvent(e);
}

void TfrmClincRegEdit::edt_DivisionNameClick()
{
    // The object name tells rowChosen later which edit the pick was for. Only divisions whose name
    // is the speciality of at least one doctor from kDoctorsWithFee are listed, so each one
    // offered has a doctor to choose.
    pnl_search->ShowSqlPanel(
        edt_DivisionName->objectName(),
        QStringLiteral("SELECT DISTINCT b.dict_id, b.dict_name, b.dict_code, b.py_code, b.wb_code FROM tb_dict_basics b "
                       "WHERE b.dict_name IN (SELECT d.speciality FROM (") +
            QString::fromLatin1(kDoctorsWithFee) + QStringLiteral(") AS d) ORDER BY b.dict_code"));
}

void TfrmClincRegEdit::edt_AcceptDoctorClick()
{
    // The doctor list is filtered by the division's text, so an empty one would match no division.
    if (edt_DivisionName->text().isEmpty()) {
        refuse(QStringLiteral("请先选择就诊科室！"), 3, edt_DivisionName);
        return;
    }
    // The aliases give the doctors the same five column names as the division list, so one panel
    // can show both. The doctor's user_id therefore comes back as dict_id.
    pnl_search->ShowSqlPanel(edt_AcceptDoctor->objectName(),
                             QStringLiteral("SELECT DISTINCT d.user_id AS dict_id, d.user_name AS dict_name, "
                                            "d.user_id AS dict_code, '' AS py_code, '' AS wb_code FROM (") +
                                 QString::fromLatin1(kDoctorsWithFee) +
                                 QStringLiteral(") AS d WHERE d.speciality = ? ORDER BY d.user_name"),
                             {edt_DivisionName->text()});
}

void TfrmClincRegEdit::rowChosen(const QString& control)
{
    if (control == edt_AcceptDoctor->objectName()) {
        FDoctorUserId = pnl_search->CurrentValue(QStringLiteral("dict_id")).toString();
        m_chosenDoctor = pnl_search->dict_name;
        // The fee belongs to the doctor, not the division, so it is looked up only when a doctor
        // is picked.
        ShowAmount(TDecimal::fromString(TClincRegController::GetAmount(FDoctorUserId)));
    } else if (control == edt_DivisionName->objectName()) {
        DivisionCode = pnl_search->dict_code;
        m_chosenDivision = pnl_search->dict_name;
        // A doctor belongs to one speciality, so a different division drops the doctor's text, id
        // and remembered name. Picking the division already in the edit keeps them.
        if (pnl_search->dict_name != edt_DivisionName->text()) {
            edt_AcceptDoctor->clear();
            FDoctorUserId.clear();
            m_chosenDoctor.clear();
        }
    }
}

bool TfrmClincRegEdit::refuse(const QString& message, int icon, QWidget* focus)
{
    const QPointer<TfrmClincRegEdit> self(this);
    ShowMsgBox(message, kCaption, 1, icon);
    // False means the dialog was destroyed while the message was open; focus is one of its widgets
    // and must not be touched then.
    if (!self) return false;
    if (focus) focus->setFocus();
    return true;
}

void TfrmClincRegEdit::btn_SaveRegClick()
{
    TPatientHeader* h = pnl_patient;
    // A refund skips these checks, as its fields are locked and the user could not correct them.
    if (Tag() != rmRefund) {
        // 1-5: identity number (an empty one becomes ten random digits, not
        // checked further), name, birth date, age.
        if (auto r = h->CheckIdentityForSave()) return void(h->Refuse(*r));
        // 6, 7: chosen from their lists (the loaded registration's count).
        if (edt_DivisionName->text().isEmpty() || DivisionCode.isEmpty() || edt_DivisionName->text() != m_chosenDivision)
            return void(refuse(QStringLiteral("请输入就诊科室！"), 3, edt_DivisionName));
        // Typing over a pick leaves the id set, so the names are compared as well: with doctor A
        // picked and the edit changed to AB, the id is still that of A, but AB differs from A and
        // is refused.
        if (edt_AcceptDoctor->text().isEmpty() || FDoctorUserId.isEmpty() || edt_AcceptDoctor->text() != m_chosenDoctor)
            return void(refuse(QStringLiteral("请输入接诊医生！"), 3, edt_AcceptDoctor));
        // 8-14: stature, weight, the dictionaries, the phone number.
        if (auto r = h->CheckPersonalForSave()) return void(h->Refuse(*r));
    }
    // 15. The payment method and its code.
    const QString payName = cbb_payment->currentIndex() < 0 ? QString() : cbb_payment->currentText();
    // The combo box holds names only, so the code is looked up at saving. If a name occurs twice,
    // the one with the lowest sort counts. No selection and no code found end in the same refusal
    // below.
    const QString payCode =
        payName.isEmpty()
            ? QString()
            : TClincRegController::ScalarText(QStringLiteral("SELECT dict_code FROM tb_dict_basics WHERE dict_type = ? AND dict_name = ? AND "
                                    "is_usable = 1 ORDER BY sort LIMIT 1"),
                     {QStringLiteral("收款方式"), payName});
    if (payCode.isEmpty()) return void(refuse(QStringLiteral("请选择支付方式！"), 3, cbb_payment));

    const QString okText = Tag() == rmEdit ? QStringLiteral("修改成功！")
                           : Tag() == rmRefund ? QStringLiteral("退费成功！")
                                               : QStringLiteral("挂号成功！");
    const QString failText = Tag() == rmEdit ? QStringLiteral("修改失败！")
                             : Tag() == rmRefund ? QStringLiteral("退费失败！")
                                                 : QStringLiteral("挂号失败！");
    // 16. The outpatient number of a new visit; none drawn, nothing saved.
    if (FOutpatientNo.isEmpty()) {
        // Drawn only after the checks have passed, so a refused form uses up no number. It stays
        // in FOutpatientNo, so another try after a failed save takes the same number.
        FOutpatientNo = GetSerialNo(QStringLiteral("MZ"));
        if (FOutpatientNo.isEmpty()) return void(refuse(failText, 0, nullptr));
        edt_OutpatientNo->setText(FOutpatientNo);
    }
    // 17-19.
    btn_SaveReg->setEnabled(false);
    TRegSave save;
    save.Tag = Tag();
    save.patient = h->Values();
    save.FAmount = FAmount;
    save.DivisionCode = DivisionCode;
    save.DivisionName = edt_DivisionName->text();
    save.PaymentCode = payCode;
    save.PaymentName = payName;
    save.AcceptDoctor = edt_AcceptDoctor->text();
    // Filled by position: the first three are texts, so swapping two of them would still compile
    // but mix up the ids.
    TRegVisitIds ids{FOutpatientNo, FPatientId, FBasicInfoId, Flocal_flag};
    const bool saved = TClincRegController::SaveRegistration(save, &ids);
    // Copied back whatever the result, so that another try after a failure starts from the ids
    // SaveRegistration left in the structure.
    FPatientId = ids.FPatientId;
    FBasicInfoId = ids.FBasicInfoId;
    const QPointer<TfrmClincRegEdit> self(this);
    ShowMsgBox(saved ? okText : failText, kCaption, 1, 0);
    if (!self) return;
    // Off during the save and until the message is closed, so a second press cannot start another
    // save. After a failure the dialog stays open with its entries and the button can be used
    // again.
    btn_SaveReg->setEnabled(true);
    if (saved) done(mrOk);
}
