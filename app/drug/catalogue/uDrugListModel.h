#pragma once
// The catalogue page's rows as its grid shows them, with the find panel's
// filter: a row passes when one of its shown texts contains the typed text
// (any case). Each row keeps its drug_id and its row in the list query.
#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <QHash>

#include <vector>

class TDrugListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDrugListModel(const QStringList& headers, QObject* parent = nullptr);

    struct TRow {
        QStringList cells;
        QStringList tips;     // the whole text of a cut cell (else empty)
        QString drugId;
        int queryRow = -1;
        QString haystack;     // the shown texts in lower case
    };

    void setRows(std::vector<TRow> rows);
    // Narrows to the rows containing the text; an empty text shows all.
    void setFilter(const QString& text);
    const TRow* rowAt(int shownRow) const;
    int totalRows() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList m_headers;
    std::vector<TRow> m_rows;
    std::vector<int> m_shown;
    QString m_filter;
    // The rows of the texts filtered lately (cleared with the rows): erasing
    // back to an earlier text scans nothing.
    QHash<QString, std::vector<int>> m_recent;
    // For each UTF-16 unit, the rows whose texts hold it, in order: a new
    // text scans only the rows of its rarest character.
    std::vector<std::vector<int>> m_unitRows;
};
