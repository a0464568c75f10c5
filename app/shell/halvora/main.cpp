// Halvora: the clinic staff's desktop program.
#include "uBrowserRuntime.h"
#include "uGlobalVar.h"
#include "uHalvoraServices.h"
#include "uHalvoraStart.h"

#include "CommUiStyle.h"
#include "ufrmMsgBox.h"

#include <QApplication>

int main(int argc, char** argv)
{
    PrepareBrowserEnvironment();
    QApplication app(argc, argv);
    InitGlobalVar(); // ends the process when Config.ini is missing
    InstallWidgetModalHost();
    InstallHouseStyle();
    RegisterHalvoraForms();
    InstallHalvoraServices();
    const int rc = RunHalvora(QApplication::arguments());
    FinalizeGlobalVar();
    return rc;
}
