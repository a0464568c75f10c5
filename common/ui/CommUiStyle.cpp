/*
 * Gives widgets a common look through one application-wide style sheet whose selectors test two
 * dynamic properties, houseStyle for the kind of an editable control and houseRole for the part a
 * widget plays. The helpers for single controls make sure the sheet is installed, set the property
 * and polish the widget again so that the matching rule takes hold. The form helpers search a
 * container's children and pass the matching ones on, so controls must exist and have their echo
 * mode or editable flag set before the call.
 */
#include "CommUiStyle.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QStyle>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>
#include <QTimeEdit>

#include <functional>

namespace {

// The sheet parser skips this text as a comment; HouseStyleSheet puts it first and
// InstallHouseStyle searches for it to tell whether the sheet is already there.
const char* const kSheetMark = "/* clinic house style */";

// Alpha is written as a number from 0 to 255 like the other channels: DisabledFill gives
// rgba(222,222,224,150).
QString rgba(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// The rules every editable kind shares: fill, frame and text by state.
QString fieldRules(const QString& sel, const QColor& highlight)
{
    // Changes a copy, so the hover frame keeps the highlight as passed in. The disabled rule
    // stands last below so that it wins over a hover rule of equal weight.
    QColor focus = highlight;
    focus.setAlpha(220);
    // The focused field gets a frame twice as wide (the padding gives way,
    // so the text does not move): visible also where the highlight colour
    // is pale.
    return QStringLiteral(
               "%1 { background-color: %2; border: 1px solid %3; border-radius: 0px; padding: 1px; color: %4; }\n"
               "%1:hover { background-color: %2; border: 1px solid %5; }\n"
               "%1:focus { background-color: %2; border: 2px solid %6; padding: 0px; }\n"
               "%1:disabled { background-color: %7; border: 1px solid %3; padding: 1px; color: %4; }\n")
        .arg(sel, rgba(housestyle::FieldFill), rgba(housestyle::FrameColor), rgba(housestyle::TextColor),
             rgba(highlight), rgba(focus), rgba(housestyle::DisabledFill));
}

// The sheet must be installed and the property set before Repolish, because the attribute
// selectors are matched when the widget is polished.
void applyKind(QWidget* w, const char* kind)
{
    InstallHouseStyle();
    w->setProperty("houseStyle", QString::fromLatin1(kind));
    w->setFont(HouseFont());
    Repolish(w);
}

bool isPassword(const QLineEdit* e)
{
    return e->echoMode() == QLineEdit::Password || e->echoMode() == QLineEdit::PasswordEchoOnEdit;
}

// A line edit that is the text part of a combo box or spin box belongs to
// that control.
bool isInnerEdit(const QLineEdit* e)
{
    QWidget* p = e->parentWidget();
    return qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p);
}

// Walks the controls of a container from the last to the first.
template <class T>
void sweep(QWidget* container, const std::function<bool(T*)>& ofKind, const std::function<void(T*)>& style)
{
    if (!container)
        return;
    // findChildren searches all levels and returns a finished list, so a child that a styler
    // creates during the walk, such as the calendar made by StyleDateEdit, does not disturb the
    // iteration.
    const QList<T*> all = container->findChildren<T*>();
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        if (ofKind(*it))
            style(*it);
}

// QTimeEdit derives from QDateTimeEdit, so a search for the base class finds it too; it is left to
// StyleFormTimeEdits.
bool isDateKind(QDateTimeEdit* d) { return !qobject_cast<QTimeEdit*>(d); }

} // namespace

