#pragma once
// The editor of a partition's fee item: Tag 0 adds items one after the
// other, Tag 1 changes the item medical_id. The dictionary edits (unit,
// examination area, the other fees' cost type) open the lookup panel over
// themselves on a click or on their button.
#include "uFeeItemController.h"
#include "uFormBase.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TDictSearchPanel;

class TfrmFeeItemModify : public TBorderlessDialog {
    Q_OBJECT
public:
    TfrmFeeItemModify(const TFeeItemPartition& partition, QWidget* parent);

    QString medical_id;   // the item changed (Tag 1)
    QString dict_code;    // the last row picked in the lookup panel
    QString dict_name;

    QLabel* lbl_title;
    QToolButton* btn_close;
    QGroupBox* grp_basic;   // "基本信息"
    QLineEdit* edt_itemcode;
    QLineEdit* edt_itemname;
    QLineEdit* edt_pycode;
    QLineEdit* edt_wbcode;
    QLineEdit* edt_unit;
    QToolButton* btn_unit;
    QLineEdit* edt_unit_price;
    QLineEdit* edt_costname;
    QToolButton* btn_costname;            // other fees only
    QLineEdit* edt_inspection_area;       // examinations only
    QToolButton* btn_inspection_area;
    QComboBox* cbb_is_usable;
    QPushButton* btn_save;
    QPushButton* btn_exit;
    TDictSearchPanel* pnl_search;

    // 保存: checks the fields in order, then adds or changes the item.
    void btn_saveClick();
    // Opens the lookup panel over a dictionary edit.
    void GetDict(QLineEdit* edit);

protected:
    void showEvent(QShowEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool refuse(const QString& msg, QWidget* focus, int icon = 0);
    void clearForNext();

    const TFeeItemPartition& m_partition;
    TFeeItemPartitionController m_controller;
};

class TfrmAccessoryExaminationModify : public TfrmFeeItemModify {
    Q_OBJECT
public:
    explicit TfrmAccessoryExaminationModify(QWidget* parent = nullptr)
        : TfrmFeeItemModify(TFeeItemPartition::Examination(), parent)
    {
        setObjectName(QStringLiteral("frmAccessoryExaminationModify"));
    }
};

class TfrmOtherExpensesModify : public TfrmFeeItemModify {
    Q_OBJECT
public:
    explicit TfrmOtherExpensesModify(QWidget* parent = nullptr)
        : TfrmFeeItemModify(TFeeItemPartition::OtherExpenses(), parent)
    {
        setObjectName(QStringLiteral("frmOtherExpensesModify"));
    }
};
