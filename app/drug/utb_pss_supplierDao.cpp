/*
 * Finds supplier and warehouse ids by name and inserts new rows of both kinds. The two lookups
 * share firstText and differ only in their SQL; nothing here stops a second row with the same name
 * from being added, which is why they sort by create_time.
 */
#include "utb_pss_supplierDao.h"

#include "uPssDaoSupport.h"

using namespace visitrow;

namespace {

// The first column of the first row, or empty.
QString firstText(const QString& sql, const QString& value)
{
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(sql, 1, {value});
    // A failed query and a missing row both end in an empty text, so callers cannot tell them
    // apart.
    if (!q) return {};
    TQueryCloser closer(q.get());
    return q->next() ? ColumnText(q->value(0)) : QString();
}

} // namespace

QString Ttb_pss_supplierDao::QuerySupplier_id(const QString& supplier_name)
{
    // BINARY: exactly that name, not one that differs in letter case or
    // trailing blanks only.
    return firstText(QStringLiteral("SELECT supplier_id FROM tb_pss_supplier WHERE supplier_name = BINARY ? "
                                    "ORDER BY create_time, supplier_id LIMIT 1"),
                     supplier_name);
}

int Ttb_pss_supplierDao::Add(const Ttb_pss_supplierEntity& e)
{
    return pss::AddEntity(QStringLiteral("tb_pss_supplier"), e, QStringLiteral("function Ttb_pss_supplierDao.Add "));
}

QString Ttb_pss_warehouseDao::QueryWareHouse_id(const QString& warehouse_name)
{
    // The id breaks ties between equal create_time values, so repeated lookups pick the same
    // warehouse.
    return firstText(QStringLiteral("SELECT warehouse_id FROM tb_pss_warehouse WHERE warehouse_name = BINARY ? "
                                    "ORDER BY create_time, warehouse_id LIMIT 1"),
                     warehouse_name);
}

int Ttb_pss_warehouseDao::Add(const Ttb_pss_warehouseEntity& e)
{
    return pss::AddEntity(QStringLiteral("tb_pss_warehouse"), e, QStringLiteral("function Ttb_pss_warehouseDao.Add "));
}
