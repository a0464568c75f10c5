#pragma once
// Password reset by a code mailed to the account's address.
#include "uAccountFrameKit.h"

class TfrmForgetPassWord_mail : public TCodeFrameBase {
    Q_OBJECT
public:
    explicit TfrmForgetPassWord_mail(QWidget* parent = nullptr);

    QLineEdit* edt_mail;

    QString res_ver;    // the mailed code
    QString res_mail;   // the address it went to

    // The address checks (leaving the field and before sending); true when
    // they pass.
    bool CheckMail();
    void btn_sendVercodeClick() override;
    void Submit() override;

protected:
    void AddressExit() override { CheckMail(); }

private:
    // user_id and email of the account's row; false when there is none.
    bool AccountRow(QString& userId, QString& email);
    bool EmailKnown(const QString& email);
};
