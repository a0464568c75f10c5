#pragma once
// tb_visits_order: the orders of the signed-in doctor. Stateless; every
// write is journaled in its own transaction, its values bound, within the
// signed-in institution.
#include "uVisitsOrderRows.h"

class TVisitsOrderConfirm;

class Ttb_visits_orderDao {
public:
    // One new row from the record (state 5, the record's grab_msg); false
    // when nothing was written.
    bool insertByObject(const TVisitsOrderEntity& Order) const;
    // Opens on the caller's query every row of the doctor in the given
    // states ("5" or "5,6"; anything but integers separated by commas is
    // refused) and returns the records of those rows in state 5 or 6;
    // nullptr when the states are refused, the query fails, it has no row, or
    // a row cannot be read. The end and start times are not used.
    std::unique_ptr<TVisitsOrderList> LoadByOrderStatusAndIdNumberToVO(const QString& States,
                                                                       const QString& IdNumber, TQuery* Query,
                                                                       const QString& EndTime,
                                                                       const QString& StartTime) const;
    // True when the doctor has an order in state 5 or 6 (any institution);
    // false when none or when the query fails.
    bool CheckWorkingOrder(const QString& IdNumber) const;
    // Rows with that order id (any doctor), or of that doctor; -1 on failure.
    int selectByOrderId(const QString& OrderId) const;
    int selectByOrderIdAndIdNumber(const QString& OrderId, const QString& IdNumber) const;
    // Deletes that order's row of the doctor; true when the statement ran.
    bool deleteByOrderIdAndIdNumber(const QString& OrderId, const QString& IdNumber) const;
    // Takes the consultation's record id, record number, start and duration
    // from the confirmation into the row of the record's order id and the
    // signed-in doctor; false when no such row was written.
    // OnlyWaiting: only while the row still waits to be taken (state 5);
    // an acceptance whose order changed meanwhile writes nothing.
    bool updateByObject(const TVisitsOrderEntity& Order, const TVisitsOrderConfirm& Confirm,
                        bool OnlyWaiting = false) const;
    // Sets the state of that order's row of the signed-in doctor; false when
    // no such row was written.
    bool updateOrderStatus(int OrderStatus, const QString& OrderId) const;
};
