/*
 * Runs the sign-in window: it takes account and password, signs in through the platform or the
 * local account table, and hosts the frames for registration and password reset. A click on
 * btn_login leads through loginClick and runLogin to cloudSignIn, a possible first
 * synchronisation, CompleteCloudSignIn and accept; run mode 2 leads to the offline sign-in
 * instead. Events are handled during the waits, so the user can cancel or close the window in the
 * middle of a method. FSignInWait, FCancelSync and TFormWait carry that back, and code after a
 * wait has to ask Closed before it goes on.
 */
#include "ufrmLogin.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "uGlobalVar.h"
#include "uIDataVisit.h"
#include "uILogger.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"
#include "uAccountFrameKit.h"
#include "uLoginFrames.h"
#include "uFormWait.h"
#include "uSignInSettings.h"
#include "utb_dict_operatorDao.h"
#include "ufrmConfigParam.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// Filled from DefaultLoginFrames on first use and shared by all login forms; RegisterLoginFrame
// changes it for later ShowSubFrame calls.
QHash<QString, TLoginFrameFactory>& frameFactories()
{
    static QHash<QString, TLoginFrameFactory> f = DefaultLoginFrames();
    return f;
}

// Stands for the remembered password in the password edit: the digest is
// kept instead of the password, so the edit only shows that one is there.
const QString kRememberedMark = QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");

QPushButton* makeButton(const QString& name, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setFont(HouseFont());
    // Qt makes the push buttons of a dialog auto-default, so Return in an edit could press one of
    // them. With this off, the returnPressed connections decide what Return does.
    b->setAutoDefault(false);
    b->setMinimumHeight(36);
    SetHouseRole(b, "button");
    return b;
}

QLabel* makeInfoLabel(const QString& name, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    PrepareMessageLabel(l);   // readable, and its room stays while hidden
    l->hide();
    return l;
}

} // namespace

void RegisterLoginFrame(const QString& className, TLoginFrameFactory factory)
{
    // An empty factory takes the class out of the table, after which ShowSubFrame logs the name
    // and stays on its page. A second factory for the same name replaces the first.
    if (factory)
        frameFactories().insert(className, std::move(factory));
    else
        frameFactories().remove(className);
}

// ---- TfrmLogin --------------------------------------------------------------

