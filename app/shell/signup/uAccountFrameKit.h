#pragma once
// Pieces shared by the sign-up frame and the three password-reset frames of
// the sign-in window: the code button's 60-second countdown (on a ticker that
// tests replace), the password rules, the key filter of the account and
// password fields, the SMS code request, the account update on the platform
// and the local password update.
#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

// A frame the sign-in window hosts on its last page. The window calls init()
// before showing it and connects ShowTabIndex to its own page switch.
class TLoginSubFrame : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
public slots:
    virtual void init() = 0;
signals:
    // Asks the sign-in window to show a page (0: the sign-in page).
    void ShowTabIndex(int index);
};

// ---- Ticker of the countdown -----------------------------------------------

// A repeating timer as the countdown sees it. The program's ticker is a
// QTimer; tests install a manual one and fire it themselves.
class TTicker : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void Start(int intervalMs) = 0;
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
    virtual int Interval() const = 0;

signals:
    void Tick();
};

// A ticker that only ticks when Fire() is called (while it runs).
class TManualTicker : public TTicker {
    Q_OBJECT
public:
    using TTicker::TTicker;
    void Start(int intervalMs) override
    {
        m_interval = intervalMs;
        m_active = true;
    }
    void Stop() override { m_active = false; }
    bool Active() const override { return m_active; }
    int Interval() const override { return m_interval; }
    void Fire()
    {
        if (m_active)
            emit Tick();
    }

private:
    bool m_active = false;
    int m_interval = 0;
};

using TTickerFactory = std::function<TTicker*(QObject* owner)>;
// Replaces how tickers are made (nullptr: QTimer again).
void SetTickerFactory(TTickerFactory factory);
TTicker* NewTicker(QObject* owner);

// ---- Code button -----------------------------------------------------------

// The code button of the SMS and mail verification: disabled with a grey
// caption while a request runs and while it counts down 60 seconds
// ("发送验证码(" seconds ")"), then "重新获取", enabled with a blue caption.
class TCodeCountdown : public QObject {
    Q_OBJECT
public:
    TCodeCountdown(QPushButton* button, QObject* parent);

    TTicker* tmr1;
    int Itime = 0;

    void Disable();   // disabled, grey caption
    void Enable();    // enabled, blue caption
    void Start();     // 60 seconds, a tick every 1000 ms
    void OnTick();

private:
    QPushButton* m_button;
};

// ---- Checks ------------------------------------------------------------------

// The rules of a new password and its confirmation (both trimmed): the first
// broken rule's message, empty when they pass.
QString CheckPasswordPair(const QString& pwd, const QString& repwd);
// The rules of one of the two (trimmed): empty, under 6, over 18 characters.
QString CheckOnePassword(const QString& text, bool confirmation);

// Characters the fields take besides ASCII letters and digits.
inline const char* const PasswordExtraChars = "-_@.*#";

// Lets the edit take only ASCII letters, digits, the extra characters,
// Backspace, Ctrl+C and Enter; any other typed character is refused and
// refusedMsg is shown in info. Input methods are off for the edit.
void InstallKeyFilter(QLineEdit* edit, QLabel* info, const QString& extraChars, const QString& refusedMsg);

// Enter in the edit moves the focus to next.
void EnterMovesTo(QLineEdit* edit, QWidget* next);

// Logs "<className>  创建数据库连接时发行错误，错误消息=..." when the database
// cannot be reached (the frames' queries use the display connection).
void CheckDisplayConnection(const QString& className);

// ---- Platform calls ------------------------------------------------------------

enum class TPlatformAnswer { NoReply, Refused, Accepted };

// GET /sys/sendMsgCode for the number: Accepted with the code (quotes
// removed), Refused with the platform's message, or NoReply.
TPlatformAnswer SendMsgCode(const QString& mobile, QString& code, QString& message);

// The SMS code request of the sign-up and reset frames from step "code := empty":
// on success stores number and code, shows "发送成功！" in info and starts the
// countdown; a refusal shows the platform's message. The button is enabled
// again whenever no countdown runs.
void RequestSmsCode(const QString& mobile, QLabel* info, TCodeCountdown* countdown, QString& msgphone,
                    QString& msgcode);

// POST /account/update with the new password digest; verifyCode is sent
// unless it is a null text. message: the platform's reason of a refusal.
TPlatformAnswer UpdatePlatformPassword(const QString& account, const QString& userId, const QString& digest,
                                       const QString& verifyCode, QString& message);

