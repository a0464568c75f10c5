// Settings table and document numbers (tb_sys_param).
#include "commfun.h"

#include "uIDataVisit.h"
#include "uILogger.h"
#include "uRunConfigEntity.h"

#include <QMutex>

namespace {

QMutex g_clockLock;
std::function<QDateTime()> g_clock;

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// The first row of a code: its param_id, or an invalid value when there is
// none; false when the lookup failed.
bool firstParamId(const QString& code, QVariant* id)
{
    auto q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT param_id FROM tb_sys_param WHERE param_code = ? ORDER BY param_id LIMIT 1"), 0, {code});
    if (!q) return false;
    *id = q->next() ? q->value(0) : QVariant();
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

// Draws the next counter of a code in the open transaction: every row of
// the code gets the new value (1 again on a new day); the drawn value comes
// back through LAST_INSERT_ID. -1 on failure, 0 when the code has no row.
int drawCounter(const QString& code, const QDateTime& now, qlonglong* counter)
{
    const int n = DataVisit()->ExecuteSQL(
        QStringLiteral("UPDATE tb_sys_param SET param_value = LAST_INSERT_ID(IF(update_time IS NULL OR update_time < ?, "
                       "1, CAST(param_value AS SIGNED) + 1)), update_time = ? WHERE param_code = ?"),
        false, false, {now.date().toString(QStringLiteral("yyyy-MM-dd")), now.toString(kTimeFormat), code});
    if (n <= 0) return n;
    auto q = DataVisit()->OpenQuery(QStringLiteral("SELECT LAST_INSERT_ID()"));
    if (!q || !q->next()) return -1;
    *counter = q->value(0).toLongLong();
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
    QVariant id;
    if (!firstParamId(ACode, &id)) return false;
    if (!id.isValid() || id.isNull())
        return insertParam(ACode, AValue, ParamNow().toString(kTimeFormat)) >= 0;
    return DataVisit()->ExecuteSQL(
               QStringLiteral("UPDATE tb_sys_param SET param_value = ?, Institution_Code = ?, institution_id = ? "
                              "WHERE param_id = ? AND param_code = ?"),
               true, true, {AValue, RunConfig.InstitutionCode, RunConfig.InstitutionId, id, ACode})
        >= 0;
}

int ParamExists(const QString& ACode)
{
    return DataVisit()->ShowRecordCount(QStringLiteral("SELECT param_id FROM tb_sys_param WHERE param_code = ?"), 0,
                                        {ACode});
}

QString GetSerialNo(const QString& ACode)
{
    const QDateTime now = ParamNow();
    const QSqlDatabase db = DataVisit()->GetFnConnection();
    const bool outermost = db.isValid() && DbTransactionDepth(db) == 0;
    qlonglong counter = 0;
    QString prefix;
    bool locked = false;
    bool created = false;
    {
        auto tr = std::make_unique<TDbTransaction>(db);
        if (!tr->Active()) {
            Logger()->ErrorFmt(QStringLiteral("GetSerialNo %s %s"), {ACode, tr->ErrorText()});
            return {};
        }
        int n = drawCounter(ACode, now, &counter);
        if (n == 0) {
            // No row yet: create it under a named lock, so that two
            // workstations cannot both create (and both draw) it. Without an
            // outer transaction the attempt is undone first so that it holds
            // no lock while waiting.
            if (outermost) tr = nullptr;
            locked = serialLock(ACode, true);
            if (!locked) {
                Logger()->ErrorFmt(QStringLiteral("GetSerialNo %s %s"), {ACode, QStringLiteral("GET_LOCK")});
                return {};
            }
            if (!tr) tr = std::make_unique<TDbTransaction>(db);
            n = tr->Active() ? drawCounter(ACode, now, &counter) : -1;
            if (n == 0) {
                created = true;
                counter = 1;
                n = insertParam(ACode, QStringLiteral("1"), now.toString(kTimeFormat)) >= 0 ? 1 : -1;
                prefix = ACode;
            }
        }
        bool ok = n > 0;
        if (ok && !created) {
            auto q = DataVisit()->OpenQuery(
                QStringLiteral("SELECT param_name FROM tb_sys_param WHERE param_code = ? ORDER BY param_id LIMIT 1"),
                0, {ACode});
            ok = q && q->next();
            if (ok) prefix = q->value(0).toString();
            // The journal records the plain values drawn, so that a replay
            // stores the same counter.
            ok = ok && DataVisit()->ExecuteSQL(
                           QStringLiteral("UPDATE tb_sys_param SET param_value = ?, update_time = ? WHERE param_code = ?"),
                           false, true, {QString::number(counter), now.toString(kTimeFormat), ACode})
                    >= 0;
        }
        ok = ok && tr->Commit();
        if (locked) serialLock(ACode, false);
        if (!ok) {
            Logger()->ErrorFmt(QStringLiteral("GetSerialNo %s %s"), {ACode, tr->ErrorText()});
            return {};
        }
    }
    return prefix + now.toString(QStringLiteral("yyMMddzzz")) + PadLeft(QString::number(counter), 6, u'0');
}
