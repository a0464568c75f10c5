/*
 * Stands in for the modal host while a script object lives, recording each call and answering it
 * from queues, handlers or defaults. Handlers run synchronously on a dialog that is shown without
 * a modal loop, so the code under test gets its result straight from the handler's return value.
 */
#include "uModalScript.h"

#include "ufrmMsgBox.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>

#include <memory>

TModalScript::TModalScript()
{
    // The earlier host is kept for the destructor to put back, so nested scripts must be destroyed
    // in reverse order.
    m_previous = SetModalHost(this);
}

TModalScript::~TModalScript()
{
    SetModalHost(m_previous);
}

QStringList TModalScript::MessageTexts() const
{
    QStringList l;
    for (const TMsg& m : Messages)
        l << m.Msg;
    return l;
}

int TModalScript::MsgBox(const QString& Msg, const QString& Caption, int Buttons, int Icon)
{
    Messages.append({Msg, Caption, Buttons, Icon});
    if (ShowRealMsgBoxes)
        return TfrmMsgBox::Execute(Msg, Caption, Buttons, Icon);
    return m_answers.isEmpty() ? DefaultAnswer : m_answers.takeFirst();
}

int TModalScript::ExecDialog(QDialog* dialog)
{
    if (!dialog)
        return mrCancel;
    const QString cls = QString::fromLatin1(dialog->metaObject()->className());
    Dialogs.append(cls);
    auto it = m_handlers.constFind(cls);
    // A handler for the exact class name wins over the "*" one.
    if (it == m_handlers.constEnd())
        it = m_handlers.constFind(QStringLiteral("*"));
    if (it == m_handlers.constEnd())
        return DefaultDialogResult;
    // The handler is copied because it may register others while running, which would invalidate
    // the iterator.
    const TDialogHandler handler = it.value();
    dialog->setResult(0);
    dialog->show();
    // Delivers the pending show events before the handler touches the form.
    QCoreApplication::processEvents();
    const int r = handler(dialog);
    if (dialog->isVisible())
        dialog->hide();
    return r;
}

QString TModalScript::nextFile(const QString& kind, const QString& caption, const QString& dir, const QString& filter)
{
    FileCalls.append({kind, caption, dir, filter});
    return m_files.isEmpty() ? QString() : m_files.takeFirst();
}

QString TModalScript::OpenFileName(QWidget*, const QString& caption, const QString& dir, const QString& filter)
{
    return nextFile(QStringLiteral("open"), caption, dir, filter);
}

QString TModalScript::SaveFileName(QWidget*, const QString& caption, const QString& dir, const QString& filter)
{
    return nextFile(QStringLiteral("save"), caption, dir, filter);
}

QString TModalScript::ExistingDirectory(QWidget*, const QString& caption, const QString& dir)
{
    return nextFile(QStringLiteral("dir"), caption, dir, QString());
}

bool ClickButton(QWidget* form, const QString& objectName)
{
    auto* b = form ? form->findChild<QAbstractButton*>(objectName) : nullptr;
    // isVisibleTo ignores whether the form itself is on screen, so only a button hidden within the
    // form is refused.
    if (!b || !b->isEnabled() || !b->isVisibleTo(form))
        return false;
    b->click();
    return true;
}
