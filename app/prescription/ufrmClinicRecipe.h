#pragma once
// The Western prescription editor (添加处方 / 修改处方): at most five drug
// lines. For each line the doctor picks a drug and fills single dose, dose
// unit, usage, frequency, days and dispensing unit; the editor proposes
// price and quantity, checks the unexpired stock (clinic visits only) and
// keeps the lines in its working table until the prescription is saved.
//
// 保存处方 writes the prescription through TRecipeWriter in one
// transaction and closes; closing with unsaved changes asks first. 选择模板
// replaces the lines by a Western template's (the stored lines go at the next
// save), 存为模板 keeps the lines as a personal template.
//
// Opened by the visit form: set outpatient_no, PatientId, Tag (0 new, 1
// change), local_flag, Diagnostic, IdNumber and for a change RecipeNo; show
// it modally; free it.
#include "uClinicRecipeController.h"
#include "uFormBase.h"
#include "uTbDictDrug.h"

#include <QMutex>
#include <QStringList>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;
class TDictSearchPanel;

class TfrmClinicRecipe : public TBorderlessDialog, public TClinicRecipeEditorData {
    Q_OBJECT
public:
    explicit TfrmClinicRecipe(QWidget* parent = nullptr);
    ~TfrmClinicRecipe() override;

    // The line loaded into the fields for a change; empty for a new line.
    QString NowSelectRecipeDetailId;
    // The drug of the line being entered or changed (owned).
    std::unique_ptr<TTbDictDrug> NowSelectDrugInfo;

    // Ids of lines removed from a prescription already saved (Tag 1).
    const QStringList& DeletedDetailIds() const { return FDeleteDetailList; }
    int DrugCount() const { return iMaxDrugNum; }

    void ShowDictPanel(const QString& controlName, const QString& dictType);
    void UpdateDrugCountLabel();
    bool CheckInput();
    // The stock check of the current fields (quantity, lb_fydw, the drug).
    bool CheckStock();
    QString getSumDrugCount();
    void btn_AddDrug();
    void btn_UpdateDrug();
    void btn_SaveDrugClick();
    void btn_DeleteDrugClick();
    void ClearInput();
    // The drug lookup and the fields filled from the chosen drug.
    void DrugPick();
    // A row of the grid loaded into the fields.
    void SelectLine(int row);

    // 保存处方: true when the prescription was saved (the form then closes).
    bool btn_SaveRecipeClick();
    void btn_SelectTemplateClick();
    // 存为模板 (the template editor: 保存).
    virtual void btn_SaveTemplateClick();
    // The lines of the working table as JSON text (empty without lines).
    QString LinesSnapshot() const;
    // Appends one line per entry of a stored Western template's content,
    // priced at today's price of the line's unit (0 when the drug is gone).
    void AppendTemplateLines(const QString& content);
    // The close-time question: whether a close runs it.
    bool AskOnClose() const { return m_askOnClose; }

    QString FOldList; // the lines when shown
    QString FNewList; // the lines when closed

    QLabel* lbl_title;
    QToolButton* btn_close;
    QTableView* grid_detail;
    QLineEdit* edt_drug_name;
    QToolButton* btn1;
    QLineEdit* edt_specification;
    QLineEdit* edt_unit_measure;
    QLineEdit* edtdose_unit;
    QLineEdit* edt_carry_out_unit;
    QLineEdit* edt_drug_usage;
    QLineEdit* edt_drug_in_time;
    QLineEdit* edt_drug_use_day;
    QComboBox* cbb_dw;
    QLabel* lb_fydw;
    QLineEdit* edt_drug_unit_price;
    QLineEdit* edt_drug_count;
    QLabel* lbl_MaxDrugNum;
    TDictSearchPanel* pnl_search;
    QPushButton* btn_SaveDrug;
    QPushButton* btn_DeleteDrug;
    QPushButton* btn_SaveRecipe;
    QPushButton* btn_cancel;
    QPushButton* btn_SelectTemplate;
    QPushButton* btn_SaveTemplate;

    void done(int r) override;

protected:
    // Template mode (the template editor): no save of a prescription, no
    // close-time question.
    TfrmClinicRecipe(QWidget* parent, bool templateMode);
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    virtual void FormShow();
    // The table's rows and the fields emptied; the line count shown again.
    void EmptyLines();
    const bool m_templateMode;
    TMemTable* m_table;
    QMutex gLocker;

private:
    // The columns every new line gets from the prescription and the
    // signed-in user (number, institution, times, flags).
    void fillLineDefaults(Ttemp_clinic_recipe_detailEntity& d) const;
    void unitChanged();
    void recompute();
    void quantityChanged();
    void fillUnitList(const QString& select, bool selectFirst);
    // Builds the line into the buffer; false (message shown) when a number
    // cannot be read.
    bool buildLine(bool isNew);
    bool readNumbers(TDecimal* price, TDecimal* count, TDecimal* dose, int* days, int* quantity);
    int rowOfDetail(const QString& id) const;
    bool keyAllowed(QLineEdit* edit, QKeyEvent* k) const;

    TQuery m_spare;
    int iMaxDrugNum = 0;
    QStringList FDeleteDetailList;
    std::unique_ptr<Ttemp_clinic_recipe_detailEntity> NowSelectRecipeDetail;
    QString dict_code, dict_name;
    bool m_handlersDetached = false;
    bool m_shown = false;
    bool m_askOnClose = true;
    bool m_asking = false;
};
