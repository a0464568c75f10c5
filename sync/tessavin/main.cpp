// Tessavin, the synchronisation service program. "-svc" runs the service
// (the entry "DeVuzuViroZavidivi" starts it so), "-install" installs the
// entry, "-uninstall" only logs; without a switch it shows its window.
#include "CommUiStyle.h"
#include "Main.h"
#include "SingleInstance.h"
#include "commfun.h"
#include "uGlobalVar.h"
#include "uILogger.h"
#include "uMainSrv.h"
#include "uModalHost.h"
#include "uTessavinStart.h"
#include "uThreadDataSync.h"
#include "ufrmMsgBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <memory>

using namespace tessavin;

namespace {

int RunService(TRunForm form)
{
    TDeVuzuViroZavidivi module;
    // The worker starts before the service framework takes over.
    module.ServiceStart();
    if (form == TRunForm::Install) {
        module.Install();
        return ExitOk; // the module stops and waits for the worker
    }
    module.ServiceExecute();
    return ExitOk;
}

int RunWindow(QApplication& app)
{
    Main::TfrmMain form;
    if (QScreen* s = QGuiApplication::primaryScreen())
        form.move(s->availableGeometry().center() - form.rect().center());
    form.show();
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const TRunForm form = ParseRunForm(arguments);
    // Tests shorten the minute of cfg_sync_interval.
    if (const int ms = qEnvironmentVariableIntValue("CLINIC_SYNC_MINUTE_MS"); ms > 0)
        TThreadDataSync::SetMinuteMs(ms);

    std::unique_ptr<QCoreApplication> app;
    if (form == TRunForm::Window)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    if (IsServiceForm(form))
        InstallServiceSignals();
    else {
        InstallWidgetModalHost();
        InstallHouseStyle();
    }

    // Ends the process silently without Config.ini.
    InitTessavinGlobals();
    int rc = ExitOk;
    {
        const auto lock = TakeInstanceLock(form);
        if (!lock) {
            ReportStartRefusal(form, QStringLiteral("程序或服务已经运行！"), QStringLiteral("运行提示"));
            rc = ExitAlreadyRunning;
        } else if (StopSignalled()) {
            // Stopped while it waited for the database server.
        } else {
            SetDateTimeFormats();
            if (!tessavin::InitRunConfig(form)) {
                rc = ExitNoDatabase;
            } else if (form == TRunForm::Uninstall) {
                Logger()->Debug(QStringLiteral("-uninstall"));
            } else if (IsServiceForm(form)) {
                rc = RunService(form);
            } else {
                rc = RunWindow(*static_cast<QApplication*>(app.get()));
            }
        }
    }
    FinalizeGlobalVar();
    return rc;
}
