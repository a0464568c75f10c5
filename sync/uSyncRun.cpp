// The runs of the engine (MainSync and its steps) and the exchange of whole
// tables (mode "2").
#include "uDataSyncController.h"

#include "commfun.h"
#include "uDbConnection.h"
#include "uILogger.h"
#include "uIDataVisit.h"
#include "uRunConfigEntity.h"
#include "uSqlText.h"
#include "uSyncStatements.h"

#include <QFile>

namespace {

QString Quoted(const QString& v)
{
    return SqlLiteral(v);
}

// The date is turned to text first and then quoted, so an invalid one reaches the SQL as the zero
// date and not as null. PushDataLocalAll relies on this for a lower bound that lets in every real
// creation time.
QString When(const QDateTime& t)
{
    return Quoted(SyncDateTimeText(t));
}

// The value of one column as the literal of a REPLACE: NULL as null, bytes
// as X'..', anything else as a quoted literal.
QString ValueLiteral(const QVariant& v)
{
    // Null has to be caught before the type switch: a null column still carries a type, and its
    // converted value would go out as a quoted text instead of null.
    if (v.isNull())
        return QStringLiteral("null");
    switch (v.metaType().id()) {
    // Hex keeps bytes intact that would not survive as quoted text: the two bytes 01 AB become
    // X'01ab'. Empty content is written as '' so that it stays distinct from null.
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return b.isEmpty() ? QStringLiteral("''") : QStringLiteral("X'") + QString::fromLatin1(b.toHex()) + u'\'';
    }
    case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        // The fraction is written only when there is one: 08:30:00.250 keeps its .250, while
        // 08:30:00.000 ends at the seconds.
        return Quoted(t.toString(t.time().msec() ? QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")
                                                 : QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    }
    case QMetaType::QDate: return Quoted(v.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    case QMetaType::QTime: return Quoted(v.toTime().toString(QStringLiteral("hh:mm:ss")));
    // Numbers come here too and are sent quoted, 5 as '5'; the receiving database converts them to
    // the column's type.
    default: break;
    }
    // A blank text is written as it is: replacing it by '' would change the
    // row on the cloud.
    return Quoted(v.toString());
}

} // namespace

// The control row is addressed by FCfgId, so init must have read it before. The write goes through
// the same database access as the exchange and therefore belongs to whatever transaction is open
// there.
void TDataSyncController::SetSyncProgress(int n)
{
    Ttb_data_sync_configDao(db()).UpdateSyncProgress(n, FCfgId);
    Logger()->Debug(QStringLiteral("同步进度  =====") + QString::number(n));
}

// True says only that the query ran. An empty cfgId with True means the control table has no row;
// it is cleared first so that a failed query cannot leave the id of an earlier run behind.
bool TDataSyncController::GetCfgId(QString& cfgId)
{
    cfgId.clear();
    auto q = db()->OpenQuery(QStringLiteral("SELECT DISTINCT       cfg_id FROM       tb_data_sync_config LIMIT 1"));
    if (!q)
        return false;
    if (q->next())
        cfgId = q->value(0).toString().trimmed();
    return true;
}

// Same contract as GetCfgId: False for a failed query, True with an empty text when there is no
// row. init does not call this; it takes the institution from the control row it has loaded.
bool TDataSyncController::GetInstitutionId(QString& institutionId)
{
    institutionId.clear();
    auto q = db()->OpenQuery(
        QStringLiteral("SELECT DISTINCT       cfg_institution_id FROM       tb_data_sync_config LIMIT 1"));
    if (!q)
        return false;
    if (q->next())
        institutionId = q->value(0).toString().trimmed();
    return true;
}

// Loads what the rest of the run works from, in a fixed order: control row id, control row,
// institution, table list, then the two lists that modify it. The progress values 1, 3 and 5 mark
// the steps done, and PullData counts on from 5.
bool TDataSyncController::init()
{
    GetCfgId(FCfgId);
    // Covers both a failed query and a missing row, since GetCfgId leaves the id empty in either
    // case.
    if (FCfgId.isEmpty())
        return false;
    Ttb_data_sync_configDao dao(db());
    auto row = dao.QueryBycfg_id(FCfgId);
    if (!row)
        return false;
    m_entity = *row;
    Logger()->Debug(QStringLiteral("数据同步 开始"));
    FInstitution_Id = m_entity.cfg_institution_id;
    Logger()->Debug(QStringLiteral("获取InstitutionId=") + FInstitution_Id);
    if (FInstitution_Id.trimmed().isEmpty()) {
        Logger()->Debug(QStringLiteral("未获取到InstitutionId，稍候继续"));
        return false;
    }
    dao.UpdateSyncProgress(1, FCfgId);
    Logger()->Debug(QStringLiteral("加载数据表 开始"));
    auto tables = db()->OpenQuery(QStringLiteral("SELECT DISTINCT TABLE_NAME FROM information_schema.`COLUMNS` WHERE "
                                                 "TABLE_SCHEMA = ?"),
                                  0, {db()->GetDBName()});
    if (!tables)
        return false;
    // TableCount starts as the number of tables in the schema and is lowered by the two lists
    // below. PullData uses it only to size its progress steps; which tables are exchanged is
    // decided by FDic_DbList.
    TableCount = tables->RecordCount();
    if (TableCount > 0) {
        // Rebuilt from the schema on each run, so a table taken off the blacklist is exchanged
        // again. The map is sorted by key, which makes the later loops go through the tables in
        // name order.
        FDic_DbList.clear();
        while (tables->next()) {
            const QString name = tables->value(0).toString();
            FDic_DbList.insert(name, true);
            Logger()->Debug(QStringLiteral("key=") + name + QStringLiteral(";  value=true"));
        }
    }
    Logger()->Debug(QStringLiteral("加载数据表 完成"));
    dao.UpdateSyncProgress(3, FCfgId);
    Logger()->Debug(QStringLiteral("加载同步数据表黑名单 开始"));
    auto black = db()->OpenQuery(QStringLiteral("select blacklist_tablename from tb_data_sync_blacklist"));
    if (!black)
        return false;
    // The lower limit of 0 keeps a negative record count from raising TableCount.
    TableCount -= std::max(0, black->RecordCount());
    while (black->next()) {
        const QString name = black->value(0).toString().trimmed();
        const auto it = FDic_DbList.find(name); // exact, case-sensitive
        // A blacklisted table stays in the map with the value false, and the exchange loops pass
        // over it. A name that is not in the schema is ignored, not added.
        if (it != FDic_DbList.end()) {
            it.value() = false;
            Logger()->Debug(QStringLiteral("key=") + name + QStringLiteral(";  value=False"));
        }
    }
    Logger()->Debug(QStringLiteral("加载同步数据表黑名单 完成"));
    Logger()->Debug(QStringLiteral("加载全量同步数据表清单 开始"));
    auto all = db()->OpenQuery(QStringLiteral("select all_tablename from tb_data_sync_all"));
    if (!all)
        return false;
    TableCount -= std::max(0, all->RecordCount());
    if (all->RecordCount() > 0) {
        FSync_All.clear();
        // The tables named here are still exchanged; being in this list only makes PullData ask
        // for them without a start time.
        while (all->next())
            FSync_All << all->value(0).toString().trimmed();
    }
    Logger()->Debug(QStringLiteral("加载全量同步数据表清单 完成"));
    dao.UpdateSyncProgress(5, FCfgId);
    Logger()->Debug(QStringLiteral("同步进度  =====5"));
    return true;
}

// Pulls the record table through the same request as any other table and reads the time out of the
// statements that come back, without running them. An invalid result has two meanings, told apart
// by ok: no time held (true) or a failure (false).
QDateTime TDataSyncController::GetStartTime(bool* ok)
{
    // Set to false up front and to true only at the end, so every early return counts as a
    // failure.
    if (ok)
        *ok = false;
    Logger()->Debug(QStringLiteral("从服务端拉取上次结束时间 开始"));
    TpullDataReq req;
    req.setInstitutionId(FInstitution_Id);
    req.setStartTime(QDateTime::currentDateTime());
    req.setselectSql(SyncRecordSelectSql(RunConfig.DBServerId));
    req.setTableName(QStringLiteral("tb_data_sync_record"));
    const auto rsp = PullSqlData(req);
    if (!rsp)
        return QDateTime();
    QDateTime result;
    QList<QStringList> rows;
    QStringList columns;
    for (const QString& statement : rsp->replaceSqlList()) {
        if (statement == QLatin1String("null"))
            continue;
        if (!ParseValuesTuples(statement, &rows, &columns))
            return QDateTime();
        // Positions are looked up by name, as the statement may list its columns in any order.
        // Without a match, the first value is taken as the id and the second as the time.
        const int idCol = int(columns.indexOf(QStringLiteral("db_server_id")));
        const int timeCol = int(columns.indexOf(QStringLiteral("last_sync_time")));
        for (const QStringList& row : rows) {
            const QString id = row.value(idCol >= 0 ? idCol : 0);
            // Rows of other database servers are passed over; their end times say nothing about
            // this one.
            if (id != RunConfig.DBServerId.shared())
                continue;
            const QString text = row.value(timeCol >= 0 ? timeCol : 1).trimmed();
            Logger()->Debug(QStringLiteral("last_sync_time=") + text);
            if (text.isEmpty() || text == QLatin1String("null"))
                continue;
            // The first 19 characters are the date and time to the second: "2024-05-01
            // 08:30:00.123" is read as "2024-05-01 08:30:00".
            const QDateTime t = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            // An unreadable time fails the call instead of passing as none; otherwise MainSync
            // would go on with the local time as if the cloud held nothing.
            if (!t.isValid())
                return QDateTime();
            // If several rows match, the last one read wins.
            result = t;
        }
    }
    Logger()->Debug(QStringLiteral("从服务端拉取上次结束时间 结束"));
    if (ok)
        *ok = true;
    return result;
}

// Sends one statement that stores the run's time under this server's id, the counterpart of what
// GetStartTime reads at the beginning of a run.
bool TDataSyncController::UpdateEndTime(const QDateTime& ANowTime)
{
    Logger()->Debug(QStringLiteral("向服务端推送本地最后更新时间"));
    TsyncDmlReq req;
    req.setInstitutionId(FInstitution_Id);
    req.sqlList() << Base64EncodeStr(UpdateEndTimeSql(RunConfig.DBServerId, ANowTime));
    QString msg;
    if (!PushSqlData(req, msg)) {
        Logger()->Debug(msg);
        return false;
    }
    return true;
}

bool TDataSyncController::DownloadImageFile(const QString& url, const QString& fileName)
{
    // A record without a picture is normal, so there is nothing to fetch and the result is True.
    if (url.trimmed().isEmpty() || fileName.trimmed().isEmpty())
        return true;
    QString address = url;
    // Undoes slashes escaped once or twice as in JSON. The longer form, three backslashes and a
    // slash, must go first: replacing the short form first would leave two backslashes standing
    // before the slash.
    address.replace(QLatin1String("\\\\\\/"), QLatin1String("/"));
    address.replace(QLatin1String("\\/"), QLatin1String("/"));
    Logger()->Debug(QStringLiteral("URL=") + address);
    const QString path = RunConfig.appPath + QStringLiteral("data/") + fileName.trimmed();
    Logger()->Debug(QStringLiteral("文件路径=") + path);
    // Only the name is compared, not the content: a picture that changes at its source while
    // keeping its file name is not fetched again.
    if (QFile::exists(path))
        return true;
    Logger()->Debug(QStringLiteral("图片不存在 开始下载"));
    if (!DownloadPicture(address, fileName.trimmed())) {
        Logger()->Error(QStringLiteral("将网址保存至图片时发生错误，错误原因：下载失败"));
        return false;
    }
    Logger()->Debug(QStringLiteral("下载图片 成功"));
    return true;
}

bool TDataSyncController::DownLoadImage()
{
    Logger()->Debug(QStringLiteral("同步图片 开始"));
    // Each pair names the column with the address and the column with the local file name. A
    // further picture needs only another pair here.
    const struct {
        const char* table;
        QList<QPair<QString, QString>> pairs;
    } sources[] = {
        {"tb_dict_operator", {{"head_portrait_url", "head_portrait"}}},
        {"tb_dict_doctor",
         {{"idcard_front_url", "idcard_front"},
          {"idcard_rear_url", "idcard_rear"},
          {"doctor_license_url", "doctor_license"},
          {"user_signature_url", "user_signature"},
          {"tech_certificate_url", "tech_certificate"},
          {"doctor_certificate_url", "doctor_certificate"}}},
        {"tb_dict_institution",
         {{"business_license_url", "business_license"},
          {"drug_run_licence_url", "drug_run_licence"},
          {"gsp_url", "gsp"},
          {"signet_url", "signet"},
          {"agency_practice_url", "agency_practice"}}},
    };
    for (const auto& src : sources) {
        auto q = db()->OpenQuery(QStringLiteral("SELECT * FROM %1 ").arg(QLatin1String(src.table)));
        // A table that cannot be read is skipped, so missing pictures do not hold up the run.
        if (!q)
            continue;
        const QSqlRecord rec = q->record();
        // Pairs whose columns the table lacks are left out. The result of a download is not used:
        // while its file is missing, the picture is tried again by the next run.
        while (q->next())
            for (const auto& [urlCol, fileCol] : src.pairs)
                if (rec.indexOf(urlCol) >= 0 && rec.indexOf(fileCol) >= 0)
                    DownloadImageFile(q->value(urlCol).toString(), q->value(fileCol).toString());
    }
    Logger()->Debug(QStringLiteral("同步图片 结束"));
    Logger()->Debug(QStringLiteral("同步进度  =====98"));
    return true;
}

// Works in chunks of 500 ids to bound the length of a statement: 1200 ids take three updates of
// 500, 500 and 200. An empty list runs nothing and gives True. It opens no transaction itself, so
// undoing earlier chunks after a failure is up to the caller; marking a row twice does no harm.
bool TDataSyncController::MarkDelivered(const QStringList& ids)
{
    for (qsizetype i = 0; i < ids.size(); i += 500) {
        const QStringList chunk = ids.mid(i, 500);
        QStringList marks;
        TSqlParams values;
        for (const QString& id : chunk) {
            marks << QStringLiteral("?");
            values << id;
        }
        // By primary key only (see PushJournal).
        if (db()->ExecuteSQL(QStringLiteral("UPDATE tb_data_sync FORCE INDEX (PRIMARY) SET ds_status=2 WHERE ds_id IN (%1)")
                                 .arg(marks.join(QLatin1Char(','))),
                             false, false, values) < 0)
            return false;
    }
    return true;
}

// Fetches the tables one after another and runs their statements locally. A table that cannot be
// fetched ends the whole pull and rolls it back, while a single statement the database refuses is
// only skipped. The journal table takes its own path, because its rows must also be marked
// delivered.
bool TDataSyncController::PullData(const QDateTime& ANowTime, const QDateTime& AStartTime)
{
    // With 30 counted tables the step is 3, with more than 90 it is 0 and the progress stays at 5.
    // Full-list tables are exchanged but not counted, so the steps can add up to more than 90; the
    // cap of 94 below absorbs that.
    const int step = TableCount > 0 ? 90 / TableCount : 0;
    Logger()->Debug(QStringLiteral("从服务端拉取数据 开始"));
    TDbTransaction tx(db()->GetFnConnection());
    // Every failure leaves through here, so that the rollback comes before the return and the
    // reason is logged.
    const auto fail = [&](const QString& why) {
        tx.Rollback();
        Logger()->Debug(QStringLiteral("事务回滚，拉取数据时发生错误，错误原因：") + why);
        Logger()->Error(QStringLiteral("初始拉取失败：") + why);
        return false;
    };
    if (!tx.Active())
        return fail(tx.ErrorText());
    int progress = 5;
    for (auto it = FDic_DbList.cbegin(); it != FDic_DbList.cend(); ++it) {
        if (!it.value())
            continue;
        // Asked with false because the transaction is open: the gate may stop the run here but
        // must not hold it, which would keep the locks.
        if (!GoOn(false))
            return fail(QStringLiteral("同步已停止"));
        const QString table = it.key();
        // An invalid start means no lower bound, so a table from the full list is pulled whole and
        // the others only from AStartTime.
        const QDateTime start = FSync_All.contains(table) ? QDateTime() : AStartTime;
        TpullDataReq req;
        req.setInstitutionId(FInstitution_Id);
        req.setStartTime(start);
        req.setTableName(table);
        req.setselectSql(PullTableSelectSql(table, FInstitution_Id, start, ANowTime));
        if (req.selectSql().isEmpty())
            return fail(QStringLiteral("表名不对：") + table);
        const auto rsp = PullSqlData(req);
        if (!rsp)
            return fail(QStringLiteral("拉取表失败：") + table);
        const bool journal = table == QLatin1String("tb_data_sync");
        if (!journal) {
            // Fifty statements per round trip. A batch that fails runs again
            // one statement at a time (each REPLACE replays to the same row),
            // so that only the statement that fails is skipped.
            const QStringList& all = rsp->replaceSqlList();
            for (qsizetype at = 0; at < all.size(); at += 50) {
                QStringList batch;
                for (qsizetype k = at; k < qMin(all.size(), at + 50); ++k) {
                    QString sql = all.at(k).trimmed();
                    // The batch is joined with semicolons, so a statement's own trailing ones are
                    // cut off; left in, they would produce empty statements between the others.
                    while (sql.endsWith(u';'))
                        sql.chop(1);
                    if (!sql.isEmpty() && sql != QLatin1String("null"))
                        batch << sql;
                }
                if (batch.isEmpty() || db()->ExecuteSQL(batch.join(QStringLiteral(";\n")), false, false) >= 0)
                    continue;
                for (const QString& sql : batch)
                    db()->ExecuteSQL(sql, false, false); // logged by the database access and skipped
            }
        }
        // Journal statements run singly, since the ids of each one are needed for the marking that
        // follows it.
        for (const QString& sql : rsp->replaceSqlList()) {
            if (!journal || sql == QLatin1String("null"))
                continue;
            if (db()->ExecuteSQL(sql, false, false) < 0)
                continue; // logged by the database access and skipped
            if (!journal)
                continue;
            // Journal rows that came from the cloud are with it already.
            QList<QStringList> rows;
            QStringList columns;
            // Without the ids the rows could not be marked and the next journal push would send
            // them back to the cloud, so this ends the pull instead of being skipped.
            if (!ParseValuesTuples(sql, &rows, &columns))
                return fail(QStringLiteral("同步日志的格式不对"));
            // Without a ds_id in the column list indexOf gives -1, and the first value of each row
            // is taken as the id.
            const int idCol = std::max(0, int(columns.indexOf(QStringLiteral("ds_id"))));
            QStringList ids;
            for (const QStringList& row : rows)
                ids << row.value(idCol);
            if (!MarkDelivered(ids))
                return fail(QStringLiteral("标记同步日志失败"));
        }
        // Inside the pull's transaction: others see it when the pull
        // commits. 100 is the run's alone.
        progress = std::min(94, progress + step);
        SetSyncProgress(progress);
    }
    if (!tx.Commit())
        return fail(tx.ErrorText());
    Logger()->Debug(QStringLiteral("提交事务"));
    Logger()->Debug(QStringLiteral("从服务端拉取数据 结束"));
    return true;
}

// Builds each statement from the schema's column list and the rows of the select. An empty result
// can mean a name that is not plain, columns that could not be read, a failed select or no rows;
// the caller cannot tell which.
QStringList TDataSyncController::GetInsertSql(const QString& ATableName, const QString& ASelectSql)
{
    QStringList out;
    if (!IsPlainTableName(ATableName))
        return out;
    // PushDataLocalAll calls this once per page, so the columns are kept for the following pages.
    // A failed query is not kept, and the next call asks again.
    if (!m_columns.contains(ATableName)) {
        auto cols = db()->OpenQuery(QStringLiteral("SELECT COLUMN_NAME FROM information_schema.`COLUMNS` WHERE "
                                                   "TABLE_SCHEMA = ? and TABLE_NAME=? ORDER BY ORDINAL_POSITION"),
                                    0, {db()->GetDBName(), ATableName});
        if (!cols)
            return out;
        QStringList names;
        while (cols->next())
            names << cols->value(0).toString();
        m_columns.insert(ATableName, names);
    }
    const QStringList names = m_columns.value(ATableName);
    if (names.isEmpty())
        return out;
    QStringList quoted;
    for (const QString& n : names)
        quoted << u'`' + n + u'`';
    // Naming the columns makes the statement independent of their order in the receiving table;
    // the backticks allow names that are reserved words.
    const QString prefix = QStringLiteral("REPLACE INTO %1(%2) VALUES").arg(ATableName, quoted.join(u','));
    auto q = db()->OpenQuery(ASelectSql);
    if (!q || q->RecordCount() <= 0)
        return out;
    Logger()->Debug(QStringLiteral("RecordCount=") + QString::number(q->RecordCount()));
    while (q->next()) {
        QStringList values;
        // Values are fetched by column name, so they line up with the prefix whatever order the
        // select returns. A row may give REPLACE INTO t(`a`,`b`) VALUES('5',null); before the
        // encoding.
        for (const QString& n : names)
            values << ValueLiteral(q->value(n));
        out << Base64EncodeStr(prefix + u'(' + values.join(u',') + QStringLiteral(");"));
    }
    return out;
}

// Goes through the tables page by page without a transaction, since the pages are acknowledged by
// the cloud one at a time. A failure leaves the pages already sent with the cloud; the next run
// starts from the first page again, and REPLACE writes the same rows once more.
bool TDataSyncController::PushDataLocalAll(const QDateTime& ANowTime, const QDateTime& AStartTime)
{
    m_pagesPushed = 0;
    // The journal rows visible now: the tables' rows they wrote go with this
    // push, so they are delivered when it completes. Rows committed later
    // stay undelivered and go with the journal push.
    QStringList covered;
    {
        auto q = db()->OpenQuery(QStringLiteral("SELECT ds_id FROM tb_data_sync WHERE ds_institution_id=? AND "
                                                "ds_status=1 AND ds_datetime<=?"),
                                 0, {FInstitution_Id, ANowTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))});
        if (!q)
            return false;
        while (q->next())
            covered << q->value(0).toString();
    }
    for (auto it = FDic_DbList.cbegin(); it != FDic_DbList.cend(); ++it) {
        if (!it.value())
            continue;
        const QString table = it.key();
        if (!IsPlainTableName(table))
            continue;
        Logger()->Debug(QStringLiteral("向服务端推送本地更新数据 开始"));
        // Serves twice: as it stands for counting, and with a LIMIT added as the select of each
        // page, so both see the same filter.
        const QString count = QStringLiteral("SELECT DISTINCT * FROM     %1 WHERE    institution_id=%2          AND "
                                             "(create_time BETWEEN %3 and %4)ORDER BY create_time ASC")
                                  .arg(table, Quoted(FInstitution_Id), When(AStartTime), When(ANowTime));
        const int n = db()->ShowRecordCount(count);
        // Rounds up to pages of 30: 95 rows give 124 / 30 = 4 pages, the last with 5 rows, and 60
        // rows give exactly 2.
        const int pages = n > 0 ? (n + 29) / 30 : 0;
        Logger()->DebugFmt(QStringLiteral("共 %d 条记录需要推送"), {n});
        Logger()->DebugFmt(QStringLiteral("%d 条记录分 %d 页推送"), {n, pages});
        for (int p = 0; p < pages; ++p) {
            if (!GoOn(true))
                return false;
            TsyncDmlReq req;
            req.setInstitutionId(FInstitution_Id);
            // The offset is p × 30, so the pages start at rows 0, 30, 60 and so on.
            req.setSqlList(GetInsertSql(table, count + QStringLiteral(" LIMIT %1,30").arg(p * 30)));
            QString msg;
            if (!PushSqlData(req, msg)) {
                Logger()->Debug(msg);
                Logger()->ErrorFmt(QStringLiteral("初始推送失败，表=%s，页=%d，服务端消息：%s"), {table, p, msg});
                return false;
            }
            ++m_pagesPushed;
        }
    }
    // Reached only when every page was acknowledged. After an earlier return the journal rows keep
    // status 1 and remain due for sending.
    return MarkDelivered(covered);
}

