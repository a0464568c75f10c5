#pragma once
// What the two order tables share: the columns read into an order record,
// the insert of one record and the database's current time. Used by the
// data-access classes of temp_visits_order and tb_visits_order only.
#include "uIDataVisit.h"
#include "uVisitsOrderEntity.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

using TVisitsOrderList = std::vector<std::unique_ptr<TVisitsOrderEntity>>;

namespace visitsorder {

// A column value that does not fit its field.
class ERowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The columns every select of an order reads, and the call columns that only
// the load of tb_visits_order adds.
const QStringList& ReadColumns();
const QStringList& CallColumns();

// Fills the record's fields from the named columns of the current row. A
// NULL or empty number reads as 0, a NULL text as empty, a time as
// "yyyy-MM-dd hh:mm:ss". Throws ERowError for a number that is none.
void ReadRow(const TQuery& Query, const QStringList& Columns, TVisitsOrderEntity& Order);

// The database's current time as "yyyy-MM-dd hh:mm:ss"; empty when the
// query failed. Written as a value, so that a replayed journal row carries
// the same time.
QString ServerNow();

// Inserts one order row into the table ("temp_visits_order" or
// "tb_visits_order") as the order flow writes it: state 5, type 0, the
// three times now, the masked and unmasked patient columns, the signed-in
// doctor and institution, and the given grab request. Journaled; false when
// nothing was written.
bool InsertOrder(const QString& Table, const TVisitsOrderEntity& Order, const QString& GrabMsg,
                 const QString& Operation);

} // namespace visitsorder