TfrmLogin::TfrmLogin(QWidget* parent)
    : TBorderlessDialog(parent)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("用户登录"));
    SetHouseRole(this, "form");
    setFixedSize(810, 500);

    // Left: the picture panel with the version at its bottom.
    auto* left = new QFrame(this);
    left->setObjectName(QStringLiteral("pnl_left"));
    left->setFixedWidth(380);
    left->setStyleSheet(QStringLiteral("#pnl_left { background-color: #3A9CF6; }"));
    auto* leftLayout = new QVBoxLayout(left);
    auto* brand = new QLabel(QStringLiteral("Qirun云医疗"), left);
    brand->setStyleSheet(QStringLiteral("color: white; font-size: 28px;"));
    brand->setAlignment(Qt::AlignCenter);
    lbl3 = new QLabel(left);
    lbl3->setObjectName(QStringLiteral("lbl3"));
    lbl3->setStyleSheet(QStringLiteral("color: white;"));
    lbl3->setAlignment(Qt::AlignCenter);
    leftLayout->addStretch(1);
    leftLayout->addWidget(brand);
    leftLayout->addStretch(1);
    leftLayout->addWidget(lbl3);
    TFormDragger::Attach(left);

    // Right: the title panel with the minimise and close glyphs, the pages.
    auto* titlePanel = new QFrame(this);
    titlePanel->setObjectName(QStringLiteral("pnl_title"));
    titlePanel->setFixedHeight(30);
    btn_min = new QToolButton(titlePanel);
    btn_min->setObjectName(QStringLiteral("btn_min"));
    btn_min->setText(QStringLiteral("\u2014"));
    btn_min->setAutoRaise(true);
    btn_close = new QToolButton(titlePanel);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    btn_close->setText(QStringLiteral("\u2715"));
    btn_close->setAutoRaise(true);
    SetHouseRole(btn_close, "closeGlyph");
    auto* titleLayout = new QHBoxLayout(titlePanel);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->addStretch(1);
    titleLayout->addWidget(btn_min);
    titleLayout->addWidget(btn_close);
    TFormDragger::Attach(titlePanel);

    // The order of the pages is what ShowTabIndex counts on: 0 sign-in, 1 the account whose
    // password is forgotten, 2 the choice of a way to reset it, 3 the host of a sub frame.
    scgpgcntrl1 = new QStackedWidget(this);
    scgpgcntrl1->setObjectName(QStringLiteral("scgpgcntrl1"));
    const char* pageNames[4] = {"scgpgcntrlpg1", "scgpgcntrlpg2", "scgpgcntrlpg3", "scgpgcntrlpg4"};
    QWidget* pages[4];
    for (int i = 0; i < 4; ++i) {
        pages[i] = new QWidget(scgpgcntrl1);
        pages[i]->setObjectName(QString::fromLatin1(pageNames[i]));
        scgpgcntrl1->addWidget(pages[i]);
    }
    buildPage0(pages[0]);
    buildPage1(pages[1]);
    buildPage2(pages[2]);
    pnl_3 = new QWidget(pages[3]);
    pnl_3->setObjectName(QStringLiteral("pnl_3"));
    auto* p3 = new QVBoxLayout(pages[3]);
    p3->setContentsMargins(0, 0, 0, 0);
    p3->addWidget(pnl_3);
    // Stays empty until ShowSubFrame adds a frame through pnl_3->layout(), which would be null
    // without this line.
    new QVBoxLayout(pnl_3);
    pnl_3->layout()->setContentsMargins(0, 0, 0, 0);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addWidget(titlePanel);
    right->addWidget(scgpgcntrl1, 1);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(left);
    root->addLayout(right, 1);

    // The panel is a child of the form but in none of its layouts, so it floats over the pages and
    // takes no room from them.
    buildWaitingPanel();
    StyleFormEdits(this);
    StyleFormPasswordEdits(this);

    connect(imgRememberPassword, &TLoginSwitch::clicked, this,
            [this]() { imgRememberPassword->SetOn(!imgRememberPassword->On()); });
    // An automatic sign-in needs a remembered account, so switching it on switches remembering on
    // too. Switching remembering off leaves this switch alone; saving in that state stores both as
    // off.
    connect(imgAutoLogin, &TLoginSwitch::clicked, this, [this]() {
        imgAutoLogin->SetOn(!imgAutoLogin->On());
        if (imgAutoLogin->On() && !imgRememberPassword->On())
            imgRememberPassword->SetOn(true);
    });
    connect(btn_login, &QPushButton::clicked, this, &TfrmLogin::loginClick);
    connect(edt_user, &QLineEdit::returnPressed, this, [this]() { edt_pwd->setFocus(); });
    connect(edt_pwd, &QLineEdit::returnPressed, btn_login, &QPushButton::click);
    // textEdited reports typing but not setText, so ReadLoginSettings can put the mark into the
    // edit without losing the digest. The first keystroke drops the digest, and from then on the
    // text of the edit is hashed.
    connect(edt_pwd, &QLineEdit::textEdited, this, [this]() { FRememberedDigest.clear(); });
    // Shared by the two links: in run mode 2 it tells the user and returns true, and the click
    // goes no further.
    auto offlineRefused = []() {
        if (RunConfig.RunMode == 2) {
            ShowMsgBox(QStringLiteral("连接失败，请稍后再试！"), QStringLiteral("操作提示"), mbOk, miError);
            return true;
        }
        return false;
    };
    connect(btn_forgetpwd, &QPushButton::clicked, this, [this, offlineRefused]() {
        if (offlineRefused() || IsRepeatClick())
            return;
        ShowTabIndex(1);
    });
    connect(btn_reg, &QPushButton::clicked, this, [this, offlineRefused]() {
        if (!offlineRefused())
            ShowSubFrame(QStringLiteral("TfrmRegNewUser"));
    });
    connect(btn_next, &QPushButton::clicked, this, &TfrmLogin::nextClick);
    connect(edt_findUser, &QLineEdit::returnPressed, btn_next, &QPushButton::click);
    connect(scGPButton1, &QPushButton::clicked, this, [this]() { ShowTabIndex(0); });
    connect(scGPButton2, &QPushButton::clicked, this, [this]() { ShowTabIndex(0); });
    connect(btn_phone, &QPushButton::clicked, this, [this]() { ShowSubFrame(QStringLiteral("TfrmForgetPassWord")); });
    connect(btn_mail, &QPushButton::clicked, this,
            [this]() { ShowSubFrame(QStringLiteral("TfrmForgetPassWord_mail")); });
    connect(btn_issue, &QPushButton::clicked, this,
            [this]() { ShowSubFrame(QStringLiteral("TfrmForgetPassWord_issue")); });
    // One button serves two waits. FCancelSync ends the polling of ShowSyncProgress. During
    // cloudSignIn the state turns to Left before the requests are cancelled, so runLogin finds the
    // reason once CloudLogin has returned.
    connect(btn_cancelSync, &QPushButton::clicked, this, [this]() {
        FCancelSync = true;
        if (FSignInWait == TSignInWait::Waiting) {
            FSignInWait = TSignInWait::Left;
            CancelPlatformRequests();
        }
    });
    connect(btn_min, &QToolButton::clicked, this, [this]() {
        Logger()->Debug(QStringLiteral("MSG=SC_MINIMIZE"));
        showMinimized();
    });
    connect(btn_close, &QToolButton::clicked, this, &TfrmLogin::closeClick);

    // A second start of the program asks this window to come to the front.
    FRegistration.reset(this, [this](const platform::WindowMessage& m) -> qintptr {
        if (m.msg == platform::USER_ACTIVE_LOGIN_FROM && m.lParam == 1) {
            // raise alone would not bring back a minimised window, so it is restored first.
            showNormal();
            raise();
            activateWindow();
        }
        return 0;
    });

    scgpgcntrl1->setCurrentIndex(0);
}

