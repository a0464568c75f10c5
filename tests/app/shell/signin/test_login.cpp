// The sign-in window against a scratch clinic database and a simulator of the
// platform: the checks, cloud and offline sign-in, the [Login] settings, the
// automatic sign-in and the first synchronisation.
#include "ufrmLogin.h"
#include "uFormRegistry.h"
#include "ufrmMain.h"

#include "PlatformSim.h"
#include "ReadableText.h"
#include "CommUiStyle.h"
#include "Services.h"
#include "TestDb.h"
#include "commfun.h"
#include "uIniFile.h"
#include "uModalScript.h"
#include "uDataSyncController.h"
#include "uDataVisit.h"
#include "uRunConfigEntity.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QFile>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <memory>

namespace {

// Seven characters, so it passes the 6 to 18 check of the sign-in window.
const QString kPass = QStringLiteral("secret6");
// The form in which the password is sent, stored in user_pass and remembered. It is computed from
// kPass during static initialisation, which works because kPass is defined above it in the same
// source file.
const QString kDigest = GetSHA256Str(kPass);

// Shared by the tests of a suite. Null means that the simulator did not start, which SetUp turns
// into a failure of each test.
TPlatformSim* g_sim = nullptr;

// Each test gets its own database, directory and Config.ini, but RunConfig and the simulator
// outlive a test and are reset in SetUp. Most tests arrange the rows and the simulator, call
// signIn() and then read RunConfig, info() and the database.
class LoginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        g_sim = new TPlatformSim;
        QString error;
        if (!g_sim->start(testenv::sourceDir() + QStringLiteral("/tests/app/shell/signin/login_fixture.json"), &error)) {
            delete g_sim;
            g_sim = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete g_sim;
        g_sim = nullptr;
    }

    void SetUp() override
    {
        // This may end the setup early. A derived SetUp therefore has to look at IsSkipped() and
        // HasFatalFailure() before it goes on.
        REQUIRE_MYSQL();
        ASSERT_TRUE(g_sim) << "the platform simulator did not start";
        db = std::make_unique<testenv::ClinicDataVisit>();
        ASSERT_TRUE(db->ok()) << db->error();
        ASSERT_TRUE(dir.isValid());
        // A delay or refusal switched on by an earlier test would otherwise still be in force.
        g_sim->reset();
        RunConfig.Clear();
        // The trailing slash is needed because file names are appended directly, as in appPath +
        // "Tessavin.exe".
        RunConfig.appPath = dir.path() + QStringLiteral("/");
        RunConfig.Platform_server = g_sim->url();
        RunConfig.RunMode = 1;
        // A database server elsewhere: no service step unless a test asks.
        RunConfig.DBServerIP = QStringLiteral("203.0.113.7");
        QFile ini(iniFile());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // There is no [Login] section, so every test starts with nothing remembered and no
        // automatic sign-in.
        ini.write("[ConnSet]\nServer=127.0.0.1\n");
        ini.close();
    }
    void TearDown() override
    {
        // The window goes first, while the run configuration and the database it works with still
        // exist.
        form.reset();
        RunConfig.Clear();
        db.reset();
    }

    QString iniFile() const { return dir.path() + QStringLiteral("/Config.ini"); }
    QString ini(const QString& key) const { return TIniFile(iniFile()).ReadString("Login", key, "<none>"); }

    TfrmLogin* newForm()
    {
        // The window is returned unshown, with the delay before the automatic sign-in removed and
        // the polling sped up. A test that wants another delay has to set it before show(),
        // because showing starts the automatic sign-in.
        form = std::make_unique<TfrmLogin>();
        form->AutoLoginDelayMs = 0;
        form->SyncPollMs = 50;
        return form.get();
    }
    // Shows the window (reads the settings; runs the automatic sign-in).
    TfrmLogin* showForm()
    {
        newForm()->show();
        // Two passes, because work queued while the first one runs, such as a sign-in started
        // without delay, may only get its turn in the second.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return form.get();
    }
    // Types and clicks 登录, past the repeat guard of the buttons.
    void signIn(const QString& account, const QString& password)
    {
        // A window that is already open is kept, so a test can call showForm() first, adjust it or
        // attach timers to it, and sign in afterwards.
        if (!form)
            showForm();
        form->edt_user->setText(account);
        form->edt_pwd->setText(password);
        Delay(120);
        // click() returns only when the whole attempt has ended, including its waits. Whatever
        // should happen during a wait must be set up as a timer beforehand.
        form->btn_login->click();
    }
    // A hidden label counts as no message, whatever text it still holds.
    QString info() const { return form->lbl_info->isVisible() ? form->lbl_info->text() : QString(); }
    // wangwu remembered with automatic sign-in.
    TIniFile rememberForAutoSignIn() const
    {
        // LoginType is left unset, since it decides whether the automatic sign-in runs. The
        // settings object is returned so that the caller can write it.
        TIniFile settings(iniFile());
        settings.WriteString("Login", "IsRememberPassword", "y");
        settings.WriteString("Login", "IsAutoLogin", "y");
        settings.WriteString("Login", "LoginName", EncryptStr("wangwu"));
        settings.WriteString("Login", "LoginPassword", EncryptStr(kDigest));
        return settings;
    }

    void exec(const QString& sql, const QVariantList& params = {})
    {
        // A negative result is the failure sign of ExecuteSQL. The ASSERT leaves only this helper,
        // so the test itself continues.
        ASSERT_GE(DataVisit()->ExecuteSQL(sql, false, false, params), 0) << sql.toStdString();
    }
    QString value(const QString& sql, const QVariantList& params = {})
    {
        auto q = DataVisit()->OpenQuery(sql, 0, params);
        return q && q->next() ? q->value(0).toString() : QStringLiteral("<none>");
    }
    // The local account of wangwu with its institution and doctor rows.
    void seedLocalAccount(const QString& legal = QStringLiteral("wangwu"))
    {
        // The three rows hang together by U2001 and I2001. Mail, phone and login name are all
        // different, so a test can tell which column an offline sign-in was matched against.
        exec("INSERT INTO tb_dict_operator (user_id, login_name, user_name, user_phone, email, user_pass, "
             "institution_id, institution_code, institution_name, job_level, is_usable) "
             "VALUES ('U2001', 'wangwu', '王五', '13911112222', 'wangwu@clinic.test', ?, 'I2001', 'C2001', "
             "'和平诊所', '主治医师', '1')",
             {kDigest});
        // The address is stored with escaped slashes: the C++ literal gives two backslashes, MySQL
        // reads them as one, and the column holds http:\/\/files\/signet.png. Sign-in has to
        // remove them, as the check of institution_signature_url shows.
        exec("INSERT INTO tb_dict_institution (Institution_id, institution_code, institution_name, legal_account, "
             "signet_url) VALUES ('I2001', 'C2001', '和平诊所', ?, 'http:\\\\/\\\\/files\\\\/signet.png')",
             {legal});
        exec("INSERT INTO tb_dict_doctor (doctor_id, user_id, user_signature_url) "
             "VALUES ('D2001', 'U2001', 'http://files/sign.png')");
    }
    // A control row as the service leaves it after the first synchronisation.
    void seedControlRow(const QString& institution, const QString& flag = QStringLiteral("1"))
    {
        // Flag 1 lets the sign-in pass without waiting for a synchronisation, while flag 2 makes
        // it wait. The institution id is the only one that may then sign in here.
        exec("INSERT INTO tb_data_sync_config (cfg_id, cfg_institution_id, cfg_sync_flag, cfg_sync_interval, "
             "cfg_sync_days, cfg_sync_progress) VALUES ('CFG1', ?, ?, 1, 90, 100)",
             {institution, flag});
    }

