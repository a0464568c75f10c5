#pragma once
// The registration dialog (门诊就诊): registers a patient for a visit (Tag 0),
// changes a registration (Tag 1) or refunds its fee (Tag 2). It collects the
// patient header, the department and doctor (chosen from their lists), the
// payment method, shows the doctor's fee, and saves through
// TClincRegController in one transaction.
#include "uClincRegController.h"
#include "uFormBase.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TDictSearchPanel;
class TPatientHeader;

class TfrmClincRegEdit : public TBorderlessDialog {
    Q_OBJECT
public:
    explicit TfrmClincRegEdit(QWidget* parent = nullptr);

    // Set by the list before showing (edit, refund), or by the save.
    QString FOutpatientNo;
    QString FPatientId;
    QString FBasicInfoId;
    QString FRegisterId;
    // The doctor and department chosen from their lists.
    QString FDoctorUserId;
    TDecimal FAmount;
    int Flocal_flag = 1;
    QString DivisionCode;

    QLabel* lbl_title;
    QToolButton* btn_close;
    TPatientHeader* pnl_patient;
    QLineEdit* edt_OutpatientNo;
    QLineEdit* edt_DivisionName;
    QLineEdit* edt_AcceptDoctor;
    QComboBox* cbb_payment;
    QLabel* lbl_amount;
    QPushButton* btn_SaveReg;
    QPushButton* btn_exit;
    TDictSearchPanel* pnl_search;

    // The list openers of department and doctor.
    void edt_DivisionNameClick();
    void edt_AcceptDoctorClick();
    // Checks the fields in order and saves; see the .cpp for the steps.
    void btn_SaveRegClick();

    // Fills the form from the patient's newest stored visit and the
    // registration FRegisterId (TClincRegController::LoadOutpatientsData).
    bool LoadOutpatientsData(const QString& AidNumber, const QString& AbasicInfoId);

    // The department and doctor loaded with a registration count as chosen.
    void SetChosenDivision(const QString& code, const QString& name);
    void SetChosenDoctor(const QString& userId, const QString& name);
    void ShowAmount(TDecimal amount);

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void rowChosen(const QString& control);
    // Shows the message; focuses the field when the form still exists.
    // False when the form was closed meanwhile.
    bool refuse(const QString& message, int icon, QWidget* focus);

    bool m_shown = false;
    QString m_chosenDivision;   // name of the department chosen last
    QString m_chosenDoctor;     // name of the doctor chosen last
};
