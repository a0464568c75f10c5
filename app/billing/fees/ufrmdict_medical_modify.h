#pragma once
// The editor of the general fee-item catalogue: Tag 0 adds items one after
// the other, Tag 1 changes the item medical_id. Unit and cost type are
// chosen from drop-down lists; usable flag and executing department are
// kept in hidden boxes.
#include "uFormBase.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class Tfrmdict_medical_modify : public TBorderlessDialog {
    Q_OBJECT
public:
    explicit Tfrmdict_medical_modify(QWidget* parent = nullptr);

    QString medical_id;   // the item changed (Tag 1)

    QLabel* lbl_title;
    QToolButton* btn_close;
    QLineEdit* edt_itemcode;
    QLineEdit* edt_itemname;
    QLineEdit* edt_pycode;
    QLineEdit* edt_wbcode;
    QComboBox* cbb_unit;
    QLineEdit* edt_unit_price;
    QComboBox* cbb_costname;
    QComboBox* cbb_is_usable;            // hidden
    QComboBox* cbb_exec_division_name;   // hidden
    QLineEdit* edt_create_time;          // hidden, read-only
    QPushButton* btn_save;
    QPushButton* btn_exit;

    // 保存: checks the fields in order, then adds or changes the item.
    void btn_saveClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void refuse(const QString& msg, QWidget* focus, int icon = 0);
    void clearForNext();
};