// user_pass := digest, update_time := now for the account's row (and that
// login name when given), journaled. True only when a row was changed.
bool UpdateLocalPassword(const QString& userId, const QString& digest, const QString& loginName = QString());

// The end of every reset way once the input passed: the platform first, then
// the local row. Messages: "密码重置失败！" (+ the platform's reason) when the
// platform refused or did not answer, failMsg when the local row could not
// be changed, "重置密码成功，请使用新密码登录！" on success.
enum class TResetResult { PlatformFailed, LocalFailed, Done };
TResetResult FinishPasswordReset(const QString& account, const QString& userId, const QString& newPassword,
                         const QString& verifyCode, const QString& loginName, const QString& failMsg);

// The house message box of these frames: caption "操作提示".
void ShowFrameMsg(const QString& msg, int icon = 0);

// The green notice of a sent code.
// The note after a code was sent. The old colour "#00666666" reads as fully
// transparent here: the note is green text on the form instead (4.6:1).
inline const char* const SentNoticeHtml = "<font color=#237A2E>发送成功！</font>";

// What the three reset frames share: the hidden account field, the new
// password with its confirmation, "重置密码", "返回登录" and the error label.
class TForgetFrameBase : public TLoginSubFrame {
    Q_OBJECT
public:
    explicit TForgetFrameBase(const QString& className, QWidget* parent);

    QLineEdit* edt_user;
    QLineEdit* edt_pwd;
    QLineEdit* edt_Repwd;
    QPushButton* btn_login;
    QPushButton* btn_reg;
    QLabel* lbl_info;

    // "重置密码".
    virtual void Submit() = 0;

protected:
    // Shows the message in lbl_info.
    void ShowInfo(const QString& msg);
    // Adds a row "caption  field" to the frame's form (in order).
    void AddRow(const QString& caption, QWidget* field);
    // Adds the password rows, the buttons and the label; called by the
    // frame after its own rows.
    void FinishLayout();
    // The account field from the signed-in part of RunConfig, the other
    // edits cleared.
    void InitCommon();
    // Password keys limited to letters, digits and the extra characters.
    void FilterPasswordKeys();

private:
    QWidget* m_rows;
};

// The reset frames that confirm a code (SMS, mail): the address field
// (number or mail address), the code field with its send button and
// countdown. Entering the address field hides lbl_info, leaving it runs
// AddressExit.
class TCodeFrameBase : public TForgetFrameBase {
    Q_OBJECT
public:
    TCodeFrameBase(const QString& className, QLineEdit* address, const QString& addressCaption, int codeLength,
                   QWidget* parent);

    QLineEdit* edt_vcode;
    QPushButton* btn_sendVercode;
    TCodeCountdown* countdown;   // its ticker is tmr1

    virtual void btn_sendVercodeClick() = 0;

public slots:
    void init() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    virtual void AddressExit() = 0;
    // The end of the submit once the code is confirmed: the password rules,
    // then the reset of the account userId; back to the sign-in page when
    // it is done.
    void ResetWithCode(const QString& userId, const QString& code);

private:
    QLineEdit* m_address;
};

// The frames' layout: fields keep this distance from the frame's edges; the
// main button is as high as the sign-in page's.
inline constexpr int FrameSideMargin = 40;
inline constexpr int FrameButtonHeight = 36;
// The frame's outer layout: the margins and the title "lbl_frameTitle" on top.
QVBoxLayout* NewFrameLayout(QWidget* frame, const QString& title);
// The title of a frame by its class name.
QString FrameTitle(const QString& className);

// A line edit with its objectName, maximum length and prompt.
QLineEdit* NewEdit(const char* name, int maxLength, const QString& prompt, QWidget* parent);
// edt_phone: digits only, at most 11.
QLineEdit* NewPhoneEdit(QWidget* parent);
QLineEdit* NewPasswordEdit(const char* name, const QString& prompt, QWidget* parent);
// A button with its objectName: a main button of the sign-in page's height,
// or (flat) one that reads as a link.
QPushButton* NewButton(const char* name, const QString& caption, bool flat, QWidget* parent);
// The hidden error label lbl_info in the house input-error style; its room
// stays while it is hidden, so a message moves nothing.
QLabel* NewInfoLabel(QWidget* parent);
