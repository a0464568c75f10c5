#pragma once
// Password reset by a code mailed to the account's address.
#include "uAccountFrameKit.h"

class TfrmForgetPassWord_mail : public TForgetFrameBase {
    Q_OBJECT
public:
    explicit TfrmForgetPassWord_mail(QWidget* parent = nullptr);

    QLineEdit* edt_mail;
    QLineEdit* edt_vcode;
    QPushButton* btn_sendVercode;
    TCodeCountdown* countdown;   // its ticker is tmr1

    QString res_ver;    // the mailed code
    QString res_mail;   // the address it went to

public slots:
    void init() override;

public:
    // The address checks (leaving the field and before sending); true when
    // they pass.
    bool CheckMail();
    void btn_sendVercodeClick();
    void Submit() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // user_id and email of the account's row; false when there is none.
    bool AccountRow(QString& userId, QString& email);
    bool EmailKnown(const QString& email);
};
