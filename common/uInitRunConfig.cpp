// The start data of a program: InitRunConfig fills RunConfig from Config.ini
// and the settings table once the program has started.
#include "uGlobalVar.h"

#include "commfun.h"
#include "uDataVisit.h"
#include "uIniFile.h"
#include "uModalHost.h"
#include "IDCardReader.h"
#include "SystemInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QLockFile>

namespace {

std::function<void(int)>& configParamDialogHook()
{
    static std::function<void(int)> hook;
    return hook;
}

// The counters and switches every installation has, created with "0".
const char* const kStartParams[] = {
    "MZ", "Zq", "CF", "BA", "FP", "SFD", "CK", "PKCK", "THCK", "XSCK", "QTCK",
    "RK", "PYRK", "CGRK", "QTRK", "PD", "BR", "AutoDispendDrug", "TcmRecipeIsOpen",
};

} // namespace

void SetConfigParamDialogHook(std::function<void(int tag)> hook)
{
    configParamDialogHook() = std::move(hook);
}

QString EnsureDBServerId(const QString& iniPath, int lockTimeoutMs)
{
    const QString section = QStringLiteral("SyncSvc");
    const QString key = QStringLiteral("DBServerId");
    QString id = TIniFile(iniPath).ReadString(section, key, QString()).trimmed();
    if (!id.isEmpty())
        return id;
    // The sync service may do the same at the same moment: under the lock, the
    // file is read again and the first identifier written wins.
    QLockFile lock(iniPath + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    const bool locked = lock.tryLock(lockTimeoutMs);
    TIniFile ini(iniPath);
    id = ini.ReadString(section, key, QString()).trimmed();
    if (!id.isEmpty())
        return id;
    id = NewGUIDStr();
    if (!locked) {
        // The other program holds the file: writing now could undo its
        // identifier. This run keeps a new one; the next start tries again.
        Logger()->ErrorFmt("InitRunConfig: %s is locked by another program, the server identifier was not written",
                           {iniPath});
        return id;
    }
    // Written to a new file that replaces the old one at once: a reader sees
    // the whole old file or the whole new one.
    if (!ini.WriteString(section, key, id))
        Logger()->ErrorFmt("InitRunConfig: the server identifier could not be written to %s", {iniPath});
    lock.unlock();
    return id;
}

bool InitRunConfig()
{
    Logger()->Debug(QStringLiteral("初始化运行参数！"));
    RunConfig.appPath = !ProgramDir().isEmpty() ? ProgramDir() : QCoreApplication::applicationDirPath() + QLatin1Char('/');
    RunConfig.PrintName = platform::defaultPrinterName();
    RunConfig.PrintNum = 1;
    RunConfig.IsPreview = QStringLiteral("n");

    const QString iniPath = !ConfigIniPath().isEmpty() ? ConfigIniPath() : RunConfig.appPath + QStringLiteral("Config.ini");
    RunConfig.DBServerId = TIniFile(iniPath).ReadString(QStringLiteral("SyncSvc"), QStringLiteral("DBServerId"), QString());
    Logger()->DebugFmt(QStringLiteral("当前服务器ID=%s"), {RunConfig.DBServerId});
    if (RunConfig.DBServerId.trimmed().isEmpty())
        RunConfig.DBServerId = EnsureDBServerId(iniPath);
    // The card the simulated identity-card reader returns: a file named by
    // the installation (relative to the program folder); none by default.
    const QString cardFile = TIniFile(iniPath).ReadString(QStringLiteral("IDCardReader"), QStringLiteral("CardFile"), QString()).trimmed();
    platform::SetIDCardFile(cardFile.isEmpty() ? QString() : QDir(RunConfig.appPath).absoluteFilePath(cardFile));

    if (!DataVisit() || !DataVisit()->CheckConnectionStatus()) {
        ShowMsgBox(QStringLiteral("连接失败，请检查数据库是否启动或连接参数是否正确！"), QStringLiteral("操作提示"), 1, 1);
        return false;
    }

    // A new installation has no settings but the schema version and the rows
    // the database script ships (the broker login): the server addresses are
    // asked for first, and the counters are created at the next start.
    const int count = DataVisit()->ShowRecordCount(
        QStringLiteral("SELECT param_code FROM tb_sys_param "
                       "WHERE param_code NOT IN ('DB_Version', 'MQ_UserName', 'MQ_PassWord')"), 1);
    if (count == 0) {
        if (configParamDialogHook())
            configParamDialogHook()(1);
        return true;
    }

    for (const char* code : kStartParams) {
        const QString c = QString::fromLatin1(code);
        if (ParamExists(c) == 0)
            SetParamValue(c, QStringLiteral("0"));
        if (c == QLatin1String("AutoDispendDrug"))
            RunConfig.AutoDispendDrug = GetParamValue(c) == QLatin1String("1");
        else if (c == QLatin1String("TcmRecipeIsOpen"))
            RunConfig.TcmRecipeIsOpen = GetParamValue(c) == QLatin1String("1");
    }

    // The mail sender is an installation setting of Config.ini; never logged.
    const TIniFile ini(iniPath);
    RunConfig.SMTP_Host = ini.ReadString(QStringLiteral("Mail"), QStringLiteral("SMTP_Host"), QString());
    RunConfig.SMTP_UserName = ini.ReadString(QStringLiteral("Mail"), QStringLiteral("SMTP_UserName"), QString());
    RunConfig.SMTP_Password = ini.ReadString(QStringLiteral("Mail"), QStringLiteral("SMTP_Password"), QString());
    RunConfig.SMTP_Port = 465;
    // So are the addresses and keys of the map and identity-check services.
    LoadOutsideServiceSettings(iniPath);

    RunConfig.Platform_server = GetParamValue(QStringLiteral("Platform_Server"));
    RunConfig.Platform_EMRServer = GetParamValue(QStringLiteral("Platform_EMRServer"));
    RunConfig.Prescription_Server = GetParamValue(QStringLiteral("Prescription_Server"));
    RunConfig.Sync_Server = GetParamValue(QStringLiteral("Sync_Server"));
    RunConfig.MQ_HostName = GetParamValue(QStringLiteral("MQ_HostName"));
    if (RunConfig.MQ_HostName.trimmed().isEmpty())
        RunConfig.MQ_HostName = QStringLiteral("127.0.0.1");
    RunConfig.MQ_HostPort = GetParamValue(QStringLiteral("MQ_HostPort"));
    if (RunConfig.MQ_HostPort.trimmed().isEmpty())
        RunConfig.MQ_HostPort = QStringLiteral("61613");
    RunConfig.DBVersion = GetParamValue(QStringLiteral("DB_Version"));
    return true;
}
