/*
 * Keeps a page's rows in memory and serves them to a Qt view. A row holds one value per entry of
 * m_fields, so a column number is the position of the field name, and captions, display functions
 * and the check box are kept by that number. Changes are signalled one at a time unless
 * DisableControls has opened a model reset, which the matching EnableControls closes.
 */
#include "uHealthTable.h"

THealthTable::THealthTable(const QStringList& fields, QObject* parent) : QAbstractTableModel(parent), m_fields(fields) {}

void THealthTable::Open()
{
    m_active = true;
}

void THealthTable::Close()
{
    EmptyDataSet();
    m_active = false;
}

void THealthTable::EmptyDataSet()
{
    if (!m_disabled)
        beginResetModel();
    // Within DisableControls the reset is already open, so the rows go without a second one.
    m_rows.clear();
    m_recNo = -1;
    if (!m_disabled)
        endResetModel();
}

void THealthTable::DisableControls()
{
    // Calls nest: two DisableControls need two EnableControls, and only the outermost pair begins
    // and ends the reset.
    if (m_disabled++ == 0)
        beginResetModel();
}

void THealthTable::EnableControls()
{
    if (m_disabled > 0 && --m_disabled == 0)
        endResetModel();
}

int THealthTable::Append(const QVariantMap& values)
{
    QVariantList row;
    row.reserve(m_fields.size());
    // A field missing from values still gets an invalid QVariant, which keeps the row as wide as
    // m_fields; Value and data index it without checking the row's own width.
    for (const QString& f : m_fields) row << values.value(f);
    const int at = int(m_rows.size());
    if (!m_disabled)
        beginInsertRows(QModelIndex(), at, at);
    m_rows << row;
    m_recNo = at;
    if (!m_disabled)
        endInsertRows();
    return at;
}

QVariant THealthTable::Value(int row, const QString& field) const
{
    const int c = FieldIndex(field);
    if (row < 0 || row >= m_rows.size() || c < 0)
        return QVariant();
    return m_rows.at(row).at(c);
}

bool THealthTable::SetValue(int row, const QString& field, const QVariant& value)
{
    const int c = FieldIndex(field);
    if (row < 0 || row >= m_rows.size() || c < 0)
        return false;
    m_rows[row][c] = value;
    if (!m_disabled)
        emit dataChanged(index(row, c), index(row, c));
    return true;
}

int THealthTable::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int THealthTable::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

bool THealthTable::SetRecNo(int row)
{
    if (row < 0 || row >= m_rows.size())
        return false;
    m_recNo = row;
    return true;
}

void THealthTable::SetCaption(const QString& field, const QString& caption)
{
    if (FieldIndex(field) >= 0)
        m_captions.insert(FieldIndex(field), caption);
}

void THealthTable::SetCheckField(const QString& field)
{
    // An unknown name gives -1, which matches no column, so the check box is switched off.
    m_checkColumn = FieldIndex(field);
}

void THealthTable::SetDisplay(const QString& field, std::function<QString(const QVariant&)> display)
{
    if (FieldIndex(field) >= 0)
        m_display.insert(FieldIndex(field), std::move(display));
}

QVariant THealthTable::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const QVariant& v = m_rows.at(index.row()).at(index.column());
    if (index.column() == m_checkColumn) {
        if (role == Qt::CheckStateRole)
            return v.toString() == QStringLiteral("是") ? Qt::Checked : Qt::Unchecked;
        // Text is withheld for the check column, so the view draws the box alone; the stored value
        // stays readable through EditRole.
        if (role == Qt::EditRole)
            return v;
        return QVariant();
    }
    if (role == Qt::DisplayRole) {
        const auto it = m_display.constFind(index.column());
        return it != m_display.constEnd() ? QVariant((*it)(v)) : v;
    }
    if (role == Qt::EditRole)
        return v;
    return QVariant();
}

QVariant THealthTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_fields.size())
        return m_captions.value(section, m_fields.at(section));
    return QAbstractTableModel::headerData(section, orientation, role);
}
