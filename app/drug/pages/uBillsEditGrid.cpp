/*
 * An editable grid for bill lines, held as text in memory. A table model keeps each row's values
 * by field name and shows some of them as columns; a view moves between cells on Enter and Tab; a
 * delegate opens a line editor and hands accepted text back to the model; a footer paints texts
 * under the columns. A user's edit runs from the editor through setModelData and setData to
 * SetText, and is then announced by EditValueChanged. View, delegate and footer read their column
 * settings from the one table, so columns should be set after the grid is built, since it applies
 * widths on a model reset.
 */
#include "uBillsEditGrid.h"

#include "CommUiStyle.h"

#include <QAction>
#include <QDate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollBar>

// The loop reads the member because the parameter has already been moved from. A field named twice
// resolves to its later position.
TBillsMemTable::TBillsMemTable(QStringList fields, QObject* parent)
    : QAbstractTableModel(parent)
    , m_fields(std::move(fields))
{
    for (int i = 0; i < m_fields.size(); ++i) m_at.insert(m_fields[i], i);
}

void TBillsMemTable::SetColumns(QVector<TBillsGridColumn> columns)
{
    beginResetModel();
    m_columns = std::move(columns);
    endResetModel();
}

// Gives the position among the columns, not among the stored fields. A field that is stored
// without a column gives -1, and callers use that to tell the two apart.
int TBillsMemTable::ColumnOf(const QString& field) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].field == field) return i;
    return -1;
}

// Values under an unknown field name are dropped, and fields not given stay empty. Returns the new
// row's number, which is the row count before the insert.
int TBillsMemTable::AppendRow(const QHash<QString, QString>& values)
{
    QVector<QString> row(m_fields.size());
    for (auto it = values.begin(); it != values.end(); ++it) {
        const int at = m_at.value(it.key(), -1);
        if (at >= 0) row[at] = it.value();
    }
    const int n = Rows();
    beginInsertRows({}, n, n);
    m_rows.push_back(std::move(row));
    endInsertRows();
    return n;
}

void TBillsMemTable::RemoveRow(int row)
{
    if (row < 0 || row >= Rows()) return;
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

void TBillsMemTable::Clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

QString TBillsMemTable::Text(int row, const QString& field) const
{
    const int at = m_at.value(field, -1);
    // An unknown field and a row out of range both read as empty text, so a caller cannot tell
    // them from an empty cell.
    if (row < 0 || row >= Rows() || at < 0) return {};
    return m_rows[size_t(row)][at];
}

TDecimal TBillsMemTable::Dec(int row, const QString& field) const { return TDecimal::fromString(Text(row, field)); }

// Writes without EditValueChanged, so a handler of that signal can fill in other fields of the row
// through here without setting itself off again.
void TBillsMemTable::SetText(int row, const QString& field, const QString& value)
{
    const int at = m_at.value(field, -1);
    if (row < 0 || row >= Rows() || at < 0) return;
    m_rows[size_t(row)][at] = value;
    const int c = ColumnOf(field);
    // A field without a column has no cell of its own to refresh. The whole row is reported as
    // changed instead, since CellLook may draw the row's cells from that field.
    if (c >= 0) emit dataChanged(index(row, c), index(row, c));
    else if (!m_columns.isEmpty()) emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

int TBillsMemTable::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Rows(); }
int TBillsMemTable::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

// Only the display goes through here; the stored text stays as it was and is what the editor gets.
// Text that does not parse as a number is shown as it stands, so a bad value remains visible. A
// check column gives no text because its box is drawn from the check state.
QString TBillsMemTable::Shown(const TBillsGridColumn& c, const QString& value)
{
    if (value.trimmed().isEmpty()) return {};
    bool ok = false;
    const TDecimal d = TDecimal::fromString(value, &ok);
    switch (c.kind) {
    case TBillsGridColumn::Money: return ok ? d.toDisplay() : value;
    case TBillsGridColumn::Whole: return ok ? d.toString(0) : value;
    case TBillsGridColumn::Check: return {};
    default: return value;
    }
}

// Brings a typed date to yyyy-MM-dd: "24-3-5" becomes "2024-03-05", and "2024-3-5 10:20" loses its
// time. Text of another form, or an impossible day such as "2024-02-30", comes back merely
// trimmed, so the result is not certain to be a date.
QString TBillsMemTable::NormalDate(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{2}|\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ T].*)?$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return text.trimmed();
    int y = m.captured(1).toInt();
    if (m.captured(1).size() == 2) y += 2000;
    const QDate d(y, m.captured(2).toInt(), m.captured(3).toInt());
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : text.trimmed();
}

