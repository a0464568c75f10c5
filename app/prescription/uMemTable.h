#pragma once
// An in-memory table (the editors' working tables): the structure and rows
// copied from a query, changed in memory, shown by a grid through the view
// columns. Values are kept as the database gave them or as the editor set
// them.
#include <QAbstractTableModel>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QSqlQuery;

class TMemTable : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TMemTable(QObject* parent = nullptr);

    // The query's columns and every row of it (the table is opened).
    void CopyFrom(QSqlQuery& query);
    bool Active() const { return m_active; }
    // Removes the rows; the structure stays.
    void EmptyDataSet();
    // Removes rows and structure.
    void Close();

    int RecordCount() const { return int(m_rows.size()); }
    const QStringList& Fields() const { return m_fields; }
    // Position of a column (names compared without regard to case); -1 when none.
    int FieldIndex(const QString& field) const;
    // A column of a row; invalid for a row or column that does not exist.
    QVariant Value(int row, const QString& field) const;
    // Throws std::out_of_range for a row or column that does not exist.
    void SetValue(int row, const QString& field, const QVariant& value);
    // A new row of NULLs at the end; its position.
    int AppendRow();
    void DeleteRow(int row);

    // The grid's columns: column names and headers. Columns named in
    // moneyFields are shown with two places, those in numberFields in their
    // shortest form (3, 12.5).
    void SetViewColumns(const QStringList& fields, const QStringList& headers, const QStringList& moneyFields = {},
                        const QStringList& numberFields = {});

    // The field shown in a grid column; empty for a column that does not exist.
    QString ViewField(int column) const { return m_viewFields.value(column); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList m_fields;
    QVector<QVector<QVariant>> m_rows;
    bool m_active = false;
    QStringList m_viewFields;
    QStringList m_headers;
    QStringList m_money;
    QStringList m_numbers;
};
