#pragma once
// Password reset by a code sent by SMS to the account's mobile number.
#include "uAccountFrameKit.h"

class TfrmForgetPassWord : public TCodeFrameBase {
    Q_OBJECT
public:
    explicit TfrmForgetPassWord(QWidget* parent = nullptr);

    QLineEdit* edt_phone;

    // The number and code of the last successful code request.
    QString msgphone;
    QString msgcode;

    void btn_sendVercodeClick() override;
    void Submit() override;
    // The checks of leaving the number field.
    void edt_phoneExit();

protected:
    void AddressExit() override { edt_phoneExit(); }

private:
    // The account's row and the platform's number for it; false with the
    // message shown when the account or the number does not fit.
    bool CheckAccountAndPhone(QString& userId);
};
