/*
 * Runs a modal-style lookup: an SQL statement from the caller fills an in-memory table, typing
 * narrows it, and the picked row ends up in js_code, js_name and js_id. The first show calls
 * prepare, which sets the columns and then openList, so the caller's settings must be in place
 * before that. The model keeps every loaded row and a list of the row numbers that pass the
 * filter, and the view sees only that list. Each change of the search text goes through
 * filterChanged, which resets the model and puts the current row back on the first match.
 */
#include "ufrm_dict_retrieval_general.h"

#include "CommUiStyle.h"
#include "uIDataVisit.h"
#include "uILogger.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Separates the four searched fields of a row, so that a text never matches
// across two of them. It cannot be typed into the search box.
const QChar kKeySeparator(0x1F);

// The two fixed columns take 440 of the form's initial 485 pixels; the third and fourth widths are
// added to the form only when those columns are shown.
const int kCodeWidth = 120;
const int kNameWidth = 320;
const int kThirdWidth = 120;
const int kFourthWidth = 240;

} // namespace

// ---- model -----------------------------------------------------------------

TDictRetrievalModel::TDictRetrievalModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

// The query must be executed and still stand before its first row, because the loop starts with
// next(). Field names come from the record and not from a row, so an empty result still leaves
// HasField usable.
void TDictRetrievalModel::Load(QSqlQuery& query)
{
    const QSqlRecord rec = query.record();
    QStringList fields;
    for (int i = 0; i < rec.count(); ++i)
        fields << rec.fieldName(i);
    QVector<QVariantList> rows;
    while (query.next()) {
        QVariantList row;
        row.reserve(fields.size());
        for (int i = 0; i < fields.size(); ++i)
            row << query.value(i);
        rows << row;
    }
    SetRows(fields, rows);
}

// Keeps the invariant that m_cells holds exactly m_rowCount times m_fields.size() entries. With 5
// fields, field 3 of loaded row 2 is at 2 * 5 + 3 = 13.
void TDictRetrievalModel::SetRows(const QStringList& fields, const QVector<QVariantList>& rows)
{
    beginResetModel();
    m_fields = fields;
    m_rowCount = rows.size();
    m_cells.clear();
    m_cells.reserve(m_rowCount * fields.size());
    // A row that is too short is padded with invalid values and surplus cells are dropped;
    // otherwise every later row would be shifted.
    for (const QVariantList& r : rows)
        for (int i = 0; i < fields.size(); ++i)
            m_cells << (i < r.size() ? r[i] : QVariant());
    // The old indexes belong to the previous field list, so the shown columns are looked up again
    // by name.
    m_viewFields.clear();
    for (const QString& f : m_viewFieldNames)
        m_viewFields << fieldIndex(f);
    // The order matters: applyFilter reads one key for each loaded row, so the keys must match the
    // new rows first.
    rebuildKeys();
    applyFilter();
    endResetModel();
}

// Drops rows and fields only; the view columns, search fields and filter text stay and apply to
// the next load.
void TDictRetrievalModel::Clear()
{
    SetRows({}, {});
}

// May be called before any rows are loaded. The names then resolve to -1, and SetRows resolves
// them again because they are kept in m_viewFieldNames.
void TDictRetrievalModel::SetViewColumns(const QStringList& fields, const QStringList& headers)
{
    beginResetModel();
    m_viewFieldNames = fields;
    m_headers = headers;
    m_viewFields.clear();
    for (const QString& f : fields)
        m_viewFields << fieldIndex(f);
    endResetModel();
}

// Ignores case, since the caller's statement decides how the names are written. If two columns
// share a name, the first one wins.
int TDictRetrievalModel::fieldIndex(const QString& field) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TDictRetrievalModel::HasField(const QString& field) const
{
    return fieldIndex(field) >= 0;
}

void TDictRetrievalModel::SetSearchFields(const QStringList& fields)
{
    beginResetModel();
    m_searchFields = fields;
    rebuildKeys();
    applyFilter();
    endResetModel();
}

// Joins the searched fields of each row into one upper-case string, so that a keystroke costs one
// contains() per row. A field absent from the result leaves its place empty but keeps its
// separator: code "a01", name "Flu", py "lg" and no wb give A01, FLU, LG and an empty part.
void TDictRetrievalModel::rebuildKeys()
{
    QVector<int> idx;
    for (const QString& f : m_searchFields)
        idx << fieldIndex(f);
    const int width = m_fields.size();
    m_keys.resize(m_rowCount);
    for (int r = 0; r < m_rowCount; ++r) {
        QString key;
        for (int k = 0; k < idx.size(); ++k) {
            if (k)
                key += kKeySeparator;
            if (idx[k] >= 0)
                key += m_cells[r * width + idx[k]].toString();
        }
        m_keys[r] = key.toUpper();
    }
}

