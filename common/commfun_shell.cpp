// Processes, the machine and folders: the programs' names for the platform
// layer's helpers.
#include "commfun.h"

#include "Processes.h"
#include "SystemInfo.h"
#include "uILogger.h"
#include "uRunConfigEntity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

bool RunAndWait(const QString& FileName)
{
    return platform::runAndWait(FileName);
}

bool KillProcessByName(const QString& ExeFileName)
{
    return platform::killProcessByName(ExeFileName);
}

qint64 FindProcessID(const QString& ExeFileName)
{
    return platform::findProcessID(ExeFileName);
}

QString GetComputerNameStr()
{
    return platform::computerName();
}

QString GetLocalIPs()
{
    return platform::localIPv4Addresses().join(QLatin1Char(','));
}

QString GetDefaultPrinterName()
{
    return platform::defaultPrinterName();
}

bool DeleteDirectory(const QString& Dir)
{
    return platform::deleteDirectory(Dir);
}

bool ClearDirectory(const QString& Dir, bool WithSubDirs, bool ToRecycle)
{
    return platform::clearDirectory(Dir, WithSubDirs, ToRecycle);
}

bool DeleteUpgradeTemp()
{
    QString app = RunConfig.appPath;
    if (app.isEmpty())
        app = QCoreApplication::applicationDirPath();
    const QString folder = QDir(app).filePath(QStringLiteral("update"));
    if (!QFileInfo(folder).isDir())
        return true;
    // Deleted, not moved to the trash: a release's files are of no use once
    // installed, and a machine may have no trash at all.
    if (DeleteDirectory(folder) || !QFileInfo::exists(folder))
        return true;
    Logger()->Error(QStringLiteral("删除升级临时文件时发生错误，错误原因：") + QStringLiteral("无法删除文件夹 ") + folder);
    return false;
}

bool ShellFileOperation(const QString& Source, const QString& Dest, int Operation)
{
    switch (Operation) {
    case 1:
        return platform::copyPath(Source, Dest);
    case 2: {
        const QFileInfo f(Source);
        if (f.isDir() && !f.isSymLink())
            return platform::deleteDirectory(Source);
        return QFile::remove(Source);
    }
    default:
        return false;
    }
}
