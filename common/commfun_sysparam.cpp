// Settings table and document numbers (tb_sys_param).
#include "commfun.h"

#include "uDataVisit.h"
#include "uIDataVisit.h"
#include "uILogger.h"
#include "uRunConfigEntity.h"

#include <QMutex>

namespace {

QMutex g_clockLock;
std::function<QDateTime()> g_clock;

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// Whether a code has a row, and the institution_id of its first row (null
// when it has none); false when the lookup failed.
bool firstParamRow(const QString& code, bool* found, QVariant* institution)
{
    auto q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT institution_id FROM tb_sys_param WHERE param_code = ? ORDER BY param_id LIMIT 1"), 0,
        {code});
    if (!q) return false;
    *found = q->next();
    *institution = *found && !q->value(0).isNull() ? QVariant(q->value(0).toString()) : QVariant();
    DataVisit()->CloseDataSet(q.get());
    return true;
}

int insertParam(const QString& code, const QString& value, const QString& now)
{
    return DataVisit()->ExecuteSQL(
        QStringLiteral("INSERT INTO tb_sys_param (param_code, param_name, param_value, param_ramark, is_usable, "
                       "Institution_Code, institution_id, create_time, update_time) "
                       "VALUES (?, ?, ?, ?, 1, ?, ?, ?, ?)"),
        true, true, {code, code, value, code, RunConfig.InstitutionCode, RunConfig.InstitutionId, now, now});
}

// One draw of a counter: the number's parts and the values stored.
struct TDraw {
    qlonglong counter = 0;
    QString prefix;
    QString datePart; // yyMMdd and the milliseconds, of the server's clock
    QString year;     // yyyy of the server's clock
    QString stored;   // update_time of a new row, "yyyy-MM-dd hh:mm:ss"
};

// Draws the next counter of a code in one round trip, in a level of its
// own (a transaction, or a savepoint inside the caller's): every row of the
// code gets the new value (with dailyRestart: 1 again when its last draw was
// before the server's today) and the server's time, both decided under the
// row lock;
// the counter, prefix and date part are read back, and the journal row,
// built by the server from the values it stored, is written in the same
// transaction. 1: drawn and committed; 0: no row of the code (nothing
// written); -1: failed, nothing open.
int drawCounter(QSqlDatabase& db, const QString& code, bool dailyRestart, TDraw* d, QSqlError* err, TDbFailedAt* at)
{
    const QString c = SqlLiteral(code);
    // Restarting: SYSDATE, not NOW: the time after the row lock was
    // obtained, so the stored times follow the order of the draws. Running
    // on, only the year counts: NOW, the session's time.
    const QString draw = dailyRestart
        ? QStringLiteral(
              "UPDATE tb_sys_param SET param_value = LAST_INSERT_ID(IF(DATE(@clinic_serial_t := SYSDATE(3)) > "
              "COALESCE(update_time, '1000-01-01'), 1, CAST(param_value AS SIGNED) + 1)), "
              "update_time = CAST(@clinic_serial_t AS DATETIME) WHERE param_code = %1").arg(c)
        : QStringLiteral(
              "UPDATE tb_sys_param SET param_value = LAST_INSERT_ID(CAST(param_value AS SIGNED) + 1), "
              "update_time = CAST(@clinic_serial_t := NOW(3) AS DATETIME) WHERE param_code = %1").arg(c);
    // Read back after the commit (no lock held): the values are the
    // session's own.
    const QString read = QStringLiteral(
        "SELECT LAST_INSERT_ID(), param_name, DATE_FORMAT(@clinic_serial_t, '%y%m%d'), "
        "LEFT(DATE_FORMAT(@clinic_serial_t, '%f'), 3), DATE_FORMAT(@clinic_serial_t, '%Y') "
        "FROM tb_sys_param WHERE param_code = %1 ORDER BY param_id LIMIT 1").arg(c);
    // The journal statement with the plain values drawn (what
    // TDataVisit::JournalRowSql would write for them), put together by the
    // server from the values it stored.
    const QString statement = QStringLiteral(
        "CONCAT('UPDATE tb_sys_param SET param_value = ''', LAST_INSERT_ID(), ''', update_time = ''', "
        "DATE_FORMAT(CAST(@clinic_serial_t AS DATETIME), '%Y-%m-%d %H:%i:%s'), ''' WHERE param_code = ', %1)")
                                  .arg(SqlLiteral(c));
    const QString journal = TDataVisit::JournalRowSelect(
        QStringLiteral("REPLACE(TO_BASE64(%1), '\\n', '')").arg(statement), QStringLiteral("tb_sys_param"),
        QStringLiteral("@clinic_serial_t IS NOT NULL"));
    QList<TDbResult> r;
    if (!DbRunLevel(db, {QStringLiteral("SET @clinic_serial_t = NULL"), draw, journal}, true, &r, err, at, nullptr, {read}))
        return -1;
    if (r.value(1).affected == 0) return 0;
    if (r.value(3).rows.isEmpty()) {
        // Drawn and committed, but the answer is missing: the number is
        // skipped, the caller hears of a failure.
        *err = QSqlError(QStringLiteral("读取流水号失败"), QString());
        *at = TDbFailedAt::Commit;
        return -1;
    }
    const QVariantList row = r.value(3).rows.first();
    d->counter = row.value(0).toString().toLongLong();
    d->prefix = row.value(1).toString();
    d->datePart = row.value(2).toString() + row.value(3).toString();
    d->year = row.value(4).toString();
    return 1;
}

