// Pellucor, the updater. Halvora starts it without arguments when the
// platform offers a newer release, and when an update was cut off.
#include "CommUiStyle.h"
#include "SingleInstance.h"
#include "uFoundationVariant.h"
#include "uGlobalVar.h"
#include "uModalHost.h"
#include "ufrmAutoUpdate.h"
#include "ufrmMsgBox.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

// The single-instance mark of the updater.
static const char* const kRunOnceName = "{CAF49BBB-AF40-4FDE-0305-51D5AEB5BBBF}";

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SetFoundationVariant(UpdaterVariant());

    // CheckRunOnce: a second start brings the first one's window back and ends.
    platform::SingleInstance instance(QString::fromLatin1(kRunOnceName));
    instance.setAllowedMessages({TfrmAutoUpdate::WM_SYSCOMMAND});
    if (!instance.acquire()) {
        const platform::WindowHandle h = instance.findWindow(QString::fromUtf8(TfrmAutoUpdate::Caption));
        if (h)
            instance.postMessage(h, TfrmAutoUpdate::WM_SYSCOMMAND, TfrmAutoUpdate::SC_RESTORE, 0);
        return 0;
    }
    InstallWidgetModalHost();
    InstallHouseStyle();
    int rc = 0;
    {
        TfrmAutoUpdate form(QApplication::applicationDirPath());
        if (form.FormCreate() == TfrmAutoUpdate::TStart::Show) {
            if (QScreen* s = QGuiApplication::primaryScreen())
                form.move(s->availableGeometry().center() - form.rect().center());
            form.show();
            QObject::connect(&form, &TfrmAutoUpdate::Finished, &app, &QApplication::quit, Qt::QueuedConnection);
            rc = app.exec();
        }
    }
    FinalizeGlobalVar();
    return rc;
}