QVariant TBillsMemTable::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= Rows() || index.column() >= m_columns.size()) return {};
    const TBillsGridColumn& c = m_columns[index.column()];
    const QString v = Text(index.row(), c.field);
    switch (role) {
    case Qt::DisplayRole: return Shown(c, v);
    case Qt::EditRole: return v;
    case Qt::CheckStateRole:
        // Anything but an exact "Y", including empty text, counts as unchecked.
        if (c.kind == TBillsGridColumn::Check) return v == QLatin1String("Y") ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        if (c.kind == TBillsGridColumn::Money || c.kind == TBillsGridColumn::Whole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (c.kind == TBillsGridColumn::Check) return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return CellLook ? CellLook(index.row(), index.column(), role) : QVariant();
    }
}

// The path of the user's own changes. A tick is stored as "Y" or "N", a date is normalised and
// other text is trimmed. The signal comes after the write, so its handler already reads the new
// value.
bool TBillsMemTable::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= Rows()) return false;
    const TBillsGridColumn& c = m_columns[index.column()];
    QString text;
    if (role == Qt::CheckStateRole && c.kind == TBillsGridColumn::Check)
        text = value.toInt() == Qt::Checked ? QStringLiteral("Y") : QStringLiteral("N");
    else if (role == Qt::EditRole)
        text = c.kind == TBillsGridColumn::Date ? NormalDate(value.toString()) : value.toString().trimmed();
    else
        return false;
    SetText(index.row(), c.field, text);
    emit EditValueChanged(index.row(), c.field);
    return true;
}

Qt::ItemFlags TBillsMemTable::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.column() >= m_columns.size()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const TBillsGridColumn& c = m_columns[index.column()];
    // A check column can be ticked whatever its editable setting says, and it never opens a text
    // editor.
    if (c.kind == TBillsGridColumn::Check) f |= Qt::ItemIsUserCheckable;
    else if (c.editable) f |= Qt::ItemIsEditable;
    return f;
}

QVariant TBillsMemTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= m_columns.size()) return {};
    return m_columns[section].caption;
}

// ---------------------------------------------------------------------------

TBillsGridDelegate::TBillsGridDelegate(TBillsMemTable* table, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_table(table)
{
}

QWidget* TBillsGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const TBillsGridColumn& c = m_table->Columns().at(index.column());
    auto* e = new QLineEdit(parent);
    e->setObjectName(QStringLiteral("edt_") + c.field);
    e->setFrame(false);
    if (!c.mask.isEmpty())
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(c.mask), e));
    if (c.maxLength > 0) e->setMaxLength(c.maxLength);
    if (c.kind == TBillsGridColumn::Date) {
        QAction* a = e->addAction(e->style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
        a->setObjectName(QStringLiteral("btn_calendar"));
        // The index is kept as a persistent one because rows may be added or removed while the
        // editor is open; a plain index could then point at another row. The cast is needed
        // because this method is const and the signal is not.
        const QPersistentModelIndex at(index);
        connect(a, &QAction::triggered, this, [this, at] { emit const_cast<TBillsGridDelegate*>(this)->CalendarButtonClicked(at); });
    }
    return e;
}

void TBillsGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* e = qobject_cast<QLineEdit*>(editor)) e->setText(index.data(Qt::EditRole).toString());
}

void TBillsGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* e = qobject_cast<QLineEdit*>(editor);
    if (!e) return;
    // A text the mask does not accept whole is not taken: the cell keeps
    // what it had (an empty cell stays empty).
    QString t = e->text();
    int pos = 0;
    // Empty text skips the mask, so a cell can be cleared even where the mask would refuse an
    // empty entry.
    if (e->validator() && !t.isEmpty() && e->validator()->validate(t, pos) != QValidator::Acceptable) return;
    // Leaving an editor without a change must not reach setData, which would emit EditValueChanged
    // for it.
    if (t == index.data(Qt::EditRole).toString()) return;
    model->setData(index, t, Qt::EditRole);
}

// ---------------------------------------------------------------------------

TBillsGrid::TBillsGrid(TBillsMemTable* table, QWidget* parent)
    : QTableView(parent)
    , m_table(table)
    , m_delegate(new TBillsGridDelegate(table, this))
{
    setModel(table);
    setItemDelegate(m_delegate);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::DoubleClicked);
    // With this on, the view passes Tab to keyPressEvent before the focus can leave the grid.
    setTabKeyNavigation(true);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(28);
    horizontalHeader()->setStretchLastSection(true);
    setFont(HouseFont());
    setStyleSheet(QStringLiteral("QTableView { background: white; selection-background-color: rgb(0,120,215); "
                                 "selection-color: white; gridline-color: #e3e3e3; }"));
    // Connected after setModel, so the headers have taken in the new columns before widths are set
    // on them. Clear also resets the model, so widths the user has dragged go back to the column
    // settings then.
    connect(table, &QAbstractItemModel::modelReset, this, [this] {
        for (int i = 0; i < m_table->Columns().size(); ++i) {
            setColumnHidden(i, m_table->Columns()[i].hidden);
            setColumnWidth(i, m_table->Columns()[i].width);
        }
    });
}