TfrmLogin::~TfrmLogin()
{
    // The handler captures this, so it is released before anything of the form is taken apart.
    FRegistration.release();
    FreeSubFrames();
}

void TfrmLogin::buildPage0(QWidget* page)
{
    lbl_title = new QLabel(QStringLiteral("用户登录"), page);
    lbl_title->setObjectName(QStringLiteral("lbl_title"));
    lbl_title->setAlignment(Qt::AlignCenter);
    lbl_title->setStyleSheet(QStringLiteral("font-size: 22px;"));
    edt_user = new QLineEdit(page);
    edt_user->setObjectName(QStringLiteral("edt_user"));
    edt_user->setPlaceholderText(QStringLiteral("账号/手机号/邮箱"));
    edt_user->setMinimumHeight(36);
    edt_pwd = new QLineEdit(page);
    edt_pwd->setObjectName(QStringLiteral("edt_pwd"));
    edt_pwd->setPlaceholderText(QStringLiteral("请输入密码"));
    edt_pwd->setEchoMode(QLineEdit::Password);
    // QLineEdit cuts longer text in setText as well, so a digest of 64 characters could not be
    // kept in the edit. It lives in FRememberedDigest, and the eight dots of kRememberedMark fit.
    edt_pwd->setMaxLength(18);
    edt_pwd->setMinimumHeight(36);
    imgRememberPassword = new TLoginSwitch(QStringLiteral("imgRememberPassword"), QStringLiteral("记住密码"), page);
    imgAutoLogin = new TLoginSwitch(QStringLiteral("imgAutoLogin"), QStringLiteral("自动登录"), page);
    btn_login = makeButton(QStringLiteral("btn_login"), QStringLiteral("登      录"), page);
    btn_forgetpwd = makeButton(QStringLiteral("btn_forgetpwd"), QStringLiteral("忘记密码"), page);
    btn_reg = makeButton(QStringLiteral("btn_reg"), QStringLiteral("新用户注册"), page);
    for (QPushButton* link : {btn_forgetpwd, btn_reg}) {
        // Takes back the minimum height of 36 from makeButton, so the links are no taller than
        // their text needs.
        link->setMinimumHeight(0);
        link->setCursor(Qt::PointingHandCursor);
        SetHouseRole(link, "link");
    }
    lbl_info = makeInfoLabel(QStringLiteral("lbl_info"), page);

    auto* switches = new QHBoxLayout;
    switches->addWidget(imgRememberPassword);
    switches->addStretch(1);
    switches->addWidget(imgAutoLogin);
    auto* links = new QHBoxLayout;
    links->addWidget(btn_forgetpwd);
    links->addStretch(1);
    links->addWidget(btn_reg);

    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(50, 20, 50, 30);
    l->setSpacing(14);
    l->addWidget(lbl_title);
    l->addWidget(edt_user);
    l->addWidget(edt_pwd);
    l->addLayout(switches);
    l->addWidget(lbl_info);
    l->addWidget(btn_login);
    l->addLayout(links);
    l->addStretch(1);
}

void TfrmLogin::buildPage1(QWidget* page)
{
    auto* caption = new QLabel(QStringLiteral("找回密码"), page);
    caption->setAlignment(Qt::AlignCenter);
    caption->setStyleSheet(QStringLiteral("font-size: 22px;"));
    edt_findUser = new QLineEdit(page);
    edt_findUser->setObjectName(QStringLiteral("edt_findUser"));
    edt_findUser->setPlaceholderText(QStringLiteral("请输入账号"));
    edt_findUser->setMinimumHeight(36);
    // Sends the key presses of this edit through eventFilter, which holds back characters that an
    // account cannot contain.
    edt_findUser->installEventFilter(this);
    btn_next = makeButton(QStringLiteral("btn_next"), QStringLiteral("下一步"), page);
    scGPButton1 = makeButton(QStringLiteral("scGPButton1"), QStringLiteral("返回"), page);
    lbl_info4 = makeInfoLabel(QStringLiteral("lbl_info4"), page);
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(50, 20, 50, 30);
    l->setSpacing(14);
    l->addWidget(caption);
    l->addWidget(edt_findUser);
    l->addWidget(lbl_info4);
    l->addWidget(btn_next);
    l->addWidget(scGPButton1);
    l->addStretch(1);
}

