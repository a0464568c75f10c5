#pragma once
// Every modal exchange with the user goes through one small interface: the
// house message box, modal forms and file pickers. A program with windows
// installs the widget host at start (InstallWidgetModalHost of commonui);
// tests install a scripted host that answers without showing anything.
// Code that must not depend on Qt Widgets (start data, services) can still
// ask a question: without an installed host the answer is a refusal.
#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

// Modal results, numbered as the house forms have always returned them.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};

// Buttons and icons of the house message box.
enum TMsgBoxButtons : int { mbOk = 1, mbYesNo = 2 };
enum TMsgBoxIcon : int { miInfo = 0, miError = 1, miQuestion = 2, miPrompt = 3 };

class IModalHost {
public:
    virtual ~IModalHost() = default;
    // The house message box; returns its modal result.
    virtual int MsgBox(const QString& Msg, const QString& Caption, int Buttons, int Icon) = 0;
    // Shows a form modally and returns its modal result.
    virtual int ExecDialog(QDialog* dialog) = 0;
    // File pickers; an empty text (or list) when the user cancelled.
    virtual QString OpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) = 0;
    virtual QString SaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) = 0;
    virtual QString ExistingDirectory(QWidget* parent, const QString& caption, const QString& dir) = 0;
};

// The installed host, or a stand-in that shows nothing: its message box logs
// the text and answers mrCancel, its dialogs answer mrCancel, its pickers
// return nothing.
IModalHost* ModalHost();
// Installs a host (nullptr restores the stand-in) and returns the previous one.
// The caller keeps ownership.
IModalHost* SetModalHost(IModalHost* host);

// Shows the house message box: Buttons 2 asks 是/否, anything else shows one
// 确定; Icon 1 error, 2 question, anything else information. Returns 6 only
// when the user answered 是.
int ShowMsgBox(const QString& Msg, const QString& Caption, int Buttons, int Icon);

// Shows a form modally through the installed host.
int ExecModal(QDialog* dialog);

QString SelectOpenFileName(QWidget* parent, const QString& caption, const QString& dir = {},
                           const QString& filter = {});
QString SelectSaveFileName(QWidget* parent, const QString& caption, const QString& dir = {},
                           const QString& filter = {});
QString SelectDirectory(QWidget* parent, const QString& caption, const QString& dir = {});
