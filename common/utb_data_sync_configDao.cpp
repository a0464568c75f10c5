/*
 * Reads and writes the synchronisation settings in tb_data_sync_config, either as a whole entity
 * or one column at a time as text. Every method gets its connection from dv(), which prefers the
 * object's own m_db over the shared one. The single-column readers share queryColumn, which checks
 * the column name before it goes into the SQL. The readers report a failed query with the same
 * result as an absent row: an empty text, 0 or nullptr.
 */
#include "utb_data_sync_configDao.h"

#include "commfun.h"
#include "uIDataVisit.h"
#include "uILogger.h"
#include "uTableColumns.h"

#include <exception>

namespace {

const QString kTable = QStringLiteral("tb_data_sync_config");

// Date-times in the process format; no date is 1899-12-30.
QString dateTimeText(const QDateTime& v)
{
    return DateTimeToStr(v.isValid() ? v : QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
}

// Date-times are handled apart so that they come out in the process format and not in Qt's default
// one; NULL becomes an empty text.
QString valueText(const QVariant& v)
{
    if (v.isNull())
        return QString();
    if (v.metaType().id() == QMetaType::QDateTime)
        return dateTimeText(v.toDateTime());
    return v.toString();
}

// A column name cannot be bound as a parameter, so it is placed in the statement after the check
// against the table's columns, while the key is bound. An empty result can mean an unknown column,
// a failed query, no row, or a NULL or empty value.
QString queryColumn(IDataVisit* dv, const QString& keyColumn, const QString& key, const QString& columnName)
{
    if (!IsTableColumn(kTable, columnName)) {
        Logger()->ErrorFmt(QStringLiteral("Ttb_data_sync_configDao.QueryColumn: %s is not a column of %s"),
                           {columnName, kTable});
        return QString();
    }
    // keyColumn is one of the two constants of the callers below.
    auto q = dv->OpenQuery(QStringLiteral("SELECT `%1` FROM tb_data_sync_config WHERE %2 = ? LIMIT 1")
                                        .arg(columnName, keyColumn),
                                    0, {key});
    if (!q)
        return QString();
    // The value is copied out before the data set is closed, since the query is the source of it.
    const QString v = q->next() ? valueText(q->value(0)) : QString();
    dv->CloseDataSet(q.get());
    return v;
}

} // namespace

QString Ttb_data_sync_configDao::QueryColumnBycfg_id(const QString& cfg_id, const QString& columnName)
{
    return queryColumn(dv(), QStringLiteral("cfg_id"), cfg_id, columnName);
}

QString Ttb_data_sync_configDao::QueryColumnByinstitution_id(const QString& institutionId, const QString& columnName)
{
    return queryColumn(dv(), QStringLiteral("cfg_institution_id"), institutionId, columnName);
}

// Returns 0 for an empty table and for a failed query alike, so 0 does not prove that the table is
// empty.
int Ttb_data_sync_configDao::GetReccordCount()
{
    IDataVisit* dv = this->dv();
    auto q = dv->OpenQuery(QStringLiteral("SELECT COUNT(*) FROM tb_data_sync_config"));
    if (!q)
        return 0;
    const int n = q->next() ? q->value(0).toInt() : 0;
    dv->CloseDataSet(q.get());
    return n;
}

// Takes whichever row the database delivers first; no order is asked for.
QString Ttb_data_sync_configDao::GetCfgId()
{
    IDataVisit* dv = this->dv();
    auto q = dv->OpenQuery(QStringLiteral("SELECT cfg_id FROM tb_data_sync_config LIMIT 1"));
    if (!q)
        return QString();
    const QString v = q->next() ? q->value(0).toString() : QString();
    dv->CloseDataSet(q.get());
    return v;
}

int Ttb_data_sync_configDao::Add(const Ttb_data_sync_configEntity& e)
{
    try {
        // The seven values must stay in the order of the column list. Numbers and the time are
        // passed as text, and a missing time is stored as the 1899 date of dateTimeText.
        return dv()->ExecuteSQL(
            QStringLiteral("INSERT INTO tb_data_sync_config (cfg_id, cfg_institution_id, cfg_sync_flag, "
                           "cfg_last_sync_time, cfg_sync_interval, cfg_sync_days, cfg_sync_progress) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?)"),
            true, true,
            {e.cfg_id, e.cfg_institution_id, e.cfg_sync_flag, dateTimeText(e.cfg_last_sync_time),
             QString::number(e.cfg_sync_interval), QString::number(e.cfg_sync_days),
             QString::number(e.cfg_sync_progress)});
    } catch (const std::exception& ex) {
        Logger()->Error(QStringLiteral("function Ttb_data_sync_configDao.Add ") + QString::fromUtf8(ex.what()));
        return -1;
    }
}

// Decided anew on each call, so the shared connection is requested only when m_db is not set.
IDataVisit* Ttb_data_sync_configDao::dv() const
{
    return m_db ? m_db : DataVisit();
}

// The caller owns the returned entity, and the indexes 0 to 6 follow the SELECT list.
std::unique_ptr<Ttb_data_sync_configEntity> Ttb_data_sync_configDao::QueryBycfg_id(const QString& cfg_id)
{
    auto q = dv()->OpenQuery(QStringLiteral("SELECT cfg_id, cfg_institution_id, cfg_sync_flag, cfg_last_sync_time, "
                                            "cfg_sync_interval, cfg_sync_days, cfg_sync_progress FROM "
                                            "tb_data_sync_config WHERE cfg_id = ? LIMIT 1"),
                             0, {cfg_id});
    if (!q || !q->next())
        return nullptr;
    auto e = std::make_unique<Ttb_data_sync_configEntity>();
    e->cfg_id = q->value(0).toString();
    e->cfg_institution_id = q->value(1).toString();
    e->cfg_sync_flag = q->value(2).toString();
    e->cfg_last_sync_time = q->value(3).toDateTime(); // none: invalid
    e->cfg_sync_interval = q->value(4).toInt();
    e->cfg_sync_days = q->value(5).toInt();
    e->cfg_sync_progress = q->value(6).toInt();
    dv()->CloseDataSet(q.get());
    return e;
}

// Touches only the progress column, so the other settings of the row stay as they are. Unlike Add
// it catches nothing, so an exception would reach the caller.
int Ttb_data_sync_configDao::UpdateSyncProgress(int ASyncProgress, const QString& cfg_id)
{
    return dv()->ExecuteSQL(QStringLiteral("UPDATE tb_data_sync_config SET cfg_sync_progress = ? WHERE cfg_id = ?"),
                            true, false, {ASyncProgress, cfg_id});
}