void TfrmLogin::buildPage2(QWidget* page)
{
    // The way buttons sit at fixed centres of the panel (see
    // layoutResetButtons); the panel itself is laid out.
    pnl_2 = new QWidget(page);
    pnl_2->setObjectName(QStringLiteral("pnl_2"));
    pnl_2->setFixedHeight(160);
    // No layout places the children of pnl_2, so eventFilter has to call layoutResetButtons
    // whenever the panel changes its size.
    pnl_2->installEventFilter(this);
    lbl_choose = new QLabel(QStringLiteral("请选择验证方式"), pnl_2);
    lbl_choose->setObjectName(QStringLiteral("lbl_choose"));
    btn_phone = makeButton(QStringLiteral("btn_phone"), QStringLiteral("手机验证"), pnl_2);
    btn_mail = makeButton(QStringLiteral("btn_mail"), QStringLiteral("邮       箱"), pnl_2);
    btn_issue = makeButton(QStringLiteral("btn_issue"), QStringLiteral("密保问题"), pnl_2);
    for (QPushButton* b : {btn_phone, btn_mail, btn_issue}) {
        b->setFixedSize(110, 36);
        // Hidden until nextClick knows which ways the account offers; layoutResetButtons leaves
        // hidden buttons out.
        b->hide();
    }
    scGPButton2 = makeButton(QStringLiteral("scGPButton2"), QStringLiteral("返回"), page);
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(20, 40, 20, 30);
    l->addWidget(pnl_2);
    l->addWidget(scGPButton2);
    l->addStretch(1);
}

void TfrmLogin::buildWaitingPanel()
{
    pnl_waiting = new QFrame(this);
    pnl_waiting->setObjectName(QStringLiteral("pnl_waiting"));
    pnl_waiting->setStyleSheet(QStringLiteral("#pnl_waiting { background-color: rgba(0, 0, 0, 180); }"
                                              "#pnl_waiting QLabel { color: white; }"));
    // Centres the panel in the fixed form of 810 by 500: (810 - 322) / 2 = 244 and (500 - 168) / 2
    // = 166. The moves to 244, 166 in cloudSignIn and ShowSyncProgress depend on the same sizes.
    pnl_waiting->setGeometry(244, 166, 322, 168);
    lbl_wait = new QLabel(pnl_waiting);
    lbl_wait->setObjectName(QStringLiteral("lbl_wait"));
    lbl_wait->setAlignment(Qt::AlignCenter);
    lbl_wait->setWordWrap(true);
    pb_sync = new QProgressBar(pnl_waiting);
    pb_sync->setObjectName(QStringLiteral("pb_sync"));
    pb_sync->setRange(0, 100);
    btn_cancelSync = makeButton(QStringLiteral("btn_cancelSync"), QStringLiteral("取消"), pnl_waiting);
    auto* l = new QVBoxLayout(pnl_waiting);
    l->addWidget(lbl_wait);
    l->addWidget(pb_sync);
    l->addWidget(btn_cancelSync, 0, Qt::AlignHCenter);
    pnl_waiting->hide();
}

QWidget* TfrmLogin::SubFrame(const QString& className) const
{
    // An unknown class gives a null QPointer, and the pointer of a deleted frame turns null by
    // itself, so the caller gets nullptr in both cases.
    return FSubFrames.value(className).data();
}

int TfrmLogin::GetLoginType(const QString& text)
{
    return TSignInService::GetLoginType(text);
}

void TfrmLogin::ShowTabIndex(int index)
{
    // With four pages, -1 or 4 leaves the current page as it is.
    if (index < 0 || index >= scgpgcntrl1->count())
        return;
    scgpgcntrl1->setCurrentIndex(index);
    // Page 1 starts with an empty account. Pages 2 and 3 must not clear it, because ShowSubFrame
    // still reads the account from edt_findUser.
    if (index == 1) {
        edt_findUser->clear();
        edt_findUser->setFocus();
        lbl_info4->hide();
    } else if (index == 0) {
        edt_user->setFocus();
    }
}

void TfrmLogin::showEvent(QShowEvent* e)
{
    TBorderlessDialog::showEvent(e);
    // The rest belongs to the first showing. When the window is shown again, it must not read the
    // settings over what the user has typed, nor start the automatic sign-in a second time.
    if (FActivated)
        return;
    ShowTabIndex(0);
    ReadLoginSettings();
    const QString version = GetFileVersionStr(QCoreApplication::applicationFilePath());
    lbl3->setText(QStringLiteral("Ver ") + version);
    RunConfig.appVersion = version;
    // The first activation: the window system may not report one (offscreen),
    // so the first showing stands for it.
    FActivated = true;
    // Runs from the event loop, so showEvent has returned before an automatic sign-in begins its
    // waits.
    QTimer::singleShot(0, this, &TfrmLogin::FormActivate);
}

