#pragma once
// Dorvane's window: installs the clinic's database server as the service
// "QirunMySql", writes Halvora's Config.ini and, on a first installation,
// sets up a new data folder, the root accounts and the clinic database.
//
// The window lives in the installation folder (my.ini, data/, the server's
// socket and pid file); Halvora's folder "Halvora" sits beside it with
// Config.ini and the script "qirun_his_business.sql". One exact argument
// ("install", "uninstall", "runonce") runs that action and closes; the exit
// status then says whether it succeeded. Without one the window offers the
// three actions.
//
// The server programs are those of the installation's "bin" folder when it
// has them, else Debian's (mariadbd, mariadb, mariadb-install-db).
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    static constexpr int InteractiveHeight = 244;
    static constexpr int ActionHeight = 138;

    // ProgramFolder: the installation folder; Arguments as the program got
    // them (the first is the program itself).
    TfrmMain(const QString& ProgramFolder, const QStringList& Arguments, QWidget* parent = nullptr);

    QLabel* lbl_title = nullptr;
    QPlainTextEdit* mmo_msg = nullptr;
    QPushButton* btn_start = nullptr;
    QPushButton* btn_stop = nullptr;
    QPushButton* btn_runonce = nullptr;
    QToolButton* btn_close = nullptr;

    int RunType() const { return FRunType; }
    int Port() const { return FPort; }
    // The exit status of a run with an argument: 0 when the action succeeded.
    int ExitCode() const { return FExitCode; }

    // The folder that many levels above Folder.
    static QString get_dir_parent(const QString& Folder, int Levels);

    bool ParaInstall();
    bool ParaUnInstall();
    bool ParaRunOnce();
    bool CreateAndStartMysqlService();
    // First installation from the script; on failure ErrorText holds the
    // last command's output.
    bool RunOnce(const QString& SqlFilePath, QString* ErrorText = nullptr);
    bool StopMysqlService();

    // Paths of the installation.
    QString ConfigIniPath() const;   // Halvora's Config.ini
    QString DataDir() const { return FExecPath + QStringLiteral("/data"); }
    QString SocketPath() const { return FExecPath + QStringLiteral("/mysql.sock"); }

    static const QString ServiceName;

signals:
    // A run with an argument has done its action (the window then closes).
    void ActionDone(bool ok);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FormCreate(const QStringList& Arguments);
    void FormActivate();
    void btn_startClick();
    void btn_stopClick();
    void btn_runonceClick();
    void btn_closeClick();
    void Msg(const QString& Text);
    bool RunGuarded(bool (TfrmMain::*Action)());

    // Steps of the first installation.
    QString ServerProgram() const;
    QString ClientProgram() const;
    QString InstallDbProgram() const;
    QString ServerBaseDir() const;
    void WriteServerSettings();
    bool WriteConfigIni(const QString& DBName);
    bool MoveDataAside();
    bool InitializeDataDir(QString* Output);
    // Runs the client over the server's socket with a private option file
    // (the user and, once set, the password) and the statements on its
    // standard input or from a file.
    bool RunClient(const QString& User, const QString& Password, const QStringList& Arguments,
                   const QByteArray& Input, const QString& InputFile, QString* Output);
    QString FirstFound(const QStringList& Own, const QStringList& System) const;
    void LogServerErrors();

    QString FFilePath;   // my.ini
    QString FExecPath;   // installation folder
    int FPort = 3306;
    int FRunType = 0;
    QString sPwd;
    QString FDBName;     // the database of the first installation
    bool FFirstInstall = false; // a first installation is under way
    int FExitCode = 0;
    bool FBusy = false;
    bool FActivated = false;
};
