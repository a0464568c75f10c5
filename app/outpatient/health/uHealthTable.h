#pragma once
// The in-memory table that a health page shows in its grid: named columns,
// rows of values, a current row. The service fills it; the page reads and
// changes rows (the consent state of a report or record).
#include <QAbstractTableModel>
#include <QStringList>
#include <QHash>
#include <QVariant>

#include <functional>

class THealthTable : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit THealthTable(const QStringList& fields, QObject* parent = nullptr);

    QStringList Fields() const { return m_fields; }
    int FieldIndex(const QString& field) const { return int(m_fields.indexOf(field)); }

    // Opening keeps the columns; closing drops the rows.
    bool Active() const { return m_active; }
    void Open();
    void Close();
    void EmptyDataSet();

    // A fill or a scan: the grid is told once, at the end.
    void DisableControls();
    void EnableControls();

    // Appends a row (values by field name; other names ignored) and returns its index.
    int Append(const QVariantMap& values);
    int RecordCount() const { return int(m_rows.size()); }
    QVariant Value(int row, const QString& field) const;
    QString Text(int row, const QString& field) const { return Value(row, field).toString(); }
    bool SetValue(int row, const QString& field, const QVariant& value);

    // The current row, -1 when the table is empty.
    int RecNo() const { return m_recNo; }
    void First() { m_recNo = m_rows.isEmpty() ? -1 : 0; }
    // Moves to the row; false (nothing moved) when there is no such row.
    bool SetRecNo(int row);

    // How the grid shows a column: its caption, a check box ("是" ticked,
    // anything else not) instead of the text, or a text made from the value.
    void SetCaption(const QString& field, const QString& caption);
    void SetCheckField(const QString& field);
    void SetDisplay(const QString& field, std::function<QString(const QVariant&)> display);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList m_fields;
    QList<QVariantList> m_rows;
    bool m_active = false;
    int m_recNo = -1;
    int m_disabled = 0;
    QHash<int, QString> m_captions;
    QHash<int, std::function<QString(const QVariant&)>> m_display;
    int m_checkColumn = -1;
};
