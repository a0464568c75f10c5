/*
 * Reads and changes the rows of tb_visits_order, the local copy of the consultation orders. Values
 * are bound as parameters, and the SQL text varies only in fixed pieces such as the number of
 * placeholders. The two updates take their time from the database and the doctor and institution
 * from the signed-in account, so they reach only that doctor's orders. Failures caught here are
 * logged and come back as false or a null list, not as exceptions.
 */
#include "uTb_visits_orderDao.h"

#include "uILogger.h"
#include "uRunConfigEntity.h"
#include "uVisitsOrderConfirm.h"

using namespace visitsorder;

namespace {

// Returns false so that a caller can log and leave in one statement.
bool Fail(const QString& Operation, const QString& Text)
{
    Logger()->Error(QStringLiteral("Ttb_visits_orderDao.") + Operation + QStringLiteral(" error: ") + Text);
    return false;
}

// "5" or "5,6": each item an integer. Empty when the text is anything else.
QList<int> ParseStates(const QString& States)
{
    // One bad item refuses the whole text: "5, 6" gives 5 and 6, while "5,,6", "5,x" and an empty
    // text give an empty list. No query is then run with half of the states.
    QList<int> states;
    for (const QString& item : States.split(u',')) {
        bool ok = false;
        const int v = item.trimmed().toInt(&ok);
        if (!ok)
            return {};
        states << v;
    }
    return states;
}

} // namespace

// The grab text is passed separately from the order; for an order read from a message it is the
// request built in ReadOrderObject.
bool Ttb_visits_orderDao::insertByObject(const TVisitsOrderEntity& Order) const
{
    return InsertOrder(QStringLiteral("tb_visits_order"), Order, Order.grab_msg,
                       QStringLiteral("Ttb_visits_orderDao.insertByObject"));
}

