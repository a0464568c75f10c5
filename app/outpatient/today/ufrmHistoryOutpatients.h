#pragma once
// The finished-visit viewer (门诊就诊 / 历史就诊记录): a visit of the history
// tables shown read-only — the patient header as registered, the case
// history, the signed-in doctor's prescriptions with their lines, the fee
// items, and the sums still to pay and paid. At most one exists: an opener
// frees the one left before creating a new one (Current()).
#include "uFormBase.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;
class QToolButton;
class TDictSearchPanel;
class TPatientHeader;

class TfrmHistoryOutpatients : public TBorderlessDialog {
    Q_OBJECT
public:
    explicit TfrmHistoryOutpatients(QWidget* parent = nullptr);
    ~TfrmHistoryOutpatients() override;
    // The viewer that exists, or none.
    static TfrmHistoryOutpatients* Current();

    // Set by the opener before showing.
    QString outpatient_no;
    QString patient_id;
    QString basic_info_id;
    QString recipe_no; // the prescription whose lines are shown

    QLabel* lbl_title;
    QToolButton* btn_close;
    TDictSearchPanel* pnl_search;
    TPatientHeader* pnl_patient; // its edt_id_number is set by the opener
    QLineEdit* edt_contacts;
    QLineEdit* edt_outpatient_no;
    QTabWidget* pgc;
    QPlainTextEdit* mmo_diagnose_encry;
    QPlainTextEdit* mmo_allergic_history;
    QPlainTextEdit* mmo_complain_encry;
    QPlainTextEdit* mmo_hpc_encry;
    QPlainTextEdit* mmo_past_history_enry;
    QPlainTextEdit* mmo_dispose_enry;
    QListWidget* lbx_recipelist;
    QTableWidget* grd_recipe;
    QTableWidget* grd_item;
    QLabel* lbl_payment;
    QLabel* lbl_payment1;
    QPushButton* btn_exit;

    void pgcClick();
    void lbx_recipelistClick();
    void LoadHistoryVisit();
    void ShowPaymentSums();
    void LoadRecipeList();
    void LoadItemDetail();

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool m_shown = false;
};

// Opens the viewer for a visit, owned by `owner`, modally; an earlier viewer
// is freed first.
void ShowHistoryOutpatients(QWidget* owner, const QString& idNumber, const QString& outpatientNo,
                            const QString& patientId, const QString& basicInfoId);