    // Declared before the database and the window, so it is destroyed after them.
    QTemporaryDir dir;
    std::unique_ptr<testenv::ClinicDataVisit> db;
    std::unique_ptr<TfrmLogin> form;
    // Takes the place of modal dialogs and message boxes: it records what was asked for, and the
    // tests read Dialogs and MessageTexts().
    TModalScript script;
};

TEST_F(LoginTest, ChecksComeInOrderAndTheLengthLimitsAreInclusive)
{
    struct Case {
        const char* account;
        QString password;
        const char* expected;   // text of lbl_info
        const char* focus;
    };
    // The account is checked before the password, so with both empty the account's message
    // appears. Lengths are taken after trimming: " 12345 " has seven characters but counts as five
    // and is too short. Six and 18 are both accepted and go on to the platform.
    const Case cases[] = {
        {"  ", "secret6", "请输入账号！", "edt_user"},
        {"", "", "请输入账号！", "edt_user"},
        {"wangwu", "   ", "请输入6-18位密码", "edt_pwd"},
        {"wangwu", "12345", "密码长度太短（6-18位）", "edt_pwd"},
        {"wangwu", " 12345 ", "密码长度太短（6-18位）", "edt_pwd"},
        // Long enough: they reach the platform, which refuses the password.
        {"wangwu", "123456", "登录失败：账号或密码错误", nullptr},
        {"wangwu", QString(18, QLatin1Char('x')), "登录失败：账号或密码错误", nullptr},
    };
    showForm();
    for (const Case& c : cases) {
        signIn(QString::fromUtf8(c.account), c.password);
        // The label's text is the marked-up message followed by two blanks, so comparisons with
        // info() have to add them.
        EXPECT_EQ(info(), InputErrorHtml(QString::fromUtf8(c.expected)) + "  ") << c.account << "/" << c.password.toStdString();
        if (c.focus) {
            EXPECT_EQ(form->focusWidget() ? form->focusWidget()->objectName() : QString(), c.focus);
        }
        // A refusal must leave the button usable, or the next case could not be tried.
        EXPECT_TRUE(form->btn_login->isEnabled());
        EXPECT_FALSE(RunConfig.isLogin);
    }
    // The edit holds at most 18 characters, so the "too long" text needs a
    // password past the edit.
    form->edt_pwd->setText(QString(19, QLatin1Char('y')));
    EXPECT_EQ(form->edt_pwd->text().size(), 18);
    // Only the last two cases passed the local checks, so the platform was asked twice and not
    // once for each case.
    EXPECT_EQ(g_sim->requests("/account/login").size(), 2);
}

TEST_F(LoginTest, AccountKindChoosesTheJsonKeyAndTheOfflineColumn)
{
    struct Case {
        const char* text;
        int kind;
        const char* key;
    };
    // Text with an @ is a mail address, eleven digits are a phone number and the rest is an
    // account name; the dot in "wang.wu" does not make it mail.
    const Case cases[] = {
        {"wangwu@clinic.test", 3, "accEmail"},
        {"13911112222", 2, "accPhone"},
        {"wangwu", 1, "account"},
        {"wang.wu", 1, "account"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TfrmLogin::GetLoginType(QString::fromUtf8(c.text)), c.kind) << c.text;
        g_sim->clearRequests();
        RunConfig.RunMode = 1;
        // A new window for each case, so nothing shown or typed in the previous one carries over.
        form.reset();
        signIn(QString::fromUtf8(c.text), "wrong-password");
        const QJsonArray sent = g_sim->requests("/account/login");
        ASSERT_EQ(sent.size(), 1) << c.text;
        // The simulator records the request body as text, so it is parsed a second time.
        // QJsonObject::keys() is sorted, which puts "password" after each of the three account
        // keys.
        const QJsonObject body
            = QJsonDocument::fromJson(sent.at(0).toObject().value("body").toString().toUtf8()).object();
        EXPECT_EQ(body.keys(), (QStringList{QString::fromLatin1(c.key), "password"})) << c.text;
        EXPECT_EQ(body.value(c.key).toString(), QString::fromUtf8(c.text));
        EXPECT_EQ(body.value("password").toString(), GetSHA256Str("wrong-password"));
    }

    // Offline: each kind is matched against its own column.
    seedLocalAccount();
    struct Offline {
        const char* text;
        bool ok;
    };
    const Offline offline[] = {
        {"wangwu@clinic.test", true},
        {"13911112222", true},
        {"wangwu", true},
        {"13900000000", false},        // a phone that is not the row's
        {"other@clinic.test", false},
        {"王五", false},               // the display name is no account
    };
    for (const Offline& c : offline) {
        // Both values are set anew in each round: a refused attempt puts RunMode back to 1, and a
        // successful one leaves isLogin true.
        RunConfig.RunMode = 2;
        RunConfig.isLogin = false;
        form.reset();
        signIn(QString::fromUtf8(c.text), kPass);
        EXPECT_EQ(RunConfig.isLogin, c.ok) << c.text;
        if (!c.ok) {
            // Offline because the platform did not answer earlier: whether
            // the password is right is not known, so no password message.
            EXPECT_EQ(info(), InputErrorHtml("无法连接平台服务器，请检查网络后重试！") + "  ");
            EXPECT_EQ(RunConfig.RunMode.load(), 1) << c.text;   // the next attempt asks the platform
        }
    }
}

TEST_F(LoginTest, OnlineSignInKeepsTheAcceptedDigestInTheLocalRow)
{
    seedLocalAccount();
    seedControlRow("I2001");
    // Makes the local digest differ from the one the platform accepts. Sign-in must overwrite it,
    // because a later offline sign-in is checked against this column.
    exec("UPDATE tb_dict_operator SET user_pass = 'STALE' WHERE user_id = 'U2001'");
    signIn("wangwu", kPass);
    ASSERT_TRUE(RunConfig.isLogin) << info().toStdString();
    EXPECT_EQ(value("SELECT user_pass FROM tb_dict_operator WHERE user_id = 'U2001'"), kDigest);
}

