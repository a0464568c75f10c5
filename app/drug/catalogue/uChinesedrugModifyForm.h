#pragma once
// The dialog that adds a herb taken from the cloud library (Tag 0) or edits
// one (Tag 1, drug_id): the Western dialog's machinery (pickers, price keys,
// the check table) over the herbal boxes, its 14 checks as data.
#include "uDrugCheckTable.h"
#include "uFormBase.h"

#include <QHash>
#include <QList>
#include <QString>

#include <vector>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TDictSearchPanel;
class TDrugController;

class TChinesedrugModifyForm : public TBorderlessDialog {
    Q_OBJECT
public:
    explicit TChinesedrugModifyForm(TDrugController* controller, QWidget* parent = nullptr);
    ~TChinesedrugModifyForm() override;

    TDrugController* FdrugModifyController;
    QString drug_id;
    QHash<QString, QString> FdrugDict;
    QString dict_code, dict_name;

    QLabel* lbl_title;
    QToolButton* btn_close;
    QGroupBox* grp_basic;
    QLineEdit* edt_drug_code;
    QLineEdit* edt_drug_name;
    QLineEdit* edt_drug_alias;
    QLineEdit* edt_py_code;
    QLineEdit* edt_wb_code;
    QLineEdit* edt_type_name;
    QLineEdit* edt_form_name;
    QLineEdit* edt_approval_number;
    QLineEdit* edt_specification;
    QLineEdit* edt_drug_manufacture;
    QLineEdit* edt_cost_name;
    QLineEdit* edt_production_place;
    QLineEdit* edt_use_dose;
    QLineEdit* edt_dose_unit;
    QFrame* pnl_special_remarks;
    QList<QCheckBox*> chk_special_remarks;   // one per way of use
    QLineEdit* edt_pack_name;
    QLineEdit* edt_retail_price;
    QLabel* lbl_retail_price_unit;
    QLineEdit* edt_validity_warn_days;
    QLineEdit* edt_stock_warn;
    QLabel* lbl_stock_warn_unit;
    QPushButton* btn_save;
    QPushButton* btn_exit;
    TDictSearchPanel* pnl_search;

    void PickFromLibrary();
    void btn_saveClick();
    std::vector<TDrugCheck> SaveChecks();
    // The ticked notes joined by ";".
    QString SpecialRemarks() const;
    // Ticks the choices named by the ";"-separated parts (any case).
    void TickSpecialRemarks(const QString& remarks);

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadRemarkChoices();
    void fillFromRecord(bool editMode);
    QStringList m_remarkNames;
    bool m_shownOnce = false;
};
