/*
 * Supplies the shared parts of the account frames: widget factories, password and key checks, the
 * countdown on the code button, the platform calls, and two base classes that assemble them. A
 * TCodeFrameBase is built in steps, with the address and code rows added before the password rows,
 * and init() empties its fields. RequestSmsCode fetches a code and starts the countdown.
 * ResetWithCode checks the passwords and hands over to FinishPasswordReset, which updates the
 * platform first and the local table only once the platform has accepted. RunConfig is the state
 * they share: server address, token, institution and login name.
 */
#include "uAccountFrameKit.h"

#include "uFormWait.h"
#include "utb_dict_operatorDao.h"

#include "CommUiStyle.h"
#include "uFormBase.h"
#include "commfun.h"
#include "uIDataVisit.h"
#include "uILogger.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"
#include "uSqlText.h"

#include <QDateTime>
#include <QFormLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTimer>

namespace {

// The ticker used when no factory is set. It forwards the timeout of a QTimer it holds as a
// member, so the timer ends together with the ticker.
class TQtTicker final : public TTicker {
public:
    explicit TQtTicker(QObject* owner) : TTicker(owner)
    {
        connect(&m_timer, &QTimer::timeout, this, &TTicker::Tick);
    }
    void Start(int intervalMs) override { m_timer.start(intervalMs); }
    void Stop() override { m_timer.stop(); }
    bool Active() const override { return m_timer.isActive(); }
    int Interval() const override { return m_timer.interval(); }

private:
    QTimer m_timer;
};

// A function-local static is constructed on first use, so a factory can be set even during static
// initialisation of another source file.
TTickerFactory& tickerFactory()
{
    static TTickerFactory f;
    return f;
}

const char* const kGreyCaption = "color: #666666;";
const char* const kBlueCaption = "color: #3A9CF6;";
constexpr int kCountdownSeconds = 60;

QJsonObject objectOf(const QString& reply)
{
    return QJsonDocument::fromJson(reply.toUtf8()).object();
}

QString platformUrl(const QString& path)
{
    return RunConfig.Platform_server + path;
}

// Refuses typed characters before the edit sees them: returning true swallows the key press,
// returning false lets it through. It is a child of the edit and is deleted with it.
class TKeyFilter final : public QObject {
public:
    TKeyFilter(QLineEdit* edit, QLabel* info, const QString& extra, const QString& msg)
        : QObject(edit), m_info(info), m_extra(extra), m_msg(msg)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (text.isEmpty())
            return false;   // keys without a character (arrows, Home...)
        const QChar ch = text.at(0);
        // The limit of 128 matters because isLetterOrNumber() also accepts letters of other
        // scripts: 'a' passes, while 'é' (233) is refused unless it is among the extra characters.
        const bool letterOrDigit = ch.unicode() < 128 && ch.isLetterOrNumber();
        // Character 8 is Backspace and 3 is what Ctrl+C produces. Carriage return and line feed
        // must pass too, or returnPressed would not fire and EnterMovesTo would stop working.
        if (letterOrDigit || m_extra.contains(ch) || ch == QChar(8) || ch == QChar(3) || ch == QChar('\r')
            || ch == QChar('\n'))
            return false;
        if (m_info)
            ShowInputError(m_info, m_msg);
        return true;
    }

private:
    QLabel* m_info;
    QString m_extra;
    QString m_msg;
};

} // namespace

// Affects only tickers created afterwards; a TCodeCountdown takes its ticker in its constructor,
// so the factory has to be set before the frame is built.
void SetTickerFactory(TTickerFactory factory)
{
    tickerFactory() = std::move(factory);
}

TTicker* NewTicker(QObject* owner)
{
    if (tickerFactory())
        return tickerFactory()(owner);
    return new TQtTicker(owner);
}

TCodeCountdown::TCodeCountdown(QPushButton* button, QObject* parent)
    : QObject(parent), tmr1(NewTicker(this)), m_button(button)
{
    connect(tmr1, &TTicker::Tick, this, &TCodeCountdown::OnTick);
}

void TCodeCountdown::Disable()
{
    m_button->setEnabled(false);
    m_button->setStyleSheet(QString::fromLatin1(kGreyCaption));
}

