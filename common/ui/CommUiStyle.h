#pragma once
// The house look of every form: one style sheet for the whole program and the
// helpers that give editable controls the house style (white fields with a
// thin grey frame that turns to the highlight colour under the mouse and in
// focus, dark-grey text in 微软雅黑 13 px), the house title bar, buttons and
// the white-on-blue input-error label.
//
// The sheet is installed on the application once (InstallHouseStyle; the
// form bases and every helper below make sure it is there). Controls take a
// rule of the sheet through the dynamic property "houseStyle" (the kind of
// control) or "houseRole" (title bar, title, close glyph, button, form, input
// error); the helpers set these properties and re-polish the control.
#include <QColor>
#include <QFont>
#include <QString>

#include <initializer_list>

class QAbstractItemModel;
class QHBoxLayout;
class QPushButton;
class QTableView;

class QAbstractSpinBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QTextEdit;
class QPlainTextEdit;
class QTimeEdit;
class QWidget;

namespace housestyle {
// Colours of the house look (red-green-blue).
inline const QColor FieldFill{0xFF, 0xFF, 0xFF};
inline const QColor DisabledFill{0xDE, 0xDE, 0xE0, 150};
inline const QColor FrameColor{0xDB, 0xDB, 0xDD};
inline const QColor TextColor{0x66, 0x66, 0x66};
inline const QColor FormBackground{0xEB, 0xEE, 0xF2};
inline const QColor TitleBarFill{0xDE, 0xDE, 0xE0};
inline const QColor TitleText{0x42, 0x42, 0x42};
inline const QColor ButtonFill{0x3A, 0x9C, 0xF6};
inline const QColor ButtonHot{0x4B, 0xB2, 0xFF};
// The fill of the input-error label. The old #4C6EEE gives white text only
// 4.4:1; this slightly darker blue reaches 5.1:1.
inline const QColor InputErrorFill{0x3F, 0x62, 0xE4};
// Text that must be read on the light form: links (5.1:1 on the form) and
// the green of a success note (4.6:1).
inline const QColor LinkText{0x1E, 0x63, 0xB8};
inline const QColor SuccessText{0x23, 0x7A, 0x2E};
// The edge of a borderless dialog against the window behind it, and the
// frame that marks the control with the keyboard focus.
inline const QColor DialogEdge{0x8A, 0x8A, 0x8A};
inline const QColor FocusFrame{0x1A, 0x4F, 0xA0};
// Icon colours of the message box: a red and a blue.
inline const QColor ErrorRed{0xFF, 0x40, 0x40};
inline const QColor InfoBlue{0x00, 0x80, 0xFF};
} // namespace housestyle

// The house style sheet (the highlight colour is taken from the application
// palette when the sheet is built).
QString HouseStyleSheet();
// Installs the sheet on the application; does nothing when it is installed.
void InstallHouseStyle();
// 微软雅黑 13 px (with CJK fallbacks where that font is missing).
QFont HouseFont();

// Marks a widget with a role of the sheet ("titleBar", "title", "closeGlyph",
// "button", "secondaryButton" (a white button beside a "button": 否 beside
// 是), "link" (a flat button that reads as a link), "form", "inputError",
// "success", "bottomBar") and re-polishes it.
void SetHouseRole(QWidget* w, const char* role);
// Re-applies the sheet to a widget after one of its properties changed.
void Repolish(QWidget* w);

// The row of a dialog's main buttons, centred 40 px apart, each 100 × 34 in
// the house font and role "button", never the default button; the row keeps
// 10 px above and `bottom` px below.
QHBoxLayout* NewDialogButtonRow(std::initializer_list<QPushButton*> buttons, int bottom);

// A read-only list of whole rows (one chosen at a time), 28 px rows without
// row numbers, the last column stretched, in the house font: the grid of the
// list pages.
QTableView* NewListGrid(QWidget* parent, QAbstractItemModel* model);

// One control each.
void StyleEdit(QLineEdit* e);
void StyleMemo(QWidget* memo);                 // QTextEdit or QPlainTextEdit
void StyleComboBox(QComboBox* c);              // a drop-down list
void StyleComboEdit(QComboBox* c);             // an edit with a drop-down button
void StyleNumericEdit(QAbstractSpinBox* s);
void StyleDateEdit(QDateTimeEdit* d);
void StylePasswordEdit(QLineEdit* e);
void StyleTimeEdit(QTimeEdit* t);

// Every control of one kind below a form or frame (the kinds are disjoint:
// a password edit is not an edit, the line edit inside a combo box or spin
// box belongs to that control). A container without such controls is left
// as it is.
void StyleFormEdits(QWidget* form);
void StyleFormMemos(QWidget* form);
void StyleFormComboBoxes(QWidget* form);
void StyleFormComboEdits(QWidget* form);
void StyleFormNumericEdits(QWidget* form);
void StyleFormDateEdits(QWidget* form);
void StyleFormPasswordEdits(QWidget* form);
void StyleFormTimeEdits(QWidget* form);
void StyleFrameDateEdits(QWidget* frame);
void StyleFrameTimeEdits(QWidget* frame);
// All of the above for one form.
void StyleFormAll(QWidget* form);

// Input errors of dialogs: the message wrapped in
// "<font color=white bgcolor=#4C6EEE>" and "</font>". Markup in the message
// shows as text, except "<br>", which the system's texts use as a line break.
// The label's own fill (the sheet's "inputError" rule) gives the background.
QString InputErrorHtml(const QString& Msg);
// Makes a label the message label of a page: the input-error role, two
// lines of room that stay reserved while it is hidden (showing a message
// moves nothing), text centred and wrapped.
void PrepareMessageLabel(QLabel* lbl);
// Shows the message in the label and makes it visible.
void ShowInputError(QLabel* lbl, const QString& Msg);
// Hides the label again as soon as the user edits the field (a line edit,
// text edit, combo box or spin box).
void HideInputErrorOnEdit(QLabel* lbl, QWidget* field);
