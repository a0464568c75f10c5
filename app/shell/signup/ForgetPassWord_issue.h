#pragma once
// Password reset by the answers to the account's three security questions.
#include "uAccountFrameKit.h"

class TfrmForgetPassWord_issue : public TForgetFrameBase {
    Q_OBJECT
public:
    explicit TfrmForgetPassWord_issue(QWidget* parent = nullptr);

    QLabel* lbl_issue_one;
    QLabel* lbl_issue_tow;
    QLabel* lbl_issue_three;
    QLineEdit* edt_answer_one;
    QLineEdit* edt_answer_tow;
    QLineEdit* edt_answer_three;

public slots:
    // Also shows the account's questions.
    void init() override;

public:
    void Submit() override;
};
