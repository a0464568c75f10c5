#pragma once
// The visit form (门诊就诊): the modal dialog in which the doctor holds one
// outpatient visit. The patient header on top (the registration's header and
// the contact person), the page control `pgc` below it with the case history
// on its first page, and the bottom bar with "取消".
//
// Openers create the form, set its fields and show it modally:
// - a stored visit: Tag 1, the identity number into pnl_patient's
//   edt_id_number, OutpatientNo, PatientId, BasicInfoId, operator_code and
//   RegDoctor;
// - a quick visit: Tag 0 and nothing else; the first save creates the visit.
//
// The save (保存病历) checks the header and the case history, draws the
// numbers a new visit needs and writes the visit in one transaction
// (TOutpatientsController::SaveVisit). Closing asks to save a changed case
// history or header; a save the user asked for that is refused or fails
// keeps the form open with the edits.
#include "WindowMessages.h"
#include "uFormBase.h"
#include "uHealthPage.h"
#include "uIDataVisit.h"
#include "uOutpatientsController.h"

#include <QPlainTextEdit>

class QLabel;
class QLineEdit;
class QListWidget;
class QStandardItemModel;
class QTableView;
class QPushButton;
class QTabWidget;
class QToolButton;
class TDictSearchPanel;
class TPatientHeader;

// A memo that keeps at most MaxLength characters (typed or pasted).
class TLimitedMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    TLimitedMemo(const char* name, int maxLength, QWidget* parent);
    int MaxLength() const { return m_max; }

private:
    void cut();
    int m_max;
};

class TfrmOutpatients : public TBorderlessDialog, public IHealthPageHost {
    Q_OBJECT
public:
    explicit TfrmOutpatients(QWidget* parent = nullptr);

    // Set by the opener (a stored visit) or by the first save.
    QString OutpatientNo;
    QString PatientId;
    QString BasicInfoId;
    int local_flag = 1;
    // Set by the visit list: the login of the user who registered the
    // patient row and of the registration's doctor.
    QString operator_code;
    QString RegDoctor;
    // The visit is shown read-only (the institution head looking at a
    // sub-account's visit); decided once at the first show.
    bool is_LegalShowMode = false;
    // The health pages (pgc pages 5-7) read the read-only mode from here.
    bool LegalShowMode() const override { return is_LegalShowMode; }

    QLabel* lbl_title;
    QToolButton* btn_close;
    TDictSearchPanel* pnl_search;
    TPatientHeader* pnl_patient;
    QLineEdit* edt_contacts;
    QLineEdit* edt_OutpatientNo;
    QTabWidget* pgc;
    QPushButton* btn_exit;

    // The case-history page (pgc page 0).
    TLimitedMemo* mmo_complain_encry;
    TLimitedMemo* mmo_dispose_enry;
    TLimitedMemo* mmo_diagnose_encry;       // read-only: chosen from the ICD list
    TLimitedMemo* mmo_hpc_encry;
    TLimitedMemo* mmo_past_history_enry;
    TLimitedMemo* mmo_allergic_history;
    TLimitedMemo* mmo_tcm_diagnosis4;
    TLimitedMemo* mmo_tcm_diagnosis;        // read-only: chosen from the ICD list
    TLimitedMemo* mmo_health_checkup_encry;
    TLimitedMemo* mmo_treat_opinion;
    TLimitedMemo* mmo_treatment_plan_encry; // hidden: set by templates only
    QToolButton* btn1;                      // other diagnoses from the ICD list
    QToolButton* btn_add2;                  // main diagnosis from the ICD list
    QToolButton* btn_tcm_diagnosis;         // Chinese-medicine diagnosis from the ICD list
    QPushButton* btn_selectTemplate;
    QPushButton* btn_saveTemplate;
    QPushButton* btn_SaveCaseHistory;
    // The prescription page (pgc page 1): the visit's prescriptions, the
    // lines of the chosen one, and the editors.
    QListWidget* lbx_recipelist;
    QTableView* cxgrdbtblvwTasks;
    QStandardItemModel* qry_recipe_detail; // what the grid shows of the lines
    QPushButton* btn_add_recipe;
    QPushButton* btn_add_chinese_recipe;
    QPushButton* btn_up_recipe;
    QPushButton* btn_DeleteRecipe;
    // The panels of the fee pages (pgc pages 2-4) and of the health pages (5-7).
    QWidget* pnl12;
    QWidget* pnl11;
    QWidget* pnl5;
    QWidget* pnl_SignsHistory;
    QWidget* pnl_HealthCheckup;
    QWidget* scpnl_MedicalHistory;
    // The prescription chosen in the list or in the lines grid.
    QString FRecipeNo;
    // The bottom bar: amounts to pay and paid, and the charge.
    QLabel* lbl_payment;
    QLabel* lbl_payment1;
    QPushButton* btn_clinic_cost;