TEST_F(LoginTest, OnlineSignInFillsRunConfigAndLogsNoToken)
{
    // Created before the sign-in, so that each line written during it is examined below.
    testenv::CaptureLogger log;
    seedLocalAccount(QString());  // an institution row without a head
    seedControlRow("I2001");
    signIn("wangwu", kPass);
    ASSERT_TRUE(RunConfig.isLogin) << info().toStdString();
    EXPECT_EQ(RunConfig.RunMode.load(), 1);
    EXPECT_FALSE(RunConfig.Token.get().isEmpty());
    EXPECT_EQ(RunConfig.Ry_Token.get(), "RY-U2001");   // quotes and backslashes removed
    EXPECT_EQ(RunConfig.NowDoctor_loginName, "wangwu");
    EXPECT_EQ(RunConfig.NowLoginUserID, "U2001");
    EXPECT_EQ(RunConfig.NowDoctor_UserName, "王五");
    EXPECT_EQ(RunConfig.InstitutionId, "I2001");
    EXPECT_EQ(RunConfig.DoctorIdNumber, "110101198001010011");
    EXPECT_EQ(RunConfig.InstitutionCertificationState, "1");
    EXPECT_EQ(RunConfig.DoctorCertificationState, "1");
    // From the local row.
    EXPECT_EQ(RunConfig.InstitutionCode, "C2001");
    EXPECT_EQ(RunConfig.InstitutionName, "和平诊所");
    EXPECT_EQ(RunConfig.institution_signature_url, "http://files/signet.png");
    EXPECT_EQ(RunConfig.doctor_signature_url, "http://files/sign.png");
    EXPECT_EQ(RunConfig.Doctor_expertLevel, "0");
    // The head is named in legal_account. When that is empty an online user counts as the head; a
    // row naming someone else gives false, as the offline test with "boss" shows.
    EXPECT_TRUE(RunConfig.isLegalPerson);   // online, no head named
    EXPECT_FALSE(form->pnl_waiting->isVisible());  // flag 1: no wait

    const QString token = RunConfig.Token.get();
    // Neither the session token nor the password, plain or as a digest, may appear in the log.
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(token)) << line.toStdString();
        EXPECT_FALSE(line.contains(kDigest)) << line.toStdString();
        EXPECT_FALSE(line.contains(kPass)) << line.toStdString();
    }
    // Proves that the log was captured at all; with no lines the loop above would pass without
    // checking anything.
    EXPECT_GT(log.count("runmode=1"), 0);
}

TEST_F(LoginTest, PlatformDownSignsInOfflineAgainstTheLocalDigest)
{
    seedLocalAccount("boss");
    // Makes the platform refuse the connection, so both attempts below fall back to the local row.
    g_sim->setSwitch("/account/login", QJsonObject{{"refuse", true}});
    // The local digest does not match, so the user stays signed out. The message still speaks of
    // the network, since the platform never judged this password.
    signIn("wangwu", "wrong-password");
    EXPECT_FALSE(RunConfig.isLogin);
    // A refused connection is never a wrong password.
    EXPECT_EQ(info(), InputErrorHtml("无法连接平台服务器，请检查网络后重试！") + "  ");
    EXPECT_GE(LabelContrast(form->lbl_info), 4.5);

    // The next attempt asks the platform again; still refused, the local
    // digest decides.
    g_sim->clearRequests();
    signIn("wangwu", kPass);
    ASSERT_TRUE(RunConfig.isLogin) << info().toStdString();
    EXPECT_GE(g_sim->requests("/account/login").size(), 1);   // asked, then offline
    EXPECT_EQ(RunConfig.RunMode.load(), 2);
    EXPECT_EQ(RunConfig.NowLoginUserID, "U2001");
    EXPECT_EQ(RunConfig.NowDoctor_UserName, "王五");
    EXPECT_EQ(RunConfig.InstitutionId, "I2001");
    EXPECT_EQ(RunConfig.InstitutionCode, "C2001");
    EXPECT_FALSE(RunConfig.isLegalPerson);  // the head is someone else
    // A token comes from the platform alone, so an offline session has none.
    EXPECT_TRUE(RunConfig.Token.get().isEmpty());
}

TEST_F(LoginTest, AStalledPlatformIsANetworkFailureAndTheNextAttemptSignsIn)
{
    // With flag 1 in place, the second attempt can sign in without a synchronisation wait.
    seedControlRow("I2001");
    // No local row: offline, the password cannot be checked at all.
    g_sim->setSwitch("/account/login", QJsonObject{{"delayMs", 5000}});
    showForm();
    // The window gives up after 400 ms although the answer takes 5000 ms. It is set after
    // showForm() because signIn() then reuses this window.
    form->SignInWaitMs = 400;
    bool waitShown = false;
    QString waitText;
    // Fires 250 ms into the attempt, inside the 400 ms wait and before signIn() returns. The
    // results are kept in locals and checked afterwards.
    QTimer::singleShot(250, form.get(), [&]() {
        waitShown = form->pnl_waiting->isVisible() && form->btn_cancelSync->isVisible();
        waitText = form->lbl_wait->text();
    });
    QElapsedTimer t;
    t.start();
    signIn("wangwu", kPass);
    // Well under the 5000 ms delay, so it was the window's own limit that ended the attempt and
    // not the late answer.
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_TRUE(waitShown);
    EXPECT_EQ(waitText, "正在连接平台服务器登录，请稍候......");
    EXPECT_FALSE(form->pnl_waiting->isVisible());
    EXPECT_FALSE(RunConfig.isLogin);
    EXPECT_EQ(info(), InputErrorHtml("无法连接平台服务器，请检查网络后重试！") + "  ");
    EXPECT_TRUE(form->btn_login->isEnabled());

    // The platform is back: the next attempt asks it and signs in.
    g_sim->reset();
    g_sim->clearRequests();
    // A generous limit, so that a slow machine does not time out where a sign-in is expected.
    form->SignInWaitMs = 30000;
    signIn("wangwu", kPass);
    EXPECT_EQ(g_sim->requests("/account/login").size(), 1);
    EXPECT_TRUE(RunConfig.isLogin) << info().toStdString();
    EXPECT_EQ(RunConfig.RunMode.load(), 1);
}

TEST_F(LoginTest, TheWaitForThePlatformCanBeLeft)
{
    g_sim->setSwitch("/account/login", QJsonObject{{"delayMs", 5000}});
    showForm();
    // Clicks the cancel button while signIn() is still waiting for the delayed answer; the elapsed
    // time below shows that the answer was not waited for.
    QTimer::singleShot(200, form.get(), [&]() { form->btn_cancelSync->click(); });
    QElapsedTimer t;
    t.start();
    signIn("wangwu", kPass);
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_FALSE(RunConfig.isLogin);
    EXPECT_EQ(info(), InputErrorHtml("已取消登录！") + "  ");
    EXPECT_EQ(RunConfig.RunMode.load(), 1);   // leaving is no network failure
    EXPECT_EQ(g_sim->requests("/account/login").size(), 1);   // no second attempt
    EXPECT_FALSE(form->pnl_waiting->isVisible());
}