void TfrmLogin::changeEvent(QEvent* e)
{
    TBorderlessDialog::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange && isMinimized())
        Logger()->Debug(QStringLiteral("MSG=SC_MINIMIZE"));
}

void TfrmLogin::FormActivate()
{
    // A stored LoginType other than 1 holds the automatic sign-in back even with the switch on.
    // The click takes the same way as the user's, with the same checks in loginClick.
    if (imgAutoLogin->On() && FLoginType == 1) {
        TFormWait wait(this);
        Delay(AutoLoginDelayMs);
        if (wait.Closed())
            return; // closed during the delay: no sign-in
        btn_login->click();
    }
}

// The mark has to be set before the base class closes the dialog, so a wait that resumes
// afterwards already finds the form closed.
void TfrmLogin::reject()
{
    // Whatever wait of the sign-in is still open drops its work.
    MarkFormClosed(this);
    TBorderlessDialog::reject();
}

void TfrmLogin::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F11 && (e->modifiers() & Qt::ControlModifier)) {
        openConfigParam();
        return;
    }
    // QDialog answers Escape with reject, which would also drop a sign-in in progress.
    if (e->key() == Qt::Key_Escape)
        return; // the window closes only through its close button
    TBorderlessDialog::keyPressEvent(e);
}

void TfrmLogin::openConfigParam()
{
    // Before anyone has signed in, the platform address (where every
    // workstation sends its passwords) may only be set when none is set yet.
    if (!RunConfig.Platform_server.trimmed().isEmpty()) {
        Logger()->Debug(QStringLiteral("TfrmLogin: 系统参数设置需要登录后由有权限的用户修改"));
        ShowMsgBox(QStringLiteral("请登录后在系统参数设置中修改！"), QStringLiteral("操作提示"), mbOk, miInfo);
        return;
    }
    OpenConfigParamDialog(0, this);
}

bool TfrmLogin::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == pnl_2 && event->type() == QEvent::Resize)
        layoutResetButtons();
    if (watched == edt_findUser && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        const QString t = k->text();
        // These pass unchecked: Backspace, Return for btn_next, combinations with Ctrl, and keys
        // without text such as the arrows.
        const bool control = k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Return
            || k->key() == Qt::Key_Enter || k->matches(QKeySequence::Copy) || t.isEmpty()
            || (k->modifiers() & Qt::ControlModifier);
        static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9@._\\-]+$"));
        // The text of a single key press is tested: a or @ reaches the edit, while # brings the
        // message and is swallowed by returning true.
        if (!control && !allowed.match(t).hasMatch()) {
            showInfo4(QStringLiteral("账号只支持大小写字母、数字、-、_、<br>@、.字符！"));
            return true;
        }
    }
    return TBorderlessDialog::eventFilter(watched, event);
}

// ---- Config.ini [Login] ------------------------------------------------------

void TfrmLogin::ReadLoginSettings()
{
    const TSignInSettings settings = TSignInSettings::Read();
    imgRememberPassword->SetOn(settings.rememberPassword);
    imgAutoLogin->SetOn(settings.autoLogin);
    // Cleared before the choice below, so an earlier digest cannot remain beside a password kept
    // as typed.
    FRememberedDigest.clear();
    if (imgRememberPassword->On()) {
        edt_user->setText(settings.loginName);
        if (IsPasswordDigest(settings.storedPassword)) {
            FRememberedDigest = settings.storedPassword;
            edt_pwd->setText(kRememberedMark);
        } else {
            // Kept by an older release as typed; saved as a digest next time.
            edt_pwd->setText(settings.storedPassword);
        }
    }
    FLoginType = settings.loginType;
}

void TfrmLogin::SaveLoginSettings()
{
    // Called after an accepted sign-in, cloud or offline, so a mistyped password does not replace
    // the remembered one. The digest is passed even with remembering off; Save then clears the
    // stored one.
    TSignInSettings::Save(imgRememberPassword->On(), imgAutoLogin->On(), edt_user->text().trimmed(), passwordDigest());
}

QString TfrmLogin::passwordDigest() const
{
    // The kept digest counts just while the edit still shows the mark. Otherwise the trimmed text
    // is hashed, so a password typed with a trailing space gives the same digest as one without.
    if (!FRememberedDigest.isEmpty() && edt_pwd->text() == kRememberedMark)
        return FRememberedDigest;
    return GetSHA256Str(edt_pwd->text().trimmed());
}

// ---- Sign-in ----------------------------------------------------------------

void TfrmLogin::showInfo(const QString& msg)
{
    lbl_info->setText(InputErrorHtml(msg) + QStringLiteral("  "));
    lbl_info->show();
}

void TfrmLogin::showInfo4(const QString& msg)
{
    lbl_info4->setText(InputErrorHtml(msg));
    lbl_info4->show();
}