// Collects loaded row numbers in ascending order, so filtering never reorders the list. If only
// rows 0 and 2 match, m_shown is {0, 2} and view row 1 means loaded row 2.
void TDictRetrievalModel::applyFilter()
{
    m_shown.clear();
    m_shown.reserve(m_rowCount);
    const QString needle = m_filter.toUpper();
    for (int r = 0; r < m_rowCount; ++r)
        if (needle.isEmpty() || m_keys[r].contains(needle))
            m_shown << r;
}

// The reset makes the view forget its current row, so whoever calls this has to select one again,
// as filterChanged does.
void TDictRetrievalModel::SetFilterText(const QString& text)
{
    beginResetModel();
    m_filter = text;
    applyFilter();
    endResetModel();
}

// A table has no child rows, so a valid parent must report 0; the same holds for columnCount.
int TDictRetrievalModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_shown.size();
}

int TDictRetrievalModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_viewFields.size();
}

QVariant TDictRetrievalModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown.size() || index.column() >= m_viewFields.size())
        return {};
    // The tooltip repeats the cell's value, which lets the user read a text that the column width
    // cuts off.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    // A shown column whose field is not in the result stays blank instead of reading a wrong cell.
    const int f = m_viewFields[index.column()];
    if (f < 0)
        return {};
    return m_cells[m_shown[index.row()] * m_fields.size() + f];
}

QVariant TDictRetrievalModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

// The row counts shown rows, not loaded ones, and goes through m_shown. The row -1 of an invalid
// index is accepted and yields an invalid value, which FieldValue and takeRow rely on.
QVariant TDictRetrievalModel::Value(int row, const QString& field) const
{
    const int f = fieldIndex(field);
    if (row < 0 || row >= m_shown.size() || f < 0)
        return {};
    return m_cells[m_shown[row] * m_fields.size() + f];
}

// ---- grid ------------------------------------------------------------------

TDictGridView::TDictGridView(QWidget* parent)
    : QTableView(parent)
{
}

// The base class paints first so that the hint lies on top. The hint appears both when nothing was
// loaded and when the filter leaves no row.
void TDictGridView::paintEvent(QPaintEvent* e)
{
    QTableView::paintEvent(e);
    if (model() && model()->rowCount() == 0 && !EmptyText.isEmpty()) {
        QPainter p(viewport());
        p.setPen(housestyle::TextColor);
        p.drawText(viewport()->rect().adjusted(0, 10, 0, 0), Qt::AlignHCenter | Qt::AlignTop, EmptyText);
    }
}

// ---- dialog ----------------------------------------------------------------