// One run from start to end: load the control data, fix the run's time, fetch the cloud's last end
// time, exchange by mode, then write the new state. The state comes last, so that a run that
// breaks off finds the same mode and window next time.
bool TDataSyncController::MainSync()
{
    // Dropped at the start so that a column added between two runs is picked up.
    m_columns.clear();
    init();
    SetSyncProgress(6);
    // The run's time is the database server's (the journal's times are).
    QDateTime ANowTime;
    // Read once and used as the upper bound of the whole exchange and as the new end time, so the
    // next window begins where this one ended.
    if (auto q = db()->OpenQuery(QStringLiteral("SELECT NOW(3)")); q && q->next())
        ANowTime = q->value(0).toDateTime();
    if (!ANowTime.isValid()) {
        Logger()->Error(QStringLiteral("数据同步失败：读取数据库时间失败"));
        return false;
    }
    Logger()->Debug(QStringLiteral("开始同步时间：") + SyncDateTimeText(ANowTime));
    if (!GoOn(true))
        return false;
    bool ok = false;
    QDateTime AStartTime = GetStartTime(&ok);
    if (!ok) {
        Logger()->Error(QStringLiteral("数据同步失败：从服务端拉取上次结束时间失败"));
        return false;
    }
    const QString flag = m_entity.cfg_sync_flag;
    bool exchanged = true;
    if (flag == QLatin1String("1")) {
        // When the cloud holds no end time for this server, the time in the local control row
        // takes its place.
        if (IsZeroDateTime(AStartTime))
            AStartTime = m_entity.cfg_last_sync_time;
        exchanged = PushData(ANowTime, AStartTime);
        SetSyncProgress(90);
    } else if (flag == QLatin1String("3")) {
        if (IsZeroDateTime(AStartTime))
            AStartTime = m_entity.cfg_last_sync_time;
        SetSyncProgress(35);
        exchanged = PullNotLocalHostData64(ANowTime, AStartTime);
        SetSyncProgress(65);
        // The push stands left of && so that it runs even after a failed pull; the other way round
        // it would be skipped. Either failure makes the run fail.
        exchanged = PushLocalDataSyncRecord64(ANowTime, AStartTime) && exchanged;
        SetSyncProgress(90);
    } else if (flag == QLatin1String("2")) {
        // The cloud's time is replaced by a window of whole days: 30 days are 2,592,000 seconds.
        // The 64-bit type matters, as the product passes the 32-bit range from 24,856 days on.
        AStartTime = ANowTime.addSecs(-qint64(m_entity.cfg_sync_days) * 24 * 3600);
        // The operators decide the direction: a database that has some is taken as filled and
        // pushes its tables, one that has none pulls them from the cloud.
        const int operators = db()->ShowRecordCount(QStringLiteral("SELECT * FROM tb_dict_operator"));
        if (operators < 0) {
            // Pulling now could overwrite newer rows with the cloud's.
            Logger()->Error(QStringLiteral("数据同步失败：读取操作员失败"));
            exchanged = false;
        } else if (operators > 0) {
            // The invalid start means every row created up to ANowTime; the window in days applies
            // to the pull only.
            exchanged = PushDataLocalAll(ANowTime, QDateTime());
        } else {
            exchanged = PullData(ANowTime, AStartTime);
        }
    }
    if (!exchanged) {
        // Mode, times and progress stay: the next cycle runs this window again.
        Logger()->Error(QStringLiteral("数据同步未完成，模式=%1，下次继续").arg(flag));
        return false;
    }
    Logger()->Debug(QStringLiteral("向服务端推送本地更新数据 结束"));
    if (!GoOn(true))
        return false;
    SetSyncProgress(95);
    DownLoadImage();
    Logger()->Debug(QStringLiteral("修改同步标记 开始"));
    // Whatever the mode was, it becomes 1 here: modes 2 and 3 are carried out once, and later runs
    // send the journal. Mode and time change in one statement, so neither can be stored without
    // the other.
    if (db()->ExecuteSQL(QStringLiteral("update tb_data_sync_config set cfg_sync_flag=1,cfg_last_sync_time=? where "
                                        "cfg_institution_id=?"),
                         true, false, {SyncDateTimeText(ANowTime), FInstitution_Id}) < 0) {
        Logger()->Error(QStringLiteral("数据同步未完成：修改同步标记失败"));
        return false;
    }
    UpdateEndTime(ANowTime);
    Logger()->Debug(QStringLiteral("修改同步标记 完成"));
    Logger()->Debug(QStringLiteral("数据同步 完成"));
    SetSyncProgress(100);
    return true;
}
