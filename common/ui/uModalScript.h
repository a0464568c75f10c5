#pragma once
// A modal host for tests: it records every message box, form and file
// picker and answers them from a script, without ever running a modal loop.
//
//   TModalScript script;                 // installed until destroyed
//   script.Answer(mrNo);                 // the next message box answers 2/7...
//   ... code under test ...
//   EXPECT_EQ(script.Messages.last().Msg, "确定要删除该项目？");
//
// Message boxes answer the queued answers in order, then DefaultAnswer
// (6, "是"). With ShowRealMsgBoxes set, a real TfrmMsgBox is built and goes
// through ExecDialog like any form, so a handler for "TfrmMsgBox" can click
// its buttons.
//
// Forms: a handler registered for the form's class name (or "*") receives
// the form already shown (not modally) and returns the modal result, usually
// after clicking its buttons: return dlg->result(). The form is hidden again
// afterwards, as after exec(). A form without a handler is not shown and
// answers DefaultDialogResult.
#include "uModalHost.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;

class TModalScript : public IModalHost {
public:
    struct TMsg {
        QString Msg;
        QString Caption;
        int Buttons = 0;
        int Icon = 0;
    };
    struct TFileCall {
        QString Kind;      // "open", "save", "dir"
        QString Caption;
        QString Dir;
        QString Filter;
    };
    using TDialogHandler = std::function<int(QDialog*)>;

    TModalScript();
    ~TModalScript() override;
    TModalScript(const TModalScript&) = delete;
    TModalScript& operator=(const TModalScript&) = delete;

    // Queues the answer of the next message box.
    void Answer(int result) { m_answers.append(result); }
    void OnDialog(const QString& className, TDialogHandler handler) { m_handlers.insert(className, std::move(handler)); }
    // Queues the answer of the next file picker (an empty text cancels).
    void AnswerFile(const QString& path) { m_files.append(path); }

    // Texts of the recorded message boxes, in order.
    QStringList MessageTexts() const;

    QList<TMsg> Messages;
    QStringList Dialogs;        // class names of the forms shown
    QList<TFileCall> FileCalls;
    int DefaultAnswer = mrYes;
    int DefaultDialogResult = mrCancel;
    bool ShowRealMsgBoxes = false;

    int MsgBox(const QString& Msg, const QString& Caption, int Buttons, int Icon) override;
    int ExecDialog(QDialog* dialog) override;
    QString OpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                         const QString& filter) override;
    QString SaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                         const QString& filter) override;
    QString ExistingDirectory(QWidget* parent, const QString& caption, const QString& dir) override;

private:
    QString nextFile(const QString& kind, const QString& caption, const QString& dir, const QString& filter);

    IModalHost* m_previous = nullptr;
    QList<int> m_answers;
    QHash<QString, TDialogHandler> m_handlers;
    QStringList m_files;
};

// Clicks the child button of that object name (a test helper for handlers).
// False when there is no such enabled, visible button.
bool ClickButton(QWidget* form, const QString& objectName);
