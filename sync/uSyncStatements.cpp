/*
 * Fills fixed SQL statements with values through RenderSql, date-times being turned into text by
 * SyncDateTimeText first. A statement that cannot be rendered and a refused table name both come
 * back as an empty string, so a caller has one failure to test for.
 */
#include "uSyncStatements.h"

#include "uDataSyncController.h"
#include "uSqlText.h"

#include <QRegularExpression>

namespace {

QString Text(const QString& sql, const TSqlParams& values)
{
    QString out;
    return RenderSql(sql, values, {}, &out) ? out : QString();
}

QString When(const QDateTime& t)
{
    return SyncDateTimeText(t);
}

} // namespace

bool IsPlainTableName(const QString& table)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    return plain.match(table).hasMatch();
}

QString PullTableSelectSql(const QString& table, const QString& institutionId, const QDateTime& start,
                           const QDateTime& now)
{
    // arg() puts the name into the statement itself and not as a value, so the check has to come
    // before either text is built.
    if (!IsPlainTableName(table))
        return QString();
    // The journal has its own column names, ds_institution_id and ds_datetime; "TB_Data_Sync"
    // takes this branch too.
    if (table.compare(QLatin1String("tb_data_sync"), Qt::CaseInsensitive) == 0)
        return Text(QStringLiteral("SELECT DISTINCT * FROM %1 WHERE ds_institution_id=? AND (ds_datetime BETWEEN ? and ?) ")
                        .arg(table),
                    {institutionId, When(start), When(now)});
    return Text(QStringLiteral("SELECT DISTINCT * FROM %1 WHERE institution_id=? AND (create_time BETWEEN ? and ?)").arg(table),
                {institutionId, When(start), When(now)});
}

QString PullOtherServersJournalSql(const QString& institutionId, const QDateTime& start, const QDateTime& now,
                                   const QString& dbServerId)
{
    // A row whose db_server_id is NULL is not selected, as <> is not true for NULL.
    return Text(QStringLiteral("SELECT DISTINCT * FROM tb_data_sync WHERE ds_institution_id=? AND (ds_datetime BETWEEN "
                               "? and ?) AND db_server_id<>?"),
                {institutionId, When(start), When(now), dbServerId});
}

QString SyncRecordSelectSql(const QString& dbServerId)
{
    return Text(QStringLiteral("SELECT DISTINCT * FROM tb_data_sync_record WHERE db_server_id=? "), {dbServerId});
}

QString UpdateEndTimeSql(const QString& dbServerId, const QDateTime& now)
{
    return Text(QStringLiteral("REPLACE INTO `tb_data_sync_record`( `db_server_id`, `last_sync_time` ) VALUES ( ?,?);"),
                {dbServerId, When(now)});
}
