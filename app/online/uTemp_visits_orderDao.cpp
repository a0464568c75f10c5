/*
 * Reads and writes the rows of temp_visits_order through DataVisit(), with the values bound as
 * parameters. The reads share one column list, which is also handed to ReadRow, and the two
 * deletes share one helper. Writes made here add the signed-in institution to their condition,
 * while the reads go by doctor alone. Exceptions are logged through Fail and turned into false or
 * nullptr.
 */
#include "uTemp_visits_orderDao.h"

#include "uILogger.h"
#include "uRunConfigEntity.h"

using namespace visitsorder;

namespace {

// Comes from the same ReadColumns() that the callers pass to ReadRow, so the selected columns and
// the ones read back agree.
QString SelectColumns()
{
    return ReadColumns().join(QStringLiteral(", "));
}

// Returns false so that a catch block can log and leave in one statement.
bool Fail(const QString& Operation, const QString& Text)
{
    Logger()->Error(QStringLiteral("Ttemp_visits_orderDao.") + Operation + QStringLiteral(" error: ") + Text);
    return false;
}

// KeyColumn is put into the SQL text itself, so it must be a column name fixed in the code; Key
// and IdNumber are bound.
bool Delete(const QString& KeyColumn, const QString& Key, const QString& IdNumber, const QString& Operation)
{
    try {
        const QString sql = QStringLiteral("DELETE FROM temp_visits_order WHERE %1 = ? AND doctor_id_number = ? "
                                           "AND institution_id = ?")
                                .arg(KeyColumn);
        // Zero deleted rows still count as success (>= 0), which lets a caller delete before an
        // insert without knowing whether an old row exists.
        return DataVisit()->ExecuteSQL(sql, true, true, {Key, IdNumber, RunConfig.Snapshot().InstitutionId}) >= 0;
    } catch (const std::exception& e) {
        return Fail(Operation, QString::fromUtf8(e.what()));
    }
}

} // namespace

bool Ttemp_visits_orderDao::insertByObject(const TVisitsOrderEntity& Order) const
{
    return InsertOrder(QStringLiteral("temp_visits_order"), Order, QString(),
                       QStringLiteral("Ttemp_visits_orderDao.insertByObject"));
}

std::unique_ptr<TVisitsOrderList> Ttemp_visits_orderDao::selectByOrderNoAndIdNumberToVOList(
    const QString& IdNumber) const
{
    if (IdNumber.trimmed().isEmpty())
        return nullptr;
    auto q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT %1 FROM temp_visits_order WHERE doctor_id_number = ? ORDER BY create_time, order_no")
            .arg(SelectColumns()),
        0, {IdNumber});
    if (!q)
        return nullptr;
    auto list = std::make_unique<TVisitsOrderList>();
    try {
        while (q->next()) {
            auto order = std::make_unique<TVisitsOrderEntity>();
            ReadRow(*q, ReadColumns(), *order);
            list->push_back(std::move(order));
        }
    } catch (const std::exception& e) {
        Fail(QStringLiteral("selectByOrderNoAndIdNumberToVOList"), QString::fromUtf8(e.what()));
        list.reset();
    }
    // The catch above does not return, so the query is closed after a failed row as well.
    DataVisit()->CloseDataSet(q.get());
    if (list && list->empty())
        list.reset();
    return list;
}

std::unique_ptr<TVisitsOrderEntity> Ttemp_visits_orderDao::selectByOrderNoAndIdNumberToVO(
    const QString& OrderNo, const QString& IdNumber) const
{
    auto q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT %1 FROM temp_visits_order WHERE order_no = ? AND doctor_id_number = ? LIMIT 1")
            .arg(SelectColumns()),
        0, {OrderNo, IdNumber});
    if (!q)
        return nullptr;
    auto order = std::make_unique<TVisitsOrderEntity>();
    try {
        // Without a row the record stays as constructed, and callers recognise that by its empty
        // visits_order_id.
        if (q->next())
            ReadRow(*q, ReadColumns(), *order);
    } catch (const std::exception& e) {
        Fail(QStringLiteral("selectByOrderNoAndIdNumberToVO"), QString::fromUtf8(e.what()));
        order.reset();
    }
    DataVisit()->CloseDataSet(q.get());
    return order;
}

bool Ttemp_visits_orderDao::deleteByOrderNoAndIdNumber(const QString& OrderNo, const QString& IdNumber) const
{
    return Delete(QStringLiteral("order_no"), OrderNo, IdNumber, QStringLiteral("deleteByOrderNoAndIdNumber"));
}

bool Ttemp_visits_orderDao::deleteByOrderIdAndIdNumber(const QString& OrderId, const QString& IdNumber) const
{
    return Delete(QStringLiteral("visits_order_id"), OrderId, IdNumber,
                  QStringLiteral("deleteByOrderIdAndIdNumber"));
}

bool Ttemp_visits_orderDao::UpdateTmpGrab_msg(const TVisitsOrderEntity& Order) const
{
    try {
        const TRunConfigSnapshot signedIn = RunConfig.Snapshot();
        // Here at least one row must change (> 0), unlike in Delete, where 0 is enough.
        return DataVisit()->ExecuteSQL(QStringLiteral("UPDATE temp_visits_order SET grab_msg = ? WHERE order_no = ? "
                                                      "AND doctor_id_number = ? AND institution_id = ?"),
                                       true, true,
                                       {Order.grab_msg, Order.order_no, signedIn.DoctorIdNumber,
                                        signedIn.InstitutionId})
            > 0;
    } catch (const std::exception& e) {
        return Fail(QStringLiteral("UpdateTmpGrab_msg"), QString::fromUtf8(e.what()));
    }
}
