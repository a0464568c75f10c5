#pragma once
// Password reset by a code sent by SMS to the account's mobile number.
#include "uAccountFrameKit.h"

class TfrmForgetPassWord : public TForgetFrameBase {
    Q_OBJECT
public:
    explicit TfrmForgetPassWord(QWidget* parent = nullptr);

    QLineEdit* edt_phone;
    QLineEdit* edt_vcode;
    QPushButton* btn_sendVercode;
    TCodeCountdown* countdown;   // its ticker is tmr1

    // The number and code of the last successful code request.
    QString msgphone;
    QString msgcode;

public slots:
    void init() override;

public:
    void btn_sendVercodeClick();
    void Submit() override;
    // The checks of leaving the number field.
    void edt_phoneExit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The account's row and the platform's number for it; false with the
    // message shown when the account or the number does not fit.
    bool CheckAccountAndPhone(QString& userId);
};
