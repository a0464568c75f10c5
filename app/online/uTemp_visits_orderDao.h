#pragma once
// temp_visits_order: the orders offered to the signed-in doctor for
// grabbing. Stateless; every write is journaled in its own transaction, its
// values bound, within the signed-in institution.
#include "uVisitsOrderRows.h"

class Ttemp_visits_orderDao {
public:
    // One new row from the record (state 5, grab_msg empty); false when
    // nothing was written.
    bool insertByObject(const TVisitsOrderEntity& Order) const;
    // Every row of that doctor, in any institution, oldest first; nullptr
    // for an empty number, no row, or a failed query or row.
    std::unique_ptr<TVisitsOrderList> selectByOrderNoAndIdNumberToVOList(const QString& IdNumber) const;
    // The first row of that order and doctor; an empty record when there is
    // none; nullptr when the query or the row failed.
    std::unique_ptr<TVisitsOrderEntity> selectByOrderNoAndIdNumberToVO(const QString& OrderNo,
                                                                       const QString& IdNumber) const;
    // Delete the rows of that order number (order id) and doctor; true when
    // the statement ran, also when there was no such row.
    bool deleteByOrderNoAndIdNumber(const QString& OrderNo, const QString& IdNumber) const;
    bool deleteByOrderIdAndIdNumber(const QString& OrderId, const QString& IdNumber) const;
    // Stores the record's grab_msg in the row of its order number and the
    // signed-in doctor; false when no such row was written.
    bool UpdateTmpGrab_msg(const TVisitsOrderEntity& Order) const;
};