TEST_F(LoginTest, AnotherInstitutionIsRefusedBeforeAnyServiceStep)
{
    testenv::CaptureLogger log;
    seedControlRow("I2001");
    // The database now counts as local, so the service step would run if sign-in got that far. The
    // absence of its log line about the local addresses shows that the refusal came first.
    RunConfig.DBServerIP = "127.0.0.1";
    // The platform accepts this account, but its institution is not the one in the control row.
    signIn("other", kPass);
    EXPECT_FALSE(RunConfig.isLogin);
    EXPECT_EQ(info(), InputErrorHtml("不能跨机构登陆！") + "  ");
    EXPECT_EQ(log.count("本机IP地址"), 0);
    EXPECT_EQ(value("SELECT cfg_institution_id FROM tb_data_sync_config"), "I2001");
}

TEST_F(LoginTest, SwitchesAreCoupledAndWrittenAsSpecified)
{
    showForm();
    // Image 150 is the switch turned off and 70 the switch turned on, as the comparisons with On()
    // below confirm.
    EXPECT_EQ(form->imgRememberPassword->ImageIndex(), 150);
    EXPECT_EQ(form->imgAutoLogin->ImageIndex(), 150);
    emit form->imgAutoLogin->clicked();
    EXPECT_EQ(form->imgAutoLogin->ImageIndex(), 70);
    EXPECT_EQ(form->imgRememberPassword->ImageIndex(), 70);   // turned on with it
    emit form->imgRememberPassword->clicked();
    EXPECT_FALSE(form->imgRememberPassword->On());
    EXPECT_TRUE(form->imgAutoLogin->On());                    // left as it is

    // Real check boxes: Tab goes from the password to each of them and
    // Space clicks them, with the same coupling.
    QApplication::setActiveWindow(form.get());
    // Key presses follow the focus, and focus is given only in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Remember is already off here, so turning automatic off as well gives the keyboard checks a
    // start with both switches off.
    emit form->imgAutoLogin->clicked();
    ASSERT_FALSE(form->imgAutoLogin->On());
    form->edt_pwd->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->imgRememberPassword);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form->imgAutoLogin);
    QTest::keyClick(form->imgAutoLogin, Qt::Key_Space);
    EXPECT_TRUE(form->imgAutoLogin->On());
    EXPECT_TRUE(form->imgRememberPassword->On());
    QTest::keyClick(form->imgRememberPassword, Qt::Key_Space);
    EXPECT_FALSE(form->imgRememberPassword->On());
    EXPECT_TRUE(form->imgAutoLogin->On());
    // A click consists of press and release, and the two together must change the state just once.
    QTest::mouseClick(form->imgAutoLogin, Qt::LeftButton);    // the mouse toggles it once
    EXPECT_FALSE(form->imgAutoLogin->On());
    // Brings back the uncoupled state: the first click turns both on, the second turns only
    // remember off. Saving in this state must write "n" for the automatic sign-in too, although
    // its switch is on.
    emit form->imgAutoLogin->clicked();
    emit form->imgRememberPassword->clicked();
    ASSERT_FALSE(form->imgRememberPassword->On());
    ASSERT_TRUE(form->imgAutoLogin->On());

    // Saved with remember off: both flags "n", nothing remembered.
    seedControlRow("I2001");
    signIn("wangwu", kPass);
    ASSERT_TRUE(RunConfig.isLogin);
    EXPECT_EQ(ini("IsRememberPassword"), "n");
    EXPECT_EQ(ini("IsAutoLogin"), "n");
    EXPECT_EQ(ini("LoginName"), "");
    EXPECT_EQ(ini("LoginPassword"), "");

    // Remember on, automatic off.
    RunConfig.isLogin = false;
    form.reset();
    showForm();
    emit form->imgRememberPassword->clicked();
    // The blanks around the account must be gone in the saved name checked below.
    signIn(" wangwu ", kPass);
    ASSERT_TRUE(RunConfig.isLogin);
    EXPECT_EQ(ini("IsRememberPassword"), "y");
    EXPECT_EQ(ini("IsAutoLogin"), "n");
    EXPECT_EQ(DecryptStr(ini("LoginName")), "wangwu");
    // The password is never kept: the digest sign-in sends is, scrambled.
    EXPECT_EQ(DecryptStr(ini("LoginPassword")), kDigest);
    // Reads the raw file instead of going through ini(), so that a password or digest in plain
    // form is found wherever it stands.
    const QString raw = [this] { QFile f(iniFile()); f.open(QIODevice::ReadOnly); return QString::fromUtf8(f.readAll()); }();
    EXPECT_FALSE(raw.contains(kPass));
    EXPECT_FALSE(raw.contains(kDigest));
    // None of the group's or others' read and write bits may be set: the file with the remembered
    // sign-in is for its owner.
    EXPECT_EQ(QFile::permissions(iniFile()) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());

    // Shown again: the account comes back, the password edit stands for the
    // digest, and signing in with it sends the same digest.
    RunConfig.isLogin = false;
    form.reset();
    showForm();
    EXPECT_EQ(form->edt_user->text(), "wangwu");
    EXPECT_FALSE(form->edt_pwd->text().isEmpty());
    // The edit shows a placeholder and not the password, so it must not be hashed again when the
    // user signs in with it untouched.
    EXPECT_NE(form->edt_pwd->text(), kPass);
    g_sim->clearRequests();
    Delay(120);
    // The button is clicked directly, because signIn() would overwrite the two edits that were
    // just filled from the file.
    form->btn_login->click();
    ASSERT_TRUE(RunConfig.isLogin) << info().toStdString();
    const QJsonObject body = QJsonDocument::fromJson(
        g_sim->requests("/account/login").at(0).toObject().value("body").toString().toUtf8()).object();
    EXPECT_EQ(body.value("password").toString(), kDigest);
}

