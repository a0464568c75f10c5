/*
 * Lists the rows of a dictionary or of a caller's statement at a form's control and puts the
 * chosen name into it. Both Show methods end in open(), which stores the control's object name in
 * edt2, places the panel, loads the rows into fdqry1 and filters them. Keys and mouse moves pass
 * through eventFilter, which switches the focus between search line and grid and leads to
 * chooseCurrent or clearControl. These look the control up anew by its name, and the panel hides
 * when they finish or when the focus leaves it.
 */
#include "uDictSearchPanel.h"

#include "CommUiStyle.h"
#include "uIDataVisit.h"
#include "ufrm_dict_retrieval_general.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Sets the text a control shows: an edit's text, an editable combo box's
// edit text, or the "text" property of any other control.
void setControlText(QWidget* w, const QString& text)
{
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (combo->isEditable())
            combo->setEditText(text);
        else
            combo->setCurrentIndex(combo->findText(text));
        return;
    }
    w->setProperty("text", text);
}

} // namespace

TDictSearchPanel::TDictSearchPanel(QWidget* form)
    : TDictSearchPanel(form, TDictPanelOptions())
{
}

TDictSearchPanel::TDictSearchPanel(QWidget* form, const TDictPanelOptions& options)
    : QFrame(form)
    , m_form(form)
    , m_options(options)
{
    setObjectName(QStringLiteral("pnl_search"));
    setFrameShape(QFrame::Box);
    setAttribute(Qt::WA_StyledBackground, true);
    SetHouseRole(this, "whiteForm");

    edt1 = new QLineEdit(this);
    edt1->setObjectName(QStringLiteral("edt1"));
    StyleEdit(edt1);
    if (m_options.maxLength > 0)
        edt1->setMaxLength(m_options.maxLength);
    // textEdited reports typing only, so the setText below does not call this again. setText puts
    // the cursor at the end, hence its restoring: typing b between A and C gives ABC with the
    // cursor still after B.
    if (m_options.upperCase)
        connect(edt1, &QLineEdit::textEdited, this, [this](const QString& text) {
            const QString upper = text.toUpper();
            if (upper != text) {
                const int at = edt1->cursorPosition();
                edt1->setText(upper);
                edt1->setCursorPosition(at);
            }
        });
    edt2 = new QLineEdit(this);
    edt2->setObjectName(QStringLiteral("edt2"));
    edt2->setVisible(false);

    fdqry1 = new TDictRetrievalModel(this);
    fdqry1->setObjectName(QStringLiteral("fdqry1"));
    fdqry1->SetSearchFields({QStringLiteral("dict_code"), QStringLiteral("dict_name"), QStringLiteral("py_code"),
                             QStringLiteral("wb_code")});
    fdqry1->SetViewColumns({QStringLiteral("dict_name")}, {m_options.header});

    cxgrdbtblvw2 = new TDictGridView(this);
    cxgrdbtblvw2->setObjectName(QStringLiteral("cxgrdbtblvw2"));
    cxgrdbtblvw2->setModel(fdqry1);
    cxgrdbtblvw2->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxgrdbtblvw2->setSelectionMode(QAbstractItemView::SingleSelection);
    cxgrdbtblvw2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxgrdbtblvw2->horizontalHeader()->setVisible(!m_options.header.isEmpty());
    cxgrdbtblvw2->horizontalHeader()->setStretchLastSection(true);
    cxgrdbtblvw2->verticalHeader()->setVisible(false);
    cxgrdbtblvw2->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    cxgrdbtblvw2->verticalHeader()->setDefaultSectionSize(25);
    cxgrdbtblvw2->setFont(HouseFont());
    // Without tracking, the viewport reports moves only while a button is held, and eventFilter
    // could not focus the grid on hovering.
    cxgrdbtblvw2->viewport()->setMouseTracking(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(1, 1, 1, 1);
    root->setSpacing(0);
    root->addWidget(edt1);
    root->addWidget(cxgrdbtblvw2, 1);

    connect(edt1, &QLineEdit::textChanged, this, &TDictSearchPanel::filterChanged);
    connect(cxgrdbtblvw2, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            chooseCurrent();
    });
    connect(qApp, &QApplication::focusChanged, this, &TDictSearchPanel::focusChanged);
    edt1->installEventFilter(this);
    cxgrdbtblvw2->installEventFilter(this);
    cxgrdbtblvw2->viewport()->installEventFilter(this);
    hide();
}

void TDictSearchPanel::ShowDictPanel(const QString& controlName, const QString& dictType)
{
    open(controlName,
         QStringLiteral("SELECT dict_id, dict_name, dict_code, py_code, wb_code FROM tb_dict_basics "
                        "WHERE dict_type = ? AND is_usable = 1 ORDER BY sort"),
         {dictType});
}

void TDictSearchPanel::ShowSqlPanel(const QString& controlName, const QString& sql, const TSqlParams& params)
{
    open(controlName, sql, params);
}

