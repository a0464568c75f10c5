#pragma once
// The dialog that adds (Tag 0) or changes (Tag 1, the row crfId) the
// registration fee of one doctor.
#include "uFormBase.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TfrmClincRegFeeModify : public TBorderlessDialog {
    Q_OBJECT
public:
    explicit TfrmClincRegFeeModify(QWidget* parent = nullptr);

    // The row being changed (Tag 1).
    QString crfId;

    QLabel* lbl_title;
    QToolButton* btn_close;
    QComboBox* cbb_doctor;
    QLineEdit* edt_costName;
    QLineEdit* edt_amount;
    QComboBox* cbb_is_usable;
    QPushButton* btn_save;
    QPushButton* btn_exit;

    // 保存: checks the fields, then adds or changes the row.
    void btn_saveClick();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool amountKeyAccepted(const QString& typed) const;
    void refuse(const QString& msg, QWidget* focus);
};