TEST_F(LoginTest, AutomaticSignInRunsOnlyAfterLoginTypeOne)
{
    seedControlRow("I2001");
    TIniFile settings = rememberForAutoSignIn();

    struct Case {
        const char* loginType;   // nullptr: key absent (default 1)
        bool signsIn;
    };
    // An absent key behaves like "1". It comes last because its round removes the line that the
    // earlier rounds wrote.
    const Case cases[] = {{"2", false}, {"0", false}, {"1", true}, {nullptr, true}};
    for (const Case& c : cases) {
        if (c.loginType)
            settings.WriteString("Login", "LoginType", c.loginType);
        else {
            QFile f(iniFile());
            f.open(QIODevice::ReadOnly);
            QString t = QString::fromUtf8(f.readAll());
            f.close();
            // Removes the whole line with its line break, so the key is really absent and not just
            // empty.
            t.remove(QRegularExpression("LoginType=[^\n]*\n"));
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(t.toUtf8());
        }
        RunConfig.isLogin = false;
        g_sim->clearRequests();
        form.reset();
        Delay(120);   // past the repeat guard of the previous sign-in
        // Nothing is typed or clicked: showing the window is enough to trigger the automatic
        // sign-in, if it is allowed.
        showForm();
        EXPECT_EQ(RunConfig.isLogin, c.signsIn) << (c.loginType ? c.loginType : "absent");
        // Counting the requests shows that a round without sign-in did not even try, rather than
        // tried and failed.
        EXPECT_EQ(g_sim->requests("/account/login").size(), c.signsIn ? 1 : 0);
    }

    // The close button writes 1, which allows it again.
    settings.WriteString("Login", "LoginType", "2");
    form.reset();
    showForm();
    form->btn_close->click();
    EXPECT_EQ(ini("LoginType"), "1");
}

TEST_F(LoginTest, FreshDatabaseGetsTheControlRowJournaled)
{
    QString error;
    // Starts at a value that UpdateSyncConfig does not return here, so the 0 below must have been
    // written by the call.
    int flag = -1;
    newForm();
    // A blank institution id is refused without an error text, so callers cannot rely on the text
    // alone to recognise a failure.
    EXPECT_FALSE(form->UpdateSyncConfig("  ", error, flag));
    EXPECT_EQ(flag, 0);
    EXPECT_TRUE(error.isEmpty());

    // With no row present one is created with flag 2, which is what makes the first sign-in wait.
    ASSERT_TRUE(form->UpdateSyncConfig("I2001", error, flag));
    EXPECT_EQ(flag, 2);
    auto q = DataVisit()->OpenQuery(
        "SELECT cfg_id, cfg_institution_id, cfg_sync_flag, cfg_last_sync_time, cfg_sync_interval, cfg_sync_days, "
        "cfg_sync_progress FROM tb_data_sync_config");
    ASSERT_TRUE(q && q->next());
    // The id is made of 32 upper-case hexadecimal digits, without braces or dashes.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(q->value(0).toString()).hasMatch());
    EXPECT_EQ(q->value(1).toString(), "I2001");
    EXPECT_EQ(q->value(2).toString(), "2");
    EXPECT_EQ(q->value(3).toDateTime().date(), QDate(1899, 12, 30));
    EXPECT_EQ(q->value(4).toInt(), 1);
    EXPECT_EQ(q->value(5).toInt(), 90);
    EXPECT_EQ(q->value(6).toInt(), 0);
    EXPECT_FALSE(q->next());
    int journaled = 0;
    auto j = DataVisit()->OpenQuery("SELECT ds_sql FROM tb_data_sync");
    // The journal keeps its statements in Base64, so each is decoded before the table name is
    // looked for. The true or false result is added as 1 or 0, and the insert must be journaled
    // exactly once.
    while (j && j->next())
        journaled += QString::fromUtf8(QByteArray::fromBase64(j->value(0).toByteArray())).contains("tb_data_sync_config");
    EXPECT_EQ(journaled, 1);

    // The row is not changed afterwards; its flag is read.
    exec("UPDATE tb_data_sync_config SET cfg_sync_flag = '1'");
    ASSERT_TRUE(form->UpdateSyncConfig("I2001", error, flag));
    EXPECT_EQ(flag, 1);
    // Another institution is refused with an error text, unlike the blank id above.
    EXPECT_FALSE(form->UpdateSyncConfig("I9999", error, flag));
    EXPECT_EQ(error, "不能跨机构登陆！");
    // A row without institution accepts any and stays as it is.
    exec("UPDATE tb_data_sync_config SET cfg_institution_id = '', cfg_sync_flag = ''");
    // An empty flag is read as 0, and the empty institution is not filled in with the caller's.
    ASSERT_TRUE(form->UpdateSyncConfig("I9999", error, flag));
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(value("SELECT cfg_institution_id FROM tb_data_sync_config"), "");
}

TEST_F(LoginTest, TheWaitEndsWhenAnotherConnectionWritesProgressHundred)
{
    testenv::CaptureLogger log;
    // The service's side: another connection raises the progress.
    QSqlDatabase service = testenv::openMySql("sync-service", db->name());
    ASSERT_TRUE(service.isOpen());
    int step = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&]() {
        QSqlQuery u(service);
        u.prepare("UPDATE tb_data_sync_config SET cfg_sync_progress = ?");
        // The steps write 37, 74 and then 100. Until sign-in has inserted the control row the
        // update affects nothing, so step stays at 0 and no value is skipped.
        u.addBindValue(step < 2 ? 37 * (step + 1) : 100);
        if (u.exec() && u.numRowsAffected() > 0)
            ++step;   // once the row is there
    });
    g_sim->clearRequests();
    showForm();
    timer.start(120);
    signIn("wangwu", kPass);   // fresh database: row with flag 2, then the wait
    timer.stop();
    ASSERT_TRUE(RunConfig.isLogin) << info().toStdString();
    EXPECT_EQ(form->lbl_wait->text(), "正在同步数据，请耐心等待......");
    EXPECT_EQ(form->pb_sync->value(), 100);
    EXPECT_EQ(form->pnl_waiting->pos(), QPoint(244, 166));
    // At a poll every 50 ms the value 37 can be seen more than once before the next tick, hence
    // "greater than 0". The value 100 ends the wait, so it is logged just once.
    EXPECT_GT(log.count("同步进度  =====37"), 0);
    EXPECT_EQ(log.count("同步进度  =====100"), 1);
    // The first sign-in of the account copied it, and RunConfig was filled
    // from the copy.
    EXPECT_EQ(value("SELECT login_name FROM tb_dict_operator WHERE user_id = 'U2001'"), "wangwu");
    EXPECT_EQ(RunConfig.InstitutionCode, "C2001");
    EXPECT_EQ(RunConfig.InstitutionName, "和平诊所");
    EXPECT_TRUE(RunConfig.isLegalPerson);
    // The scratch database goes away in TearDown, so this additional connection is closed before
    // that.
    service.close();
}

