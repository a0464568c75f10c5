#pragma once
// The dialog that adds a drug taken from the cloud library (Tag 0) or edits
// one (Tag 1, drug_id). It edits the drug record of the page's view model.
#include "uDrugCheckTable.h"
#include "uFormBase.h"

#include <QHash>
#include <QString>

#include <vector>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TDictSearchPanel;
class TDrugController;

class TdrugModifyForm : public TBorderlessDialog {
    Q_OBJECT
public:
    explicit TdrugModifyForm(TDrugController* controller, QWidget* parent = nullptr);
    ~TdrugModifyForm() override;

    TDrugController* FdrugModifyController;
    QString drug_id;
    QHash<QString, QString> FdrugDict;   // dictionary name -> code
    QString dict_code, dict_name;

    QLabel* lbl_title;
    QToolButton* btn_close;
    QGroupBox* grp_basic;
    QLineEdit* edt_drug_code;
    QLineEdit* edt_drug_name;
    QLineEdit* edt_drug_alias;
    QLineEdit* edt_py_code;
    QLineEdit* edt_wb_code;
    QLineEdit* edt_cost_name;
    QLineEdit* edt_type_name;
    QLineEdit* edt_form_name;
    QLineEdit* edt_approval_number;
    QLineEdit* edt_specification;
    QLineEdit* edt_drug_manufacture;
    QComboBox* cbb_is_prescription;
    QLabel* lbl_otc_level;
    QComboBox* cbb_otc_level;
    QLineEdit* edt_use_dose;
    QLineEdit* edt_dose_unit;
    QLineEdit* edt_frequency_name;
    QLineEdit* edt_drug_method;
    QLineEdit* edt_drug_use_day;
    QLineEdit* edt_unit_metering;
    QLineEdit* edt_metering_unit;
    QLineEdit* edt_preparation_num;
    QLineEdit* edt_preparation_unit_name;
    QLineEdit* edt_pack_name;
    QLineEdit* edt_retail_price;
    QLabel* lbl_retail_price_unit;
    QComboBox* cbb_is_piece;
    QLineEdit* edt_retail_sell_price;
    QLabel* lbl_retail_sell_price_unit;
    QLineEdit* edt_validity_warn_days;
    QLineEdit* edt_stock_warn;
    QToolButton* btn_help;
    QFrame* pnl_help;
    QPushButton* btn_save;
    QPushButton* btn_exit;
    TDictSearchPanel* pnl_search;

    // A click on the name box in add mode: the cloud search.
    void PickFromLibrary();
    // 保存.
    void btn_saveClick();
    // The checks of 保存, in order.
    std::vector<TDrugCheck> SaveChecks();
    // The split price proposed from the preparation number and the price.
    void ProposeSplitPrice();
    // May this typed text go into a price box.
    static bool MoneyKeyAccepted(const QString& current, bool allSelected, const QString& typed);

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillFromRecord(bool editMode);
    void clearBoxes();
    QList<QLineEdit*> basicBoxes() const;
    QString pickerType(QObject* box) const;
    bool m_shownOnce = false;
};