void TCodeCountdown::Enable()
{
    m_button->setEnabled(true);
    m_button->setStyleSheet(QString::fromLatin1(kBlueCaption));
}

// The button is disabled at once, but its caption changes only with the first tick, a second
// later. Calling this again during a countdown starts over from 60.
void TCodeCountdown::Start()
{
    Disable();
    Itime = kCountdownSeconds;
    tmr1->Start(1000);
}

void TCodeCountdown::OnTick()
{
    // The value is shown before it is lowered, so ticks 1 to 60 show 60 down to 1, and tick 61
    // stops the ticker and enables the button again.
    if (Itime >= 1) {
        m_button->setText(QStringLiteral("发送验证码(") + QString::number(Itime) + QStringLiteral(")"));
        --Itime;
        return;
    }
    m_button->setText(QStringLiteral("重新获取"));
    tmr1->Stop();
    Enable();
}

// Returns the message for the first broken rule, or an empty string when the text is acceptable.
// Spaces at the ends do not count: " abc12 " is measured as 5 characters and is too short, while 6
// and 18 are both accepted.
QString CheckOnePassword(const QString& text, bool confirmation)
{
    const QString t = text.trimmed();
    const QString what = confirmation ? QStringLiteral("确认密码") : QStringLiteral("密码");
    if (t.isEmpty())
        return QStringLiteral("请输入6-18位") + what;
    if (t.size() < 6)
        return what + QStringLiteral("长度太短（6-18位）");
    if (t.size() > 18)
        return what + QStringLiteral("长度太长（6-18位）");
    return {};
}

// Reports one problem at a time: the password, then the confirmation, and a mismatch only when
// both are acceptable alone. The comparison ignores outer spaces, as the length check does.
QString CheckPasswordPair(const QString& pwd, const QString& repwd)
{
    QString rule = CheckOnePassword(pwd, false);
    if (rule.isEmpty())
        rule = CheckOnePassword(repwd, true);
    if (rule.isEmpty() && pwd.trimmed() != repwd.trimmed())
        rule = QStringLiteral("两次输入的密码不一致，请重输");
    return rule;
}

void InstallKeyFilter(QLineEdit* edit, QLabel* info, const QString& extraChars, const QString& refusedMsg)
{
    // Text from an input method arrives as input method events, not key presses, and would pass
    // the filter unseen.
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    edit->installEventFilter(new TKeyFilter(edit, info, extraChars, refusedMsg));
}

void EnterMovesTo(QLineEdit* edit, QWidget* next)
{
    // With next as the context object, the connection is dropped when that widget is destroyed, so
    // the lambda never uses a dead pointer.
    QObject::connect(edit, &QLineEdit::returnPressed, next, [next]() { next->setFocus(); });
}

// Only writes a log entry when the connection check fails or there is no data access object.
// Nothing is returned, so the calling constructor carries on either way.
void CheckDisplayConnection(const QString& className)
{
    IDataVisit* dv = DataVisit();
    if (dv && dv->CheckConnectionStatus())
        return;
    const QString error = dv ? dv->GetLongConnection().lastError().text() : QStringLiteral("no database access");
    Logger()->ErrorFmt(className + QStringLiteral("  创建数据库连接时发行错误，错误消息=%s"), {error});
}

// Both outputs are cleared first, so NoReply leaves them empty. The reply's "message" field has
// two uses: with code "0" it carries the SMS code, otherwise the reason for the refusal.
TPlatformAnswer SendMsgCode(const QString& mobile, QString& code, QString& message)
{
    code.clear();
    message.clear();
    const QString reply = GetJson(platformUrl(QStringLiteral("/sys/sendMsgCode?"))
                                      + EncodeQuery({{QStringLiteral("mobile"), mobile}}),
                                  RunConfig.Token.get());
    if (reply.isEmpty())
        return TPlatformAnswer::NoReply;
    const QJsonObject o = objectOf(reply);
    const QString text = GetJsonValue(o, QStringLiteral("message"));
    if (GetJsonValue(o, QStringLiteral("code")) != QLatin1String("0")) {
        message = text;
        return TPlatformAnswer::Refused;
    }
    code = RemoveQuotes(text);
    return TPlatformAnswer::Accepted;
}