TEST_F(LoginTest, CancellingTheWaitLeavesTheUserSignedOut)
{
    // The window must exist before the timer starts, because its handler looks at the form on
    // every tick.
    showForm();
    QTimer cancel;
    // The same panel first waits for the platform's answer, which can take
    // longer than a tick on a busy machine: only the synchronisation's wait
    // is cancelled here.
    QObject::connect(&cancel, &QTimer::timeout, [this]() {
        if (form->pnl_waiting->isVisible() && form->lbl_wait->text().startsWith(QStringLiteral("正在同步数据")))
            form->btn_cancelSync->click();
    });
    cancel.start(150);
    // The database has no control row yet, so sign-in creates one with flag 2 and waits. Nothing
    // raises the progress here, which leaves the cancel button as the way out.
    signIn("wangwu", kPass);
    cancel.stop();
    EXPECT_FALSE(RunConfig.isLogin);
    EXPECT_EQ(info(), InputErrorHtml("首次数据同步尚未完成，已取消登录，请稍后重新登录！") + "  ");
    EXPECT_FALSE(form->pnl_waiting->isVisible());
    EXPECT_TRUE(form->btn_login->isEnabled());
    // The row stays for the service; the next sign-in waits again.
    EXPECT_EQ(value("SELECT cfg_sync_flag FROM tb_data_sync_config"), "2");
}

// The sync service's runs keep failing (this simulator has no cloud store:
// its synchronisation paths refuse): the progress they write stays below
// 100, so the wait never ends as done, and 取消 still ends it.
TEST_F(LoginTest, TheSynchronisationWaitCanBeLeftWhileTheServiceRunKeepsFailing)
{
    RunConfig.DBServerId = QStringLiteral("S-LOGIN");
    // The service thread works through its own data access object, so the window's is not shared
    // between two threads.
    auto serviceDb = testenv::makeDataVisit(db->name());
    // Written in one thread and read in the other, hence atomic.
    std::atomic<bool> stop{false};
    std::atomic<int> runs{0}, succeeded{0};
    const QString syncServer = g_sim->url();
    // The thread refers to locals of this test, so it has to be stopped and joined before the
    // function ends. It repeats failing runs with a pause of 20 ms between them.
    QThread* service = QThread::create([&] {
        TDataSyncController engine(syncServer, serviceDb.get());
        while (!stop) {
            succeeded += engine.MainSync() ? 1 : 0;
            ++runs;
            QThread::msleep(20);
        }
    });
    service->start();
    showForm();
    // Stays at -1 if the synchronisation panel was never seen, which the check for at least 0
    // below would report.
    int highest = -1;
    int runsBeforeCancel = 0;
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&]() {
        if (!form->pnl_waiting->isVisible() || !form->lbl_wait->text().startsWith(QStringLiteral("正在同步数据")))
            return;
        highest = std::max(highest, form->pb_sync->value());
        // Leave only once the service has failed a few runs during the wait.
        if (runsBeforeCancel == 0)
            runsBeforeCancel = runs + 3;
        else if (runs >= runsBeforeCancel)
            form->btn_cancelSync->click();
    });
    cancel.start(50);
    signIn("wangwu", kPass);
    cancel.stop();
    const int progress = value("SELECT cfg_sync_progress FROM tb_data_sync_config").toInt();
    stop = true;
    service->wait();
    delete service;
    // The scenario holds only if no run succeeded; a successful one could have ended the wait by
    // itself.
    EXPECT_EQ(succeeded.load(), 0);
    EXPECT_GE(runs.load(), runsBeforeCancel);
    EXPECT_GT(progress, 0) << "the service wrote its progress";
    EXPECT_LT(progress, 100);
    EXPECT_GE(highest, 0);
    EXPECT_LT(highest, 100);
    EXPECT_FALSE(RunConfig.isLogin);
    EXPECT_EQ(info(), InputErrorHtml("首次数据同步尚未完成，已取消登录，请稍后重新登录！") + "  ");
    EXPECT_FALSE(form->pnl_waiting->isVisible());
    EXPECT_EQ(value("SELECT cfg_sync_flag FROM tb_data_sync_config"), "2");
}

TEST_F(LoginTest, ACertifiedAccountSeesTheFullMenuRightAfterSignIn)
{
    seedControlRow("I2001");
    signIn("wangwu", kPass); // fresh database: the account copy brings the certified states
    ASSERT_TRUE(RunConfig.isLogin) << info().toStdString();
    // "0" is the certified state. Both are asserted first, so that a wrong account copy is not
    // mistaken for a fault of the menu.
    ASSERT_EQ(value("SELECT institution_status FROM tb_dict_operator WHERE user_id = 'U2001'"), "0");
    ASSERT_EQ(value("SELECT doctor_status FROM tb_dict_operator WHERE user_id = 'U2001'"), "0");
    RegisterShellForms();
    TfrmMain w;
    // An institution that is not certified would see nothing but 机构管理, so finding these two groups
    // shows that the states reached the menu without a restart.
    QStringList groups;
    for (int i = 0; i < w.lst_left->count(); ++i)
        groups << w.lst_left->item(i)->text();
    EXPECT_TRUE(groups.contains("门诊就诊")) << groups.join(',').toStdString();
    EXPECT_TRUE(groups.contains("库存管理")) << groups.join(',').toStdString();
    EXPECT_TRUE(w.pnl_Certification->isHidden());
}

TEST_F(LoginTest, ClosingTheWindowCancelsTheSignIn)
{
    {
        SCOPED_TRACE("during the platform's answer");
        showForm();
        ASSERT_TRUE(g_sim->setSwitch("/account/login", QJsonObject{{"delayMs", 500}}));
        // At 150 ms the answer, delayed by 500 ms, is still outstanding, so the window closes in
        // the middle of the attempt.
        QTimer::singleShot(150, form.get(), [this] { form->btn_close->click(); });
        signIn("wangwu", kPass);
        g_sim->clearSwitch("/account/login");
        EXPECT_FALSE(RunConfig.isLogin);
        EXPECT_NE(form->result(), int(QDialog::Accepted));
        // Nothing of the sign-in's later steps: no control row, no account copy.
        EXPECT_EQ(value("SELECT COUNT(*) FROM tb_data_sync_config"), "0");
        EXPECT_EQ(value("SELECT COUNT(*) FROM tb_dict_operator"), "0");
    }
    {
        SCOPED_TRACE("during the first synchronisation's wait");
        // Flag 2 together with progress 0 makes this sign-in enter the synchronisation wait.
        // Unlike the first part, the control row now exists beforehand.
        seedControlRow("I2001", "2");
        exec("UPDATE tb_data_sync_config SET cfg_sync_progress = 0");
        RunConfig.isLogin = false;
        RunConfig.RunMode = 1;
        form.reset();
        Delay(120);
        showForm();
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [this] {
            if (form->pnl_waiting->isVisible())
                form->btn_close->click();
        });
        closer.start(100);
        // A wait still polling while hidden ends only by this later cancel.
        QTimer::singleShot(3000, form.get(), [this] { form->btn_cancelSync->click(); });
        QElapsedTimer t;
        t.start();
        signIn("wangwu", kPass);
        closer.stop();
        // The limit lies below the 3000 ms of the later cancel, so a wait that only the cancel
        // ended fails here instead of hanging the test.
        EXPECT_LT(t.elapsed(), 2500);
        EXPECT_FALSE(RunConfig.isLogin);
        EXPECT_NE(form->result(), int(QDialog::Accepted));
    }
    {
        SCOPED_TRACE("during the automatic sign-in's delay");
        // Flag 1 and LoginType 1 clear the way for the automatic sign-in, so that closing the
        // window is the one thing left to stop it.
        exec("UPDATE tb_data_sync_config SET cfg_sync_flag = '1', cfg_sync_progress = 100");
        rememberForAutoSignIn().WriteString("Login", "LoginType", "1");
        RunConfig.isLogin = false;
        form.reset();
        Delay(120);
        g_sim->clearRequests();
        // Set before show(), which starts the delay. The window closes at 100 ms, the sign-in
        // would be due at 400 ms, and the 700 ms pause runs past that, so a sign-in that was not
        // cancelled would show up as a request.
        newForm()->AutoLoginDelayMs = 400;
        QTimer::singleShot(100, form.get(), [this] { form->btn_close->click(); });
        form->show();
        Delay(700);
        EXPECT_FALSE(RunConfig.isLogin);
        EXPECT_EQ(g_sim->requests("/account/login").size(), 0);
    }
}

