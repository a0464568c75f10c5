#pragma once
// The drop-down search panel of the registration and visit forms: a hidden
// panel under an edit of the form, with a filter edit `edt1` and a one-column
// grid of names. Its list is one dictionary of tb_dict_basics or a caller's
// statement; typing narrows it to the rows whose code, name, pinyin or Wubi
// initials contain the text; Enter or a click takes the row into the edit.
//
//   pnl_search = new TDictSearchPanel(this);       // a child of the form
//   edt_nation->installEventFilter(...) -> pnl_search->ShowDictPanel("edt_nation", "GB/T3304");
//   connect(pnl_search, &TDictSearchPanel::RowChosen, this, [this](const QString& control) {
//       if (control == "edt_AcceptDoctor") FDoctorUserId = pnl_search->CurrentValue("dict_id").toString();
//   });
//
// The panel does what every list does (placement, filter, keys, choosing);
// what one control does with a chosen row stays with its form (RowChosen).
// The fee-item editors use it with TDictPanelOptions of their own: over the
// edit, down to the dialog's bottom, a search line in upper case.
#include "uSqlText.h"

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QVariant>

class QLineEdit;
class TDictGridView;
class TDictRetrievalModel;

// How a panel sits and behaves; the defaults are the registration and visit
// forms' panel.
struct TDictPanelOptions {
    bool over = false;            // placed over the control (else under it)
    int height = 300;             // 0: down to bottomMargin above the form's bottom edge
    int bottomMargin = 10;
    bool upperCase = false;       // the search line turns what is typed into upper case
    int maxLength = 0;            // of the search line; 0: no limit
    bool backspaceClears = true;  // Backspace/Delete in the search line empties the control
    bool focusGridOnLeave = false; // the mouse leaving the grid gives it the focus too
    QString header;               // caption of the grid's column; empty: no header
};

class TDictSearchPanel : public QFrame {
    Q_OBJECT
public:
    // A hidden panel on the form (its parent and placement reference).
    explicit TDictSearchPanel(QWidget* form);
    TDictSearchPanel(QWidget* form, const TDictPanelOptions& options);

    // The usable rows (is_usable 1) of one dictionary of tb_dict_basics,
    // ordered by sort, for the form's control of that object name.
    void ShowDictPanel(const QString& controlName, const QString& dictType);
    // The rows of a caller's statement, which delivers the columns dict_id,
    // dict_name, dict_code, py_code and wb_code; values are bound, never
    // part of the statement's text.
    void ShowSqlPanel(const QString& controlName, const QString& sql, const TSqlParams& params = {});
    void HidePanel();

    // A field of the grid's current row (dict_id, ...); invalid without one.
    QVariant CurrentValue(const QString& field) const;
    // The control the panel serves (none when its name is not a child of the form).
    QWidget* Control() const;

    // Code and name of the last row chosen; both emptied by Backspace.
    QString dict_code;
    QString dict_name;

    QLineEdit* edt1;             // filter
    QLineEdit* edt2;             // hidden: object name of the control served
    TDictGridView* cxgrdbtblvw2; // the names
    TDictRetrievalModel* fdqry1; // the rows and their filter

signals:
    // A row was chosen for that control: dict_code and dict_name hold its
    // values, CurrentValue reads its other fields, and the control still
    // shows its previous text. Afterwards the control takes dict_name and
    // the focus, and the panel hides.
    void RowChosen(const QString& controlName);
    // Backspace in the filter emptied the control.
    void ControlCleared(const QString& controlName);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void open(const QString& controlName, const QString& sql, const TSqlParams& params);
    void place(QWidget* control);
    void filterChanged(const QString& text);
    void focusGrid();
    void chooseCurrent();
    void clearControl();
    void focusChanged(QWidget* old, QWidget* now);

    QPointer<QWidget> m_form;
    TDictPanelOptions m_options;
};
