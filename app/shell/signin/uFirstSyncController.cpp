/*
 * Decides whether a sign-in may use the local database and gets its synchronisation under way.
 * UpdateSyncConfig ties the installation to one institution through a control row,
 * LoadingSyncServices brings up the service on the database machine, and ReadProgress polls the
 * same table. The methods share no members; their common state is that table and RunConfig.
 */
#include "uFirstSyncController.h"

#include "ServicesControl.h"
#include "commfun.h"
#include "uILogger.h"
#include "uRunConfigEntity.h"
#include "utb_data_sync_configDao.h"
#include "utb_data_sync_configEntity.h"

#include <QDateTime>
#include <QHostAddress>

const char* const SyncServiceName = "DeVuzuViroZavidivi";
const char* const SyncServiceDisplayName = "Qirun智慧云医疗数据同步服务程序";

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
    // Nine digits at most always fit an int, so a longer run is cut rather than overflowing to 0.
    // Without a leading digit the text is empty, toInt fails and the result is 0.
    const int v = t.left(qMin<qsizetype>(n, 9)).toInt(&ok);
    return ok ? v : 0;
}

bool TFirstSyncController::UpdateSyncConfig(const QString& institutionId, QString& errorText, int& syncFlag)
{
    errorText.clear();
    syncFlag = 0;
    if (institutionId.trimmed().isEmpty())
        return false;
    Ttb_data_sync_configDao dao;
    // An empty table means no institution has claimed this database yet, so the one signing in
    // becomes its owner and the caller is told to wait through flag 2.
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
    // A blank stored institution is let through; only a different, filled one refuses the sign-in.
    // The blank institutionId above also returns false, but leaves errorText empty.
    if (!stored.trimmed().isEmpty() && stored != institutionId) {
        errorText = QStringLiteral("不能跨机构登陆！");
        return false;
    }
    const QString flag = dao.QueryColumnBycfg_id(cfgId, QStringLiteral("cfg_sync_flag"));
    // A blank flag leaves syncFlag at 0, and so does text that is not a number.
    if (!flag.trimmed().isEmpty())
        syncFlag = flag.trimmed().toInt();
    return true;
}

bool TFirstSyncController::LoadingSyncServices()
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
    // Only the not-installed and stopped states lead to action; any other status text is left
    // alone. The result is true on every path, so a failed install or start does not show in it.
    if (state == QStringLiteral("未安装")) {
        QString folder = RunConfig.appPath;
        // The separator is added only when missing; an empty appPath stays empty, leaving a bare
        // file name.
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

int TFirstSyncController::ReadProgress(const QString& institutionId)
{
    Ttb_data_sync_configDao dao;
    // The column is text, so a value like "37abc" reads as 37 and a blank one as 0.
    return LeadingInt(dao.QueryColumnByinstitution_id(institutionId, QStringLiteral("cfg_sync_progress")));
}
