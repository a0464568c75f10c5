#include "uModalHost.h"

#include "uILogger.h"

#include <atomic>

namespace {

class TNoModalHost final : public IModalHost {
public:
    int MsgBox(const QString& Msg, const QString& Caption, int, int) override
    {
        // The log entry is the one trace of a question nobody saw. mrCancel differs from mrYes, so
        // code that waits for a yes takes it as a refusal.
        Logger()->WarnFmt("ShowMsgBox without a window: [%s] %s", {Caption, Msg});
        return mrCancel;
    }
    int ExecDialog(QDialog*) override { return mrCancel; }
    QString OpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString ExistingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
};

TNoModalHost g_noHost;
std::atomic<IModalHost*> g_host{nullptr};

} // namespace

IModalHost* ModalHost()
{
    // Loaded once: a second load could return null if another thread removed the host in between.
    IModalHost* h = g_host.load();
    return h ? h : &g_noHost;
}

IModalHost* SetModalHost(IModalHost* host)
{
    // Returns null when none was installed, so passing the result back restores the former state
    // exactly.
    return g_host.exchange(host);
}

int ShowMsgBox(const QString& Msg, const QString& Caption, int Buttons, int Icon)
{
    return ModalHost()->MsgBox(Msg, Caption, Buttons, Icon);
}

int ExecModal(QDialog* dialog)
{
    return ModalHost()->ExecDialog(dialog);
}

QString SelectOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    return ModalHost()->OpenFileName(parent, caption, dir, filter);
}

QString SelectSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    return ModalHost()->SaveFileName(parent, caption, dir, filter);
}

QString SelectDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    return ModalHost()->ExistingDirectory(parent, caption, dir);
}