TEST(LoginHelpers, LeadingDigitsAndTheDatabaseHost)
{
    // Blanks around the number are ignored and reading stops at the first character that is not a
    // digit. A minus sign counts as such a character, so "-5" gives 0 and not 5.
    const std::pair<const char*, int> numbers[] = {
        {"37abc", 37}, {"100", 100}, {"", 0}, {"abc", 0}, {" 42 ", 42}, {"-5", 0}, {"007", 7}};
    for (const auto& [text, v] : numbers)
        EXPECT_EQ(LeadingInt(QString::fromLatin1(text)), v) << text;

    // The server is trimmed and compared as a whole, without regard to case. Loopback names and
    // addresses count as this machine even though the list of local addresses does not contain
    // them.
    const QStringList local{"192.168.1.10", "10.0.0.5"};
    const std::pair<const char*, bool> hosts[] = {
        {"localhost", true}, {" LocalHost ", true}, {" 127.0.0.1 ", true}, {"127.0.1.1", true},
        {"10.0.0.5", true}, {"192.168.1.10", true},
        {"192.168.1.1", false},     // a prefix of a local address is another machine
        {"0.0.5", false}, {"168.1.10", false}, {"", false}, {"192.168.1.100", false}};
    for (const auto& [server, isHost] : hosts)
        EXPECT_EQ(IsDatabaseHost(QString::fromLatin1(server), local), isHost) << server;
}

// Adds a scratch service registry and a program to run as the service, and makes the database
// local so that the service step takes place.
class SyncServiceTest : public LoginTest {
protected:
    void SetUp() override
    {
        LoginTest::SetUp();
        // An ASSERT or a skip in the base SetUp returns only from that function, so this one has
        // to stop by itself.
        if (IsSkipped() || HasFatalFailure())
            return;
        platform::setRegistryDir(dir.path() + "/registry");
        // Stands for the sync service program.
        QFile prog(dir.path() + "/Tessavin.exe");
        ASSERT_TRUE(prog.open(QIODevice::WriteOnly));
        // The script never ends on its own, so the service stays in the running state until it is
        // stopped.
        prog.write("#!/bin/sh\nwhile true; do sleep 1; done\n");
        prog.close();
        prog.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Replaces the remote address set by the base class. The blanks check that the host is
        // trimmed before it is compared.
        RunConfig.DBServerIP = " localhost ";
    }
    void TearDown() override
    {
        // The started program is a separate process that would outlive the test. It is looked up
        // and killed while the scratch registry is still set; a pid of 0 means that none is
        // running.
        if (qint64 pid = platform::servicePid(SyncServiceName))
            ::kill(pid_t(pid), SIGKILL);
        platform::setRegistryDir(QString());
        LoginTest::TearDown();
    }
};

TEST_F(SyncServiceTest, NotInstalledIsInstalledAndStartedStoppedIsStarted)
{
    testenv::CaptureLogger log;
    newForm();
    ASSERT_EQ(platform::serviceState(SyncServiceName), platform::SERVICE_NOT_INSTALLED);
    EXPECT_TRUE(form->LoadingSyncServices());
    EXPECT_EQ(platform::serviceState(SyncServiceName), platform::SERVICE_RUNNING) << log.lines().join("\n").toStdString()
        << script.MessageTexts().join("\n").toStdString();
    platform::ServiceEntry e;
    ASSERT_TRUE(platform::queryService(SyncServiceName, &e));
    EXPECT_EQ(e.displayName, "Qirun智慧云医疗数据同步服务程序");
    // The command line carries the switch -svc after the program's path, and the entry gives it
    // back separately as its arguments.
    EXPECT_EQ(e.commandLine, RunConfig.appPath + "Tessavin.exe -svc");
    EXPECT_EQ(e.arguments, QStringList{"-svc"});
    EXPECT_EQ(e.startType, platform::SERVICE_AUTO_START);
    EXPECT_EQ(log.count("服务DeVuzuViroZavidivi安装成功！"), 1);
    EXPECT_EQ(log.count("服务DeVuzuViroZavidivi启动成功！"), 1);

    // Running: left alone.
    const qint64 pid = platform::servicePid(SyncServiceName);
    log.clear();
    EXPECT_TRUE(form->LoadingSyncServices());
    // The same process id shows that a running service was neither restarted nor started a second
    // time.
    EXPECT_EQ(platform::servicePid(SyncServiceName), pid);
    EXPECT_EQ(log.count("启动成功"), 0);

    // Stopped: started again.
    ASSERT_TRUE(platform::stopService(SyncServiceName, 3000));
    ASSERT_EQ(platform::serviceState(SyncServiceName), platform::SERVICE_STOPPED);
    EXPECT_TRUE(form->LoadingSyncServices());
    EXPECT_EQ(platform::serviceState(SyncServiceName), platform::SERVICE_RUNNING);
    // The log was cleared after the installation, so these counts cover the later calls alone: no
    // second installation and one start.
    EXPECT_EQ(log.count("安装成功"), 0);
    EXPECT_EQ(log.count("服务DeVuzuViroZavidivi启动成功！"), 1);

    // Another machine hosts the database: nothing is touched.
    ASSERT_TRUE(platform::stopService(SyncServiceName, 3000));
    RunConfig.DBServerIP = "192.0.2.1";
    log.clear();
    // The answer is true although nothing was started: a machine that does not host the database
    // has no service to look after, and this must not stop the sign-in.
    EXPECT_TRUE(form->LoadingSyncServices());
    EXPECT_EQ(platform::serviceState(SyncServiceName), platform::SERVICE_STOPPED);
    EXPECT_EQ(log.count("本机不是服务器，无需启动数据同步服务！"), 1);
}

