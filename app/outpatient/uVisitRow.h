#pragma once
// One row of a visit or prescription table as the data-access objects see
// it: the entity's columns in table order, each with the rule that decides
// the value bound for it, and the reading of a result row back into the
// entity by column name.
//
// Rules of the written value:
//   Unchanged  the text as it is; an empty text stays empty
//   EmptyNull  an empty text is NULL
//   Birthday   NULL when empty or "1899-12-30", else the text
//   Typed      date-times as "yyyy-MM-dd hh:mm:ss" (an unset one is the
//              zero date-time 1899-12-30 00:00:00, never NULL), money as a
//              fixed-point decimal, integers as numbers
#include "uDecimal.h"
#include "uIDataVisit.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

namespace visitrow {

enum class TRule { Unchanged, EmptyNull, Birthday, Typed };

template <class E>
using TMember = std::variant<QString E::*, QDateTime E::*, TDecimal E::*, int E::*, qint8 E::*>;

template <class E>
struct TField {
    const char* name;
    TRule rule;
    TMember<E> member;
};

// 1899-12-30 00:00:00, the system's "no date".
QDateTime ZeroDateTime();
// "yyyy-MM-dd hh:mm:ss" of the local clock.
QString NowText();

QVariant BindText(const QString& v, TRule rule);
QVariant BindDateTime(const QDateTime& v);
// The text form of a column value: date-times "yyyy-MM-dd hh:mm:ss", dates
// "yyyy-MM-dd", NULL the empty text.
QString ColumnText(const QVariant& v);
QDateTime ColumnDateTime(const QVariant& v); // NULL: the zero date-time
TDecimal ColumnMoney(const QVariant& v);     // NULL: 0
int ColumnInt(const QVariant& v);            // NULL: 0

// Column names and bound values of one write, in statement order.
class TColumnValues {
public:
    void add(const QString& column, const QVariant& value) { m_items.emplace_back(column, value); }
    // Replaces the value of a column already added.
    void set(const QString& column, const QVariant& value);
    void remove(const QString& column);
    QString InsertSql(const QString& table) const;
    // UPDATE table SET ... WHERE keyColumn = ? (the key is the last value).
    QString UpdateSql(const QString& table, const QString& keyColumn) const;
    TSqlParams Values() const;

private:
    std::vector<std::pair<QString, QVariant>> m_items;
};

template <class E>
QVariant BindField(const E& e, const TField<E>& f)
{
    return std::visit(
        [&](auto m) -> QVariant {
            using T = std::remove_cvref_t<decltype(e.*m)>;
            if constexpr (std::is_same_v<T, QString>) return BindText(e.*m, f.rule);
            else if constexpr (std::is_same_v<T, QDateTime>) return BindDateTime(e.*m);
            else if constexpr (std::is_same_v<T, TDecimal>) return QVariant::fromValue(e.*m);
            else return QVariant(int(e.*m));
        },
        f.member);
}

template <class E>
void ReadField(E& e, const TField<E>& f, const QVariant& v)
{
    std::visit(
        [&](auto m) {
            using T = std::remove_cvref_t<decltype(e.*m)>;
            if constexpr (std::is_same_v<T, QString>) e.*m = ColumnText(v);
            else if constexpr (std::is_same_v<T, QDateTime>) e.*m = ColumnDateTime(v);
            else if constexpr (std::is_same_v<T, TDecimal>) e.*m = ColumnMoney(v);
            else e.*m = T(ColumnInt(v));
        },
        f.member);
}

// Every column of the entity but the excluded ones, with its bound value.
template <class E>
TColumnValues ValuesOf(const E& e, const std::vector<TField<E>>& fields, const QStringList& exclude)
{
    TColumnValues cv;
    for (const TField<E>& f : fields) {
        const QString n = QString::fromLatin1(f.name);
        if (!exclude.contains(n)) cv.add(n, BindField(e, f));
    }
    return cv;
}

// True when column is one of the entity's columns.
template <class E>
bool HasColumn(const std::vector<TField<E>>& fields, const QString& column)
{
    for (const TField<E>& f : fields)
        if (column == QLatin1String(f.name)) return true;
    return false;
}

// Position of every column of the entity in the result; throws
// std::runtime_error naming a column the result lacks. Best asked before
// the first row: the record of a query standing on a row carries every
// value of that row, each converted once more.
std::vector<int> ColumnIndexes(const TQuery& q, const std::vector<const char*>& names);
// The same positions with -1 for a column the result lacks (no throw).
std::vector<int> FindColumns(const TQuery& q, const std::vector<const char*>& names);
// at, unless one of its columns is missing (-1): std::runtime_error naming it.
const std::vector<int>& RequireColumns(const std::vector<int>& at, const std::vector<const char*>& names);

// One entity from the current row of the result.
template <class E>
std::unique_ptr<E> ReadRow(const TQuery& q, const std::vector<TField<E>>& fields, const std::vector<int>& at)
{
    auto e = std::make_unique<E>();
    for (size_t i = 0; i < fields.size(); ++i) ReadField(*e, fields[i], q.value(at[i]));
    return e;
}

template <class E>
std::vector<const char*> NamesOf(const std::vector<TField<E>>& fields)
{
    std::vector<const char*> out;
    for (const TField<E>& f : fields) out.push_back(f.name);
    return out;
}

// Closes the query on every path out of a scope.
class TQueryCloser {
public:
    explicit TQueryCloser(TQuery* q) : m_q(q) {}
    ~TQueryCloser() { DataVisit()->CloseDataSet(m_q); }
    TQueryCloser(const TQueryCloser&) = delete;
    TQueryCloser& operator=(const TQueryCloser&) = delete;
private:
    TQuery* m_q;
};

// The first row of the statement as an entity, or none (no row, or the
// query could not be opened). The statement is logged at DEBUG.
template <class E>
std::unique_ptr<E> QueryOne(const QString& sql, const TSqlParams& params, const std::vector<TField<E>>& fields)
{
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(sql, 1, params);
    if (!q) return nullptr;
    TQueryCloser closer(q.get());
    const std::vector<const char*> names = NamesOf(fields);
    const std::vector<int> at = FindColumns(*q, names); // before the row: names only
    if (!q->next()) return nullptr;
    return ReadRow(*q, fields, RequireColumns(at, names));
}

template <class E>
using TEntityList = std::vector<std::unique_ptr<E>>;

// Every row of the statement, or none (no row, or no query).
template <class E>
std::unique_ptr<TEntityList<E>> QueryList(const QString& sql, const TSqlParams& params,
                                          const std::vector<TField<E>>& fields)
{
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(sql, 1, params);
    if (!q) return nullptr;
    TQueryCloser closer(q.get());
    const std::vector<const char*> names = NamesOf(fields);
    const std::vector<int> found = FindColumns(*q, names); // before the rows: names only
    if (!q->next()) return nullptr;
    const std::vector<int>& at = RequireColumns(found, names);
    auto list = std::make_unique<TEntityList<E>>();
    do list->push_back(ReadRow(*q, fields, at));
    while (q->next());
    return list;
}

// The named column of the row whose key column equals key, as text; empty
// when there is no row, the query fails, or column is not one of the
// entity's columns (refused and logged under logName).
template <class E>
QString QueryColumn(const QString& table, const QString& keyColumn, const QString& key, const QString& column,
                    const std::vector<TField<E>>& fields, const QString& logName);

QString QueryColumnText(const QString& table, const QString& keyColumn, const QString& key, const QString& column,
                        bool known, const QString& logName);

template <class E>
QString QueryColumn(const QString& table, const QString& keyColumn, const QString& key, const QString& column,
                    const std::vector<TField<E>>& fields, const QString& logName)
{
    return QueryColumnText(table, keyColumn, key, column, HasColumn(fields, column), logName);
}

void LogWriteFailure(const QString& logName, const QString& message);

// Runs a journaled write; a failure to build it (an exception) is logged as
// "<logName> <message>" and gives -1.
template <class Build>
int Write(const QString& logName, bool UseTrans, Build build)
{
    QString sql;
    TSqlParams values;
    try {
        build(&sql, &values);
    } catch (const std::exception& ex) {
        LogWriteFailure(logName, QString::fromUtf8(ex.what()));
        return -1;
    }
    return DataVisit()->ExecuteSQL(sql, UseTrans, true, values);
}

} // namespace visitrow

namespace visitrow {

// INSERT of every column but the excluded ones; adjust may change values.
template <class E, class Adjust>
int AddRow(const QString& table, const E& e, const QStringList& exclude, const QString& logName, bool UseTrans,
           Adjust adjust)
{
    return Write(logName, UseTrans, [&](QString* sql, TSqlParams* values) {
        TColumnValues cv = ValuesOf(e, E::Fields(), exclude);
        adjust(cv);
        *sql = cv.InsertSql(table);
        *values = cv.Values();
    });
}

// UPDATE of every column but the excluded ones of the row whose key column
// equals key; adjust may change values.
template <class E, class Adjust>
int UpdateRow(const QString& table, const E& e, const QString& keyColumn, const QString& key,
              const QStringList& exclude, const QString& logName, bool UseTrans, Adjust adjust)
{
    return Write(logName, UseTrans, [&](QString* sql, TSqlParams* values) {
        TColumnValues cv = ValuesOf(e, E::Fields(), exclude);
        adjust(cv);
        *sql = cv.UpdateSql(table, keyColumn);
        *values = cv.Values();
        values->append(key);
    });
}

inline void NoAdjust(TColumnValues&) {}

} // namespace visitrow
