// Dorvane, the database installer.
//   Dorvane install | uninstall | runonce   one action, then the program ends
//                                           (exit status 0 when it succeeded)
//   Dorvane                                 a window offering the three actions
#include "CommUiStyle.h"
#include "ufrmMain.h"
#include "ufrmMsgBox.h"
#include "uILogger.h"
#include "uLogger.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv)
{
    // A run with an action may come from a script on a machine without a
    // display: its window then goes nowhere.
    const bool action = argc > 1
        && (qstrcmp(argv[1], "install") == 0 || qstrcmp(argv[1], "uninstall") == 0
            || qstrcmp(argv[1], "runonce") == 0);
    if (action && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Qirun智慧云医疗MySql数据库工具"));
    const QString folder = QApplication::applicationDirPath();
    auto* logger = new TLogger(QDir(folder).filePath(QStringLiteral("log")));
    logger->SetLogerLevel(LOG_DEBUG);
    logger->SetEnabled(true);
    SetLogger(logger);
    InstallWidgetModalHost();
    InstallHouseStyle();
    int rc = 0;
    {
        TfrmMain form(folder, QApplication::arguments());
        form.show();
        app.exec();
        rc = form.ExitCode();
    }
    SetLogger(nullptr);
    delete logger;
    return rc;
}
