/*
 * Reads and writes rows of tb_current_list through the shared data access object, with values
 * bound by position. Add and Update build their SQL from one column list and one value list that
 * run in parallel, so both statements cover the same changeable columns. Empty texts become NULL
 * on writing, and NULL becomes an empty text on reading. A failed lookup shows as ok being false,
 * a write that throws as -1 with a log entry.
 */
#include "utb_current_listDao.h"

#include "uIDataVisit.h"
#include "uILogger.h"

#include <exception>

namespace {

// Empty texts are written as NULL.
QVariant text(const QString& v)
{
    return v.isEmpty() ? QVariant() : QVariant(v);
}

// Hands the decimal over as its own type inside the variant; nothing here turns it into a double
// or a text.
QVariant amount(const TDecimal& v)
{
    return QVariant::fromValue(v);
}

// Every column but tcl_id and create_time, in table order, with its value.
TSqlParams changeableValues(const Ttb_current_listEntity& e)
{
    // The order must match kChangeableColumns entry by entry, because the placeholders carry no
    // names. A column added to one list only would shift values into the wrong columns or break
    // the placeholder count.
    return {amount(e.balance), text(e.channel), text(e.channel_name), text(e.deal_time),
            text(e.depositor_id), text(e.depositor_type), text(e.direction), text(e.institution_code),
            text(e.institution_id), text(e.institution_name), amount(e.integral), text(e.is_usable),
            text(e.order_no), text(e.remark), text(e.source), text(e.deal_type), text(e.deal_channel),
            text(e.cost_name), text(e.item_name), text(e.operator_Name)};
}

const char* const kChangeableColumns[] = {
    "balance", "channel", "channel_name", "deal_time", "depositor_id", "depositor_type", "direction",
    "institution_code", "institution_id", "institution_name", "integral", "is_usable", "order_no", "remark",
    "source", "deal_type", "deal_channel", "cost_name", "item_name", "operator_Name",
};

// The counterpart of text(): a column written as NULL comes back as an empty string.
QString str(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

} // namespace

// The value indexes 0 to 21 below follow the order of the SELECT list, so a change there must be
// repeated in the assignments.
Ttb_current_listLookup Ttb_current_listDao::QueryByorder_no(const QString& AOrderNo, const QString& ADirection)
{
    auto q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT tcl_id, balance, channel, channel_name, create_time, deal_time, depositor_id, "
                       "depositor_type, direction, institution_code, institution_id, institution_name, integral, "
                       "is_usable, order_no, remark, source, deal_type, deal_channel, cost_name, item_name, "
                       "operator_Name FROM tb_current_list WHERE order_no = ? AND direction = ? LIMIT 1"),
        0, {AOrderNo, ADirection});
    Ttb_current_listLookup result;
    if (!q)
        return result;
    // From here on a null row means that no record matched, not that the query failed.
    result.ok = true;
    std::unique_ptr<Ttb_current_listEntity>& e = result.row;
    if (q->next()) {
        e = std::make_unique<Ttb_current_listEntity>();
        e->tcl_id = str(q->value(0));
        e->balance = TDecimal::fromVariant(q->value(1));
        e->channel = str(q->value(2));
        e->channel_name = str(q->value(3));
        e->create_time = str(q->value(4));
        e->deal_time = str(q->value(5));
        e->depositor_id = str(q->value(6));
        e->depositor_type = str(q->value(7));
        e->direction = str(q->value(8));
        e->institution_code = str(q->value(9));
        e->institution_id = str(q->value(10));
        e->institution_name = str(q->value(11));
        e->integral = TDecimal::fromVariant(q->value(12));
        e->is_usable = str(q->value(13));
        e->order_no = str(q->value(14));
        e->remark = str(q->value(15));
        e->source = str(q->value(16));
        e->deal_type = str(q->value(17));
        e->deal_channel = str(q->value(18));
        e->cost_name = str(q->value(19));
        e->item_name = str(q->value(20));
        e->operator_Name = str(q->value(21));
    }
    DataVisit()->CloseDataSet(q.get());
    return result;
}

int Ttb_current_listDao::Add(const Ttb_current_listEntity& e, bool UseTrans)
{
    try {
        QStringList columns{QStringLiteral("tcl_id"), QStringLiteral("create_time")};
        for (const char* c : kChangeableColumns)
            columns << QString::fromLatin1(c);
        // These two values come first because their columns open the list; with the 20 changeable
        // ones that makes 22 columns and 22 question marks.
        TSqlParams values{text(e.tcl_id), text(e.create_time)};
        values += changeableValues(e);
        const QString sql = QStringLiteral("INSERT INTO tb_current_list (%1) VALUES (%2)")
                                .arg(columns.join(QStringLiteral(", ")),
                                     QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
        return DataVisit()->ExecuteSQL(sql, UseTrans, true, values);
    } catch (const std::exception& ex) {
        // Exceptions end here, so callers see failure only through the result -1.
        Logger()->Error(QStringLiteral("function Ttb_current_listDao.Add ") + QString::fromUtf8(ex.what()));
        return -1;
    }
}

// The row is chosen by Atcl_id alone; the tcl_id inside the entity is ignored. Every changeable
// column is overwritten and empty texts become NULL, so the entity should be filled completely
// beforehand.
int Ttb_current_listDao::Update(const Ttb_current_listEntity& e, const QString& Atcl_id, bool UseTrans)
{
    try {
        QStringList assignments;
        for (const char* c : kChangeableColumns)
            assignments << QString::fromLatin1(c) + QStringLiteral(" = ?");
        TSqlParams values = changeableValues(e);
        // The key goes last, as the 21st value, because its placeholder stands in the WHERE clause
        // after the 20 assignments.
        values << Atcl_id;
        const QString sql = QStringLiteral("UPDATE tb_current_list SET %1 WHERE tcl_id = ?")
                                .arg(assignments.join(QStringLiteral(", ")));
        return DataVisit()->ExecuteSQL(sql, UseTrans, true, values);
    } catch (const std::exception& ex) {
        Logger()->Error(QStringLiteral("function Ttb_current_listDao.Update ") + QString::fromUtf8(ex.what()));
        return -1;
    }
}