void RequestSmsCode(const QString& mobile, QLabel* info, TCodeCountdown* countdown, QString& msgphone,
                    QString& msgcode)
{
    // Cleared before the request, so a code from an earlier request does not survive a refusal or
    // a missing reply. msgphone, in contrast, changes only on acceptance and then names the number
    // the code belongs to.
    msgcode.clear();
    QString code, message;
    switch (SendMsgCode(mobile, code, message)) {
    case TPlatformAnswer::Refused:
        ShowInputError(info, message);
        countdown->Enable();
        return;
    case TPlatformAnswer::Accepted:
        msgphone = mobile;
        msgcode = code;
        info->setText(QString::fromUtf8(SentNoticeHtml));
        SetHouseRole(info, "success");
        info->show();
        break;
    case TPlatformAnswer::NoReply:
        break;
    }
    // The countdown depends on having received a code. After a refusal or no reply the button is
    // enabled, so the user can try again at once.
    if (!msgcode.isEmpty())
        countdown->Start();
    else
        countdown->Enable();
}

TPlatformAnswer UpdatePlatformPassword(const QString& account, const QString& userId, const QString& digest,
                                       const QString& verifyCode, QString& message)
{
    message.clear();
    QJsonObject body{{QStringLiteral("account"), account.trimmed()},
                     {QStringLiteral("accountId"), userId.trimmed()},
                     {QStringLiteral("belongInstitutionId"), RunConfig.InstitutionId.trimmed()},
                     {QStringLiteral("password"), digest}};
    // Null and empty differ here: QString() leaves the field out of the request, while an empty
    // but non-null string is sent as "". A caller without a code must therefore pass QString().
    if (!verifyCode.isNull())
        body[QStringLiteral("verifyCode")] = verifyCode.trimmed();
    const QString reply = PostJson(platformUrl(QStringLiteral("/account/update")), RunConfig.Token.get(),
                                   QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
    if (reply.isEmpty())
        return TPlatformAnswer::NoReply;
    const QJsonObject o = objectOf(reply);
    if (GetJsonValue(o, QStringLiteral("code")) == QLatin1String("0"))
        return TPlatformAnswer::Accepted;
    message = GetJsonValue(o, QStringLiteral("message"));
    return TPlatformAnswer::Refused;
}

// Zero affected rows counts as a failure just like a negative result, so an account without a
// matching local row gives false and a log entry.
bool UpdateLocalPassword(const QString& userId, const QString& digest, const QString& loginName)
{
    const int rows = Ttb_dict_operatorDao().UpdatePassword(userId, digest, loginName);
    if (rows <= 0)
        Logger()->ErrorFmt(QStringLiteral("UpdateLocalPassword: 本地密码未更新，账号=%s, 结果=%d"), {userId, rows});
    return rows > 0;
}

// Shows the outcome to the user in every case and returns it for the caller to act on. LocalFailed
// means that the platform already holds the new password while the local row was not updated;
// nothing is rolled back.
TResetResult FinishPasswordReset(const QString& account, const QString& userId, const QString& newPassword,
                         const QString& verifyCode, const QString& loginName, const QString& failMsg)
{
    // Trimmed as in CheckOnePassword, so the digest covers exactly the characters whose length was
    // checked. The platform and the local table receive the same digest.
    const QString digest = GetSHA256Str(newPassword.trimmed());
    QString message;
    switch (UpdatePlatformPassword(account, userId, digest, verifyCode, message)) {
    case TPlatformAnswer::NoReply:
        ShowFrameMsg(QStringLiteral("密码重置失败！"));
        return TResetResult::PlatformFailed;
    case TPlatformAnswer::Refused:
        ShowFrameMsg(QStringLiteral("密码重置失败！") + message);
        return TResetResult::PlatformFailed;
    case TPlatformAnswer::Accepted:
        break;
    }
    if (!UpdateLocalPassword(userId, digest, loginName)) {
        ShowFrameMsg(failMsg);
        return TResetResult::LocalFailed;
    }
    ShowFrameMsg(QStringLiteral("重置密码成功，请使用新密码登录！"));
    return TResetResult::Done;
}

void ShowFrameMsg(const QString& msg, int icon)
{
    ShowMsgBox(msg, QStringLiteral("操作提示"), mbOk, icon);
}

QLineEdit* NewEdit(const char* name, int maxLength, const QString& prompt, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    e->setPlaceholderText(prompt);
    return e;
}

QLineEdit* NewPhoneEdit(QWidget* parent)
{
    QLineEdit* e = NewEdit("edt_phone", 11, QStringLiteral("请输入手机号"), parent);
    // The pattern also matches an empty or partial number, so it limits what can be typed but does
    // not prove that 11 digits were entered.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), e));
    return e;
}

QLineEdit* NewPasswordEdit(const char* name, const QString& prompt, QWidget* parent)
{
    QLineEdit* e = NewEdit(name, 18, prompt, parent);
    e->setEchoMode(QLineEdit::Password);
    return e;
}

QPushButton* NewButton(const char* name, const QString& caption, bool flat, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFont(HouseFont());
    // Inside a QDialog push buttons are auto-default, and Enter in an edit could then click one
    // instead of just moving the focus.
    b->setAutoDefault(false);
    if (flat) {
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        SetHouseRole(b, "link");
    } else {
        b->setMinimumHeight(FrameButtonHeight);
        SetHouseRole(b, "button");
    }
    return b;
}

QLabel* NewInfoLabel(QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QStringLiteral("lbl_info"));
    PrepareMessageLabel(l);
    l->hide();
    return l;
}

