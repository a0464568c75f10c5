#pragma once
// The sign-up frame of the sign-in window: a new platform account confirmed
// by an SMS code, with its local account row; an account the platform knows
// but this installation does not is copied instead and the user is sent to
// the password reset.
#include "uAccountFrameKit.h"

#include "uGlyphCheckBox.h"

#include <QLabel>

class TfrmRegPact;

// The agreement switch "img_check" (a check box, 70 on, 150 off; on at
// first); a click toggles it.
class TRegCheck : public TGlyphCheckBox {
    Q_OBJECT
public:
    explicit TRegCheck(QWidget* parent);
};

class TfrmRegNewUser : public TLoginSubFrame {
    Q_OBJECT
public:
    explicit TfrmRegNewUser(QWidget* parent = nullptr);

    QLineEdit* edt_user;
    QLineEdit* edt_phone;
    QLineEdit* edt_vcode;
    QPushButton* btn_sendVercode;
    QLineEdit* edt_pwd;
    QLineEdit* edt_Repwd;
    TRegCheck* img_check;
    QLabel* lbl_check;
    QPushButton* btn1;
    QPushButton* btn2;
    QPushButton* btn_login;
    QPushButton* btn_reg;
    QLabel* lbl_info;
    TCodeCountdown* countdown;   // its ticker is tmr1

    QString msgphone;
    QString msgCode;
    int LocalUpdateTag = 0;   // 1 not found, 2 found (local table)
    int NetUpdateTag = 0;     // 1 not found, 2 found (platform)

public slots:
    void init() override;

public:
    void btn_sendVercodeClick();
    void btn_loginClick();
    void img_checkClick();
    // Opens the agreement (tag 1) or the privacy statement (tag 0) modally.
    void ShowPact(int tag);

    // The leave checks of the fields.
    void edt_userExit();
    void edt_vcodeExit();
    void edt_pwdExit();
    void edt_RepwdExit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowInfo(const QString& msg);
    void Submit();
    bool CheckPhone(const QString& phone);
    // The installation's institution into RunConfig (first row), when any.
    void LoadInstitution();
    bool CopyCloudAccount(const QString& account, const QString& phone);
    bool InsertLocalRow(const QString& userId, const QString& account, const QString& phone,
                        const QString& digest);
};

// Every right of the catalogue for the account, in the current institution.
void GrantAllRights(const QString& userId);
