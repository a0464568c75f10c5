#pragma once
// Bases of the house forms: borderless windows dragged by their title panel,
// the house title bar (title label and close glyph), and the mode (Tag) an
// opener sets before showing a dialog.
//
// How forms are built in this tree:
// - in code, with layouts (no Designer files); a control's objectName is the
//   name the system gives it (btn_save, lbl_info, edt_js), and forms expose
//   their controls as public members of the same names;
// - a dialog derives from TBorderlessDialog, puts a TTitleBar on top and
//   marks its look with SetHouseRole / the Style* helpers of CommUiStyle.h;
// - it is shown modally with ExecModal (uModalHost.h), messages go through
//   ShowMsgBox, file pickers through SelectOpenFileName..., so that tests
//   script them with TModalScript instead of running a modal loop;
// - button handlers that must not run twice use OnGuardedClick.
#include <QDialog>
#include <QFrame>
#include <QPoint>
#include <QPointer>

#include <functional>

class QAbstractButton;
class QLabel;
class QToolButton;

// Moves the window of a handle (a title panel, a bottom bar) while the left
// button is held over it. The move is done by the program itself, so it also
// works where the window system offers no move of its own (offscreen).
class TFormDragger : public QObject {
    Q_OBJECT
public:
    // Drags handle->window(); the dragger lives as long as the handle.
    static TFormDragger* Attach(QWidget* handle);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TFormDragger(QWidget* handle);
    QPointer<QWidget> m_handle;
    bool m_dragging = false;
    QPoint m_grabOffset;   // cursor position minus window position at the press
};

// The house title bar: 30 pixels high, the title label `lbl_title` 24 pixels
// from the left and the close glyph `btn_close` (33 by 30) on the right.
// Dragging the bar moves its window.
class TTitleBar : public QFrame {
    Q_OBJECT
public:
    TTitleBar(const QString& objectName, QWidget* parent);
    QLabel* Title() const { return m_title; }
    QToolButton* CloseButton() const { return m_close; }

private:
    QLabel* m_title;
    QToolButton* m_close;
};

// A borderless house dialog. Closing it by the system (Esc, the window
// manager) leaves the modal result 2 (mrCancel), as does CloseForm().
// Shown, it centres itself on its parent's window, or on the active window,
// and stays inside the screen.
// It has a one-pixel edge; a layout without margins gets one pixel of margin
// at the first show so that the edge stays visible.
class TBorderlessDialog : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
public:
    explicit TBorderlessDialog(QWidget* parent = nullptr);

    // The mode an opener sets before showing the dialog (0 new, 1 change...).
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }

    void reject() override;

public slots:
    // Closes the form with the modal result 2, whatever a button carried.
    void CloseForm();

protected:
    void showEvent(QShowEvent* e) override;

private:
    int m_tag = 0;
    bool m_centred = false;
};

// Connects a button's click to a handler through the click guard: a click
// that comes within 100 ms of the previous guarded click of the program
// (IsRepeatClick) is ignored.
void OnGuardedClick(QAbstractButton* button, QObject* context, std::function<void()> handler);