QVBoxLayout* NewFrameLayout(QWidget* frame, const QString& title)
{
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(FrameSideMargin, 10, FrameSideMargin, 12);
    v->setSpacing(8);
    auto* t = new QLabel(title, frame);
    t->setObjectName(QStringLiteral("lbl_frameTitle"));
    t->setAlignment(Qt::AlignCenter);
    t->setStyleSheet(QStringLiteral("font-size: 20px;"));
    v->addWidget(t);
    return v;
}

// Keyed by class name, which the frames also use as their object name; a class that is not in the
// table gets an empty title.
QString FrameTitle(const QString& className)
{
    static const QHash<QString, QString> titles{
        {QStringLiteral("TfrmRegNewUser"), QStringLiteral("新用户注册")},
        {QStringLiteral("TfrmForgetPassWord"), QStringLiteral("找回密码 - 手机验证")},
        {QStringLiteral("TfrmForgetPassWord_mail"), QStringLiteral("找回密码 - 邮箱验证")},
        {QStringLiteral("TfrmForgetPassWord_issue"), QStringLiteral("找回密码 - 密保问题")}};
    return titles.value(className);
}

// Creates the common widgets but leaves the layout open, so that a derived constructor can put its
// own rows above the password rows. That constructor must then call FinishLayout, after its last
// AddRow.
TForgetFrameBase::TForgetFrameBase(const QString& className, QWidget* parent)
    : TLoginSubFrame(parent), m_rows(new QWidget(this))
{
    setObjectName(className);
    auto* form = new QFormLayout(m_rows);
    form->setContentsMargins(0, 0, 0, 0);
    edt_user = NewEdit("edt_user", 64, QString(), this);
    // Never shown or editable: the edit just carries the account name from InitCommon to the reset
    // request.
    edt_user->setVisible(false);
    edt_user->setEnabled(false);
    edt_pwd = NewPasswordEdit("edt_pwd", QStringLiteral("请输入6-18位密码"), this);
    edt_Repwd = NewPasswordEdit("edt_Repwd", QStringLiteral("请再次输入密码"), this);
    btn_login = NewButton("btn_login", QStringLiteral("重置密码"), false, this);
    btn_reg = NewButton("btn_reg", QStringLiteral("返回登录"), true, this);
    lbl_info = NewInfoLabel(this);

    OnGuardedClick(btn_login, this, [this]() { Submit(); });
    connect(btn_reg, &QPushButton::clicked, this, [this]() { emit ShowTabIndex(0); });
    EnterMovesTo(edt_pwd, edt_Repwd);
    HideInputErrorOnEdit(lbl_info, edt_pwd);
    HideInputErrorOnEdit(lbl_info, edt_Repwd);
    CheckDisplayConnection(className);
}

void TForgetFrameBase::ShowInfo(const QString& msg)
{
    ShowInputError(lbl_info, msg);
}

void TForgetFrameBase::AddRow(const QString& caption, QWidget* field)
{
    static_cast<QFormLayout*>(m_rows->layout())->addRow(caption, field);
}

