#pragma once
// The release notes of the offered version, read-only.
#include "uFormBase.h"

class QLabel;
class QTextEdit;
class QToolButton;

class TfrmVersionDepict : public TBorderlessDialog {
    Q_OBJECT
public:
    explicit TfrmVersionDepict(QWidget* parent = nullptr);
    QLabel* lbl_title = nullptr;
    QTextEdit* mmo_depict = nullptr;
    QToolButton* btn_close = nullptr;
};