void TfrmLogin::loginClick()
{
    // Events are handled while runLogin waits, so another click or Return can arrive in the middle
    // of a sign-in. The disabled button keeps a second run from starting inside the first.
    if (IsRepeatClick() || !btn_login->isEnabled())
        return;
    btn_login->setEnabled(false);
    // The handler covers the early returns and a std::exception from runLogin alike, so the button
    // is enabled again in both cases and the user can try once more.
    try {
        runLogin();
    } catch (const std::exception& e) {
        Logger()->ErrorFmt(QStringLiteral("TfrmLogin.btn_loginClick %s"), {QString::fromUtf8(e.what())});
    }
    btn_login->setEnabled(true);
}

void TfrmLogin::runLogin()
{
    const QString account = edt_user->text().trimmed();
    const QString password = edt_pwd->text().trimmed();
    if (account.isEmpty()) {
        showInfo(QStringLiteral("请输入账号！"));
        edt_user->setFocus();
        return;
    }
    QString check;
    // Lengths are those of the trimmed text: 5 characters are too short, 6 to 18 pass. A
    // remembered password passes too, because the edit then holds the eight dots and not the
    // digest.
    if (password.isEmpty())
        check = QStringLiteral("请输入6-18位密码");
    else if (password.size() < 6)
        check = QStringLiteral("密码长度太短（6-18位）");
    else if (password.size() > 18)
        check = QStringLiteral("密码长度太长（6-18位）");
    if (!check.isEmpty()) {
        showInfo(check);
        edt_pwd->setFocus();
        return;
    }
    lbl_info->hide();

    // Taken once before the waits, so the platform and the local account table get the same digest
    // even if the edit changes meanwhile.
    const QString digest = passwordDigest();
    const int kind = GetLoginType(account);
    // Closing the window during any wait below cancels the sign-in.
    TFormWait wait(this);
    bool cloudOk = false;
    QString errorText;
    // In run mode 2 the platform is not asked at all, and the code goes straight to the local
    // account table.
    const bool askedPlatform = RunConfig.RunMode != 2;
    if (askedPlatform) {
        cloudOk = cloudSignIn(kind, account, digest, errorText);
        // Tested before the outcome is looked at: after closing, even an accepted sign-in is
        // dropped.
        if (wait.Closed())
            return;
        // A cancelled wait ends the sign-in whatever CloudLogin returned. The offline path is not
        // tried either, since the user has asked to stop.
        if (FSignInWait == TSignInWait::Left) {
            FSignInWait = TSignInWait::None;
            showInfo(QStringLiteral("已取消登录！"));
            return;
        }
        if (FSignInWait == TSignInWait::TimedOut)
            RunConfig.RunMode = 2;   // a silent platform: as unreachable as a refusing one
        // After an answer in time the state is still Waiting. Left so, 取消 during ShowSyncProgress
        // would be taken for the platform wait and cancel platform requests.
        FSignInWait = TSignInWait::None;
    }
    Logger()->Debug(QStringLiteral("runmode=") + QString::number(RunConfig.RunMode.load()));
    Logger()->Debug(QStringLiteral("ErrMsg=") + errorText);

    if (cloudOk) {
        // UpdateSyncConfig sets it, and 2 asks for the wait on the first synchronisation. Without
        // an institution it stays 0 and that wait is skipped.
        int syncFlag = 0;
        if (!RunConfig.InstitutionId.isEmpty()) {
            try {
                QString refusal;
                // A false result is a refusal that ends the sign-in with its message, while an
                // exception is logged and the sign-in goes on.
                if (!UpdateSyncConfig(RunConfig.InstitutionId, refusal, syncFlag)) {
                    showInfo(refusal);
                    return;
                }
            } catch (const std::exception& e) {
                Logger()->Debug(QStringLiteral("login UpdateSyncConfig ") + QString::fromUtf8(e.what()));
            }
        }
        try {
            LoadingSyncServices();
        } catch (const std::exception& e) {
            Logger()->Debug(QStringLiteral("login LoadingSyncServices ") + QString::fromUtf8(e.what()));
        }
        if (wait.Closed())
            return;
        if (syncFlag == 2) {
            bool done = false;
            try {
                done = ShowSyncProgress();
            } catch (const std::exception& e) {
                Logger()->Debug(QStringLiteral("login LoadingSyncServices ") + QString::fromUtf8(e.what()));
                // Progress that cannot be read counts as finished, so an error in polling does not
                // keep an accepted user out.
                done = true;
            }
            if (wait.Closed())
                return;
            if (!done) {
                showInfo(QStringLiteral("首次数据同步尚未完成，已取消登录，请稍后重新登录！"));
                return;
            }
        }
        // Placed after the synchronisation wait because it updates the local account row and reads
        // it into RunConfig.
        FService.CompleteCloudSignIn(account, digest);
        if (wait.Closed())
            return;
        SaveLoginSettings();
        RunConfig.isLogin = true;
        // Posted instead of called, so runLogin and loginClick return and their wait object is
        // gone before the dialog closes.
        QTimer::singleShot(0, this, &QDialog::accept);
        return;
    }
    // A message means the platform has answered and refused. The local account table must not be
    // asked then, or it could let in an account the platform has just turned down.
    if (!errorText.isEmpty()) {
        showInfo(QStringLiteral("登录失败：") + errorText);
        return;
    }
    // The local table is open to run mode 2 alone, whether it was set before this click or by the
    // timeout above.
    if (RunConfig.RunMode != 2)
        return;

    // Offline: the local account table, by the kind of the account text.
    if (!FService.OfflineSignIn(kind, edt_user->text().trimmed(), digest)) {
        // The platform could not be asked: whether the password is right is
        // not known. Say what failed, and ask the platform again next time.
        showInfo(QStringLiteral("无法连接平台服务器，请检查网络后重试！"));
        RunConfig.RunMode = 1;
        return;
    }
    SaveLoginSettings();
    RunConfig.isLogin = true;
    QTimer::singleShot(0, this, &QDialog::accept);
}

