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
inline const QColor InputErrorFill{0x4C, 0x6E, 0xEE};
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
// "button", "form", "inputError", "bottomBar") and re-polishes it.
void SetHouseRole(QWidget* w, const char* role);
// Re-applies the sheet to a widget after one of its properties changed.
void Repolish(QWidget* w);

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
// "<font color=white bgcolor=#4C6EEE>" and "</font>".
QString InputErrorHtml(const QString& Msg);
// Shows the message in the label and makes it visible.
void ShowInputError(QLabel* lbl, const QString& Msg);
// Hides the label again as soon as the user edits the field (a line edit,
// text edit, combo box or spin box).
void HideInputErrorOnEdit(QLabel* lbl, QWidget* field);