QString HouseStyleSheet()
{
    // The highlight colour is fixed into the text here; a later palette change does not reach a
    // sheet that is already installed.
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    QString s = QString::fromLatin1(kSheetMark) + QLatin1Char('\n');
    // Each name is the string a Style function passes to applyKind; a kind missing here would get
    // the font but no fill or frame.
    for (const char* kind : {"edit", "memo", "combo", "comboedit", "numeric", "date", "password", "time"}) {
        const QString k = QString::fromLatin1(kind);
        QString sel;
        if (k == QLatin1String("memo"))
            sel = QStringLiteral("QTextEdit[houseStyle=\"memo\"], QPlainTextEdit[houseStyle=\"memo\"]");
        else
            sel = QStringLiteral("*[houseStyle=\"%1\"]").arg(k);
        s += fieldRules(sel, highlight);
    }
    s += QStringLiteral("*[houseStyle=\"combo\"]::drop-down { width: 18px; border: none; }\n"
                        "*[houseStyle=\"comboedit\"]::drop-down { width: 18px; border: none; }\n");
    s += QStringLiteral("*[houseRole=\"form\"] { background-color: %1; }\n").arg(rgba(housestyle::FormBackground));
    s += QStringLiteral("QDialog[houseRole=\"whiteForm\"], QWidget[houseRole=\"whiteForm\"] { background-color: #FFFFFF; }\n");
    s += QStringLiteral("*[houseRole=\"titleBar\"], *[houseRole=\"bottomBar\"] { background-color: %1; border: none; }\n")
             .arg(rgba(housestyle::TitleBarFill));
    s += QStringLiteral("QLabel[houseRole=\"title\"] { color: %1; background: transparent; }\n")
             .arg(rgba(housestyle::TitleText));
    s += QStringLiteral("QToolButton[houseRole=\"closeGlyph\"] { border: none; background: transparent; color: %1; }\n"
                        "QToolButton[houseRole=\"closeGlyph\"]:hover { background-color: #E81123; color: #FFFFFF; }\n")
             .arg(rgba(housestyle::TitleText));
    // Buttons: the main one filled, the second one of a pair white with a
    // frame (是 and 否 are told apart at a glance); the keyboard focus draws
    // a dark frame on either.
    s += QStringLiteral("QPushButton[houseRole=\"button\"] { color: #FFFFFF; background-color: %1; border: 2px solid %1; "
                        "border-radius: 4px; }\n"
                        "QPushButton[houseRole=\"button\"]:hover { background-color: %2; border-color: %2; }\n"
                        "QPushButton[houseRole=\"button\"]:focus { border-color: %4; }\n"
                        "QPushButton[houseRole=\"button\"]:disabled { background-color: %3; border-color: %3; }\n")
             .arg(rgba(housestyle::ButtonFill), rgba(housestyle::ButtonHot), rgba(housestyle::FrameColor),
                  rgba(housestyle::FocusFrame));
    s += QStringLiteral("QPushButton[houseRole=\"secondaryButton\"] { color: %1; background-color: #FFFFFF; "
                        "border: 1px solid %2; border-radius: 4px; }\n"
                        "QPushButton[houseRole=\"secondaryButton\"]:hover { background-color: #EEF5FE; }\n"
                        "QPushButton[houseRole=\"secondaryButton\"]:focus { border: 2px solid %3; }\n"
                        "QPushButton[houseRole=\"secondaryButton\"]:disabled { color: %4; border-color: %4; }\n")
             .arg(rgba(housestyle::LinkText), rgba(housestyle::ButtonFill), rgba(housestyle::FocusFrame),
                  rgba(housestyle::FrameColor));
    // Links: flat, underlined, in the link colour; the focus underlines a frame.
    s += QStringLiteral("QPushButton[houseRole=\"link\"] { color: %1; background: transparent; border: 1px solid transparent; "
                        "text-decoration: underline; padding: 0px 2px; }\n"
                        "QPushButton[houseRole=\"link\"]:hover { color: %2; }\n"
                        "QPushButton[houseRole=\"link\"]:focus { border: 1px dotted %2; }\n")
             .arg(rgba(housestyle::LinkText), rgba(housestyle::FocusFrame));
    // Check boxes of a form: a visible frame around the one with the focus.
    s += QStringLiteral("QCheckBox[houseRole=\"check\"] { color: %1; padding: 1px; border: 1px solid transparent; }\n"
                        "QCheckBox[houseRole=\"check\"]:focus { border: 1px dotted %2; }\n")
             .arg(rgba(housestyle::TextColor), rgba(housestyle::FocusFrame));
    s += QStringLiteral("QLabel[houseRole=\"inputError\"] { color: #FFFFFF; background-color: %1; padding: 2px 6px; }\n")
             .arg(rgba(housestyle::InputErrorFill));
    s += QStringLiteral("QLabel[houseRole=\"success\"] { color: %1; background: transparent; padding: 2px 6px; }\n")
             .arg(rgba(housestyle::SuccessText));
    // Borderless dialogs: an edge against the window behind.
    s += QStringLiteral("QDialog[houseEdge=\"true\"] { border: 1px solid %1; }\n").arg(rgba(housestyle::DialogEdge));
    return s;
}

