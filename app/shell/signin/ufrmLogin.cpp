#include "ufrmLogin.h"

#include "CommUiStyle.h"
#include "ServicesControl.h"
#include "commfun.h"
#include "uGlobalVar.h"
#include "uIDataVisit.h"
#include "uILogger.h"
#include "uIniFile.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"
#include "uAccountFrameKit.h"
#include "uLoginFrames.h"
#include "ufrmConfigParam.h"
#include "utb_data_sync_configDao.h"
#include "usyncAccountInfoService.h"
#include "utb_data_sync_configEntity.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

const char* const SyncServiceName = "DeVuzuViroZavidivi";
const char* const SyncServiceDisplayName = "Qirun智慧云医疗数据同步服务程序";

namespace {

const QString kLogin = QStringLiteral("Login");

TDefaultPharmacistQuery& pharmacistQuery()
{
    static TDefaultPharmacistQuery q;
    return q;
}

QHash<QString, TLoginFrameFactory>& frameFactories()
{
    static QHash<QString, TLoginFrameFactory> f = DefaultLoginFrames();
    return f;
}

QString iniPath()
{
    return !ConfigIniPath().isEmpty() ? ConfigIniPath() : RunConfig.appPath + QStringLiteral("Config.ini");
}

bool isDigest(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-F]{64}$"));
    return re.match(s).hasMatch();
}

// Stands for the remembered password in the password edit: the digest is
// kept instead of the password, so the edit only shows that one is there.
const QString kRememberedMark = QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");

QPushButton* makeButton(const QString& name, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setFont(HouseFont());
    b->setAutoDefault(false);
    b->setMinimumHeight(36);
    SetHouseRole(b, "button");
    return b;
}

QLabel* makeInfoLabel(const QString& name, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::RichText);
    l->setWordWrap(true);
    l->hide();
    return l;
}

// The local account row with the institution's and the doctor's columns the
// sign-in reads. The filter column comes from the fixed list of the callers.
const char* const kLocalRowSql =
    "SELECT o.*, i.Institution_id AS AInstitution_id, i.signet_url, i.legal_account, d.user_signature_url "
    "FROM tb_dict_operator o "
    "LEFT JOIN tb_dict_institution i ON i.Institution_id = o.institution_id "
    "LEFT JOIN tb_dict_doctor d ON d.user_id = o.user_id "
    "WHERE %1 LIMIT 1";

} // namespace

void SetDefaultPharmacistQuery(TDefaultPharmacistQuery query)
{
    pharmacistQuery() = std::move(query);
}

void RegisterLoginFrame(const QString& className, TLoginFrameFactory factory)
{
    if (factory)
        frameFactories().insert(className, std::move(factory));
    else
        frameFactories().remove(className);
}