TEST_F(LoginTest, ServerSettingsShortcutOnlyWhileNoPlatformIsSet)
{
    showForm();
    QKeyEvent ctrlF11(QEvent::KeyPress, Qt::Key_F11, Qt::ControlModifier);
    // Sent straight to the window, so the result does not depend on which widget has the focus.
    QCoreApplication::sendEvent(form.get(), &ctrlF11);
    EXPECT_TRUE(script.Dialogs.isEmpty());
    EXPECT_EQ(script.MessageTexts(), QStringList{"请登录后在系统参数设置中修改！"});

    RunConfig.Platform_server.clear();
    QCoreApplication::sendEvent(form.get(), &ctrlF11);
    // The list holds one dialog, so the first key press with a server set produced only the
    // message and no dialog.
    EXPECT_EQ(script.Dialogs, QStringList{"TfrmConfigParam"});
}

} // namespace

namespace {

// Stands for a reset frame: counts its init calls.
class TProbeFrame : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    int inits = 0;
public slots:
    // Being a slot, it can be called by name through the meta-object. That needs Q_OBJECT, and for
    // a class defined in a .cpp file also the .moc include at the end.
    void init() { ++inits; }
};

TEST_F(LoginTest, ForgottenPasswordFindsTheAccountAndOffersItsWays)
{
    seedLocalAccount();
    // This row has no phone number, no mail address and no security answers, which leads to the
    // "no way to verify it" case below.
    exec("INSERT INTO tb_dict_operator (user_id, login_name, user_name, user_pass) VALUES ('U2003', 'other', '孙七', ?)",
         {kDigest});
    showForm();
    Delay(120);
    form->btn_forgetpwd->click();
    ASSERT_EQ(form->scgpgcntrl1->currentIndex(), 1);

    struct Case {
        const char* text;
        const char* message;   // lbl_info4; nullptr: page 2 follows
    };
    const Case cases[] = {
        {"  ", "请输入您的账号！"},
        {"nobody", "您输入的账号不存在！"},     // unknown to the platform
        {"zhaoliu", "您输入的账号不存在！"},    // the platform knows it, this installation not
        {"other", "请确认账号是否正确！"},      // known, but no way to verify it
    };
    for (const Case& c : cases) {
        // Goes back to the account page and clears the message of the previous case, as the check
        // after the loop shows.
        form->ShowTabIndex(1);
        form->edt_findUser->setText(QString::fromUtf8(c.text));
        form->btn_next->click();
        EXPECT_EQ(form->lbl_info4->text(), InputErrorHtml(QString::fromUtf8(c.message))) << c.text;
        EXPECT_EQ(form->scgpgcntrl1->currentIndex(), 1) << c.text;
    }

    // A character outside the account alphabet is refused with its message.
    form->ShowTabIndex(1);
    EXPECT_FALSE(form->lbl_info4->isVisible());
    // The key event is sent to the edit itself, since setText() would bypass the filter on typed
    // characters.
    QKeyEvent hash(QEvent::KeyPress, Qt::Key_NumberSign, Qt::NoModifier, "#");
    QCoreApplication::sendEvent(form->edt_findUser, &hash);
    EXPECT_EQ(form->edt_findUser->text(), "");
    EXPECT_EQ(form->lbl_info4->text(), InputErrorHtml("账号只支持大小写字母、数字、-、_、<br>@、.字符！"));

    // Phone and mail known, no security answers: two ways at W/3 and 2W/3.
    form->edt_findUser->setText("wangwu");
    form->btn_next->click();
    ASSERT_EQ(form->scgpgcntrl1->currentIndex(), 2);
    EXPECT_FALSE(form->btn_phone->isHidden());
    EXPECT_FALSE(form->btn_mail->isHidden());
    EXPECT_TRUE(form->btn_issue->isHidden());
    const int w = form->pnl_2->width();
    // The two buttons are spread evenly: in a panel 600 wide their centres lie at 200 and 400. The
    // tolerance of 1 absorbs integer division and rounding.
    EXPECT_NEAR(form->btn_phone->geometry().center().x(), w / 3, 1);
    EXPECT_NEAR(form->btn_mail->geometry().center().x(), 2 * w / 3, 1);

    // The chosen way's frame fills the last page, with the account handed on.
    TProbeFrame* probe = nullptr;
    // The factory stores the created frame in a local variable, so an empty factory is registered
    // under the same name further down, before the variable goes out of scope.
    RegisterLoginFrame("TfrmForgetPassWord", [&probe](QWidget* owner) { return probe = new TProbeFrame(owner); });
    form->btn_phone->click();
    ASSERT_TRUE(probe);
    EXPECT_EQ(form->scgpgcntrl1->currentIndex(), 3);
    // The owner given to the factory is the panel of the last page, so the frame is created in
    // place and then initialised once.
    EXPECT_EQ(probe->parentWidget(), form->pnl_3);
    EXPECT_EQ(probe->inits, 1);
    EXPECT_EQ(RunConfig.NowDoctor_loginName, "wangwu");
    EXPECT_EQ(form->SubFrame("TfrmForgetPassWord"), probe);
    RegisterLoginFrame("TfrmForgetPassWord", {});

    // Offline, neither the reset nor the sign-up opens.
    RunConfig.RunMode = 2;
    form->ShowTabIndex(0);
    Delay(120);
    form->btn_forgetpwd->click();
    form->btn_reg->click();
    // One message per button, in the order of the clicks, and the window stays on its first page.
    EXPECT_EQ(script.MessageTexts(), (QStringList{"连接失败，请稍后再试！", "连接失败，请稍后再试！"}));
    EXPECT_EQ(form->scgpgcntrl1->currentIndex(), 0);
}

TEST_F(LoginTest, ASecondStartBringsTheWindowBack)
{
    showForm();
    // The window is found by its title, so changing the title would also break the way a second
    // start finds it.
    const platform::WindowHandle h = platform::findWindow("用户登录");
    ASSERT_NE(h, 0u);
    form->showMinimized();
    ASSERT_TRUE(form->isMinimized());
    // Two messages that differ only in the last parameter: 0 is ignored and 1 restores the window.
    // They are posted and not sent, so each needs a pass of the event loop before its effect can
    // be checked.
    platform::postMessage(h, platform::USER_ACTIVE_LOGIN_FROM, 0, 0);   // not from a second start
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->isMinimized());
    platform::postMessage(h, platform::USER_ACTIVE_LOGIN_FROM, 0, 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isMinimized());
    form.reset();
    // Destroying the window must also remove it from the lookup, or a later start would address a
    // window that no longer exists.
    EXPECT_EQ(platform::findWindow("用户登录"), 0u);
}

} // namespace

#include "test_login.moc"
