#pragma once
// The name prompt of a template about to be saved. The opener sets the
// title text and Tag (the template type), shows it modally and, unless the
// result is 2 (cancel), reads the name from edt_name exactly as typed.
// "保存" refuses a blank name and a name that the type already has.
#include "uFormBase.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TfrmSaveAsTempalte : public TBorderlessDialog {
    Q_OBJECT
public:
    explicit TfrmSaveAsTempalte(QWidget* parent = nullptr);

    QLabel* lbl_title;
    QToolButton* btn_close;
    QLineEdit* edt_name;      // at most 32 characters
    QPushButton* btn_save;
    QPushButton* btn_cancel;

    void btn_saveClick();
};