    // 保存病历: the checks in their order, then the save of the whole visit.
    // True when the visit was saved.
    bool btn_SaveCaseHistoryClick();
    // The questions at closing; false keeps the form open (a save the user
    // asked for was refused or failed).
    bool FormCloseQuery();

    // The ICD lists of the three diagnosis fields.
    void mmo_diagnose_encryDblClick();
    void mmo_dispose_enryDblClick();
    void mmo_tcm_diagnosisDblClick();
    // Case-history templates.
    void btn_selectTemplateClick();
    void btn_saveTemplateClick();
    // 添加西医处方 / 添加中医处方: the visit must be ready; the editor opens
    // for a visit with a saved case history; then the list is read again.
    void btn_add_recipeClick();
    void btn_add_chinese_recipeClick();
    // 修改处方 (and a double click in the list): the checks in their order,
    // then the editor of the prescription's kind.
    void btn_up_recipeClick();
    // 删除处方: the checks, the question, the delete of the prescription.
    void btn_DeleteRecipeClick();
    // The visit's prescriptions into the list, the first one chosen.
    void LoadRecipeList();
    void lbx_recipelistClick();
    void cxgrdbtblvwTasksCellClick(int row);
    // Message 2030 from a fee page: an item was added (WParam 0) or deleted (1).
    qintptr AddandDeleteExaminationMsg(const platform::WindowMessage& m);
    // The form's window, to which the fee pages send message 2030.
    platform::WindowHandle Handle() const { return m_window.handle(); }

    // 收费: the charge window for the visit's unpaid lines.
    void btn_clinic_costClick();

    // Fills the header and (Tag 1) the case history from the stored visit.
    bool LoadOutpatientsData(const QString& AidNumber, const QString& AOutpatientNo, const QString& AbasicInfoId);
    // The visit's amounts to pay and paid, into lbl_payment and lbl_payment1.
    void UpdatePaymentAmount();
    // The current page is refreshed as on a page change; the health pages
    // (5 vital signs, 6 checkup reports, 7 medical history) are made on
    // their first showing with the header's identity number.
    void pgcClick();

    // The page's eleven texts, and the page filled from them.
    TCaseHistoryInput CaseHistoryValues() const;
    void SetCaseHistory(const TCaseHistoryInput& c);
    // The header's values as the patient row stores them (contact person included).
    TRegPatientInput PatientValues() const;

    void done(int r) override;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    QWidget* buildCaseHistoryPage();
    // The ICD list of one type; the chosen name, empty when none was chosen.
    QString chooseDiagnosis(int icdType, const QString& current);
    // Shows the message (as the header shows its refusals) and focuses the
    // field; false when the form was closed meanwhile.
    bool refuse(const QString& message, int icon, QWidget* focus);
    // The stored texts differ from the form's: the case history, the header.
    bool caseHistoryChanged() const;
    bool patientChanged() const;

    QWidget* buildRecipePage();
    // The lines of FRecipeNo into the grid (none for an empty number).
    void showRecipeLines();
    // The fee page of the show type in its panel, made once.
    void ensureFeePage(QWidget* panel, int showType);
    // The editor of a prescription; afterwards the list and the amounts.
    void openRecipeEditor(bool chinese, const QString& recipeNo);

    TQuery qry_recipe_lines;
    platform::WindowRegistration m_window;
    bool m_shown = false;
    bool m_closing = false;
};
