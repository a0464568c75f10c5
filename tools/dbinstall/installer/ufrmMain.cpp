/*
 * Installs, starts, stops and removes a database server as a service, driven by three buttons or
 * by one command-line word. Both ways pass through RunGuarded, which admits one action at a time.
 * The constructor writes my.ini, which the service and the data folder set-up are later pointed
 * at. FPort, FDBName and sPwd carry the choices from step to step, and WriteConfigIni hands them
 * to the other programs through Config.ini. A first installation keeps a strict order: old data
 * aside, new data folder, service, accounts, database, script.
 */
#include "ufrmMain.h"

#include "CommUiStyle.h"
#include "Processes.h"
#include "ServicesControl.h"
#include "Services.h"
#include "commfun.h"
#include "uDbInstallProcs.h"
#include "uFormBase.h"
#include "uILogger.h"
#include "uIniFile.h"
#include "uSqlText.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace dorvane;

// The one key under which the service is registered, queried, started, stopped and removed here;
// changing it would leave an already registered service out of reach of these actions.
const QString TfrmMain::ServiceName = QStringLiteral("QirunMySql");

namespace {

const char* const kDisplayName = "Qirun云医疗MySql数据库服务";
const char* const kDefaultDBName = "qirun_his_business";

// Asks the password database for the effective user and falls back to USER when it has no entry.
// InitializeDataDir ties a socket account to this name and RunOnce later signs in with it, so both
// must get the same answer.
QString osUserName()
{
    if (const passwd* pw = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::fromLocal8Bit(qgetenv("USER"));
}

bool runsAsRoot()
{
    return ::geteuid() == 0;
}

// The first port tried: 3306, or the start the tests set.
int firstPort()
{
    // A value that is missing, not a number or out of range falls back to 3306; 0 and 70000 are
    // both refused this way.
    bool ok = false;
    const int p = qEnvironmentVariableIntValue("CLINIC_TEST_DBINSTALL_FIRST_PORT", &ok);
    return ok && p > 0 && p < 65536 ? p : 3306;
}

// A database name the server takes as it is: no path characters, no quote
// of an identifier, nothing invisible, at most 64 characters.
bool validDBName(const QString& name)
{
    if (name.isEmpty() || name.size() > 64 || name.endsWith(QLatin1Char(' ')))
        return false;
    // RunOnce places the name between backticks in SQL and into a client argument without escaping
    // it, so this check is what keeps a backtick from ending the identifier early.
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('.')
            || c == QLatin1Char('`') || c.unicode() == 0x7f)
            return false;
    return true;
}

// A new password from the system's random source: 24 letters and digits.
QString newPassword()
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    // The subtraction drops the terminating NUL. That leaves 57 characters, so bounded(n) yields
    // an index from 0 to 56; I, O, l, 0 and 1 are not in the alphabet because they are easily
    // misread.
    const int n = int(sizeof alphabet) - 1;
    QString pw;
    for (int i = 0; i < 24; ++i)
        pw += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(n)]);
    return pw;
}

// A value of an option file, quoted, with its escapes.
QString optionValue(const QString& v)
{
    QString out = v;
    // Backslashes are doubled first. In the other order the backslash put before a quote would
    // itself be doubled, and the quote would end the value. With this order a"b\c becomes
    // "a\"b\\c".
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

bool socketPathFits(const QString& path)
{
    // Counts encoded bytes, not characters, since a Chinese folder name takes several bytes per
    // character in UTF-8. The strict comparison leaves room for the terminating NUL: with the 108
    // bytes of Linux, 107 is the longest path that fits.
    return size_t(QFile::encodeName(path).size()) < sizeof(sockaddr_un::sun_path);
}

} // namespace

TfrmMain::TfrmMain(const QString& ProgramFolder, const QStringList& Arguments, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowFlag(Qt::FramelessWindowHint, true);
    setWindowTitle(QStringLiteral("Qirun智慧云诊所数据库工具"));
    setAttribute(Qt::WA_StyledBackground, true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(8);
    auto* title = new TTitleBar(QStringLiteral("pnlrzpnl2"), this);
    lbl_title = title->Title();
    lbl_title->setText(QStringLiteral("Qirun云医疗 数据库工具"));
    btn_close = title->CloseButton();
    layout->addWidget(title);

    mmo_msg = new QPlainTextEdit(this);
    mmo_msg->setObjectName(QStringLiteral("mmo_msg"));
    mmo_msg->setReadOnly(true);
    mmo_msg->setPlainText(QStringLiteral("欢迎使用 Qirun云医疗 数据库工具"));
    StyleMemo(mmo_msg);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 0, 12, 12);
    body->addWidget(mmo_msg, 1);

    auto* buttons = new QHBoxLayout;
    btn_start = new QPushButton(QStringLiteral("安装并启动服务"), this);
    btn_start->setObjectName(QStringLiteral("btn_start"));
    btn_stop = new QPushButton(QStringLiteral("停止并卸载服务"), this);
    btn_stop->setObjectName(QStringLiteral("btn_stop"));
    btn_runonce = new QPushButton(QStringLiteral("安装并创建数据库"), this);
    btn_runonce->setObjectName(QStringLiteral("btn_runonce"));
    for (QPushButton* b : {btn_start, btn_stop, btn_runonce}) {
        b->setMinimumHeight(32);
        buttons->addWidget(b);
    }
    body->addLayout(buttons);
    layout->addLayout(body, 1);
    resize(520, InteractiveHeight);

    connect(btn_start, &QPushButton::clicked, this, &TfrmMain::btn_startClick);
    connect(btn_stop, &QPushButton::clicked, this, &TfrmMain::btn_stopClick);
    connect(btn_runonce, &QPushButton::clicked, this, &TfrmMain::btn_runonceClick);
    connect(btn_close, &QToolButton::clicked, this, &TfrmMain::btn_closeClick);

    // mid(1) drops the program name, so FormCreate sees the action word as the first entry.
    FormCreate(Arguments.mid(1));
    // The folder must be set before FFilePath and before WriteServerSettings, which build their
    // paths from it.
    FExecPath = QDir::cleanPath(QDir(ProgramFolder).absolutePath());
    FFilePath = FExecPath + QStringLiteral("/my.ini");
    WriteServerSettings();
}