// drawCounter on the work connection; with nothing open, a connection found
// lost before anything was sent is opened again and the draw sent once more.
int drawOnWorkConnection(const QString& code, bool dailyRestart, TDraw* d, QSqlError* err)
{
    QSqlDatabase db = DataVisit()->GetFnConnection();
    if (!db.isValid()) {
        *err = QSqlError(QStringLiteral("数据库未连接"), QString());
        return -1;
    }
    const bool outermost = DbTransactionDepth(db) == 0;
    TDbFailedAt at = TDbFailedAt::None;
    int n = drawCounter(db, code, dailyRestart, d, err, &at);
    if (n < 0 && outermost && at == TDbFailedAt::Begin && (IsConnectionLost(*err) || !db.isOpen())) {
        QString why;
        if (ReconnectDb(db, &why)) n = drawCounter(db, code, dailyRestart, d, err, &at);
    }
    return n;
}

// A named server lock that serialises the creation of a missing counter.
bool serialLock(const QString& code, bool take)
{
    auto q = DataVisit()->OpenQuery(take ? QStringLiteral("SELECT GET_LOCK(?, 10)") : QStringLiteral("SELECT RELEASE_LOCK(?)"),
                                    0, {QStringLiteral("clinic_serial_") + code});
    return q && q->next() && q->value(0).toInt() == 1;
}

} // namespace

void SetParamClock(std::function<QDateTime()> clock)
{
    QMutexLocker l(&g_clockLock);
    g_clock = std::move(clock);
}

QDateTime ParamNow()
{
    QMutexLocker l(&g_clockLock);
    return g_clock ? g_clock() : QDateTime::currentDateTime();
}

QString GetParamValue(const QString& ACode)
{
    auto q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT param_value FROM tb_sys_param WHERE param_code = ? ORDER BY param_id LIMIT 1"), 0, {ACode});
    if (!q) return {};
    const QString v = q->next() ? q->value(0).toString() : QString();
    DataVisit()->CloseDataSet(q.get());
    return v;
}

bool SetParamValue(const QString& ACode, const QString& AValue)
{
    bool found = false;
    QVariant institution;
    if (!firstParamRow(ACode, &found, &institution)) return false;
    if (!found) return insertParam(ACode, AValue, ParamNow().toString(kTimeFormat)) >= 0;
    // The rows are named by their code and institution: a local param_id
    // names another row (or none) on the cloud copy.
    return DataVisit()->ExecuteSQL(
               QStringLiteral("UPDATE tb_sys_param SET param_value = ?, Institution_Code = ?, institution_id = ? "
                              "WHERE param_code = ? AND institution_id <=> ?"),
               true, true, {AValue, RunConfig.InstitutionCode, RunConfig.InstitutionId, ACode, institution})
        >= 0;
}

int ParamExists(const QString& ACode)
{
    return DataVisit()->ShowRecordCount(QStringLiteral("SELECT param_id FROM tb_sys_param WHERE param_code = ?"), 0,
                                        {ACode});
}

QString GetSerialNo(const QString& ACode)
{
    QSqlDatabase db = DataVisit()->GetFnConnection();
    auto fail = [&](const QString& why) {
        Logger()->ErrorFmt(QStringLiteral("GetSerialNo %s %s"), {ACode, why});
        return QString();
    };
    if (!db.isValid()) return fail(QStringLiteral("数据库未连接"));
    TDraw d;
    QSqlError err;
    TDbFailedAt at = TDbFailedAt::None;
    int n = drawOnWorkConnection(ACode, true, &d, &err);
    if (n < 0) return fail(err.text());
    if (n > 0) return d.prefix + d.datePart + PadLeft(QString::number(d.counter), 6, u'0');
    // No row yet: create it under a named lock, so that two workstations
    // cannot both create (and both draw) it.
    if (!serialLock(ACode, true)) return fail(QStringLiteral("GET_LOCK"));
    bool ok = false;
    {
        TDbTransaction tr(db);
        if (tr.Active()) {
            n = drawCounter(db, ACode, true, &d, &err, &at);
            ok = n > 0;
            if (n == 0) {
                auto q = DataVisit()->OpenQuery(QStringLiteral(
                    "SELECT DATE_FORMAT(t, '%Y-%m-%d %H:%i:%s'), DATE_FORMAT(t, '%y%m%d'), LEFT(DATE_FORMAT(t, '%f'), 3) "
                    "FROM (SELECT SYSDATE(3) AS t) AS server_time"));
                if (q && q->next()) {
                    d.counter = 1;
                    d.prefix = ACode;
                    d.stored = q->value(0).toString();
                    d.datePart = q->value(1).toString() + q->value(2).toString();
                    ok = insertParam(ACode, QStringLiteral("1"), d.stored) >= 0;
                }
            }
            ok = ok && tr.Commit();
            if (!ok && err.text().trimmed().isEmpty()) err = QSqlError(tr.ErrorText(), QString());
        } else {
            err = QSqlError(tr.ErrorText(), QString());
        }
    }
    serialLock(ACode, false);
    if (!ok) return fail(err.text());
    return d.prefix + d.datePart + PadLeft(QString::number(d.counter), 6, u'0');
}

int DrawParamCounter(const QString& ACode, TParamCounterDraw* ADraw, QString* AError)
{
    TDraw d;
    QSqlError err;
    const int n = drawOnWorkConnection(ACode, false, &d, &err);
    if (n < 0 && AError) *AError = err.text();
    if (n > 0 && ADraw) {
        ADraw->counter = d.counter;
        ADraw->prefix = d.prefix;
        ADraw->year = d.year;
    }
    return n;
}
