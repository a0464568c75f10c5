/*
 * Runs outside programs and captures what they print, tests whether a TCP port is taken, and
 * registers a service, each as a thin layer over the platform functions. None of the functions
 * keeps state between calls, and failures come back as values: false, or a result whose ok is
 * false.
 */
#include "uDbInstallProcs.h"

#include "Processes.h"
#include "Services.h"
#include "ServicesControl.h"
#include "uILogger.h"

#include <QProcessEnvironment>

namespace dorvane {

const char* const MysqlServiceDescription = "MySql数据库服务，如果禁用此服务，则Qirun云医疗将无法正常使用。";

TCommandResult RunAndCapture(const QString& Program, const QStringList& Arguments, const QByteArray& Input,
                             const QString& InputFile)
{
    platform::CaptureInput in;
    in.bytes = Input;
    in.file = InputFile;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The client would take a password, a host or option files from these.
    for (const char* name : {"MYSQL_PWD", "MYSQL_HOST", "MYSQL_TCP_PORT", "MYSQL_UNIX_PORT", "MYSQL_HOME",
                             "MARIADB_HOME", "MYSQL_TEST_LOGIN_FILE"})
        env.remove(QString::fromLatin1(name));
    in.environment = env.toStringList();
    // An emptied environment is replaced by a minimal PATH, so the platform layer gets a list with
    // at least one entry.
    if (in.environment.isEmpty())
        in.environment = {QStringLiteral("PATH=/usr/bin:/bin")};
    const platform::CaptureResult r = platform::runAndCapture(Program, Arguments, in);
    TCommandResult out;
    // A program that could not start leaves ok false and exitCode at -1; output then holds the
    // platform's error text.
    if (!r.started) {
        out.output = r.error;
        return out;
    }
    out.exitCode = r.exitCode;
    out.ok = r.finished && r.exitCode == 0;
    out.output = QString::fromUtf8(r.output);
    while (out.output.endsWith(QLatin1Char('\n')) || out.output.endsWith(QLatin1Char('\r')))
        out.output.chop(1);
    return out;
}

bool IsPortInUse(int Port)
{
    // The range is tested before the narrowing: 68842 as a quint16 would become 3306 and answer
    // for the wrong port.
    return Port > 0 && Port < 65536 && platform::isPortInUse(quint16(Port));
}

bool InstallService(const QString& ServiceName, const QString& DisplayName, const QString& Program,
                    const QStringList& Arguments, const QString& ReadySocket)
{
    if (Program.trimmed().isEmpty())
        return false;
    platform::ServiceEntry e;
    e.name = ServiceName;
    e.displayName = DisplayName;
    e.program = Program;
    e.arguments = Arguments;
    QStringList words{Program};
    words += Arguments;
    // Only the joined commandLine gets quotes, around words that contain a space; e.arguments
    // keeps the plain words.
    for (QString& w : words)
        if (w.contains(QLatin1Char(' ')))
            w = QLatin1Char('"') + w + QLatin1Char('"');
    e.commandLine = words.join(QLatin1Char(' '));
    e.startType = platform::SERVICE_AUTO_START;
    e.readySocket = ReadySocket;
    QString error;
    if (!platform::installService(e, &error)) {
        Logger()->ErrorFmt("dbinstall.InstallService error:%s", {error});
        return false;
    }
    WriteRegString(QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\"), ServiceName, QStringLiteral("Description"),
                   QString::fromUtf8(MysqlServiceDescription));
    return true;
}

} // namespace dorvane
