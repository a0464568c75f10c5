/*
 * Brings up and tears down the state a process shares, all of it kept in one TGlobals object.
 * LoadGlobalVar finds Config.ini, keeps its connection settings, installs the logger and then
 * calls the create hook; FinalizeGlobalVar takes this down in the opposite order. The accessors at
 * the end return references into that object, so the text behind them changes with the next load
 * or finalize.
 */
#include "uGlobalVar.h"

#include "uDataVisit.h"
#include "uIniFile.h"
#include "uLogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdlib>
#include <memory>

namespace {

struct TGlobals {
    QString programDir;
    QString iniPath;
    int logLevel = 0;
    TConnSettings conn;
    std::unique_ptr<TLogger> logger;
    bool dataVisitCreated = false;
};

TGlobals& globals()
{
    // Built on first use, so the accessors work before a load and then give empty text and level
    // 0.
    static TGlobals g;
    return g;
}

TDataVisitHooks& hooks()
{
    // By default the process-wide TDataVisit is created and released here.
    static TDataVisitHooks h{
        [](const TConnSettings& s, const QString& poolName) {
            InitDataVisit(s.DBType, s.Server, s.Port, s.DBName, s.UserName, s.PassWord, poolName);
        },
        [] { FreeDataVisit(); }};
    return h;
}

QString programFolder(const TGlobalVarOptions& options)
{
    QString dir = options.programDir.isEmpty() ? QCoreApplication::applicationDirPath() : options.programDir;
    if (dir.isEmpty()) dir = QDir::currentPath(); // no application object yet
    dir = QDir::cleanPath(dir);
    // File and folder names are appended directly to this path. cleanPath turns "C:/App/" into
    // "C:/App" and the slash is put back here; a root "/" already ends in one and stays single.
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
}

} // namespace

void SetDataVisitHooks(TDataVisitHooks h) { hooks() = std::move(h); }

bool LoadGlobalVar(const TGlobalVarOptions& options)
{
    // A non-empty iniPath marks an earlier load. It is released before the new Config.ini is
    // looked for, so a repeated call that returns false leaves nothing loaded.
    if (!globals().iniPath.isEmpty()) FinalizeGlobalVar();

    const QString dir = programFolder(options);
    const QString iniPath = dir + QStringLiteral("Config.ini");
    if (!QFileInfo(iniPath).isFile()) return false;

    TGlobals& g = globals();
    g.programDir = dir;
    g.iniPath = iniPath;
    {
        const TIniFile ini(iniPath);
        const QString s = QStringLiteral("ConnSet");
        g.conn.DBType = ini.ReadString(s, QStringLiteral("DBType"), QStringLiteral("MySQL"));
        g.conn.Server = ini.ReadString(s, QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
        g.conn.Port = ini.ReadString(s, QStringLiteral("Port"), QStringLiteral("3306"));
        g.conn.DBName = ini.ReadString(s, QStringLiteral("DBName"), QStringLiteral("zidir"));
        g.conn.UserName = ini.ReadString(s, QStringLiteral("UserName"), QStringLiteral("root"));
        g.conn.PassWord = ini.ReadString(s, QStringLiteral("PassWord"), QString());
        g.logLevel = ini.ReadInteger(QStringLiteral("PublicSet"), QStringLiteral("LogLevel"), LOG_INFO);
    }

    g.logger = std::make_unique<TLogger>(dir + options.logFolder);
    // A program without level filter writes every line (level 0 passes all).
    g.logger->SetLogerLevel(FoundationVariant().logLevelFilter ? g.logLevel : 0);
    g.logger->SetLogFileDir(QString());
    g.logger->SetEnabled(true);
    // Installed before the create hook runs, so that lines logged while the database access is
    // created reach this log.
    SetLogger(g.logger.get());

    RunConfig.DBServerIP = g.conn.Server;
    RunConfig.DBServerPort = g.conn.Port;

    if (hooks().create) {
        hooks().create(g.conn, FoundationVariant().dataVisitPool);
        g.dataVisitCreated = true;
    }
    return true;
}

void InitGlobalVar(const TGlobalVarOptions& options)
{
    if (!LoadGlobalVar(options)) std::exit(0);
}

void FinalizeGlobalVar()
{
    TGlobals& g = globals();
    // The release hook can still log, because the logger goes afterwards. SetLogger(nullptr) must
    // come before the reset, or Logger() would return a destroyed object.
    if (g.dataVisitCreated && hooks().release) hooks().release();
    g.dataVisitCreated = false;
    SetLogger(nullptr);
    g.logger.reset();
    RunConfig.Clear();
    g.programDir.clear();
    g.iniPath.clear();
    g.logLevel = 0;
    g.conn = TConnSettings();
}

const QString& ProgramDir() { return globals().programDir; }
const QString& ConfigIniPath() { return globals().iniPath; }
int ConfigLogLevel() { return globals().logLevel; }
const TConnSettings& ConnSettings() { return globals().conn; }