// Only the first argument counts and it must match exactly; "Install" or an unknown word leaves
// FRunType at 0, which means the interactive window. The port and the password also return to
// their starting values here.
void TfrmMain::FormCreate(const QStringList& Arguments)
{
    FPort = firstPort();
    sPwd.clear();
    FRunType = 0;
    if (!Arguments.isEmpty()) {
        const QString a = Arguments.first();
        if (a == QLatin1String("install"))
            FRunType = 1;
        else if (a == QLatin1String("uninstall"))
            FRunType = 2;
        else if (a == QLatin1String("runonce"))
            FRunType = 3;
    }
}

void TfrmMain::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The window is centred on its first showing only, so a later show leaves it where the user
    // moved it. FormActivate below runs on every show.
    if (!FActivated) {
        FActivated = true;
        if (QScreen* s = QGuiApplication::primaryScreen())
            move(s->availableGeometry().center() - rect().center());
    }
    FormActivate();
}

// Sets the window up for its mode: all buttons and full height when interactive, no buttons and a
// lower window when an action came from the command line. In the second case it also schedules
// that action.
void TfrmMain::FormActivate()
{
    Logger()->Debug(QStringLiteral("RunType=") + QString::number(FRunType));
    const bool interactive = FRunType == 0;
    for (QWidget* w : {static_cast<QWidget*>(btn_start), static_cast<QWidget*>(btn_stop),
                       static_cast<QWidget*>(btn_runonce), static_cast<QWidget*>(btn_close)})
        w->setVisible(interactive);
    setFixedHeight(interactive ? InteractiveHeight : ActionHeight);
    // This runs again whenever the window is shown, so the property makes sure that the
    // command-line action is scheduled once in the life of the window.
    if (interactive || FBusy || property("_action_started").toBool())
        return;
    setProperty("_action_started", true);
    // The action runs once the window is on the screen; the window closes
    // after it, which ends the program.
    QTimer::singleShot(0, this, [this] {
        // FRunType 0 has already returned above, so the last branch stands for 3, the first
        // installation.
        bool (TfrmMain::*action)() = FRunType == 1   ? &TfrmMain::ParaInstall
                                     : FRunType == 2 ? &TfrmMain::ParaUnInstall
                                                     : &TfrmMain::ParaRunOnce;
        // RunGuarded has cleared FBusy by the time it returns; otherwise closeEvent would ignore
        // the close() below. The exit code is set before the signal, so a slot connected to
        // ActionDone can already rely on it.
        const bool ok = RunGuarded(action);
        FExitCode = ok ? 0 : 1;
        emit ActionDone(ok);
        close();
    });
}

// Actions keep the event loop turning through Msg and through the commands they run, so a second
// click could arrive in the middle of one. FBusy refuses such a nested call with false, and the
// disabled buttons show it to the user. Every action has to enter here, because closeEvent relies
// on the same flag.
bool TfrmMain::RunGuarded(bool (TfrmMain::*Action)())
{
    if (FBusy)
        return false;
    FBusy = true;
    for (QWidget* w : {static_cast<QWidget*>(btn_start), static_cast<QWidget*>(btn_stop),
                       static_cast<QWidget*>(btn_runonce), static_cast<QWidget*>(btn_close)})
        w->setEnabled(false);
    const bool ok = (this->*Action)();
    for (QWidget* w : {static_cast<QWidget*>(btn_start), static_cast<QWidget*>(btn_stop),
                       static_cast<QWidget*>(btn_runonce), static_cast<QWidget*>(btn_close)})
        w->setEnabled(true);
    FBusy = false;
    return ok;
}