Tfrm_dict_retrieval_general::Tfrm_dict_retrieval_general(QWidget* parent)
    : TBorderlessDialog(parent)
{
    setObjectName(QStringLiteral("frm_dict_retrieval_general"));
    SetHouseRole(this, "whiteForm");
    resize(485, 593);

    auto* title = new TTitleBar(QStringLiteral("pnl_title"), this);
    lbl_title = title->Title();
    lbl_title->setText(QStringLiteral("常用药品查询"));
    btn_close = title->CloseButton();

    edt_js = new QLineEdit(this);
    edt_js->setObjectName(QStringLiteral("edt_js"));
    edt_js->setFixedHeight(37);
    edt_js->setAlignment(Qt::AlignCenter);

    fdqry_dict_diagnose = new TDictRetrievalModel(this);
    fdqry_dict_diagnose->setObjectName(QStringLiteral("fdqry_dict_diagnose"));
    // Columns 2 and 3 are placeholders, so that they already exist for the width and hiding calls
    // below; prepare fills them in.
    fdqry_dict_diagnose->SetViewColumns({QStringLiteral("js_code"), QStringLiteral("js_name"), QString(), QString()},
                                        {QStringLiteral("编码"), QStringLiteral("名称"), QString(), QString()});

    cxgrdbtblvwTasks = new TDictGridView(this);
    cxgrdbtblvwTasks->setObjectName(QStringLiteral("cxgrdbtblvwTasks"));
    cxgrdbtblvwTasks->EmptyText = QStringLiteral("<无相关数据，请在基础设置中维护常用药品信息>");
    // The model has to be set before the column calls, because the header has no sections to size
    // or hide until then.
    cxgrdbtblvwTasks->setModel(fdqry_dict_diagnose);
    cxgrdbtblvwTasks->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxgrdbtblvwTasks->setSelectionMode(QAbstractItemView::SingleSelection);
    cxgrdbtblvwTasks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxgrdbtblvwTasks->verticalHeader()->setVisible(false);
    cxgrdbtblvwTasks->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    cxgrdbtblvwTasks->verticalHeader()->setDefaultSectionSize(25);
    cxgrdbtblvwTasks->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    cxgrdbtblvwTasks->horizontalHeader()->setStretchLastSection(false);
    cxgrdbtblvwTasks->setColumnWidth(0, kCodeWidth);
    cxgrdbtblvwTasks->setColumnWidth(1, kNameWidth);
    cxgrdbtblvwTasks->setColumnWidth(2, kThirdWidth);
    cxgrdbtblvwTasks->setColumnWidth(3, kFourthWidth);
    cxgrdbtblvwTasks->setColumnHidden(2, true);
    cxgrdbtblvwTasks->setColumnHidden(3, true);
    cxgrdbtblvwTasks->setFont(HouseFont());

    auto* bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("pnl_bottom"));
    bottom->setFixedHeight(30);
    bottom->setAttribute(Qt::WA_StyledBackground, true);
    SetHouseRole(bottom, "bottomBar");
    lbl_info = new QLabel(QStringLiteral("查询提示：ESC键退出，上下光标选择，回车键确认"), bottom);
    lbl_info->setObjectName(QStringLiteral("lbl_info"));
    lbl_info->setFont(HouseFont());
    auto* bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(10, 0, 10, 0);
    bl->addWidget(lbl_info);
    bl->addStretch(1);
    TFormDragger::Attach(bottom);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(title);
    root->addWidget(edt_js);
    root->addWidget(cxgrdbtblvwTasks, 1);
    root->addWidget(bottom);

    connect(btn_close, &QToolButton::clicked, this, &Tfrm_dict_retrieval_general::CloseForm);
    // textEdited fires for user input only, so the setText inside does not call this handler
    // again, while textChanged still runs the filter. setText moves the cursor to the end, hence
    // the restore: typing b between A and C gives AbC with the cursor at 2, then ABC with the
    // cursor still at 2.
    connect(edt_js, &QLineEdit::textEdited, this, [this](const QString& t) {
        const QString up = t.toUpper();
        if (up != t) {
            const int pos = edt_js->cursorPosition();
            edt_js->setText(up);
            edt_js->setCursorPosition(pos);
        }
    });
    connect(edt_js, &QLineEdit::textChanged, this, &Tfrm_dict_retrieval_general::filterChanged);
    // A single click already stores the row but leaves the dialog open; a double click stores it
    // and closes.
    connect(cxgrdbtblvwTasks, &QAbstractItemView::clicked, this, [this]() {
        if (fdqry_dict_diagnose->rowCount() > 0)
            takeRow();
    });
    connect(cxgrdbtblvwTasks, &QAbstractItemView::doubleClicked, this, [this]() {
        if (fdqry_dict_diagnose->rowCount() > 0)
            takeRow();
        CloseForm();
    });
    edt_js->installEventFilter(this);
    cxgrdbtblvwTasks->installEventFilter(this);
    // Wheel events arrive at the viewport and not at the view itself, so the viewport needs the
    // filter as well.
    cxgrdbtblvwTasks->viewport()->installEventFilter(this);
}

// Reads the live current row, not the stored choice. Escape clears js_code but leaves the current
// row alone, so callers should test js_code before using this.
QVariant Tfrm_dict_retrieval_general::FieldValue(const QString& field) const
{
    return fdqry_dict_diagnose->Value(cxgrdbtblvwTasks->currentIndex().row(), field);
}

void Tfrm_dict_retrieval_general::showEvent(QShowEvent* e)
{
    TBorderlessDialog::showEvent(e);
    // The work waits for the first show because the caller sets the statement and captions after
    // construction. Showing the same dialog again keeps the loaded list and the widened form.
    if (!m_prepared) {
        m_prepared = true;
        prepare();
    }
    edt_js->setFocus();
}