// The platform's sign-in behind the waiting panel: it says what it waits
// for, 取消 leaves it, and it gives up after SignInWaitMs.
bool TfrmLogin::cloudSignIn(int kind, const QString& account, const QString& digest, QString& errorText)
{
    // Set before the request starts, because both 取消 and the time limit act just on the state
    // Waiting.
    FSignInWait = TSignInWait::Waiting;
    lbl_wait->setText(QStringLiteral("正在连接平台服务器登录，请稍候......"));
    // There is no percentage to show for this wait. The bar is shown again below, since
    // ShowSyncProgress uses the same panel.
    pb_sync->hide();
    pnl_waiting->move(244, 166);
    pnl_waiting->show();
    pnl_waiting->raise();
    // Lives on the stack, so leaving this method stops the limit and no late timeout can hit the
    // synchronisation that follows.
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, this, [this]() {
        // Whichever comes first, 取消 or the limit, stays the reason that runLogin sees.
        if (FSignInWait != TSignInWait::Waiting)
            return;
        // The state changes before the cancelling, which makes the waiting CloudLogin return;
        // runLogin then tells a timeout from an ordinary failure.
        FSignInWait = TSignInWait::TimedOut;
        CancelPlatformRequests();
    });
    limit.start(SignInWaitMs);
    TFormWait wait(this);
    const bool ok = FService.CloudLogin(kind, account, digest, errorText);
    // After closing, the panel is left alone; runLogin asks its own wait object and returns.
    if (!wait.Closed()) {
        pnl_waiting->hide();
        pb_sync->show();
    }
    return ok;
}

// ---- The first synchronisation ------------------------------------------------

bool TfrmLogin::UpdateSyncConfig(const QString& institutionId, QString& errorText, int& syncFlag)
{
    return FFirstSync.UpdateSyncConfig(institutionId, errorText, syncFlag);
}

bool TfrmLogin::LoadingSyncServices()
{
    return FFirstSync.LoadingSyncServices();
}

bool TfrmLogin::ShowSyncProgress()
{
    TFormWait wait(this);
    // A press of 取消 during the platform wait sets this flag too; left set, it would end the
    // synchronisation after the first poll.
    FCancelSync = false;
    lbl_wait->setText(QStringLiteral("正在同步数据，请耐心等待......"));
    pnl_waiting->move(244, 166);
    pnl_waiting->show();
    pnl_waiting->raise();
    // One round reads the progress, moves the bar and waits SyncPollMs. Closing and 取消 are looked
    // at after the delay, so a first reading of 100 returns without any delay.
    for (;;) {
        QCoreApplication::processEvents();
        const int progress = FFirstSync.ReadProgress(RunConfig.InstitutionId);
        Logger()->Debug(QStringLiteral("同步进度  =====") + QString::number(progress));
        // The bar is held within 0 to 100: -1 shows as 0 and 130 as 100. The test below takes the
        // raw value, so 130 also counts as finished.
        pb_sync->setValue(qBound(0, progress, 100));
        if (progress >= 100)
            return true;
        Delay(SyncPollMs);
        // Asked before FCancelSync, because the branch for 取消 touches pnl_waiting and a closed
        // form should be left alone.
        if (wait.Closed()) {
            Logger()->Debug(QStringLiteral("TfrmLogin.ShowSyncProgress: 登录窗口已关闭，不再等待数据同步"));
            return false;
        }
        if (FCancelSync) {
            Logger()->Debug(QStringLiteral("TfrmLogin.ShowSyncProgress: 用户取消等待数据同步"));
            pnl_waiting->hide();
            return false;
        }
    }
}

// ---- Forgotten password and the hosted frames -------------------------------

