// Runs Halvora's start-up with stand-ins for the version check and the
// sign-in window, steered by the environment, and writes what happened, one
// line per event, into PROBE_EVENTS:
//   PROBE_DIR          program folder (Config.ini, log/, update/)
//   PROBE_VERSION      "platform": the real version check against the
//                      platform address of the settings table; else:
//   PROBE_SERVER_VER,
//   PROBE_LOCAL_VER    what the version check answers ("checked" is written)
//   PROBE_SIGNIN       "window": a stand-in sign-in window "用户登录" that
//                      waits (writes "login-shown", then "2028" when restored);
//                      "ok": the user signs in ("signin", then "main" once the
//                      main window is up); anything else: no one signs in.
// The probe ends when the file <PROBE_DIR>/quit appears.
#include "WindowMessages.h"
#include "uFormRegistry.h"
#include "uGlobalVar.h"
#include "uHalvoraStart.h"
#include "uRunConfigEntity.h"
#include "uShellSeams.h"
#include "ufrmMain.h"
#include "ufrmMsgBox.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

namespace {

QString g_events;
QString g_dir;

void Event(const QString& line)
{
    QFile f(g_events);
    if (f.open(QIODevice::Append))
        f.write(line.toUtf8() + '\n');
}

bool QuitAsked()
{
    return QFileInfo::exists(g_dir + QStringLiteral("/quit"));
}

void StandInSignIn()
{
    Event(QStringLiteral("signin-called"));
    const QByteArray mode = qgetenv("PROBE_SIGNIN");
    if (mode == "ok") {
        RunConfig.isLogin = true;
        Event(QStringLiteral("signin"));
        auto* poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, [poll] {
            static bool announced = false;
            if (frmMain && !announced) {
                announced = true;
                Event(QStringLiteral("main"));
            }
            if (QuitAsked() && frmMain) {
                poll->stop();
                frmMain->close();
            }
        });
        poll->start(50);
        return;
    }
    if (mode != "window")
        return;
    QWidget login;
    login.setWindowTitle(QStringLiteral("用户登录"));
    QEventLoop loop;
    platform::WindowRegistration reg(&login, [&](const platform::WindowMessage& m) -> qintptr {
        if (m.msg == platform::USER_ACTIVE_LOGIN_FROM) {
            Event(QStringLiteral("2028 %1 %2").arg(m.wParam).arg(m.lParam));
            loop.quit();
        }
        return 0;
    });
    login.show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QuitAsked())
            loop.quit();
    });
    poll.start(50);
    Event(QStringLiteral("login-shown"));
    loop.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    g_events = qEnvironmentVariable("PROBE_EVENTS");
    g_dir = qEnvironmentVariable("PROBE_DIR");
    TGlobalVarOptions options;
    options.programDir = g_dir;
    InitGlobalVar(options);
    InstallWidgetModalHost();
    RegisterShellForms();
    ShellSeams().CheckNewVersion = [](qint64& server, qint64& local) {
        Event(QStringLiteral("checked"));
        if (qEnvironmentVariable("PROBE_VERSION") == QLatin1String("platform")) {
            CheckPlatformVersion(server, local);
            return;
        }
        server = qEnvironmentVariable("PROBE_SERVER_VER").toLongLong();
        local = qEnvironmentVariable("PROBE_LOCAL_VER").toLongLong();
    };
    ShellSeams().RunSignIn = StandInSignIn;
    THalvoraStartOptions start;
    start.createBrowser = false;
    const int rc = RunHalvora(QApplication::arguments(), start);
    Event(QStringLiteral("end"));
    FinalizeGlobalVar();
    return rc;
}
