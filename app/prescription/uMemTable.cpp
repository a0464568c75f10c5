/*
 * Holds a query result as rows of variants and serves it to a grid through Qt's model interface.
 * CopyFrom sets the structure and the rows, the editing methods change them, and SetViewColumns
 * separately chooses which columns the grid sees. Each change is announced through the matching
 * begin/end or dataChanged call, which attached views need to stay in step. The view settings
 * survive Close and a new CopyFrom.
 */
#include "uMemTable.h"

#include "uDecimal.h"
#include "uIDrugDao.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <stdexcept>

TMemTable::TMemTable(QObject* parent) : QAbstractTableModel(parent) {}

void TMemTable::CopyFrom(QSqlQuery& query)
{
    beginResetModel();
    m_fields.clear();
    m_rows.clear();
    // The columns are taken from the record before any row is read, so a result without rows still
    // gives a usable structure.
    const QSqlRecord rec = query.record();
    for (int i = 0; i < rec.count(); ++i) m_fields << rec.fieldName(i);
    if (query.isActive() && query.isSelect()) {
        // Steps back before the first row, so that rows the caller has already read from a
        // scrollable result are copied too.
        query.seek(-1);
        while (query.next()) {
            QVector<QVariant> row(rec.count());
            for (int i = 0; i < rec.count(); ++i) row[i] = query.value(i);
            m_rows.push_back(row);
        }
    }
    m_active = true;
    endResetModel();
}

void TMemTable::EmptyDataSet()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void TMemTable::Close()
{
    beginResetModel();
    m_rows.clear();
    m_fields.clear();
    m_active = false;
    endResetModel();
}

int TMemTable::FieldIndex(const QString& field) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(field, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant TMemTable::Value(int row, const QString& field) const
{
    const int c = FieldIndex(field);
    if (row < 0 || row >= m_rows.size() || c < 0) return {};
    return m_rows[row][c];
}

void TMemTable::SetValue(int row, const QString& field, const QVariant& value)
{
    const int c = FieldIndex(field);
    // Both checks come before the write, so a throwing call leaves the table unchanged.
    if (row < 0 || row >= m_rows.size()) throw std::out_of_range("no such row");
    if (c < 0) throw std::out_of_range(("no column " + field).toStdString());
    m_rows[row][c] = value;
    const int v = m_viewFields.indexOf(m_fields[c]);
    if (v >= 0) emit dataChanged(index(row, v), index(row, v));
}

int TMemTable::AppendRow()
{
    const int r = int(m_rows.size());
    beginInsertRows({}, r, r);
    // Sized to the column count, because Value and SetValue check a column against m_fields only
    // and then index the row directly.
    m_rows.push_back(QVector<QVariant>(m_fields.size()));
    endInsertRows();
    return r;
}

void TMemTable::DeleteRow(int row)
{
    if (row < 0 || row >= m_rows.size()) return;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

void TMemTable::SetViewColumns(const QStringList& fields, const QStringList& headers, const QStringList& moneyFields,
                               const QStringList& numberFields)
{
    beginResetModel();
    m_viewFields = fields;
    m_headers = headers;
    m_money = moneyFields;
    m_numbers = numberFields;
    endResetModel();
}

int TMemTable::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TMemTable::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_viewFields.size());
}

QVariant TMemTable::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const QString& f = m_viewFields.value(index.column());
    const QVariant v = Value(index.row(), f);
    // Tested before the number formats, so a NULL shows as an empty cell even in a money or number
    // column. A column named in both lists is shown as money.
    if (v.isNull()) return QString();
    if (m_money.contains(f)) return TDecimal::fromVariant(v).toDisplay();
    if (m_numbers.contains(f)) return DrugNumberText(TDecimal::fromVariant(v));
    return v.toString();
}

QVariant TMemTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return m_headers.value(section);
    return {};
}