void TDictSearchPanel::open(const QString& controlName, const QString& sql, const TSqlParams& params)
{
    // Control() reads the name from edt2, so it is stored before the panel is placed.
    edt2->setText(controlName);
    QWidget* control = Control();
    if (control)
        place(control);
    show();
    raise();
    edt1->clear();
    edt1->setFocus();
    // A failed query empties the list, so that rows of the previous control cannot be chosen for
    // this one.
    TQuery query;
    if (DataVisit()->ShowQuery(&query, sql, params))
        fdqry1->Load(query.Query());
    else
        fdqry1->Clear();   // the data layer logged why
    // Called directly because clear() emits textChanged only if there was text, and then before
    // the new rows were loaded.
    filterChanged(edt1->text());
}

void TDictSearchPanel::place(QWidget* control)
{
    if (!m_form)
        return;
    // Under the control (or over it), as wide as it; its height unless that
    // passes the form's bottom, or down to the form's bottom.
    const QPoint at = control->mapTo(m_form.data(), QPoint(0, m_options.over ? 0 : control->height()));
    // In a form 600 high, a panel starting at 125 keeps its 300. Starting at 425 it would end at
    // 725, so it gets 600 - 425 - 10 = 165. A start at 595 gives -5, which qMax raises to 0.
    int height = m_options.height;
    if (height <= 0 || at.y() + height > m_form->height())
        height = m_form->height() - at.y() - m_options.bottomMargin;
    setGeometry(at.x(), at.y(), control->width(), qMax(height, 0));
}

void TDictSearchPanel::HidePanel()
{
    hide();
}

QWidget* TDictSearchPanel::Control() const
{
    if (!m_form || edt2->text().isEmpty())
        return nullptr;
    // The search covers nested children too, so the object name must be unique within the form.
    return m_form->findChild<QWidget*>(edt2->text());
}

QVariant TDictSearchPanel::CurrentValue(const QString& field) const
{
    return fdqry1->Value(cxgrdbtblvw2->currentIndex().row(), field);
}

void TDictSearchPanel::filterChanged(const QString& text)
{
    // The first match becomes current at each change, so Enter in the search line takes it without
    // a visit to the grid.
    fdqry1->SetFilterText(text.trimmed());
    if (fdqry1->rowCount() > 0)
        cxgrdbtblvw2->setCurrentIndex(fdqry1->index(0, 0));
}

void TDictSearchPanel::focusGrid()
{
    cxgrdbtblvw2->setFocus();
    if (!cxgrdbtblvw2->currentIndex().isValid() && fdqry1->rowCount() > 0)
        cxgrdbtblvw2->setCurrentIndex(fdqry1->index(0, 0));
}

void TDictSearchPanel::chooseCurrent()
{
    if (!cxgrdbtblvw2->currentIndex().isValid())
        return;   // nothing listed: nothing to take
    // Copied, because a RowChosen handler may open the panel for another control, which rewrites
    // edt2.
    const QString control = edt2->text();
    dict_code = CurrentValue(QStringLiteral("dict_code")).toString().trimmed();
    dict_name = CurrentValue(QStringLiteral("dict_name")).toString().trimmed();
    // A handler may destroy the form and the panel with it; after that no member may be touched.
    QPointer<TDictSearchPanel> self(this);
    emit RowChosen(control);
    if (!self)
        return;
    if (QWidget* w = Control()) {
        setControlText(w, dict_name);
        w->setFocus();
    }
    hide();
}

void TDictSearchPanel::clearControl()
{
    dict_code.clear();
    dict_name.clear();
    if (QWidget* w = Control()) {
        setControlText(w, QString());
        w->setFocus();
    }
    hide();
    // Unlike RowChosen, sent last: handlers find the control already emptied and the panel hidden.
    emit ControlCleared(edt2->text());
}

// now is null when the whole application loses the focus; the panel then stays open.
void TDictSearchPanel::focusChanged(QWidget* old, QWidget* now)
{
    // Leaving the panel hides it.
    if (isVisible() && now && now != this && !isAncestorOf(now))
        hide();
}

bool TDictSearchPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == edt1) {
            switch (key) {
            case Qt::Key_Up:
            case Qt::Key_Down:
                // The first arrow press only moves the focus and keeps a valid current row; the
                // next one reaches the grid.
                focusGrid();
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                chooseCurrent();
                // Returning true keeps Enter from the dialog, where it could press the default
                // button.
                return true;
            case Qt::Key_Backspace:
            case Qt::Key_Delete:
                // With backspaceClears the key empties the served control and leaves the search
                // text alone; without it, the key edits the search text as usual.
                if (!m_options.backspaceClears)
                    break;
                clearControl();
                return true;
            default:
                break;
            }
        } else if (watched == cxgrdbtblvw2) {
            switch (key) {
            case Qt::Key_Up:
            case Qt::Key_Down:
                break;   // the grid moves its current row
            case Qt::Key_Return:
            case Qt::Key_Enter:
                chooseCurrent();
                return true;
            default:
                // The key itself is consumed: it brings the focus back to the search line but
                // types nothing there.
                edt1->setFocus();
                return true;
            }
        }
    } else if ((event->type() == QEvent::MouseMove ||
                (event->type() == QEvent::Leave && m_options.focusGridOnLeave)) &&
               watched == cxgrdbtblvw2->viewport()) {
        if (!cxgrdbtblvw2->hasFocus() && isVisible())
            cxgrdbtblvw2->setFocus();
    }
    return QFrame::eventFilter(watched, event);
}