void InstallHouseStyle()
{
    // The search for the mark prevents a second copy. If other code replaces the application's
    // sheet, the next helper call finds no mark and installs the rules again.
    if (!qApp || qApp->styleSheet().contains(QLatin1String(kSheetMark)))
        return;
    qApp->setStyleSheet(qApp->styleSheet() + HouseStyleSheet());
}

QFont HouseFont()
{
    // A default QFont starts from the application font, so the flags are cleared to keep its bold
    // or underline from showing through.
    QFont f;
    // Families are tried in order; the first two are the Chinese and English names of the same
    // font, since a system may list it under either.
    f.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"),
                   QStringLiteral("WenQuanYi Micro Hei")});
    f.setPixelSize(13);
    f.setBold(false);
    f.setItalic(false);
    f.setUnderline(false);
    f.setStrikeOut(false);
    return f;
}

void SetHouseRole(QWidget* w, const char* role)
{
    InstallHouseStyle();
    w->setProperty("houseRole", QString::fromLatin1(role));
    Repolish(w);
}

// The row has no parent yet, so the caller must put it into a layout. Two buttons take 100 + 40 +
// 100 = 240 px between equal stretches.
QHBoxLayout* NewDialogButtonRow(std::initializer_list<QPushButton*> buttons, int bottom)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 10, 0, bottom);
    row->setSpacing(40);
    row->addStretch(1);
    for (QPushButton* b : buttons) {
        b->setFixedSize(100, 34);
        b->setFont(HouseFont());
        b->setAutoDefault(false);
        // Overwrites any role the button had; a caller that wants "secondaryButton" sets it after
        // this function returns.
        SetHouseRole(b, "button");
        row->addWidget(b);
    }
    row->addStretch(1);
    return row;
}

