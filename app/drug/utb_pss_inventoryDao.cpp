/*
 * Looks up, inserts and changes stock rows. Both quantity updates run through addToRow, which
 * opens a transaction level, locks and reads the row, computes the new totals and writes them
 * before it commits. The lookups run single queries and hold no lock, so what they report may have
 * changed by the time an update follows.
 */
#include "utb_pss_inventoryDao.h"

#include "uILogger.h"
#include "uPssDaoSupport.h"

using namespace visitrow;

namespace {

const QString kTable = QStringLiteral("tb_pss_inventory");

// The shared change of UpdateInventoryNum and UpdateCheckNum, in a level of
// its own: the row is locked and read, the sums computed here, and the
// resulting values written (journaled with the values, never "x = x + n").
int addToRow(const Ttb_pss_inventoryEntity& e, const QString& id, const QString& logName)
{
    // Opened before the read because a FOR UPDATE lock lasts only as long as its transaction;
    // without it, two callers could read the same quantity and one change would be lost.
    TDbTransaction tr;
    if (!tr.Active()) {
        Logger()->Error(logName + tr.ErrorText());
        return -1;
    }
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT item_num, item_money FROM tb_pss_inventory WHERE inventory_id = ? FOR UPDATE"), 1, {id});
    if (!q) return -1;
    TDecimal num;
    TDecimal money;
    {
        // The inner block closes the result set before the UPDATE is sent.
        TQueryCloser closer(q.get());
        // No row has this id, so the function leaves without a write or a commit.
        if (!q->next()) return 0;
        num = ColumnMoney(q->value(0));
        money = ColumnMoney(q->value(1));
    }
    // The callback supplies statement and values, which must follow the order of the nine
    // placeholders. Number and money are added to the old values while price, cost and warning
    // settings replace them: a row with item_num 10 and an entity with -3 is written as 7.
    const int n = Write(logName, false, [&](QString* sql, TSqlParams* values) {
        const TDecimal newNum = num + e.item_num;       // throws when out of range
        const TDecimal newMoney = money + e.item_money;
        *sql = QStringLiteral(
            "UPDATE tb_pss_inventory SET item_num = ?, item_money = ?, item_price = ?, item_cost = ?, "
            "item_warning_num = ?, item_warning_days = ?, update_time = ?, update_user = ? WHERE inventory_id = ?");
        *values = {QVariant::fromValue(newNum),          QVariant::fromValue(newMoney),
                   QVariant::fromValue(e.item_price),    QVariant::fromValue(e.item_cost),
                   QVariant::fromValue(e.item_warning_num), e.item_warning_days,
                   BindText(e.update_time, TRule::EmptyNull), e.update_user, id};
    });
    if (n < 0) return -1;
    // A failed commit gives -1 even though the UPDATE had matched a row.
    return tr.Commit() ? n : -1;
}

} // namespace

QString Ttb_pss_inventoryDao::QueryColumnByinventory_id(const QString& inventory_id, const QString& column)
{
    return QueryColumn(kTable, QStringLiteral("inventory_id"), inventory_id, column, Ttb_pss_inventoryEntity::Fields(),
                       QStringLiteral("function Ttb_pss_inventoryDao.QueryColumnByinventory_id"));
}

int Ttb_pss_inventoryDao::QueryRecordCount(const QString& AitemNo, const QString& AitemSpecification,
                                           const QString& AitemBatchno, const QString& AitemUnit,
                                           const QString& AsupplierId, QString* AInventoryId)
{
    // Cleared up front, so a failed query or an empty result cannot leave an id from an earlier
    // call.
    if (AInventoryId) AInventoryId->clear();
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT inventory_id FROM tb_pss_inventory WHERE item_no = ? AND item_specification = ? AND "
                       "item_batchno = ? AND item_unit = ? AND supplier_id = ? ORDER BY create_time, inventory_id"),
        1, {AitemNo, AitemSpecification, AitemBatchno, AitemUnit, AsupplierId});
    // A failed query looks the same to the caller as no match.
    if (!q) return 0;
    TQueryCloser closer(q.get());
    int n = 0;
    while (q->next()) {
        // The post-increment makes the test true for the first row alone, yet counts each one:
        // with three matches the id comes from the first and the result is 3.
        if (n++ == 0 && AInventoryId) *AInventoryId = q->value(0).toString();
    }
    return n;
}

bool Ttb_pss_inventoryDao::QueryinventoryByDrug_id(const QString& drug_id)
{
    // LIMIT 1 lets the server stop at the first match, which is enough for a yes or no.
    return DataVisit()->ShowRecordCount(QStringLiteral("SELECT 1 FROM tb_pss_inventory WHERE item_id = ? LIMIT 1"), 1,
                                        {drug_id}) > 0;
}

int Ttb_pss_inventoryDao::Add(const Ttb_pss_inventoryEntity& e)
{
    return pss::AddEntity(kTable, e, QStringLiteral("function Ttb_pss_inventoryDao.Add "));
}

int Ttb_pss_inventoryDao::UpdateInventoryNum(const Ttb_pss_inventoryEntity& e, const QString& Ainventory_id)
{
    // Differs from UpdateCheckNum only in the name used for logging.
    return addToRow(e, Ainventory_id, QStringLiteral("function Ttb_pss_inventoryDao.UpdateInventoryNum  format "));
}

int Ttb_pss_inventoryDao::UpdateCheckNum(const Ttb_pss_inventoryEntity& e, const QString& Ainventory_id)
{
    return addToRow(e, Ainventory_id, QStringLiteral("function Ttb_pss_inventoryDao.UpdateCheckNum  format "));
}