void TfrmLogin::nextClick()
{
    const QString text = edt_findUser->text().trimmed();
    if (text.isEmpty()) {
        showInfo4(QStringLiteral("请输入您的账号！"));
        edt_findUser->setFocus();
        return;
    }
    bool found = AccountExists(QString(), text);
    QString phone, mail;
    bool hasAnswers = false;
    if (found) {
        QString error;
        // Overwrites the answer of AccountExists, so the account counts as found just when both
        // lookups find it.
        found = Ttb_dict_operatorDao().ResetWays(edt_findUser->text(), phone, mail, hasAnswers, error);
        // Comes before the test of found, so a failed query is reported as such and not as an
        // account that does not exist. The text "no connection" is left out of the message; other
        // errors are appended.
        if (!error.isEmpty()) {
            ShowMsgBox(QStringLiteral("获取信息失败！") + (error == QLatin1String("no connection") ? QString() : error),
                       QStringLiteral("操作提示"), mbOk, miError);
            return;
        }
    }
    if (!found) {
        showInfo4(QStringLiteral("您输入的账号不存在！"));
        edt_findUser->setFocus();
        return;
    }
    btn_phone->setVisible(!phone.isEmpty());
    btn_mail->setVisible(!mail.isEmpty());
    btn_issue->setVisible(hasAnswers);
    // The account exists but offers no way to reset its password, so page 1 stays instead of a
    // page 2 without buttons.
    if (phone.isEmpty() && mail.isEmpty() && !hasAnswers) {
        showInfo4(QStringLiteral("请确认账号是否正确！"));
        return;
    }
    ShowTabIndex(2);
    // The resize filter is not enough here: for a second account the panel may keep its size while
    // other buttons are shown, and then this call alone places them.
    layoutResetButtons();
}

void TfrmLogin::layoutResetButtons()
{
    const int w = pnl_2->width();
    QList<QPushButton*> shown;
    // isHidden reads the flag of the button itself. isVisible would be false for all three while
    // another page is in front.
    for (QPushButton* b : {btn_phone, btn_mail, btn_issue})
        if (!b->isHidden())
            shown << b;
    // The centres split the width evenly. For w = 390, one button sits at 195, two at 130 and 260,
    // three at 65, 195 and 325; with a width of 110 the first of three starts at 65 - 55 = 10.
    QList<int> centres;
    if (shown.size() == 1)
        centres = {w / 2};
    else if (shown.size() == 2)
        centres = {w / 3, 2 * w / 3};
    else if (shown.size() == 3)
        centres = {w / 6, w / 2, 5 * w / 6};
    for (int i = 0; i < shown.size(); ++i)
        shown[i]->move(centres[i] - shown[i]->width() / 2, 70);
    lbl_choose->adjustSize();
    lbl_choose->move(w / 2 - lbl_choose->width() / 2, 10);
}

void TfrmLogin::FreeSubFrames()
{
    // Works on a copy and empties the table first, so SubFrame no longer returns a frame that is
    // on its way out.
    const auto frames = FSubFrames;
    FSubFrames.clear();
    // A frame whose submit is still waiting goes once the wait has returned.
    for (const QPointer<QWidget>& f : frames)
        if (f) {
            f->hide();
            DeleteFormLater(f.data());
        }
}

void TfrmLogin::ShowSubFrame(const QString& className)
{
    const TLoginFrameFactory factory = frameFactories().value(className);
    // Tested before anything changes: for an unknown class the current page and an open sub frame
    // stay.
    if (!factory) {
        Logger()->Debug(QStringLiteral("TfrmLogin: 没有 ") + className);
        return;
    }
    // The previous frame goes before the new one is made, so the table holds at most one.
    FreeSubFrames();
    ShowTabIndex(3);
    QWidget* frame = factory(this);
    if (!frame)
        return;
    FSubFrames.insert(className, frame);
    frame->setParent(pnl_3);
    pnl_3->layout()->addWidget(frame);
    // The reset frames get the account typed on page 1 through RunConfig, set before init runs.
    // Registration is left out, as it starts without an account.
    if (className != QLatin1String("TfrmRegNewUser"))
        RunConfig.NowDoctor_loginName = edt_findUser->text();
    // Called by name through the meta-object system, so a frame has to declare init as a slot or
    // as Q_INVOKABLE; otherwise the call fails and the frame is shown without it.
    QMetaObject::invokeMethod(frame, "init");
    frame->show();
}

void TfrmLogin::closeClick()
{
    Logger()->Debug(QStringLiteral("MSG=SC_CLOSE"));
    TSignInSettings::ResetLoginType();
    // A zero handle means there is no main window to close. The message is posted, so this call
    // does not wait for the main window and reject follows at once.
    if (const TWindowHandleValue main = RunConfig.MainWindowHandle.load())
        platform::postMessage(main, platform::WM_CLOSE);
    reject();
}
