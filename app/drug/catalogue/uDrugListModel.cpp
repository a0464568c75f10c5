/*
 * Filters the catalogue rows by a typed text without scanning all of them at each keystroke.
 * setRows builds a lower-case search text per row and an index from each UTF-16 unit to the rows
 * holding it; setFilter then picks the cheapest source of candidates. The outcome is m_shown, a
 * list of indexes into m_rows, and the view methods read rows only through it. Those indexes, like
 * the ones in m_recent and m_unitRows, are valid only until the next setRows.
 */
#include "uDrugListModel.h"

#include <QStringMatcher>

TDrugListModel::TDrugListModel(const QStringList& headers, QObject* parent)
    : QAbstractTableModel(parent)
    , m_headers(headers)
{
}

void TDrugListModel::setRows(std::vector<TRow> rows)
{
    beginResetModel();
    m_recent.clear();
    m_rows = std::move(rows);
    m_unitRows.assign(0x10000, {});
    // Remembers the last row entered for each unit, so a letter repeated within a row is listed
    // once: "aab" in row 3 adds 3 once under a and once under b.
    std::vector<int> lastRow(0x10000, -1);
    for (int i = 0; i < int(m_rows.size()); ++i) {
        TRow& r = m_rows[i];
        // The separator between the cells stops a match from running across them: cells "ab" and
        // "cd" are not found by "bc".
        r.haystack = r.cells.join(QChar(u'\x1f')).toLower();
        for (const QChar c : std::as_const(r.haystack)) {
            const ushort u = c.unicode();
            if (lastRow[u] != i) {
                lastRow[u] = i;
                m_unitRows[u].push_back(i);
            }
        }
    }
    m_shown.clear();
    // The filter is set aside and cleared because setFilter returns at once for an unchanged text;
    // it is applied again after this reset has ended, as setFilter starts its own.
    const QString needle = m_filter;
    m_filter.clear();
    m_shown.resize(m_rows.size());
    for (int i = 0; i < int(m_rows.size()); ++i)
        m_shown[i] = i;
    endResetModel();
    if (!needle.isEmpty())
        setFilter(needle);
}

void TDrugListModel::setFilter(const QString& text)
{
    const QString needle = text.trimmed().toLower();
    if (needle == m_filter)
        return;
    beginResetModel();
    std::vector<int> next;
    if (const auto hit = m_recent.constFind(needle); hit != m_recent.constEnd()) {
        next = *hit;
    } else if (needle.isEmpty()) {
        next.resize(m_rows.size());
        for (int i = 0; i < int(m_rows.size()); ++i)
            next[i] = i;
    } else {
        // A longer text can only narrow the rows shown now.
        const bool narrowing = !m_filter.isEmpty() && needle.contains(m_filter);
        const QStringMatcher matcher(needle);
        if (narrowing) {
            for (int i : m_shown)
                if (matcher.indexIn(m_rows[i].haystack) >= 0)
                    next.push_back(i);
        } else {
            // A matching row must hold each unit of the text, so the shortest of their row lists
            // misses none. If "a" is in 900 rows and "x" in 12, "ax" tests just 12.
            const std::vector<int>* rarest = nullptr;
            for (const QChar c : needle) {
                const std::vector<int>& rows = m_unitRows[c.unicode()];
                if (!rarest || rows.size() < rarest->size())
                    rarest = &rows;
            }
            // For a single unit the index is already the exact answer, so no text needs searching.
            if (needle.size() == 1) {
                next = *rarest;
            } else {
                for (int i : *rarest)
                    if (matcher.indexIn(m_rows[i].haystack) >= 0)
                        next.push_back(i);
            }
        }
        // Keeps the memory bounded: at 32 remembered texts the store starts afresh.
        if (m_recent.size() >= 32)
            m_recent.clear();
        m_recent.insert(needle, next);
    }
    m_shown = std::move(next);
    m_filter = needle;
    endResetModel();
}

// The pointer stays good until the next setRows; a row outside the shown range gives null.
const TDrugListModel::TRow* TDrugListModel::rowAt(int shownRow) const
{
    return shownRow >= 0 && shownRow < int(m_shown.size()) ? &m_rows[m_shown[shownRow]] : nullptr;
}

int TDrugListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

int TDrugListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_headers.size();
}

QVariant TDrugListModel::data(const QModelIndex& index, int role) const
{
    const TRow* r = rowAt(index.row());
    if (!r || index.column() < 0 || index.column() >= r->cells.size())
        return {};
    if (role == Qt::DisplayRole)
        return r->cells[index.column()];
    if (role == Qt::ToolTipRole && index.column() < r->tips.size() && !r->tips[index.column()].isEmpty())
        return r->tips[index.column()];
    return {};
}

QVariant TDrugListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}
