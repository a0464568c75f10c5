#pragma once
// The start of a program: Config.ini of the program folder is read, the
// process-wide logger is created and installed, the database server is noted
// in RunConfig and the database access is created from the connection
// settings, which stay kept for the life of the process.
//
// A program's main calls InitGlobalVar first, before any window exists, and
// FinalizeGlobalVar at its end.
#include "uFoundationVariant.h"
#include "uILogger.h"
#include "uRunConfigEntity.h"

#include <QString>

#include <functional>

// Section [ConnSet] of Config.ini as read.
struct TConnSettings {
    QString DBType;
    QString Server;
    QString Port;
    QString DBName;
    QString UserName;
    QString PassWord; // never logged or shown

    bool operator==(const TConnSettings&) const = default;
};

struct TGlobalVarOptions {
    // The folder holding Config.ini and the log folder; empty means the
    // folder of the running executable. Tests point it at a folder of their own.
    QString programDir;
    // The log root below the program folder: "log" for Halvora, "Synclog"
    // for the sync service (the process's foundation variant when the
    // options are made).
    QString logFolder = FoundationVariant().logFolder;
};

// The name under which the database access registers its pooled connection
// definition (the foundation variant's dataVisitPool; the updater's "MyConn").
inline constexpr const char* kDataVisitPoolName = "MySQL_Pooled";

// Where the process-wide database access (DataVisit) is created and released.
// By default they create and release the TDataVisit of the database layer
// (InitDataVisit / FreeDataVisit); tests may install others. `create` gets
// the kept [ConnSet] settings and kDataVisitPoolName, and must not stop the
// start when the database cannot be reached. With empty hooks no database
// access is created.
struct TDataVisitHooks {
    std::function<void(const TConnSettings& settings, const QString& poolName)> create;
    std::function<void()> release;
};
void SetDataVisitHooks(TDataVisitHooks hooks);

// Reads Config.ini and sets up the process-wide state:
//  1. <program folder>/Config.ini must exist, else nothing happens and the
//     result is false;
//  2. [ConnSet] with defaults "MySQL", "127.0.0.1", "3306", "zidir", "root",
//     empty password, and [PublicSet] LogLevel (default 101) are kept;
//  3. a TLogger with root <program folder>/<logFolder>, that level (every
//     level where the foundation variant has no level filter), no
//     sub-folder, enabled, becomes Logger();
//  4. Server and Port go to RunConfig.DBServerIP / DBServerPort;
//  5. the database access is created through the hooks.
// Called again, it first releases what the previous call set up.
bool LoadGlobalVar(const TGlobalVarOptions& options = {});

// LoadGlobalVar for a program's main: without Config.ini the process ends at
// once with exit code 0, with no message and no log.
void InitGlobalVar(const TGlobalVarOptions& options = {});

// Releases the database access and the logger, clears RunConfig, the
// Config.ini path and the kept settings.
void FinalizeGlobalVar();

// The kept values; empty before LoadGlobalVar and after FinalizeGlobalVar.
const QString& ProgramDir();    // with a trailing "/"
const QString& ConfigIniPath(); // full path of Config.ini
int ConfigLogLevel();           // [PublicSet] LogLevel as read
const TConnSettings& ConnSettings();

// ---- Start data ---------------------------------------------------------------

// Opens the server-parameter dialog modally with the given Tag (1: a new
// installation) and frees it; installed by the user-interface library.
void SetConfigParamDialogHook(std::function<void(int tag)> hook);

// [SyncSvc] DBServerId of the Config.ini at iniPath; when blank, a new
// NewGUIDStr is written back (replacing the file at once, under a lock file
// shared with the sync service, so the first program to write decides).
// When the lock is not had within lockTimeoutMs the file is read again and
// never written: its identifier when it has one meanwhile, else a new one
// for this run only.
QString EnsureDBServerId(const QString& iniPath, int lockTimeoutMs = 5000);

// Fills the start data of RunConfig: program folder, printer, the server
// identifier, and — when the database answers — the counters and switches of
// the settings table (created when missing), the mail sender of Config.ini
// ([Mail] SMTP_Host, SMTP_UserName, SMTP_Password; port 465) and the platform
// and broker addresses. False, after telling the user, when the database
// cannot be reached. A settings table holding nothing but DB_Version opens the
// server-parameter dialog instead.
bool InitRunConfig();