// Null means refused states, a failed query, no rows or an exception while reading. A list can
// also come back empty, when rows were found but none is waiting or in consultation.
std::unique_ptr<TVisitsOrderList> Ttb_visits_orderDao::LoadByOrderStatusAndIdNumberToVO(
    const QString& States, const QString& IdNumber, TQuery* Query, const QString& EndTime,
    const QString& StartTime) const
{
    Q_UNUSED(EndTime);
    Q_UNUSED(StartTime);
    const QList<int> states = ParseStates(States);
    if (states.isEmpty()) {
        Fail(QStringLiteral("LoadByOrderStatusAndIdNumberToVO"), QStringLiteral("states refused"));
        return nullptr;
    }
    // The same list builds the SELECT and drives ReadRow, so the columns read always match those
    // selected.
    const QStringList columns = ReadColumns() + CallColumns();
    // The order of the values must follow the question marks: the doctor first, then the states.
    // "5,6" gives IN (?, ?) with the values doctor, 5, 6.
    TSqlParams params{IdNumber};
    for (int s : states)
        params << s;
    const QString sql = QStringLiteral("SELECT %1 FROM tb_visits_order WHERE doctor_id_number = ? AND order_status "
                                       "IN (%2) ORDER BY create_time, order_no")
                            .arg(columns.join(QStringLiteral(", ")),
                                 QStringList(states.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
    if (!DataVisit()->ShowQuery(Query, sql, params))
        return nullptr;
    Logger()->DebugFmt(QStringLiteral("找到%d条记录"), {Query->RecordCount()});
    if (Query->RecordCount() <= 0)
        return nullptr;
    auto list = std::make_unique<TVisitsOrderList>();
    try {
        // Places the query before its first row, so that the first next() lands on that row and
        // does not skip it.
        Query->seek(-1);
        while (Query->next()) {
            // The state is tested again after reading, so asking for another state does not bring
            // such orders into the list.
            auto order = std::make_unique<TVisitsOrderEntity>();
            ReadRow(*Query, columns, *order);
            if (order->order_status == int(TLocalOrderStatus::Waiting)
                || order->order_status == int(TLocalOrderStatus::InConsultation))
                list->push_back(std::move(order));
        }
        // The caller's query stays open, at its first row.
        Query->first();
    } catch (const std::exception& e) {
        Logger()->Error(QStringLiteral("loadByOrderStatusAndIdNumberToVO出现异常：") + QString::fromUtf8(e.what()));
        return nullptr;
    }
    return list;
}

// Only existence matters, hence LIMIT 1: the search can stop at the first order in state 5 or 6.
bool Ttb_visits_orderDao::CheckWorkingOrder(const QString& IdNumber) const
{
    return DataVisit()->ShowRecordCount(QStringLiteral("SELECT 1 FROM tb_visits_order WHERE doctor_id_number = ? "
                                                       "AND order_status IN (5, 6) LIMIT 1"),
                                        0, {IdNumber})
        > 0;
}

// Looks for the order under any doctor; selectByOrderIdAndIdNumber narrows it to one.
int Ttb_visits_orderDao::selectByOrderId(const QString& OrderId) const
{
    return DataVisit()->ShowRecordCount(
        QStringLiteral("SELECT visits_order_id FROM tb_visits_order WHERE visits_order_id = ?"), 0, {OrderId});
}

int Ttb_visits_orderDao::selectByOrderIdAndIdNumber(const QString& OrderId, const QString& IdNumber) const
{
    return DataVisit()->ShowRecordCount(QStringLiteral("SELECT visits_order_id FROM tb_visits_order "
                                                       "WHERE visits_order_id = ? AND doctor_id_number = ?"),
                                        0, {OrderId, IdNumber});
}

// A result of 0 counts as success here, unlike in the updates, so deleting an order that is
// already gone is not an error.
bool Ttb_visits_orderDao::deleteByOrderIdAndIdNumber(const QString& OrderId, const QString& IdNumber) const
{
    try {
        return DataVisit()->ExecuteSQL(QStringLiteral("DELETE FROM tb_visits_order WHERE visits_order_id = ? "
                                                      "AND doctor_id_number = ? AND institution_id = ?"),
                                       true, true, {OrderId, IdNumber, RunConfig.Snapshot().InstitutionId})
            >= 0;
    } catch (const std::exception& e) {
        return Fail(QStringLiteral("deleteByOrderIdAndIdNumber"), QString::fromUtf8(e.what()));
    }
}

// Writes the confirmation's data into the order's row. With OnlyWaiting the row changes only while
// its state is still 5; the test is part of the UPDATE itself, so no other change can slip in
// between check and write.
bool Ttb_visits_orderDao::updateByObject(const TVisitsOrderEntity& Order, const TVisitsOrderConfirm& Confirm,
                                         bool OnlyWaiting) const
{
    try {
        // The database's clock is used, not this machine's, and without it nothing is written.
        const QString now = ServerNow();
        if (now.isEmpty())
            return Fail(QStringLiteral("updateByObject"), QStringLiteral("the database time could not be read"));
        // One snapshot supplies both doctor and institution, so the two belong to the same sign-in
        // even if it changes meanwhile.
        const TRunConfigSnapshot signedIn = RunConfig.Snapshot();
        // A blank start time is bound as NULL, not as an empty text.
        const QVariant start = Confirm.visitsStartTime().trimmed().isEmpty() ? QVariant()
                                                                             : QVariant(Confirm.visitsStartTime());
        return DataVisit()->ExecuteSQL(
                   QStringLiteral("UPDATE tb_visits_order SET visits_record_id = ?, record_no = ?, "
                                  "visits_start_time = ?, interrogation_access_duration = ?, update_time = ? "
                                  "WHERE visits_order_id = ? AND doctor_id_number = ? AND institution_id = ?")
                       + (OnlyWaiting ? QStringLiteral(" AND order_status = 5") : QString()),
                   true, true,
                   {Confirm.visitsRecordId, Confirm.recordNo, start, Confirm.interrogationAccessDuration, now,
                    Order.visits_order_id, signedIn.DoctorIdNumber, signedIn.InstitutionId})
            > 0;
    } catch (const std::exception& e) {
        return Fail(QStringLiteral("updateByObject"), QString::fromUtf8(e.what()));
    }
}

// The current state is not checked, so the caller must know that the change is allowed. False
// comes back for an error and also when no row of the signed-in doctor and institution has this
// id.
bool Ttb_visits_orderDao::updateOrderStatus(int OrderStatus, const QString& OrderId) const
{
    try {
        const QString now = ServerNow();
        if (now.isEmpty())
            return Fail(QStringLiteral("updateOrderStatus"), QStringLiteral("the database time could not be read"));
        const TRunConfigSnapshot signedIn = RunConfig.Snapshot();
        return DataVisit()->ExecuteSQL(QStringLiteral("UPDATE tb_visits_order SET order_status = ?, update_time = ? "
                                                      "WHERE visits_order_id = ? AND doctor_id_number = ? "
                                                      "AND institution_id = ?"),
                                       true, true,
                                       {OrderStatus, now, OrderId, signedIn.DoctorIdNumber, signedIn.InstitutionId})
            > 0;
    } catch (const std::exception& e) {
        return Fail(QStringLiteral("updateOrderStatus"), QString::fromUtf8(e.what()));
    }
}