// Lists the visible columns in the order seen on screen, by their model numbers. With columns
// dragged to the order 2, 0, 1 and column 0 hidden, the result is 2, 1.
QList<int> TBillsGrid::ShownColumns() const
{
    QList<int> out;
    for (int v = 0; v < horizontalHeader()->count(); ++v) {
        const int c = horizontalHeader()->logicalIndex(v);
        if (!isColumnHidden(c)) out << c;
    }
    return out;
}

// Moves one visible column to the right. At the last column Enter stays put, while Tab goes on to
// the next row that is not hidden, or stays if there is none.
void TBillsGrid::MoveNext(bool tab)
{
    const QModelIndex cur = currentIndex();
    if (!cur.isValid()) return;
    const QList<int> shown = ShownColumns();
    const int at = int(shown.indexOf(cur.column()));
    if (at < 0) return;
    if (at + 1 < shown.size()) {
        setCurrentIndex(m_table->index(cur.row(), shown[at + 1]));
        return;
    }
    if (!tab) return;
    // The last column: Tab goes on to the next row's first column.
    int next = cur.row() + 1;
    while (next < m_table->Rows() && isRowHidden(next)) ++next;
    if (next < m_table->Rows()) setCurrentIndex(m_table->index(next, shown.first()));
}

// Writes the text of an editor still open into the table; until then the table holds the old
// value. The base closeEditor is called by name so that the override below neither moves the
// current cell nor takes the focus.
void TBillsGrid::CommitOpenEdit()
{
    if (state() != EditingState) return;
    if (QWidget* w = indexWidget(currentIndex())) {
        commitData(w);
        QTableView::closeEditor(w, QAbstractItemDelegate::NoHint);
    }
}

void TBillsGrid::keyPressEvent(QKeyEvent* e)
{
    // Emitted before the key is acted on, so a handler still finds the cell the key was pressed
    // in.
    emit KeyDown(e->key());
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (state() != EditingState) {
            MoveNext(false);
            return;
        }
        break;
    case Qt::Key_Tab:
        if (state() != EditingState) {
            MoveNext(true);
            return;
        }
        break;
    default:
        break;
    }
    QTableView::keyPressEvent(e);
}

void TBillsGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The edit ends; Enter (SubmitModelCache) and Tab (EditNextItem) then
    // move as they do outside an editor.
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    // Other hints, such as those of Escape and Shift+Tab, end the edit without a move.
    if (hint == QAbstractItemDelegate::EditNextItem) MoveNext(true);
    else if (hint == QAbstractItemDelegate::SubmitModelCache) MoveNext(false);
    setFocus();
}

// ---------------------------------------------------------------------------

TBillsGridFooter::TBillsGridFooter(TBillsGrid* grid, QWidget* parent)
    : QFrame(parent)
    , m_grid(grid)
{
    setObjectName(QStringLiteral("pnl_footer"));
    setFixedHeight(28);
    setFont(HouseFont());
    setStyleSheet(QStringLiteral("#pnl_footer { background: white; border-top: 1px solid #e3e3e3; }"));
    auto repaint = [this] { update(); };
    // The texts are placed from the header's live geometry, so a resized, moved or scrolled column
    // calls for a repaint.
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, repaint);
    connect(grid->horizontalHeader(), &QHeaderView::sectionMoved, this, repaint);
    connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
}

// Replaces the whole set, keyed by field name; a field left out loses its text.
void TBillsGridFooter::SetTexts(const QHash<QString, QString>& texts)
{
    m_texts = texts;
    update();
}

void TBillsGridFooter::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    QPainter p(this);
    p.setPen(housestyle::TextColor);
    // The viewport's left edge in the footer's own coordinates. Both x() values are relative to a
    // parent, so the sum holds only while grid and footer share one. With both at 10 and a frame
    // of 1, it is 1 + 10 - 10 = 1.
    const int left = m_grid->viewport()->mapTo(m_grid, QPoint(0, 0)).x() + m_grid->x() - x();
    for (auto it = m_texts.begin(); it != m_texts.end(); ++it) {
        const int c = m_grid->Table()->ColumnOf(it.key());
        if (c < 0 || m_grid->isColumnHidden(c)) continue;
        // The section position already allows for scrolling: a column at 300 scrolled by 50 gives
        // 250. With left at 1 and a width of 100, the text gets x 255 and width 92, a margin of 4
        // on each side.
        const int x0 = left + m_grid->horizontalHeader()->sectionViewportPosition(c);
        const QRect r(x0 + 4, 0, m_grid->columnWidth(c) - 8, height());
        const TBillsGridColumn& col = m_grid->Table()->Columns()[c];
        const bool right = col.kind == TBillsGridColumn::Money || col.kind == TBillsGridColumn::Whole;
        p.drawText(r, int(Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft)), it.value());
    }
}