void Repolish(QWidget* w)
{
    // Qt does not match attribute selectors again when a dynamic property changes; dropping and
    // re-applying the style makes it do so, and update() schedules the repaint.
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

void StyleEdit(QLineEdit* e) { applyKind(e, "edit"); }
void StyleMemo(QWidget* memo) { applyKind(memo, "memo"); }
void StyleComboBox(QComboBox* c) { applyKind(c, "combo"); }
void StyleComboEdit(QComboBox* c) { applyKind(c, "comboedit"); }
void StyleNumericEdit(QAbstractSpinBox* s) { applyKind(s, "numeric"); }
void StylePasswordEdit(QLineEdit* e) { applyKind(e, "password"); }
void StyleTimeEdit(QTimeEdit* t) { applyKind(t, "time"); }

void StyleDateEdit(QDateTimeEdit* d)
{
    applyKind(d, "date");
    // The popup must be switched on first: calendarWidget() returns null without it, and also for
    // a field that shows no date sections.
    d->setCalendarPopup(true);
    if (QCalendarWidget* cal = d->calendarWidget()) {
        cal->setFixedSize(250, 200);
        cal->setFont(HouseFont());
    }
}

void StyleFormEdits(QWidget* form)
{
    // Text parts of combo and spin boxes are skipped, as a frame of their own would sit inside
    // their owner's frame.
    sweep<QLineEdit>(form, [](QLineEdit* e) { return !isPassword(e) && !isInnerEdit(e); }, StyleEdit);
}

void StyleFormPasswordEdits(QWidget* form)
{
    // Goes by the echo mode at the time of the call: a field switched to Password later keeps its
    // kind until it is styled again.
    sweep<QLineEdit>(form, [](QLineEdit* e) { return isPassword(e) && !isInnerEdit(e); }, StylePasswordEdit);
}

void StyleFormMemos(QWidget* form)
{
    sweep<QTextEdit>(form, [](QTextEdit*) { return true; }, [](QTextEdit* m) { StyleMemo(m); });
    sweep<QPlainTextEdit>(form, [](QPlainTextEdit*) { return true; }, [](QPlainTextEdit* m) { StyleMemo(m); });
}

void StyleFormComboBoxes(QWidget* form)
{
    sweep<QComboBox>(form, [](QComboBox* c) { return !c->isEditable(); }, StyleComboBox);
}

void StyleFormComboEdits(QWidget* form)
{
    sweep<QComboBox>(form, [](QComboBox* c) { return c->isEditable(); }, StyleComboEdit);
}

void StyleFormNumericEdits(QWidget* form)
{
    // QDateTimeEdit is a QAbstractSpinBox, so date and time fields turn up in this search and are
    // left to their own sweeps.
    sweep<QAbstractSpinBox>(form, [](QAbstractSpinBox* s) { return !qobject_cast<QDateTimeEdit*>(s); },
                            StyleNumericEdit);
}

void StyleFormDateEdits(QWidget* form)
{
    sweep<QDateTimeEdit>(form, isDateKind, StyleDateEdit);
}

void StyleFormTimeEdits(QWidget* form)
{
    sweep<QTimeEdit>(form, [](QTimeEdit*) { return true; }, StyleTimeEdit);
}

void StyleFrameDateEdits(QWidget* frame) { StyleFormDateEdits(frame); }
void StyleFrameTimeEdits(QWidget* frame) { StyleFormTimeEdits(frame); }

void StyleFormAll(QWidget* form)
{
    StyleFormEdits(form);
    StyleFormMemos(form);
    StyleFormComboBoxes(form);
    StyleFormComboEdits(form);
    StyleFormNumericEdits(form);
    StyleFormDateEdits(form);
    StyleFormPasswordEdits(form);
    StyleFormTimeEdits(form);
}

QString InputErrorHtml(const QString& Msg)
{
    // Escaping comes first and the line break is restored afterwards; the other order would escape
    // the restored break again. The match ignores case but needs the exact form, so a break
    // written with a slash shows as text.
    QString text = Msg.toHtmlEscaped();
    text.replace(QLatin1String("&lt;br&gt;"), QLatin1String("<br>"), Qt::CaseInsensitive);
    return QStringLiteral("<font color=white bgcolor=#4C6EEE>") + text + QStringLiteral("</font>");
}

void PrepareMessageLabel(QLabel* lbl)
{
    if (lbl->property("houseRole").toString() != QLatin1String("inputError"))
        SetHouseRole(lbl, "inputError");
    lbl->setFont(HouseFont());
    lbl->setTextFormat(Qt::RichText);
    lbl->setWordWrap(true);
    lbl->setAlignment(Qt::AlignCenter);
    // With a line spacing of 17 px this gives 2 * 17 + 6 = 40 px; the measure assumes the label
    // keeps HouseFont.
    const int twoLines = 2 * QFontMetrics(HouseFont()).lineSpacing() + 6;
    lbl->setMinimumHeight(twoLines);
    QSizePolicy sp = lbl->sizePolicy();
    sp.setRetainSizeWhenHidden(true);
    sp.setVerticalPolicy(QSizePolicy::Fixed);
    lbl->setSizePolicy(sp);
    lbl->setFixedHeight(twoLines);
}

void ShowInputError(QLabel* lbl, const QString& Msg)
{
    if (lbl->property("houseRole").toString() != QLatin1String("inputError"))
        SetHouseRole(lbl, "inputError");
    lbl->setTextFormat(Qt::RichText);
    lbl->setText(InputErrorHtml(Msg));
    lbl->setVisible(true);
}

void HideInputErrorOnEdit(QLabel* lbl, QWidget* field)
{
    // The label is the context object of the connections below, so they end with it and the
    // captured pointer is not used afterwards.
    auto hide = [lbl]() { lbl->setVisible(false); };
    // textEdited fires for typing but not for setText. The textChanged and currentTextChanged
    // signals below also fire when code sets the value, so fill such a field before showing a
    // message.
    if (auto* e = qobject_cast<QLineEdit*>(field))
        QObject::connect(e, &QLineEdit::textEdited, lbl, hide);
    else if (auto* t = qobject_cast<QTextEdit*>(field))
        QObject::connect(t, &QTextEdit::textChanged, lbl, hide);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(field))
        QObject::connect(p, &QPlainTextEdit::textChanged, lbl, hide);
    else if (auto* c = qobject_cast<QComboBox*>(field))
        QObject::connect(c, &QComboBox::currentTextChanged, lbl, hide);
    else if (auto* s = qobject_cast<QAbstractSpinBox*>(field))
        QObject::connect(s, &QAbstractSpinBox::editingFinished, lbl, hide);
}

QTableView* NewListGrid(QWidget* parent, QAbstractItemModel* model)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(QStringLiteral("cxgrdTasks"));
    // The view does not take ownership of the model; the caller has to keep it alive as long as
    // the grid shows it.
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(28);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setFont(HouseFont());
    return grid;
}
