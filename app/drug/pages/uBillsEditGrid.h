#pragma once
// The pieces the bill editors share: the in-memory line table behind their
// grids (values kept as the texts the user sees and types), the grid with
// the editors' Enter and Tab, the cell editors with their input masks and
// the footer that shows a column's sum.
#include "uDecimal.h"

#include <QAbstractTableModel>
#include <QFrame>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

class QCalendarWidget;

// A column of a grid over the line table.
struct TBillsGridColumn {
    enum Kind { Text, Check, Whole, Money, Date };
    QString caption;
    QString field;
    Kind kind = Text;
    bool editable = false;
    bool hidden = false;
    QString mask;      // a regular expression the typed text must match
    int maxLength = 0; // 0: no limit
    int width = 90;
};

// The line table: named fields, rows of texts. Numbers are kept as typed
// ("" blank), dates as "yyyy-MM-dd".
class TBillsMemTable : public QAbstractTableModel {
    Q_OBJECT
public:
    TBillsMemTable(QStringList fields, QObject* parent);

    void SetColumns(QVector<TBillsGridColumn> columns);
    const QVector<TBillsGridColumn>& Columns() const { return m_columns; }
    int ColumnOf(const QString& field) const;
    const QStringList& Fields() const { return m_fields; }

    int Rows() const { return int(m_rows.size()); }
    // A new row of those values (other fields blank); its index.
    int AppendRow(const QHash<QString, QString>& values);
    void RemoveRow(int row);
    void Clear();

    QString Text(int row, const QString& field) const;
    bool IsBlank(int row, const QString& field) const { return Text(row, field).trimmed().isEmpty(); }
    // The value as a decimal; 0 when blank or not a number.
    TDecimal Dec(int row, const QString& field) const;
    void SetText(int row, const QString& field, const QString& value);

    // How a cell is drawn (text, background, bold): the editors' colours.
    std::function<QVariant(int row, int column, int role)> CellLook;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The shown text of a value of a column kind: money "0.00", whole
    // numbers without places, blank stays blank.
    static QString Shown(const TBillsGridColumn& c, const QString& value);
    // A typed date ("27-3-5", "2027-03-05") as "yyyy-MM-dd"; the text as it
    // is when it is no date.
    static QString NormalDate(const QString& text);

signals:
    // After the user changed a cell (cxgrdbtblvw_*EditValueChanged).
    void EditValueChanged(int row, const QString& field);

private:
    QStringList m_fields;
    QHash<QString, int> m_at;
    QVector<TBillsGridColumn> m_columns;
    std::vector<QVector<QString>> m_rows;
};

// The cell editors: a line edit per editable column, limited by its mask
// and length; a date column's edit has a button that asks for the calendar.
class TBillsGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TBillsGridDelegate(TBillsMemTable* table, QObject* parent);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

signals:
    void CalendarButtonClicked(const QModelIndex& index);

private:
    TBillsMemTable* m_table;
};

// The editors' grid: whole rows selected (the focused row white on blue),
// rows neither inserted nor deleted by the user. Enter moves to the next
// column; Tab too, except in the last column, where it moves to the first
// column of the next row (nothing on the last row). Only editable cells
// take edits.
class TBillsGrid : public QTableView {
    Q_OBJECT
public:
    TBillsGrid(TBillsMemTable* table, QWidget* parent);
    TBillsMemTable* Table() const { return m_table; }
    TBillsGridDelegate* Delegate() const { return m_delegate; }
    // The visible columns in their order.
    QList<int> ShownColumns() const;
    // Moves the focus as Enter (false) or Tab (true) does.
    void MoveNext(bool tab);
    // Takes the value of an open cell editor and closes it.
    void CommitOpenEdit();

signals:
    void KeyDown(int key);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    TBillsMemTable* m_table;
    TBillsGridDelegate* m_delegate;
};

// The footer of a grid: texts drawn under columns (the sum under its
// column, "合 计(￥)" under the name), following the columns as they move.
class TBillsGridFooter : public QFrame {
    Q_OBJECT
public:
    explicit TBillsGridFooter(TBillsGrid* grid, QWidget* parent);
    // Texts by the field of the column they stand under.
    void SetTexts(const QHash<QString, QString>& texts);
    QString TextUnder(const QString& field) const { return m_texts.value(field); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TBillsGrid* m_grid;
    QHash<QString, QString> m_texts;
};