// Closes the form: the password rows go in last, and the frame's title is looked up by
// objectName(), so that name must still be the class name set in the constructor.
void TForgetFrameBase::FinishLayout()
{
    AddRow(QStringLiteral("新密码"), edt_pwd);
    AddRow(QStringLiteral("确认密码"), edt_Repwd);
    QVBoxLayout* v = NewFrameLayout(this, FrameTitle(objectName()));
    v->addWidget(edt_user);
    v->addWidget(m_rows);
    v->addWidget(lbl_info);
    v->addWidget(btn_login);
    v->addWidget(btn_reg, 0, Qt::AlignHCenter);
    v->addStretch(1);
    StyleFormAll(this);
}

void TForgetFrameBase::InitCommon()
{
    edt_user->setText(RunConfig.NowDoctor_loginName);
    // The search is recursive, so it also reaches edits nested in row widgets, such as the code
    // field. edt_user is spared because it was filled just above.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (e != edt_user)
            e->clear();
    lbl_info->hide();
}

void TForgetFrameBase::FilterPasswordKeys()
{
    const QString msg = QStringLiteral("密码只支持大小写字母、数字、-、_、<br>@、.、*、#字符！");
    InstallKeyFilter(edt_pwd, lbl_info, QString::fromLatin1(PasswordExtraChars), msg);
    InstallKeyFilter(edt_Repwd, lbl_info, QString::fromLatin1(PasswordExtraChars), msg);
}

// Takes over an address edit made by the derived class and builds everything around it. The order
// matters: the countdown needs its button, and both rows must be added before FinishLayout appends
// the password rows.
TCodeFrameBase::TCodeFrameBase(const QString& className, QLineEdit* address, const QString& addressCaption,
                               int codeLength, QWidget* parent)
    : TForgetFrameBase(className, parent), m_address(address)
{
    address->setParent(this);
    edt_vcode = NewEdit("edt_vcode", codeLength, QStringLiteral("请输入验证码"), this);
    btn_sendVercode = NewButton("btn_sendVercode", QStringLiteral("发送验证码"), true, this);
    countdown = new TCodeCountdown(btn_sendVercode, this);

    auto* codeRow = new QWidget(this);
    auto* h = new QHBoxLayout(codeRow);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(edt_vcode, 1);
    h->addWidget(btn_sendVercode);
    AddRow(addressCaption, address);
    AddRow(QStringLiteral("验证码"), codeRow);
    FinishLayout();

    InstallKeyFilter(edt_vcode, lbl_info, QString(), QStringLiteral("账号只支持英文字母和数字！"));
    FilterPasswordKeys();
    EnterMovesTo(edt_vcode, edt_pwd);
    HideInputErrorOnEdit(lbl_info, address);
    HideInputErrorOnEdit(lbl_info, edt_vcode);
    address->installEventFilter(this);
    connect(btn_sendVercode, &QPushButton::clicked, this, [this]() {
        // The wait object lives until the handler returns, so it spans the whole of
        // btn_sendVercodeClick().
        TFormWait wait(this);
        btn_sendVercodeClick();
    });
}

void TCodeFrameBase::init()
{
    InitCommon();
}

// Entering the address field hides the old message and leaving it runs the address check. The
// event is then passed to the base class, so the edit's own focus handling is not cut off here.
bool TCodeFrameBase::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_address) {
        if (event->type() == QEvent::FocusIn)
            lbl_info->hide();
        else if (event->type() == QEvent::FocusOut)
            AddressExit();
    }
    return TForgetFrameBase::eventFilter(watched, event);
}

// Checks the password pair before any request is sent; the first broken rule is shown in the frame
// and ends the attempt. Only a reset completed on both sides returns to tab 0, so after a failure
// the frame stays open with its input.
void TCodeFrameBase::ResetWithCode(const QString& userId, const QString& code)
{
    const QString rule = CheckPasswordPair(edt_pwd->text(), edt_Repwd->text());
    if (!rule.isEmpty()) {
        ShowInfo(rule);
        return;
    }
    if (FinishPasswordReset(edt_user->text(), userId, edt_pwd->text(), code, QString(),
                            QStringLiteral("重置密码失败！"))
        == TResetResult::Done)
        emit ShowTabIndex(0);
}