void Tfrm_dict_retrieval_general::prepare()
{
    StyleFormEdits(this);
    // The caption and field are references to the dialog's own members, so the array must not
    // outlive this call.
    struct Extra {
        int column, width;
        bool on;
        const QString &caption, &field;
    } extras[] = {{2, kThirdWidth, ts3_visble, ts3_caption, ts3_FieldName},
                  {3, kFourthWidth, ts4_visble, ts4_caption, ts4_FieldName}};
    QStringList fields{QStringLiteral("js_code"), QStringLiteral("js_name"), QString(), QString()};
    QStringList headers{QStringLiteral("编码"), QStringLiteral("名称"), QString(), QString()};
    int grow = 0;
    for (const Extra& x : extras) {
        // An extra column needs its flag, a caption and a field name; if one is missing, the
        // column stays hidden.
        const bool show = x.on && !x.caption.isEmpty() && !x.field.isEmpty();
        if (show) {
            fields[x.column] = x.field;
            headers[x.column] = x.caption;
            grow += x.width;
        }
    }
    fdqry_dict_diagnose->SetViewColumns(fields, headers);
    for (const Extra& x : extras) {
        cxgrdbtblvwTasks->setColumnHidden(x.column, fields[x.column].isEmpty());
        cxgrdbtblvwTasks->setColumnWidth(x.column, x.width);
    }
    // Widens the form by the shown extras: from 485 to 605 with the third column alone, or to 845
    // with both.
    if (grow)
        resize(width() + grow, height());
    openList();
}

// After the model reset there is no current row, so the first match is selected; with no match,
// none is current.
void Tfrm_dict_retrieval_general::filterChanged(const QString& text)
{
    fdqry_dict_diagnose->SetFilterText(text);
    if (fdqry_dict_diagnose->rowCount() > 0)
        cxgrdbtblvwTasks->setCurrentIndex(fdqry_dict_diagnose->index(0, 0));
}

// Enter in the search box only moves to the list, so picking takes a second Enter there. A row
// that is already current is kept.
void Tfrm_dict_retrieval_general::focusList()
{
    cxgrdbtblvwTasks->setFocus();
    if (!cxgrdbtblvwTasks->currentIndex().isValid() && fdqry_dict_diagnose->rowCount() > 0)
        cxgrdbtblvwTasks->setCurrentIndex(fdqry_dict_diagnose->index(0, 0));
}

// Copies the values as trimmed text, so they no longer depend on the model's rows. Without a
// current row all three become empty.
void Tfrm_dict_retrieval_general::takeRow()
{
    const int row = cxgrdbtblvwTasks->currentIndex().row();
    js_code = fdqry_dict_diagnose->Value(row, QStringLiteral("js_code")).toString().trimmed();
    js_name = fdqry_dict_diagnose->Value(row, QStringLiteral("js_name")).toString().trimmed();
    js_id = fdqry_dict_diagnose->Value(row, QStringLiteral("js_id")).toString().trimmed();
}

// An empty js_code tells the caller that nothing was chosen, so Escape must also undo a row stored
// by an earlier click.
void Tfrm_dict_retrieval_general::clearChoice()
{
    js_code.clear();
    js_name.clear();
    js_id.clear();
}

// Returning true consumes the key, so the search box or the list never acts on it; other keys go
// on to the base class.
bool Tfrm_dict_retrieval_general::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == edt_js) {
            switch (key) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Up:
            case Qt::Key_Down:
                focusList();
                return true;
            case Qt::Key_Escape:
                clearChoice();
                CloseForm();
                return true;
            default:
                break;
            }
        } else if (watched == cxgrdbtblvwTasks) {
            switch (key) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                takeRow();
                CloseForm();
                return true;
            case Qt::Key_Escape:
                clearChoice();
                CloseForm();
                return true;
            default:
                break;
            }
        }
    } else if (event->type() == QEvent::Wheel && watched == cxgrdbtblvwTasks->viewport()) {
        // Stores the current row without consuming the event, which then goes on to the base
        // class.
        if (fdqry_dict_diagnose->rowCount() > 0)
            takeRow();
    }
    return TBorderlessDialog::eventFilter(watched, event);
}

void Tfrm_dict_retrieval_general::openList()
{
    TQuery query;
    if (!DataVisit()->ShowQuery(&query, dict_sqlstr, dict_params)) {
        // The driver may give no error text, so a fixed message keeps the log line meaningful.
        QString why = query.Query().lastError().text();
        if (why.trimmed().isEmpty())
            why = QStringLiteral("the list could not be opened");
        Logger()->Debug(QStringLiteral("Tfrm_dict_retrieval_general FormShow ") + why);
        // Leaves an empty list, so the user sees the grid's hint instead of old rows.
        fdqry_dict_diagnose->Clear();
        return;
    }
    fdqry_dict_diagnose->Load(query.Query());
    // Load has already applied the filter, but its reset left no current row; this call selects
    // the first one.
    filterChanged(edt_js->text());
}
