#pragma once
// The sign-in window: signs a user in against the platform (online) or the
// local account table (offline), fills the signed-in part of RunConfig,
// remembers the account on request and signs in by itself on request. After
// a cloud sign-in it makes sure the synchronisation control row exists, that
// the sync service runs on the machine hosting the database and, on the
// first sign-in of an installation, waits for the first synchronisation.
//
// The program start shows it modally and reads RunConfig.isLogin afterwards.
#include "uFormBase.h"
#include "WindowMessages.h"

#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

// One of the two switches of the sign-in page: a glyph image whose index 70
// means on and 150 off, with its caption. A click toggles it.
class TLoginSwitch : public QLabel {
    Q_OBJECT
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
public:
    static constexpr int GlyphOn = 70;
    static constexpr int GlyphOff = 150;
    TLoginSwitch(const QString& objectName, const QString& caption, QWidget* parent);
    int ImageIndex() const { return m_index; }
    void SetImageIndex(int index);
    bool On() const { return m_index == GlyphOn; }
    void SetOn(bool on) { SetImageIndex(on ? GlyphOn : GlyphOff); }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    QString m_caption;
    int m_index = GlyphOff;
};

// The signed-in institution's default pharmacist, as the pharmacist service
// of the account pages reports it.
struct TDefaultPharmacist {
    QString name;
    QString code;
    QString signature_url;
    QString card_no;
};
// Asks for the default pharmacist of an institution code; false when there
// is none. Installed by the program; without it no pharmacist is taken.
using TDefaultPharmacistQuery = std::function<bool(const QString& institutionCode, TDefaultPharmacist& out)>;
void SetDefaultPharmacistQuery(TDefaultPharmacistQuery query);

// The frames the window hosts on its last page (sign-up, the three ways of
// the password reset), created by class name: "TfrmRegNewUser",
// "TfrmForgetPassWord", "TfrmForgetPassWord_mail", "TfrmForgetPassWord_issue".
// A frame has a slot init() that the window calls before showing it.
using TLoginFrameFactory = std::function<QWidget*(QWidget* owner)>;
void RegisterLoginFrame(const QString& className, TLoginFrameFactory factory);

// The sync service of an installation.
extern const char* const SyncServiceName;
extern const char* const SyncServiceDisplayName;

// True when the configured database server is this machine: "localhost" or
// a loopback address, or exactly one of the machine's addresses.
bool IsDatabaseHost(const QString& dbServer, const QStringList& localAddresses);
// The leading digits of a text as a number ("37abc" gives 37); 0 without.
int LeadingInt(const QString& text);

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
    bool CloudLogin(int kind, const QString& account, const QString& digest, QString& errorText);
    void FreeSubFrames();
    void ShowSubFrame(const QString& className);

    void loginClick();
    void runLogin();
    void showInfo(const QString& msg);
    void showInfo4(const QString& msg);
    void fillFromLocalRow(const QHash<QString, QString>& row, bool online);
    bool readLocalRow(const QString& column, const QString& value, const QString& digest,
                      QHash<QString, QString>& row);
    void nextClick();
    void layoutResetButtons();
    void closeClick();
    void openConfigParam();
    QString passwordDigest() const;

    int FLoginType = 1;
    QString FRememberedDigest;   // digest of the remembered password while edt_pwd is untouched
    bool FActivated = false;
    bool FCancelSync = false;
    QHash<QString, QPointer<QWidget>> FSubFrames;
    platform::WindowRegistration FRegistration;
};
