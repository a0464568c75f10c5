#pragma once
// The sign-in window: the pages, the checks of what was typed, the remembered
// account and the automatic sign-in, the waits the user sees. The sign-in
// itself is TSignInService, the [Login] settings TSignInSettings and the
// first synchronisation TFirstSyncController; the window hosts the sign-up
// and password-reset frames on its last page.
//
// The program start shows it modally and reads RunConfig.isLogin afterwards.
#include "uFirstSyncController.h"
#include "uFormBase.h"
#include "uSignInService.h"
#include "WindowMessages.h"

#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "uGlyphCheckBox.h"

#include <functional>

class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

// One of the two switches of the sign-in page ("记住密码", "自动登录"): a
// check box whose ImageIndex is 70 on and 150 off. A click toggles it.
class TLoginSwitch : public TGlyphCheckBox {
    Q_OBJECT
public:
    using TGlyphCheckBox::TGlyphCheckBox;
};

// The frames the window hosts on its last page (sign-up, the three ways of
// the password reset), created by class name: "TfrmRegNewUser",
// "TfrmForgetPassWord", "TfrmForgetPassWord_mail", "TfrmForgetPassWord_issue".
// A frame has a slot init() that the window calls before showing it.
using TLoginFrameFactory = std::function<QWidget*(QWidget* owner)>;
void RegisterLoginFrame(const QString& className, TLoginFrameFactory factory);

class TfrmLogin : public TBorderlessDialog {
    Q_OBJECT
public:
    explicit TfrmLogin(QWidget* parent = nullptr);
    ~TfrmLogin() override;

    // Account kinds of the sign-in text: 3 e-mail, 2 mobile number, 1 other.
    static int GetLoginType(const QString& text);

    void ShowTabIndex(int index);

    // The first synchronisation. UpdateSyncConfig: true when the sign-in may
    // go on; errorText tells a refusal; syncFlag is the row's flag (0 blank).
    bool UpdateSyncConfig(const QString& institutionId, QString& errorText, int& syncFlag);
    bool LoadingSyncServices();
    // Waits until the service reports progress 100 (true) or the user
    // cancels the wait (false).
    bool ShowSyncProgress();

    // Runs when the window is first activated: the automatic sign-in.
    void FormActivate();
    // Closing the window: every wait of the sign-in drops its work.
    void reject() override;

    // Page 0
    QLabel* lbl_title;
    QLineEdit* edt_user;
    QLineEdit* edt_pwd;
    TLoginSwitch* imgRememberPassword;
    TLoginSwitch* imgAutoLogin;
    QPushButton* btn_login;
    QPushButton* btn_forgetpwd;
    QPushButton* btn_reg;
    QLabel* lbl_info;
    // Page 1
    QLineEdit* edt_findUser;
    QPushButton* btn_next;
    QPushButton* scGPButton1;
    QLabel* lbl_info4;
    // Page 2
    QWidget* pnl_2;
    QLabel* lbl_choose;
    QPushButton* btn_phone;
    QPushButton* btn_mail;
    QPushButton* btn_issue;
    QPushButton* scGPButton2;
    // Page 3
    QWidget* pnl_3;

    QStackedWidget* scgpgcntrl1;
    QWidget* pnl_waiting;
    QLabel* lbl_wait;
    QProgressBar* pb_sync;
    QPushButton* btn_cancelSync;
    QLabel* lbl3;
    QToolButton* btn_min;
    QToolButton* btn_close;

    // Waits of the window in milliseconds: before the automatic sign-in and
    // between two reads of the synchronisation progress.
    int AutoLoginDelayMs = 1000;
    int SyncPollMs = 1000;
    // The longest wait for the platform's answer to a sign-in; a platform
    // that stays silent longer counts as unreachable.
    int SignInWaitMs = 30000;

    // The hosted frame of that class name, when one exists.
    QWidget* SubFrame(const QString& className) const;

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPage0(QWidget* page);
    void buildPage1(QWidget* page);
    void buildPage2(QWidget* page);
    void buildWaitingPanel();

    void ReadLoginSettings();
    void SaveLoginSettings();
    void FreeSubFrames();
    void ShowSubFrame(const QString& className);

    void loginClick();
    void runLogin();
    void showInfo(const QString& msg);
    void showInfo4(const QString& msg);
    void nextClick();
    void layoutResetButtons();
    void closeClick();
    void openConfigParam();
    QString passwordDigest() const;

    TSignInService FService;
    TFirstSyncController FFirstSync;
    int FLoginType = 1;
    QString FRememberedDigest;   // digest of the remembered password while edt_pwd is untouched
    bool FActivated = false;
    bool FCancelSync = false;
    enum class TSignInWait { None, Waiting, Left, TimedOut };
    TSignInWait FSignInWait = TSignInWait::None;
    bool cloudSignIn(int kind, const QString& account, const QString& digest, QString& errorText);
    QHash<QString, QPointer<QWidget>> FSubFrames;
    platform::WindowRegistration FRegistration;
};
