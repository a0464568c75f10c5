/*
 * Takes the program from launch to exit. RunHalvora prepares the browser, gives way to an instance
 * that is already running, settles updates, signs the user in and then runs the main window's
 * event loop. An unfinished update is handled before the run configuration is read, and the
 * updater is replaced only once no update has been started. The two update exits do their own
 * cleanup and return; the other paths, caught exceptions included, reach the cleanup at the end.
 * CheckUpdate gets its version numbers through the ShellSeams hook, not by calling
 * CheckPlatformVersion itself.
 */
#include "uHalvoraStart.h"

#include "SingleInstance.h"
#include "commfun.h"
#include "uAppControl.h"
#include "uBrowserRuntime.h"
#include "uGlobalVar.h"
#include "uILogger.h"
#include "uRunConfigEntity.h"
#include "uShellSeams.h"
#include "ufrmMain.h"

#include "CommUiStyle.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QDir>
#include <QFileInfo>

#include <exception>
#include <memory>

namespace {

// ProgramDir() wins when it is set, otherwise the executable's folder is used. The result ends
// with a slash, so callers can append a relative name directly.
QString ProgramFolder()
{
    const QString dir = !ProgramDir().isEmpty() ? ProgramDir() : QCoreApplication::applicationDirPath();
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

// "name.exe", or the name without ".exe" where the file is kept that way.
QString ExistingProgramFile(const QString& folder, const QString& name)
{
    const QString withExe = folder + name;
    if (QFileInfo::exists(withExe))
        return withExe;
    // For "Pellucor.exe" this tries "Pellucor" in the same folder. The result is empty when
    // neither file exists.
    const QString bare = folder + QFileInfo(name).completeBaseName();
    return QFileInfo::exists(bare) ? bare : QString();
}

// Steps 6: true when another instance was found and told to show itself.
bool RestoreRunningInstance(platform::SingleInstance& instance)
{
    // False has two meanings for the caller: this process took the instance, or another holds it
    // but shows neither window. The start goes on in both cases, which is why RunHalvora asks
    // isFirst() again.
    if (instance.acquire())
        return false;
    const platform::WindowHandle mainWnd = instance.findWindow(TfrmMain::MainCaption());
    Logger()->Debug(QStringLiteral("MAIN窗口句柄=") + QString::number(mainWnd));
    const platform::WindowHandle loginWnd = instance.findWindow(QString::fromUtf8(LoginCaption));
    Logger()->Debug(QStringLiteral("LOGIN窗口句柄=") + QString::number(loginWnd));
    if (!mainWnd && !loginWnd)
        return false;
    Logger()->Debug(QStringLiteral("程序已在运行中"));
    if (mainWnd)
        instance.postMessage(mainWnd, platform::USER_ACTIVE_MAIN_FROM, 0, 1);
    if (loginWnd)
        instance.postMessage(loginWnd, platform::USER_ACTIVE_LOGIN_FROM, 0, 1);
    Logger()->Debug(QStringLiteral("激活窗口，句柄=") + QString::number(loginWnd ? loginWnd : mainWnd));
    return true;
}

} // namespace

void CheckPlatformVersion(qint64& serverVer, qint64& localVer)
{
    // Shown only when the check takes longer than a moment.
    QPointer<QLabel> wait = new QLabel(QStringLiteral("正在检查新版本，请稍候……"));
    wait->setObjectName(QStringLiteral("lbl_versionWait"));
    wait->setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    wait->setWindowTitle(QString::fromUtf8(AppTitle));
    wait->setFont(HouseFont());
    wait->setAlignment(Qt::AlignCenter);
    wait->setFixedSize(320, 80);
    wait->setStyleSheet(QStringLiteral("QLabel#lbl_versionWait { background: #FFFFFF; color: #424242; "
                                       "border: 1px solid #8A8A8A; }"));
    // The label is the timer's context object, so deleting it below cancels a shot that is still
    // pending: a check that ends within 300 ms shows nothing. The timer can fire only if events
    // are processed while CheckNewVersion waits.
    QTimer::singleShot(300, wait, [wait]() {
        if (!wait)
            return;
        // Centres the label on the usable screen area; at 320 by 80 the offset is 160 and 40.
        // Without a primary screen it is shown unmoved.
        if (QScreen* s = QGuiApplication::primaryScreen())
            wait->move(s->availableGeometry().center() - QPoint(wait->width() / 2, wait->height() / 2));
        wait->show();
    });
    serverVer = CheckNewVersion(VersionCheckWaitMs) ? VersionInfo.ServerVer : 0;
    localVer = VersionInfo.LocalVer;
    delete wait;
}

bool CheckUpdate()
{
    // Both stay 0 when no hook is set, and 0 <= 0 below means no update.
    qint64 serverVer = 0;
    qint64 localVer = 0;
    try {
        if (ShellSeams().CheckNewVersion)
            ShellSeams().CheckNewVersion(serverVer, localVer);
    } catch (const std::exception& e) {
        Logger()->Error(QStringLiteral("CheckUpdate err=") + QString::fromUtf8(e.what()));
        // The hook may have written a version before it threw; clearing it keeps a failed check
        // from starting the updater.
        serverVer = 0;
    }
    // Equal versions are no update: with 105 installed, 105 on the server goes on with the start
    // and 106 runs the updater.
    if (serverVer <= localVer)
        return false;
    Logger()->Info(QStringLiteral("发现新版本，启动升级程序"));
    if (!RunAndWait(QString::fromUtf8(UpdaterName)))
        Logger()->Error(QStringLiteral("升级程序启动失败：") + QString::fromUtf8(UpdaterName));
    return true;
}

bool FinishInterruptedUpdate(const QString& programDir)
{
    const QString folder = programDir.endsWith(QLatin1Char('/')) ? programDir : programDir + QLatin1Char('/');
    // The marker is only tested here, not removed. If it is still there at the next start, the
    // updater runs again.
    if (!QFileInfo::exists(folder + QString::fromUtf8(UnfinishedUpdateMarker)))
        return false;
    Logger()->Info(QStringLiteral("上次升级未完成，启动升级程序恢复原有文件"));
    if (!RunAndWait(QString::fromUtf8(UpdaterName)))
        Logger()->Error(QStringLiteral("升级程序启动失败：") + QString::fromUtf8(UpdaterName));
    return true;
}

void ReplaceUpdater(const QString& programDir)
{
    const QString folder = programDir.endsWith(QLatin1Char('/')) ? programDir : programDir + QLatin1Char('/');
    const QString delivered = ExistingProgramFile(folder + QStringLiteral("update/"), QString::fromUtf8(UpdaterName));
    if (!delivered.isEmpty()) {
        // The target keeps the name under which the file was delivered, with or without ".exe".
        const QString target = folder + QFileInfo(delivered).fileName();
        if (!ShellFileOperation(delivered, target, 1)) {
            Logger()->Error(QStringLiteral("升级程序替换失败：") + delivered);
            return;
        }
    }
    // Also reached when no updater was delivered, so leftovers of an earlier upgrade are cleared
    // too.
    DeleteUpgradeTemp();
}

int RunHalvora(const QStringList& arguments, const THalvoraStartOptions& options)
{
    // Declared outside the try block so that it outlives the cleanup below, which withdraws the
    // pointer given to SetRestartInstance before the object is destroyed.
    std::unique_ptr<platform::SingleInstance> instance;
    try {
        if (options.createBrowser)
            CreateGlobalCEFApp(ProgramFolder());
        SetDateTimeFormats();
        QCoreApplication::setApplicationName(QString::fromUtf8(AppTitle));
        // Walking the process list costs tens of milliseconds of the start:
        // done only when the line is written.
        if (Logger()->GetEnabled() && Logger()->GetLogerLevel() <= LOG_DEBUG)
            Logger()->Debug(QStringLiteral("进程ID=") +
                            QString::number(FindProcessID(QFileInfo(QCoreApplication::applicationFilePath()).fileName())));

        instance = std::make_unique<platform::SingleInstance>(
            options.instanceIdentity.isEmpty() ? TfrmMain::MainCaption() : options.instanceIdentity);
        if (RestoreRunningInstance(*instance)) {
            // the running instance shows itself; this one ends
        } else {
            // Only the process that holds the instance hands it over. The pointer is not owning,
            // so each way out of this function clears it first.
            if (instance->isFirst())
                SetRestartInstance(instance.get());
            RunConfig.RunMode = 1;
            // This exit returns past the common cleanup at the end and therefore repeats it here.
            if (FinishInterruptedUpdate(ProgramFolder())) {
                SetRestartInstance(nullptr);
                DestroyGlobalCEFApp();
                return 0;
            }
            // The order of this chain counts: the configuration is read first, then a requested
            // end is honoured, and only then is an update looked for. With "no-update" as the
            // first argument, CheckUpdate is not called at all; value(1) is simply empty when
            // there is no argument.
            if (!InitRunConfig()) {
                EndProgram();
            } else if (ProgramEndRequested()) {
                // the server-parameter dialog of a new installation was cancelled
            } else if ((arguments.value(1) != QLatin1String("no-update")) && CheckUpdate()) {
                SetRestartInstance(nullptr);
                DestroyGlobalCEFApp();
                return 0;
            } else {
                // Reached only when this start has not launched the updater, so the file is not
                // replaced while this process waits for it.
                ReplaceUpdater(ProgramFolder());
                // Reset before the hook runs, so a missing or cancelled sign-in leaves it false
                // and the program ends.
                RunConfig.isLogin = false;
                if (ShellSeams().RunSignIn)
                    ShellSeams().RunSignIn();
                else
                    Logger()->Error(QStringLiteral("application err=no sign-in window"));
                if (RunConfig.isLogin && !ProgramEndRequested()) {
                    // Allocated on the heap because WA_DeleteOnClose makes Qt delete the window
                    // when it closes; it must not be used after exec() returns.
                    auto* main = new TfrmMain;
                    main->setAttribute(Qt::WA_DeleteOnClose);
                    main->ShowAtStart();
                    QApplication::exec();
                } else {
                    EndProgram();
                }
            }
        }
    } catch (const std::exception& e) {
        Logger()->Error(QStringLiteral("application err=") + QString::fromUtf8(e.what()));
    }
    // A separate try block, so that an error during shutdown is logged too instead of leaving the
    // function. It runs whether or not the browser was created.
    try {
        SetRestartInstance(nullptr);
        DestroyGlobalCEFApp();
        Logger()->Info(QStringLiteral("end"));
    } catch (const std::exception& e) {
        Logger()->Error(QStringLiteral("DestroyGlobalCEFApp err=") + QString::fromUtf8(e.what()));
    }
    return 0;
}
