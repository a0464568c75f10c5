/*
 * Turns entity fields into bound SQL values for writing, and result columns back into entity
 * fields for reading. On a write the Bind functions give each field its value and TColumnValues
 * keeps the name and value pairs; the statement text and the value list both come from that one
 * ordered list, so each ? meets its own value. On a read the column positions are looked up by
 * name once and reused for the rows. A missing date-time is 1899-12-30 00:00:00 on both sides, not
 * NULL.
 */
#include "uVisitRow.h"

#include "uILogger.h"

#include <QHash>
#include <QSqlRecord>

namespace visitrow {

namespace {
// Without an AP marker Qt takes hh as the 24-hour clock, so 3 pm is written 15. Writing and
// parsing share this pattern, so what BindDateTime writes can be parsed by ColumnDateTime.
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
}

QDateTime ZeroDateTime()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0, 0));
}

QString NowText()
{
    return QDateTime::currentDateTime().toString(kDateTimeFormat);
}

QVariant BindText(const QString& v, TRule rule)
{
    switch (rule) {
    case TRule::EmptyNull:
        return v.isEmpty() ? QVariant() : QVariant(v);
    case TRule::Birthday:
        return v.isEmpty() || v == QLatin1String("1899-12-30") ? QVariant() : QVariant(v);
    default:
        // Typed on a text field also lands here and acts as Unchanged. Qt tells a null string from
        // an empty one, so a null one is replaced to be bound as empty text.
        return QVariant(v.isNull() ? QString(QLatin1String("")) : v);
    }
}

QVariant BindDateTime(const QDateTime& v)
{
    return (v.isValid() ? v : ZeroDateTime()).toString(kDateTimeFormat);
}

QString ColumnText(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return QString(QLatin1String(""));
    // Dates are formatted here because QVariant::toString would give the ISO form, with a T
    // between date and time.
    switch (v.metaType().id()) {
    case QMetaType::QDateTime: return v.toDateTime().toString(kDateTimeFormat);
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    default: return v.toString();
    }
}

QDateTime ColumnDateTime(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return ZeroDateTime();
    if (v.metaType().id() == QMetaType::QDateTime) return v.toDateTime();
    const QDateTime t = QDateTime::fromString(v.toString(), kDateTimeFormat);
    return t.isValid() ? t : ZeroDateTime();
}

TDecimal ColumnMoney(const QVariant& v)
{
    return TDecimal::fromVariant(v);
}

int ColumnInt(const QVariant& v)
{
    return v.isNull() ? 0 : v.toInt();
}

void TColumnValues::set(const QString& column, const QVariant& value)
{
    // An unknown column throws instead of being ignored; inside AddRow or UpdateRow, Write catches
    // that, logs it and returns -1, and no statement runs.
    for (auto& item : m_items)
        if (item.first == column) {
            item.second = value;
            return;
        }
    throw std::logic_error("no such column in the write: " + column.toStdString());
}

void TColumnValues::remove(const QString& column)
{
    std::erase_if(m_items, [&](const auto& item) { return item.first == column; });
}

QString TColumnValues::InsertSql(const QString& table) const
{
    QStringList names;
    for (const auto& item : m_items) names << item.first;
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table, names.join(QStringLiteral(", ")), QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
}

QString TColumnValues::UpdateSql(const QString& table, const QString& keyColumn) const
{
    QStringList sets;
    for (const auto& item : m_items) sets << item.first + QStringLiteral(" = ?");
    // Columns a and b with key id give "a = ?, b = ?" and then "id = ?": three marks, while
    // Values() returns two. The caller must append the key last, as UpdateRow does.
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(table, sets.join(QStringLiteral(", ")), keyColumn);
}

TSqlParams TColumnValues::Values() const
{
    TSqlParams out;
    out.reserve(qsizetype(m_items.size()));
    for (const auto& item : m_items) out << item.second;
    return out;
}

std::vector<int> FindColumns(const TQuery& q, const std::vector<const char*>& names)
{
    // The result's names are hashed once: QSqlRecord::indexOf walks (and
    // copies) the fields for every name asked, which for the hundred
    // columns of a drug row cost more than reading the row. Matching stays
    // that of indexOf: case-insensitive, the first column of a name wins,
    // and a "table.column" name is left to indexOf.
    const QSqlRecord r = q.record();
    const int count = r.count();
    QHash<QString, int> byName;
    byName.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString key = r.fieldName(i).toCaseFolded();
        if (!byName.contains(key)) byName.insert(key, i);
    }
    std::vector<int> at;
    at.reserve(names.size());
    for (const char* n : names) {
        const QString name = QString::fromLatin1(n);
        const auto found = byName.constFind(name.toCaseFolded());
        at.push_back(found != byName.cend() ? found.value() : r.indexOf(name));
    }
    return at;
}

const std::vector<int>& RequireColumns(const std::vector<int>& at, const std::vector<const char*>& names)
{
    for (size_t i = 0; i < at.size() && i < names.size(); ++i)
        if (at[i] < 0) throw std::runtime_error(std::string("the result has no column ") + names[i]);
    return at;
}

std::vector<int> ColumnIndexes(const TQuery& q, const std::vector<const char*>& names)
{
    // RequireColumns returns a reference to its argument, here a temporary; returning by value
    // copies it before the temporary dies.
    return RequireColumns(FindColumns(q, names), names);
}

QString QueryColumnText(const QString& table, const QString& keyColumn, const QString& key, const QString& column,
                        bool known, const QString& logName)
{
    if (!known) {
        Logger()->Error(logName + QStringLiteral(" 不是表 ") + table + QStringLiteral(" 的列：") + column);
        return {};
    }
    // The server's own text of the value: date-times "yyyy-MM-dd hh:mm:ss",
    // decimals with their four places.
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT CAST(%1 AS CHAR) FROM %2 WHERE %3 = ? LIMIT 1").arg(column, table, keyColumn), 1, {key});
    if (!q) return {};
    // Declared after q, so it is destroyed first and closes the query while the object still
    // exists.
    TQueryCloser closer(q.get());
    return q->next() ? ColumnText(q->value(0)) : QString();
}

void LogWriteFailure(const QString& logName, const QString& message)
{
    Logger()->Error(logName + message);
}

} // namespace visitrow