void TfrmMain::closeEvent(QCloseEvent* e)
{
    // An installation step is never cut off half-way.
    if (FBusy) {
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

void TfrmMain::btn_startClick()
{
    RunGuarded(&TfrmMain::ParaInstall);
}

void TfrmMain::btn_stopClick()
{
    RunGuarded(&TfrmMain::ParaUnInstall);
}

void TfrmMain::btn_runonceClick()
{
    RunGuarded(&TfrmMain::ParaRunOnce);
}

void TfrmMain::btn_closeClick()
{
    close();
}

// Processing events lets the new line appear at once, although the action occupies the GUI thread.
// It also means that other slots can run inside this call, so callers must not assume that nothing
// else happens meanwhile.
void TfrmMain::Msg(const QString& Text)
{
    mmo_msg->appendPlainText(Text);
    QCoreApplication::processEvents();
}

// Climbs one folder per level and cleans the path each time: "/opt/suite/db" with one level gives
// "/opt/suite". Zero levels return the absolute form of the folder itself.
QString TfrmMain::get_dir_parent(const QString& Folder, int Levels)
{
    QString path = QDir(Folder).absolutePath();
    for (int i = 0; i < Levels; ++i)
        path = QDir::cleanPath(path + QStringLiteral("/.."));
    return path;
}

// Config.ini belongs to a folder beside the installer's own, so both folders must keep the same
// parent. RunOnce reads its wishes from this file and WriteConfigIni writes the results back to
// it.
QString TfrmMain::ConfigIniPath() const
{
    return get_dir_parent(FExecPath, 1) + QStringLiteral("/Halvora/Config.ini");
}

// ---- programs and settings of the server ---------------------------------

QString TfrmMain::FirstFound(const QStringList& Own, const QStringList& System) const
{
    // Every name is tried in the installation's own bin folder before the system is searched, so a
    // server shipped with the installation wins over one from the distribution.
    for (const QString& name : Own) {
        const QFileInfo f(FExecPath + QStringLiteral("/bin/") + name);
        if (f.isFile() && f.isExecutable())
            return f.absoluteFilePath();
    }
    const QStringList paths{QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin"),
                            QStringLiteral("/bin")};
    for (const QString& name : System) {
        QString found = QStandardPaths::findExecutable(name);
        // PATH of an ordinary user often lacks the sbin folders where a server program may live.
        // Both searches finish for one name before the next is tried, so mariadbd in /usr/sbin is
        // preferred to mysqld on PATH.
        if (found.isEmpty())
            found = QStandardPaths::findExecutable(name, paths);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

// The MariaDB name comes first and the MySQL name second, as in the two look-ups below. An empty
// result means not found; ServerBaseDir and CreateAndStartMysqlService each handle that case.
QString TfrmMain::ServerProgram() const
{
    return FirstFound({QStringLiteral("mariadbd"), QStringLiteral("mysqld")},
                      {QStringLiteral("mariadbd"), QStringLiteral("mysqld")});
}

QString TfrmMain::ClientProgram() const
{
    return FirstFound({QStringLiteral("mariadb"), QStringLiteral("mysql")},
                      {QStringLiteral("mariadb"), QStringLiteral("mysql")});
}

QString TfrmMain::InstallDbProgram() const
{
    return FirstFound({QStringLiteral("mariadb-install-db"), QStringLiteral("mysql_install_db")},
                      {QStringLiteral("mariadb-install-db"), QStringLiteral("mysql_install_db")});
}

// The folder the server program belongs to: the installation folder for a
// server in its "bin", /usr for Debian's.
QString TfrmMain::ServerBaseDir() const
{
    const QString server = ServerProgram();
    if (server.isEmpty())
        return FExecPath;
    // Takes the folder of the program and goes one up: /usr/sbin/mariadbd gives /usr/sbin, then
    // /usr. Without a server program the installation folder stands in.
    QDir d = QFileInfo(server).absoluteDir();
    d.cdUp();
    return QDir::cleanPath(d.absolutePath());
}

// Runs at each start of the tool, so the paths in my.ini follow the folder the tool is started
// from. The port is left out on purpose of this step: CreateAndStartMysqlService writes it after
// finding a free one, and reads it back when the service already runs.
void TfrmMain::WriteServerSettings()
{
    TIniFile ini(FFilePath);
    const QString mysqld = QStringLiteral("mysqld");
    ini.WriteString(mysqld, QStringLiteral("basedir"), ServerBaseDir());
    ini.WriteString(mysqld, QStringLiteral("datadir"), DataDir());
    ini.WriteString(mysqld, QStringLiteral("socket"), SocketPath());
    ini.WriteString(mysqld, QStringLiteral("pid-file"), FExecPath + QStringLiteral("/mysql.pid"));
    // A temporary folder of its own: servers sharing one remove each other's
    // temporary tables.
    ini.WriteString(mysqld, QStringLiteral("tmpdir"), FExecPath + QStringLiteral("/tmp"));
    ini.WriteString(mysqld, QStringLiteral("log-error"), FExecPath + QStringLiteral("/mysqld.err"));
    // With 1 the server stores table names in lower case and compares them without regard to case,
    // so the spelling of a table name in a script or program does not matter.
    ini.WriteString(mysqld, QStringLiteral("lower_case_table_names"), QStringLiteral("1"));
    ini.WriteString(mysqld, QStringLiteral("character-set-server"), QStringLiteral("utf8mb4"));
    ini.WriteString(mysqld, QStringLiteral("collation-server"), QStringLiteral("utf8mb4_general_ci"));
    // The accounts name no host but localhost and "%": no look-up of client
    // names, which a machine without name service cannot answer.
    ini.WriteString(mysqld, QStringLiteral("skip-name-resolve"), QStringLiteral("ON"));
    // The server refuses to run as root unless its settings name that user explicitly.
    if (runsAsRoot())
        ini.WriteString(mysqld, QStringLiteral("user"), QStringLiteral("root"));
    // These entries serve client tools started with this my.ini. RunClient writes an option file
    // of its own and repeats the socket and the character set there.
    ini.WriteString(QStringLiteral("client"), QStringLiteral("socket"), SocketPath());
    ini.WriteString(QStringLiteral("client"), QStringLiteral("default-character-set"), QStringLiteral("utf8mb4"));
    QDir().mkpath(FExecPath + QStringLiteral("/tmp"));
}

// Publishes the connection for the other programs. The port comes from FPort, so a caller must
// have settled it first; an empty DBName means that the name already in the file is kept. Returns
// false if any write failed, after trying all of them.
bool TfrmMain::WriteConfigIni(const QString& DBName)
{
    const QString path = ConfigIniPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    TIniFile ini(path);
    const QString conn = QStringLiteral("ConnSet");
    // The database this installation uses: the one the first installation
    // created, else the one Config.ini names already.
    QString db = DBName;
    if (db.isEmpty())
        db = ini.ReadString(conn, QStringLiteral("DBName"), QString());
    // Neither the caller nor the file named a database, so the default name is used.
    if (db.isEmpty())
        db = QString::fromLatin1(kDefaultDBName);
    bool ok = ini.WriteString(conn, QStringLiteral("DBType"), QStringLiteral("MYSQL"));
    // Over TCP: to the client library "localhost" means its own default
    // socket, not this server's.
    ok = ini.WriteString(conn, QStringLiteral("Server"), QStringLiteral("127.0.0.1")) && ok;
    // The write stands left of &&, so it is carried out even when an earlier one failed, and ok
    // still remembers the failure. With the operands swapped, the first failure would skip every
    // later key.
    ok = ini.WriteString(conn, QStringLiteral("Port"), QString::number(FPort)) && ok;
    ok = ini.WriteString(conn, QStringLiteral("DBName"), db) && ok;
    ok = ini.WriteString(conn, QStringLiteral("UserName"), QStringLiteral("root")) && ok;
    // The password of a first installation; installing the service alone
    // keeps the one every program uses.
    if (!sPwd.isEmpty() || !ini.ValueExists(conn, QStringLiteral("PassWord")))
        ok = ini.WriteString(conn, QStringLiteral("PassWord"), sPwd) && ok;
    ok = ini.WriteString(conn, QStringLiteral("MysqlPath"), ClientProgram()) && ok;
    // The other sections start over: printing, the log level and the
    // remembered sign-in. The mark of a first installation is cleared by the
    // installation itself, once it has succeeded; installing the service
    // alone clears it here.
    struct Key {
        const char* section;
        const char* key;
        const char* value;
    };
    static const Key defaults[] = {
        {"PrnSet", "PrintName", ""},     {"PrnSet", "PrintNum", "1"},      {"PrnSet", "IsPreview", "y"},
        {"PublicSet", "LogLevel", "100"}, {"Login", "LoginName", ""},      {"Login", "LoginPassword", ""},
        {"Login", "IsRememberPassword", "n"},
    };
    for (const Key& k : defaults)
        ok = ini.WriteString(QString::fromLatin1(k.section), QString::fromLatin1(k.key), QString::fromLatin1(k.value))
            && ok;
    if (!FFirstInstall)
        ok = ini.WriteString(QStringLiteral("Initialize"), QStringLiteral("IsInitializeDB"), QStringLiteral("n")) && ok;
    if (!ok)
        Logger()->Error(QStringLiteral("TfrmMain.WriteConfigIni error: 无法写入 ") + path);
    return ok;
}

// Copies the end of the server's own error log into the tool's log, since the reason for a failed
// start is normally found there. A file that cannot be opened is passed over silently.
void TfrmMain::LogServerErrors()
{
    QFile f(FExecPath + QStringLiteral("/mysqld.err"));
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    // Keeps the last 15 lines: of 40 lines mid(25) takes the rest, while 10 lines give -5, which
    // qMax raises to 0, so all are kept.
    const QString tail = QString::fromUtf8(lines.mid(qMax(0, int(lines.size()) - 15)).join('\n'));
    if (!tail.isEmpty())
        Logger()->Error(QStringLiteral("数据库服务日志：\n") + tail);
}

// ---- actions ----------------------------------------------------------------

bool TfrmMain::ParaInstall()
{
    // The window shows only the overall outcome; the reason for a failure is written to the log by
    // the steps below.
    Msg(QStringLiteral("正在安装并启动MySql服务，请稍候......"));
    const bool ok = CreateAndStartMysqlService();
    const QString text = ok ? QStringLiteral("安装并启动MySql服务成功！") : QStringLiteral("安装并启动MySql服务失败！");
    Msg(text);
    Logger()->Debug(text);
    return ok;
}

bool TfrmMain::ParaUnInstall()
{
    Msg(QStringLiteral("正在卸载并删除MySql服务，请稍候......"));
    const bool ok = StopMysqlService();
    const QString text = ok ? QStringLiteral("卸载并删除MySql服务成功！") : QStringLiteral("卸载并删除MySql服务失败！");
    Msg(text);
    Logger()->Debug(text);
    return ok;
}

bool TfrmMain::ParaRunOnce()
{
    // The script is expected in the same neighbouring folder as Config.ini. The error text is not
    // used here, because RunOnce has already shown and logged its messages.
    const QString script = get_dir_parent(FExecPath, 1) + QStringLiteral("/Halvora/qirun_his_business.sql");
    QString error;
    return RunOnce(script, &error);
}

// Brings the service up and leaves my.ini, Config.ini and FPort agreeing on the port. A server
// that already runs keeps its port; otherwise a free one is searched, the service is registered if
// needed and then started. ParaInstall calls this directly, RunOnce only after it has prepared a
// new data folder.
bool TfrmMain::CreateAndStartMysqlService()
{
    const int state = GetServiceState(ServiceName);
    if (state == platform::SERVICE_RUNNING || state == platform::SERVICE_START_PENDING) {
        // This installation's server holds its port: it stays on it.
        const int port = TIniFile(FFilePath).ReadInteger(QStringLiteral("mysqld"), QStringLiteral("port"), 0);
        // A my.ini without a port reads as 0, and FPort then stays as it was.
        if (port > 0)
            FPort = port;
        Logger()->Debug(QStringLiteral("服务已在运行，端口号：") + QString::number(FPort));
        if (!WriteConfigIni(FDBName))
            return false;
        // The service may still be starting when it is found, so success is reported only once it
        // has reached the running state.
        return WaitForServiceState(ServiceName, platform::SERVICE_RUNNING);
    }
    // Counts upwards to the first free port: with 3306 and 3307 taken, FPort ends at 3308. FPort
    // keeps its value between actions, so a later search in the same window begins at the port
    // chosen last.
    while (IsPortInUse(FPort)) {
        Logger()->Debug(QStringLiteral("端口号：") + QString::number(FPort) + QStringLiteral("已使用，检测下一个端口"));
        if (++FPort > 65535) {
            Logger()->Error(QStringLiteral("TfrmMain.CreateAndStartMysqlService error: 没有可用的端口"));
            return false;
        }
    }
    Logger()->Debug(QStringLiteral("端口号：") + QString::number(FPort) + QStringLiteral("可用，继续执行"));
    // The server learns its port from my.ini and the programs learn it from Config.ini, so both
    // are written before the start. If either cannot be written the service is not started, since
    // clients would look for it at the wrong port.
    TIniFile ini(FFilePath);
    if (!ini.WriteString(QStringLiteral("mysqld"), QStringLiteral("port"), QString::number(FPort))
        || !ini.WriteString(QStringLiteral("client"), QStringLiteral("port"), QString::number(FPort))) {
        Logger()->Error(QStringLiteral("TfrmMain.CreateAndStartMysqlService error: 无法写入 ") + FFilePath);
        return false;
    }
    if (!WriteConfigIni(FDBName))
        return false;
    // Checked before registration: a server cannot bind a socket whose path exceeds the system
    // limit, and a start would fail with a less obvious message.
    if (!socketPathFits(SocketPath())) {
        Logger()->Error(QStringLiteral("TfrmMain.CreateAndStartMysqlService error: 安装目录的路径过长 ") + FExecPath);
        return false;
    }
    // An existing registration is reused as it is. Its command line names only the settings file,
    // so a changed port takes effect through my.ini without registering again.
    if (GetServiceState(ServiceName) == platform::SERVICE_NOT_INSTALLED) {
        const QString server = ServerProgram();
        if (server.isEmpty()) {
            Logger()->Error(QStringLiteral("TfrmMain.CreateAndStartMysqlService error: 找不到数据库服务程序"));
            return false;
        }
        if (!dorvane::InstallService(ServiceName, QString::fromUtf8(kDisplayName), server,
                                     {QStringLiteral("--defaults-file=") + FFilePath}, SocketPath()))
            return false;
    }
    if (!StartServiceByName(ServiceName, true)) {
        LogServerErrors();
        return false;
    }
    return true;
}

// Clears the place for a new data folder without deleting any data. A missing folder needs
// nothing, an empty one is removed, and one with content is renamed and kept. Returns false if the
// old folder is still in the way, and RunOnce must then stop.
bool TfrmMain::MoveDataAside()
{
    const QString data = DataDir();
    if (!QFileInfo::exists(data))
        return true;
    // Hidden and system entries count as content too, so a folder holding nothing but such files
    // is renamed and not deleted.
    if (QDir(data).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        return DeleteDirectory(data);
    QString aside = data + QStringLiteral(".bak-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    // If the name with the time stamp is taken, -2, -3 and so on are appended until a free one is
    // found, so an earlier backup is not touched.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = data + QStringLiteral(".bak-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"))
            + QLatin1Char('-') + QString::number(n);
    // The new name lies in the same parent folder, so this is a plain rename and no files are
    // copied, however large the database is.
    if (!QDir().rename(data, aside)) {
        Logger()->Error(QStringLiteral("TfrmMain.RunOnce error: 无法移走目录 ") + data);
        return false;
    }
    Logger()->Debug(QStringLiteral("旧数据目录移至 ") + aside);
    Msg(QStringLiteral("原数据目录已保留为 ") + QFileInfo(aside).fileName());
    return true;
}

// Creates the system tables in a new data folder with the settings of my.ini. RunOnce calls it
// after MoveDataAside and before the service starts. Output receives what the program printed, or
// the reason when no such program was found.
bool TfrmMain::InitializeDataDir(QString* Output)
{
    const QString installDb = InstallDbProgram();
    if (installDb.isEmpty()) {
        *Output = QStringLiteral("找不到 mariadb-install-db");
        return false;
    }
    // my.ini names this folder as tmpdir, and the set-up program starts a server with these
    // settings, so the folder has to exist by now.
    QDir().mkpath(FExecPath + QStringLiteral("/tmp"));
    // The root account starts reachable only over the socket, by this system
    // user: there is no moment with a root account open to the network.
    QStringList args{QStringLiteral("--defaults-file=") + FFilePath, QStringLiteral("--force"),
                     QStringLiteral("--skip-name-resolve"), QStringLiteral("--skip-test-db"),
                     QStringLiteral("--auth-root-authentication-method=socket"),
                     QStringLiteral("--auth-root-socket-user=") + osUserName()};
    if (runsAsRoot())
        args << QStringLiteral("--user=root");
    // The whole command line may be logged, since no password is part of it.
    Logger()->Debug(installDb + QLatin1Char(' ') + args.join(QLatin1Char(' ')));
    const TCommandResult r = RunAndCapture(installDb, args);
    *Output = r.output;
    Logger()->Debug(r.output);
    return r.ok;
}

// Runs the command-line client once over the server's socket, with SQL from Input or, when
// InputFile is set, from that file. An empty Password means sign-in by the socket account. Output
// is filled on every path, and the result is true only when the client ended with status 0.
bool TfrmMain::RunClient(const QString& User, const QString& Password, const QStringList& Arguments,
                         const QByteArray& Input, const QString& InputFile, QString* Output)
{
    const QString client = ClientProgram();
    if (client.isEmpty()) {
        *Output = QStringLiteral("找不到 mariadb 客户端");
        return false;
    }
    // The user and the password reach the client in an option file that only
    // this user may read, removed after the run: never on its command line
    // or in its environment.
    QTemporaryFile options(FExecPath + QStringLiteral("/client-XXXXXX.cnf"));
    if (!options.open()) {
        *Output = QStringLiteral("无法创建临时文件");
        return false;
    }
    // The permissions are narrowed before anything is written, so the password is at no time in a
    // file that others can read.
    options.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QString text = QStringLiteral("[client]\nuser=") + optionValue(User) + QStringLiteral("\nsocket=")
        + optionValue(SocketPath()) + QStringLiteral("\ndefault-character-set=utf8mb4\n");
    // Without a password the line is left out altogether, as the socket account needs none.
    if (!Password.isEmpty())
        text += QStringLiteral("password=") + optionValue(Password) + QLatin1Char('\n');
    options.write(text.toUtf8());
    // The client is a separate process and reads the file from disk, so buffered text must be
    // written out first. The file has to outlive the run as well; it is removed when options goes
    // out of scope at the end of this function.
    options.flush();
    // The client accepts --defaults-file only as its first argument, so the caller's arguments are
    // appended after it. It also keeps other option files of the machine from being read.
    QStringList args{QStringLiteral("--defaults-file=") + options.fileName()};
    args += Arguments;
    Logger()->Debug(client + QLatin1Char(' ') + args.join(QLatin1Char(' ')));
    const TCommandResult r = RunAndCapture(client, args, Input, InputFile);
    QString out = r.output;
    // The server may quote part of a failing statement in its message. The password is therefore
    // masked both as it is and in its SQL-escaped form, before callers log the text or show it in
    // the window.
    if (!sPwd.isEmpty()) {
        out.replace(sPwd, QStringLiteral("****"));
        out.replace(SqlEscapeText(sPwd), QStringLiteral("****"));
    }
    *Output = out;
    return r.ok;
}

// Performs a first installation if Config.ini asks for one, and otherwise only installs the
// service. Each step depends on the one before, and the first failure ends the run through fail.
// The request mark in Config.ini is cleared as the very last step, so a failed run is attempted
// again next time.
bool TfrmMain::RunOnce(const QString& SqlFilePath, QString* ErrorText)
{
    QString last;
    // Common exit for failures: the reason goes to the log, the window shows a short notice, and
    // ErrorText receives the output of the last command, which is empty if none has run yet. It
    // returns false so that callers can write return fail(...).
    auto fail = [&](const QString& text) {
        Logger()->Error(QStringLiteral("TfrmMain.RunOnce error: ") + text);
        Msg(QStringLiteral("安装失败！"));
        if (ErrorText)
            *ErrorText = last;
        return false;
    };
    Logger()->Debug(QStringLiteral("首次安装，初始化数据库开始"));
    Msg(QStringLiteral("准备就绪！"));
    const QString folder = QFileInfo(SqlFilePath).absolutePath();
    const QString configFile = ConfigIniPath();
    Logger()->Debug(QStringLiteral("SqlFilePath=") + SqlFilePath);
    Logger()->Debug(QStringLiteral("path=") + folder);
    Logger()->Debug(QStringLiteral("path=") + configFile);

    Msg(QStringLiteral("正在读取数据库连接配置参数！"));
    QString server, user, flag;
    {
        TIniFile input(configFile);
        server = input.ReadString(QStringLiteral("ConnSet"), QStringLiteral("Server"), QStringLiteral("localhost"));
        FDBName = input.ReadString(QStringLiteral("ConnSet"), QStringLiteral("DBName"), QString::fromLatin1(kDefaultDBName));
        user = input.ReadString(QStringLiteral("ConnSet"), QStringLiteral("UserName"), QStringLiteral("root"));
        sPwd = input.ReadString(QStringLiteral("ConnSet"), QStringLiteral("PassWord"), QString());
        flag = input.ReadString(QStringLiteral("Initialize"), QStringLiteral("IsInitializeDB"), QStringLiteral("n"));
    }
    // A name that is read as empty is replaced by the default as well.
    if (FDBName.isEmpty())
        FDBName = QString::fromLatin1(kDefaultDBName);
    Logger()->Debug(QStringLiteral("sHost=") + server);
    Logger()->Debug(QStringLiteral("sDBname=") + FDBName);
    Logger()->Debug(QStringLiteral("sUser=") + user);
    Logger()->Debug(QStringLiteral("初始化标记") + flag);

    if (flag.toLower() != QLatin1String("y")) {
        // Only the service: the password and the database stay as they are.
        sPwd.clear();
        // With both members empty, WriteConfigIni keeps the password and the database name that
        // Config.ini already holds.
        FDBName.clear();
        return ParaInstall();
    }
    // Until it has succeeded, the installation stays marked as wanted.
    FFirstInstall = true;
    // The guard resets the flag on every return below. Left set, a later plain service
    // installation in the same window would not clear the mark in Config.ini.
    const auto done = qScopeGuard([this] { FFirstInstall = false; });
    // The name and the script are checked before the old data is moved, so a bad setting costs
    // nothing.
    if (!validDBName(FDBName))
        return fail(QStringLiteral("数据库名称无效：") + FDBName);
    if (!QFileInfo(SqlFilePath).isFile())
        return fail(QStringLiteral("找不到数据库脚本 ") + SqlFilePath);
    if (sPwd.isEmpty()) {
        // No account is left without a password: one is made and kept where
        // every program reads it.
        sPwd = newPassword();
        // Saved before any change to the data folder: if a later step fails, the next run reads
        // this password back instead of making another.
        if (!TIniFile(configFile).WriteString(QStringLiteral("ConnSet"), QStringLiteral("PassWord"), sPwd))
            return fail(QStringLiteral("无法写入 ") + configFile);
        const QString text = QStringLiteral("数据库密码为空，已生成新密码并保存在 ") + configFile;
        Logger()->Info(text);
        Msg(text);
    }

    Msg(QStringLiteral("首次安装，需要创建数据库！"));
    Msg(QStringLiteral("正在初始化MYSQL，请稍候..."));
    // A server of this installation still running holds the data folder.
    const int state = GetServiceState(ServiceName);
    // A service that is still starting is stopped as well, since it may open the data files at any
    // moment. If stopping fails the run ends here and the data folder is left alone.
    if (state == platform::SERVICE_RUNNING || state == platform::SERVICE_START_PENDING) {
        Logger()->Debug(QStringLiteral("开始停止服务"));
        if (!StopService(ServiceName, true))
            return fail(QStringLiteral("无法停止服务 ") + ServiceName);
    }
    if (!MoveDataAside())
        return fail(QStringLiteral("无法移走数据目录 ") + DataDir());
    // last receives the output of the set-up program, which is shown in the window because it
    // names the cause.
    if (!InitializeDataDir(&last)) {
        Msg(last);
        return fail(QStringLiteral("初始化数据目录失败"));
    }

    if (CreateAndStartMysqlService()) {
        Msg(QStringLiteral("创建&启动服务 成功！"));
        Logger()->Debug(QStringLiteral("创建&启动服务 成功"));
    } else {
        Msg(QStringLiteral("创建&启动服务 失败！"));
        Logger()->Debug(QStringLiteral("创建&启动服务 失败"));
    }
    // The result of the call above is only reported; the state read here decides whether the run
    // goes on, because the steps below need a server that answers.
    const int now = GetServiceState(ServiceName);
    Logger()->Debug(QStringLiteral("服务状态：") + QString::number(now));
    if (now != platform::SERVICE_RUNNING)
        return fail(QStringLiteral("服务未运行"));

    // Both root accounts get the password; every other account that could
    // sign in (the installing system user's socket account, anonymous ones,
    // root at other hosts) is removed.
    Msg(QStringLiteral("正在初始化DB用户！"));
    // The password becomes an SQL string literal here: its content is escaped first, then the
    // quotes are put around it.
    const QString pw = QLatin1Char('\'') + SqlEscapeText(sPwd) + QLatin1Char('\'');
    // CREATE USER IF NOT EXISTS does nothing for an account that is already there, so the ALTER
    // after it makes sure of the password. DROP USER takes no variable, hence the prepared
    // statement; with no other accounts GROUP_CONCAT gives NULL and DO 0 runs instead. The removal
    // comes after both root accounts are ready, since the account signed in here may be among
    // those dropped. The server's internal mariadb.sys account and roles are left out.
    const QString accounts =
        QStringLiteral("ALTER USER 'root'@'localhost' IDENTIFIED VIA mysql_native_password USING PASSWORD(%1);\n"
                       "CREATE USER IF NOT EXISTS 'root'@'%' IDENTIFIED VIA mysql_native_password USING PASSWORD(%1);\n"
                       "ALTER USER 'root'@'%' IDENTIFIED VIA mysql_native_password USING PASSWORD(%1);\n"
                       "GRANT ALL PRIVILEGES ON *.* TO 'root'@'%' WITH GRANT OPTION;\n"
                       "SELECT GROUP_CONCAT(CONCAT(QUOTE(User), '@', QUOTE(Host))) INTO @others FROM mysql.user\n"
                       "  WHERE NOT (User = 'root' AND Host IN ('localhost', '%')) AND User <> 'mariadb.sys'"
                       " AND is_role = 'N';\n"
                       "SET @stmt = IF(@others IS NULL, 'DO 0', CONCAT('DROP USER ', @others));\n"
                       "PREPARE s FROM @stmt;\nEXECUTE s;\nDEALLOCATE PREPARE s;\n"
                       "FLUSH PRIVILEGES;\n")
            .arg(pw);
    Logger()->Debug(QStringLiteral("初始化DB用户：root@localhost, root@% (密码略)"));
    // Must match the name given to InitializeDataDir: that socket account is the way in while no
    // password has been set yet.
    const QString socketUser = runsAsRoot() ? QStringLiteral("root") : osUserName();
    if (!RunClient(socketUser, QString(), {}, accounts.toUtf8(), QString(), &last)) {
        Logger()->Debug(last);
        Msg(last);
        return fail(QStringLiteral("初始化DB用户失败"));
    }
    Logger()->Debug(QStringLiteral("初始化DB用户成功！"));
    Msg(QStringLiteral("初始DB用户成功！"));

    const QString quoted = QLatin1Char('`') + FDBName + QLatin1Char('`');
    const QString create = QStringLiteral("CREATE DATABASE IF NOT EXISTS %1 DEFAULT CHARACTER SET utf8mb4 COLLATE "
                                          "utf8mb4_general_ci;\n")
                               .arg(quoted);
    Logger()->Debug(create.trimmed());
    // From here on root signs in with the new password, so this call also proves that the account
    // step took effect.
    if (!RunClient(QStringLiteral("root"), sPwd, {}, create.toUtf8(), QString(), &last)) {
        Logger()->Debug(last);
        Msg(last);
        return fail(QStringLiteral("创建数据库失败"));
    }
    Logger()->Debug(QStringLiteral("创建数据库") + FDBName + QStringLiteral("成功！"));
    Msg(QStringLiteral("创建数据库成功！"));

    // The script is fed to the client as a file instead of being loaded into memory. --database
    // selects the new database, so the script need not name it.
    if (!RunClient(QStringLiteral("root"), sPwd, {QStringLiteral("--database=") + FDBName}, QByteArray(), SqlFilePath,
                   &last)) {
        Logger()->Debug(last);
        Msg(last);
        return fail(QStringLiteral("初始化数据库失败"));
    }
    // A successful run may still print something, such as warnings, and this is shown without
    // counting as a failure.
    if (!last.isEmpty()) {
        Logger()->Debug(last);
        Msg(last);
    }
    Logger()->Debug(QStringLiteral("初始化数据库") + FDBName + QStringLiteral("成功！"));
    Msg(QStringLiteral("初始化数据库成功！"));

    // The mark is written after the client path and only when everything else has succeeded. With
    // "n" in place, the next run takes the short way that installs the service alone and leaves
    // the data untouched.
    TIniFile ini(configFile);
    if (!ini.WriteString(QStringLiteral("ConnSet"), QStringLiteral("MysqlPath"), ClientProgram())
        || !ini.WriteString(QStringLiteral("Initialize"), QStringLiteral("IsInitializeDB"), QStringLiteral("n")))
        return fail(QStringLiteral("无法写入 ") + configFile);
    Logger()->Debug(QStringLiteral("安装成功！"));
    Msg(QStringLiteral("安装成功！"));
    if (ErrorText)
        *ErrorText = last;
    return true;
}

// Stops the service if it is active and then removes its registration; the data folder and the
// settings files stay. A service that is not installed counts as success, so the action can be
// repeated.
bool TfrmMain::StopMysqlService()
{
    int state = GetServiceState(ServiceName);
    Logger()->Debug(QStringLiteral("服务状态：") + QString::number(state));
    if (state == platform::SERVICE_NOT_INSTALLED)
        return true;
    if (state == platform::SERVICE_RUNNING || state == platform::SERVICE_START_PENDING
        || state == platform::SERVICE_PAUSED) {
        Logger()->Debug(QStringLiteral("开始停止服务"));
        // The return value is not used; the state read next decides.
        StopService(ServiceName, true);
        state = GetServiceState(ServiceName);
        Logger()->Debug(QStringLiteral("服务状态：") + QString::number(state));
    }
    // Only a stopped service is unregistered. Any other state, such as one still stopping, ends
    // the action with false and keeps the registration.
    if (state != platform::SERVICE_STOPPED)
        return false;
    Logger()->Debug(QStringLiteral("开始卸载服务"));
    UninstallService(ServiceName);
    state = GetServiceState(ServiceName);
    Logger()->Debug(QStringLiteral("服务状态：") + QString::number(state));
    // Success is judged by the state after the removal and not by what the call reported.
    return state == platform::SERVICE_NOT_INSTALLED;
}