bool IsDatabaseHost(const QString& dbServer, const QStringList& localAddresses)
{
    const QString server = dbServer.trimmed();
    if (server.isEmpty())
        return false;
    if (server.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(server);
    if (!address.isNull() && address.isLoopback())
        return true;
    for (const QString& local : localAddresses)
        if (local.trimmed() == server)
            return true;
    return false;
}

int LeadingInt(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype n = 0;
    while (n < t.size() && t.at(n) >= QLatin1Char('0') && t.at(n) <= QLatin1Char('9'))
        ++n;
    bool ok = false;
    const int v = t.left(qMin<qsizetype>(n, 9)).toInt(&ok);
    return ok ? v : 0;
}

// ---- TLoginSwitch ----------------------------------------------------------

TLoginSwitch::TLoginSwitch(const QString& objectName, const QString& caption, QWidget* parent)
    : QLabel(parent), m_caption(caption)
{
    setObjectName(objectName);
    setFont(HouseFont());
    setCursor(Qt::PointingHandCursor);
    SetImageIndex(GlyphOff);
}

void TLoginSwitch::SetImageIndex(int index)
{
    m_index = index;
    setText((index == GlyphOn ? QStringLiteral("\u2611 ") : QStringLiteral("\u2610 ")) + m_caption);
}

void TLoginSwitch::mousePressEvent(QMouseEvent* e)
{
    QLabel::mousePressEvent(e);
    emit clicked();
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

    buildWaitingPanel();
    StyleFormEdits(this);
    StyleFormPasswordEdits(this);

    connect(imgRememberPassword, &TLoginSwitch::clicked, this,
            [this]() { imgRememberPassword->SetOn(!imgRememberPassword->On()); });
    connect(imgAutoLogin, &TLoginSwitch::clicked, this, [this]() {
        imgAutoLogin->SetOn(!imgAutoLogin->On());
        if (imgAutoLogin->On() && !imgRememberPassword->On())
            imgRememberPassword->SetOn(true);
    });
    connect(btn_login, &QPushButton::clicked, this, &TfrmLogin::loginClick);
    connect(edt_user, &QLineEdit::returnPressed, this, [this]() { edt_pwd->setFocus(); });
    connect(edt_pwd, &QLineEdit::returnPressed, btn_login, &QPushButton::click);
    connect(edt_pwd, &QLineEdit::textEdited, this, [this]() { FRememberedDigest.clear(); });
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
    connect(btn_cancelSync, &QPushButton::clicked, this, [this]() { FCancelSync = true; });
    connect(btn_min, &QToolButton::clicked, this, [this]() {
        Logger()->Debug(QStringLiteral("MSG=SC_MINIMIZE"));
        showMinimized();
    });
    connect(btn_close, &QToolButton::clicked, this, &TfrmLogin::closeClick);

    // A second start of the program asks this window to come to the front.
    FRegistration.reset(this, [this](const platform::WindowMessage& m) -> qintptr {
        if (m.msg == platform::USER_ACTIVE_LOGIN_FROM && m.lParam == 1) {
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
    edt_pwd->setMaxLength(18);
    edt_pwd->setMinimumHeight(36);
    imgRememberPassword = new TLoginSwitch(QStringLiteral("imgRememberPassword"), QStringLiteral("记住密码"), page);
    imgAutoLogin = new TLoginSwitch(QStringLiteral("imgAutoLogin"), QStringLiteral("自动登录"), page);
    btn_login = makeButton(QStringLiteral("btn_login"), QStringLiteral("登      录"), page);
    btn_forgetpwd = makeButton(QStringLiteral("btn_forgetpwd"), QStringLiteral("忘记密码"), page);
    btn_reg = makeButton(QStringLiteral("btn_reg"), QStringLiteral("新用户注册"), page);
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
    pnl_2->installEventFilter(this);
    lbl_choose = new QLabel(QStringLiteral("请选择验证方式"), pnl_2);
    lbl_choose->setObjectName(QStringLiteral("lbl_choose"));
    btn_phone = makeButton(QStringLiteral("btn_phone"), QStringLiteral("手机验证"), pnl_2);
    btn_mail = makeButton(QStringLiteral("btn_mail"), QStringLiteral("邮       箱"), pnl_2);
    btn_issue = makeButton(QStringLiteral("btn_issue"), QStringLiteral("密保问题"), pnl_2);
    for (QPushButton* b : {btn_phone, btn_mail, btn_issue}) {
        b->setFixedSize(110, 36);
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
    pnl_waiting->setStyleSheet(QStringLiteral("#pnl_waiting { background-color: rgba(0, 0, 0, 128); }"
                                              "#pnl_waiting QLabel { color: white; }"));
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
    return FSubFrames.value(className).data();
}

int TfrmLogin::GetLoginType(const QString& text)
{
    if (IsEmail(text))
        return 3;
    if (IsMobile(text))
        return 2;
    return 1;
}

void TfrmLogin::ShowTabIndex(int index)
{
    if (index < 0 || index >= scgpgcntrl1->count())
        return;
    scgpgcntrl1->setCurrentIndex(index);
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
    if (imgAutoLogin->On() && FLoginType == 1) {
        Delay(AutoLoginDelayMs);
        btn_login->click();
    }
}

void TfrmLogin::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F11 && (e->modifiers() & Qt::ControlModifier)) {
        openConfigParam();
        return;
    }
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
        const bool control = k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Return
            || k->key() == Qt::Key_Enter || k->matches(QKeySequence::Copy) || t.isEmpty()
            || (k->modifiers() & Qt::ControlModifier);
        static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9@._\\-]+$"));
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
    const TIniFile ini(iniPath());
    imgRememberPassword->SetOn(ini.ReadString(kLogin, QStringLiteral("IsRememberPassword"), QStringLiteral("n"))
                               == QLatin1String("y"));
    imgAutoLogin->SetOn(ini.ReadString(kLogin, QStringLiteral("IsAutoLogin"), QStringLiteral("n"))
                        == QLatin1String("y"));
    FRememberedDigest.clear();
    if (imgRememberPassword->On()) {
        edt_user->setText(DecryptStr(ini.ReadString(kLogin, QStringLiteral("LoginName"), QString())));
        const QString stored = DecryptStr(ini.ReadString(kLogin, QStringLiteral("LoginPassword"), QString()));
        if (isDigest(stored)) {
            FRememberedDigest = stored;
            edt_pwd->setText(kRememberedMark);
        } else {
            // Kept by an older release as typed; saved as a digest next time.
            edt_pwd->setText(stored);
        }
    }
    FLoginType = ini.ReadInteger(kLogin, QStringLiteral("LoginType"), 1);
}

void TfrmLogin::SaveLoginSettings()
{
    TIniFile ini(iniPath());
    bool ok = true;
    if (imgRememberPassword->On()) {
        // The password itself is never kept: the digest sign-in sends is.
        ok &= ini.WriteString(kLogin, QStringLiteral("LoginName"), EncryptStr(edt_user->text().trimmed()));
        ok &= ini.WriteString(kLogin, QStringLiteral("LoginPassword"), EncryptStr(passwordDigest()));
        ok &= ini.WriteString(kLogin, QStringLiteral("IsRememberPassword"), QStringLiteral("y"));
        ok &= ini.WriteString(kLogin, QStringLiteral("IsAutoLogin"),
                              imgAutoLogin->On() ? QStringLiteral("y") : QStringLiteral("n"));
    } else {
        ok &= ini.WriteString(kLogin, QStringLiteral("LoginName"), QString());
        ok &= ini.WriteString(kLogin, QStringLiteral("LoginPassword"), QString());
        ok &= ini.WriteString(kLogin, QStringLiteral("IsRememberPassword"), QStringLiteral("n"));
        ok &= ini.WriteString(kLogin, QStringLiteral("IsAutoLogin"), QStringLiteral("n"));
    }
    if (!ok)
        Logger()->ErrorFmt(QStringLiteral("TfrmLogin.SaveLoginSettings: %s 无法写入"), {ini.FileName()});
}

QString TfrmLogin::passwordDigest() const
{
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
    if (IsRepeatClick() || !btn_login->isEnabled())
        return;
    btn_login->setEnabled(false);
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

    const QString digest = passwordDigest();
    const int kind = GetLoginType(account);
    bool cloudOk = false;
    QString errorText;
    if (RunConfig.RunMode != 2)
        cloudOk = CloudLogin(kind, account, digest, errorText);
    Logger()->Debug(QStringLiteral("runmode=") + QString::number(RunConfig.RunMode.load()));
    Logger()->Debug(QStringLiteral("ErrMsg=") + errorText);

    if (cloudOk) {
        int syncFlag = 0;
        if (!RunConfig.InstitutionId.isEmpty()) {
            try {
                QString refusal;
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
        if (syncFlag == 2) {
            bool done = false;
            try {
                done = ShowSyncProgress();
            } catch (const std::exception& e) {
                Logger()->Debug(QStringLiteral("login LoadingSyncServices ") + QString::fromUtf8(e.what()));
                done = true;
            }
            if (!done) {
                showInfo(QStringLiteral("首次数据同步尚未完成，已取消登录，请稍后重新登录！"));
                return;
            }
        }
        try {
            SyncAccountInfoService()->SaveSyncAccountInfo(account);
        } catch (const std::exception& e) {
            Logger()->Debug(QStringLiteral("SyncAccountInfoService.SaveSyncAccountInfo: ") + QString::fromUtf8(e.what()));
        }
        // The platform accepted this digest: offline sign-in and re-login use it.
        UpdateLocalPassword(RunConfig.NowLoginUserID, digest);
        if (RunConfig.RunMode == 1) {
            QHash<QString, QString> row;
            if (readLocalRow(QStringLiteral("o.login_name"), RunConfig.NowDoctor_loginName, QString(), row))
                fillFromLocalRow(row, true);
        }
        SaveLoginSettings();
        RunConfig.isLogin = true;
        QTimer::singleShot(0, this, &QDialog::accept);
        return;
    }
    if (!errorText.isEmpty()) {
        showInfo(QStringLiteral("登录失败：") + errorText);
        return;
    }
    if (RunConfig.RunMode != 2)
        return;

    // Offline: the local account table, by the kind of the account text.
    static const char* const columns[4] = {"o.login_name", "o.login_name", "o.user_phone", "o.email"};
    QHash<QString, QString> row;
    if (!readLocalRow(QString::fromLatin1(columns[kind]), edt_user->text().trimmed(), digest, row)) {
        showInfo(QStringLiteral("账号或密码不正确，请重输！"));
        edt_pwd->setFocus();
        return;
    }
    RunConfig.InstitutionCertificationState = QStringLiteral("1");
    RunConfig.DoctorCertificationState = QStringLiteral("1");
    RunConfig.NowDoctor_loginName = row.value(QStringLiteral("login_name"));
    RunConfig.NowLoginUserID = row.value(QStringLiteral("user_id"));
    RunConfig.NowDoctor_UserName = row.value(QStringLiteral("user_name"));
    fillFromLocalRow(row, false);
    SaveLoginSettings();
    RunConfig.isLogin = true;
    QTimer::singleShot(0, this, &QDialog::accept);
}

bool TfrmLogin::CloudLogin(int kind, const QString& account, const QString& digest, QString& errorText)
{
    errorText.clear();
    try {
        static const char* const keys[4] = {"account", "account", "accPhone", "accEmail"};
        QJsonObject body;
        body.insert(QString::fromLatin1(keys[kind >= 1 && kind <= 3 ? kind : 1]), account);
        body.insert(QStringLiteral("password"), digest);
        const QString reply = PostJson(RunConfig.Platform_server + QStringLiteral("/account/login"), RunConfig.Token.get(),
                                       QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
        if (reply.isEmpty())
            return false;
        const QJsonObject obj = QJsonDocument::fromJson(reply.toUtf8()).object();
        if (GetJsonValue(obj, QStringLiteral("code")) != QLatin1String("0")) {
            errorText = obj.value(QStringLiteral("message")).toString();
            return false;
        }
        const QJsonObject data = obj.value(QStringLiteral("data")).toObject();
        if (data.isEmpty())
            return false;
        auto text = [&data](const char* name) { return GetJsonValue(data, QString::fromLatin1(name)); };
        RunConfig.Token.set(data.value(QStringLiteral("token")).toString());
        QString ry = data.value(QStringLiteral("accToken")).toString();
        ry.remove(QLatin1Char('"')).remove(QLatin1Char('\\'));
        RunConfig.Ry_Token.set(ry);
        RunConfig.RunMode = 1;
        RunConfig.InstitutionCertificationState = QStringLiteral("1");
        RunConfig.DoctorCertificationState = QStringLiteral("1");
        RunConfig.NowDoctor_loginName = text("account");
        RunConfig.NowLoginUserID = text("accountId");
        RunConfig.NowDoctor_UserName = text("accName");
        RunConfig.InstitutionId = text("belongInstitutionId");
        if (!text("doctorId").trimmed().isEmpty()) {
            const QString url = RunConfig.Platform_server + QStringLiteral("/doctor/queryObjectByCode?doctorAccount=")
                + QString::fromLatin1(QUrl::toPercentEncoding(RunConfig.NowDoctor_loginName.trimmed()));
            const QJsonObject d = QJsonDocument::fromJson(GetJson(url, RunConfig.Token.get()).toUtf8()).object();
            if (GetJsonValue(d, QStringLiteral("code")) == QLatin1String("0")
                && !GetJsonValue(d, QStringLiteral("data")).trimmed().isEmpty())
                RunConfig.DoctorIdNumber = GetJsonValue(d.value(QStringLiteral("data")), QStringLiteral("doctorCard"));
        }
        return true;
    } catch (const std::exception& e) {
        Logger()->Debug(QStringLiteral("TfrmLogin.CloudLogin ") + QString::fromUtf8(e.what()));
        return false;
    }
}

bool TfrmLogin::readLocalRow(const QString& column, const QString& value, const QString& digest,
                             QHash<QString, QString>& row)
{
    // column is one of the constants of the callers.
    QString where = column + QStringLiteral(" = ?");
    TSqlParams params{value};
    if (!digest.isEmpty()) {
        where += QStringLiteral(" AND o.user_pass = ?");
        params.append(digest);
    }
    TQuery q;
    if (!DataVisit()->ShowQuery(&q, QString::fromLatin1(kLocalRowSql).arg(where), params) || !q.next())
        return false;
    // Columns by their lower-case names; the operator's own come first.
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i) {
        const QString name = r.fieldName(i).toLower();
        if (!row.contains(name))
            row.insert(name, q.value(i).isNull() ? QString() : q.value(i).toString());
    }
    DataVisit()->CloseDataSet(&q);
    return true;
}

void TfrmLogin::fillFromLocalRow(const QHash<QString, QString>& row, bool online)
{
    RunConfig.InstitutionCode = row.value(QStringLiteral("institution_code"));
    RunConfig.InstitutionName = row.value(QStringLiteral("institution_name"));
    RunConfig.InstitutionId = row.value(QStringLiteral("ainstitution_id"));
    RunConfig.doctor_signature_url = row.value(QStringLiteral("user_signature_url")).replace(QStringLiteral("\\/"), QStringLiteral("/"));
    RunConfig.institution_signature_url = row.value(QStringLiteral("signet_url")).replace(QStringLiteral("\\/"), QStringLiteral("/"));

    QString level;
    {
        auto q = DataVisit()->OpenQuery(
            QStringLiteral("SELECT dict_code FROM tb_dict_basics WHERE is_usable = 1 AND dict_type = 'YSZCDM' "
                           "AND dict_name = ? LIMIT 1"),
            0, {row.value(QStringLiteral("job_level"))});
        if (q && q->next())
            level = q->value(0).toString();
        if (q)
            DataVisit()->CloseDataSet(q.get());
    }
    RunConfig.Doctor_expertLevel = level.trimmed().isEmpty() ? QStringLiteral("0") : level;

    RunConfig.legal_account = row.value(QStringLiteral("legal_account"));
    RunConfig.isLegalPerson = RunConfig.legal_account == RunConfig.NowDoctor_loginName
        || (online && RunConfig.legal_account.trimmed().isEmpty());

    if (const TDefaultPharmacistQuery& query = pharmacistQuery()) {
        TDefaultPharmacist p;
        if (query(RunConfig.InstitutionCode, p)) {
            RunConfig.default_pharmacist_name = p.name;
            RunConfig.default_pharmacist_code = p.code;
            RunConfig.default_pharmacist_signature_url = p.signature_url;
            RunConfig.default_pharmacist_card_no = p.card_no;
        }
    }
}

// ---- The first synchronisation ------------------------------------------------

bool TfrmLogin::UpdateSyncConfig(const QString& institutionId, QString& errorText, int& syncFlag)
{
    errorText.clear();
    syncFlag = 0;
    if (institutionId.trimmed().isEmpty())
        return false;
    Ttb_data_sync_configDao dao;
    if (dao.GetReccordCount() == 0) {
        Ttb_data_sync_configEntity e;
        e.cfg_id = NewGUIDStr();
        e.cfg_institution_id = institutionId;
        e.cfg_sync_flag = QStringLiteral("2");
        e.cfg_last_sync_time = QDateTime();
        e.cfg_sync_interval = 1;
        e.cfg_sync_days = 90;
        e.cfg_sync_progress = 0;
        syncFlag = 2;
        if (dao.Add(e) < 0)
            Logger()->Error(QStringLiteral("TfrmLogin.UpdateSyncConfig: 同步配置写入失败"));
        return true;
    }
    const QString cfgId = dao.GetCfgId();
    const QString stored = dao.QueryColumnBycfg_id(cfgId, QStringLiteral("cfg_institution_id"));
    if (!stored.trimmed().isEmpty() && stored != institutionId) {
        errorText = QStringLiteral("不能跨机构登陆！");
        return false;
    }
    const QString flag = dao.QueryColumnBycfg_id(cfgId, QStringLiteral("cfg_sync_flag"));
    if (!flag.trimmed().isEmpty())
        syncFlag = flag.trimmed().toInt();
    return true;
}

bool TfrmLogin::LoadingSyncServices()
{
    const QString ips = GetLocalIPs();
    Logger()->Debug(QStringLiteral("本机IP地址：") + ips);
    Logger()->Debug(QStringLiteral("数据库服务器IP：") + RunConfig.DBServerIP);
    if (!IsDatabaseHost(RunConfig.DBServerIP, ips.split(QLatin1Char(','), Qt::SkipEmptyParts))) {
        Logger()->Debug(QStringLiteral("本机不是服务器，无需启动数据同步服务！"));
        return true;
    }
    Logger()->Debug(QStringLiteral("本机是服务器"));
    const QString name = QString::fromUtf8(SyncServiceName);
    const QString state = GetServiceStatusText(name);
    Logger()->Debug(name + QStringLiteral("服务状态：") + state);
    if (state == QStringLiteral("未安装")) {
        QString folder = RunConfig.appPath;
        if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
            folder += QLatin1Char('/');
        if (InstallService(name, QString::fromUtf8(SyncServiceDisplayName), folder + QStringLiteral("Tessavin.exe -svc"))) {
            Logger()->Debug(QStringLiteral("服务") + name + QStringLiteral("安装成功！"));
            if (StartServiceByName(name))
                Logger()->Debug(QStringLiteral("服务") + name + QStringLiteral("启动成功！"));
        }
    } else if (state == QStringLiteral("停止")) {
        if (StartServiceByName(name))
            Logger()->Debug(QStringLiteral("服务") + name + QStringLiteral("启动成功！"));
    }
    return true;
}

bool TfrmLogin::ShowSyncProgress()
{
    Ttb_data_sync_configDao dao;
    FCancelSync = false;
    lbl_wait->setText(QStringLiteral("正在同步数据，请耐心等待......"));
    pnl_waiting->move(244, 166);
    pnl_waiting->show();
    pnl_waiting->raise();
    for (;;) {
        QCoreApplication::processEvents();
        const int progress
            = LeadingInt(dao.QueryColumnByinstitution_id(RunConfig.InstitutionId, QStringLiteral("cfg_sync_progress")));
        Logger()->Debug(QStringLiteral("同步进度  =====") + QString::number(progress));
        pb_sync->setValue(qBound(0, progress, 100));
        if (progress >= 100)
            return true;
        Delay(SyncPollMs);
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
    QString phone, mail, issue;
    if (found) {
        std::unique_ptr<TDbConnection> conn = DataVisit()->SetConnection();
        if (!conn) {
            ShowMsgBox(QStringLiteral("获取信息失败！"), QStringLiteral("操作提示"), mbOk, miError);
            return;
        }
        QSqlQuery q(conn->db());
        q.prepare(QStringLiteral("SELECT o.user_phone, o.email, e.user_issue_id FROM tb_dict_operator o "
                                 "LEFT JOIN tb_user_encrypted e ON o.user_id = e.user_issue_id "
                                 "WHERE o.login_name = ? LIMIT 1"));
        q.addBindValue(edt_findUser->text());
        if (!q.exec()) {
            ShowMsgBox(QStringLiteral("获取信息失败！") + q.lastError().text(), QStringLiteral("操作提示"), mbOk, miError);
            return;
        }
        found = q.next();
        if (found) {
            phone = q.value(0).toString();
            mail = q.value(1).toString();
            issue = q.value(2).toString();
        }
    }
    if (!found) {
        showInfo4(QStringLiteral("您输入的账号不存在！"));
        edt_findUser->setFocus();
        return;
    }
    btn_phone->setVisible(!phone.isEmpty());
    btn_mail->setVisible(!mail.isEmpty());
    btn_issue->setVisible(!issue.isEmpty());
    if (phone.isEmpty() && mail.isEmpty() && issue.isEmpty()) {
        showInfo4(QStringLiteral("请确认账号是否正确！"));
        return;
    }
    ShowTabIndex(2);
    layoutResetButtons();
}

void TfrmLogin::layoutResetButtons()
{
    const int w = pnl_2->width();
    QList<QPushButton*> shown;
    for (QPushButton* b : {btn_phone, btn_mail, btn_issue})
        if (!b->isHidden())
            shown << b;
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
    const auto frames = FSubFrames;
    FSubFrames.clear();
    for (const QPointer<QWidget>& f : frames)
        delete f.data();
}

void TfrmLogin::ShowSubFrame(const QString& className)
{
    const TLoginFrameFactory factory = frameFactories().value(className);
    if (!factory) {
        Logger()->Debug(QStringLiteral("TfrmLogin: 没有 ") + className);
        return;
    }
    FreeSubFrames();
    ShowTabIndex(3);
    QWidget* frame = factory(this);
    if (!frame)
        return;
    FSubFrames.insert(className, frame);
    frame->setParent(pnl_3);
    pnl_3->layout()->addWidget(frame);
    if (className != QLatin1String("TfrmRegNewUser"))
        RunConfig.NowDoctor_loginName = edt_findUser->text();
    QMetaObject::invokeMethod(frame, "init");
    frame->show();
}

void TfrmLogin::closeClick()
{
    Logger()->Debug(QStringLiteral("MSG=SC_CLOSE"));
    TIniFile ini(iniPath());
    ini.WriteInteger(kLogin, QStringLiteral("LoginType"), 1);
    if (const TWindowHandleValue main = RunConfig.MainWindowHandle.load())
        platform::postMessage(main, platform::WM_CLOSE);
    reject();
}
