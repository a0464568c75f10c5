/*
 * Builds a client command from Config.ini, runs a release's script through it and hands back
 * success together with the text the client wrote. ExecSqlFile takes the program from
 * SqlClientProgram, passes the password through optionValue into a temporary option file and
 * starts the client with the environment from clientEnvironment. Config.ini is read again on each
 * call, so no settings are kept between runs.
 */
#include "uExecSqlFile.h"

#include "Processes.h"
#include "uILogger.h"
#include "uIniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace updater {

namespace {

// A value of an option file, quoted, with its escapes.
QString optionValue(const QString& v)
{
    // Backslashes must be doubled first; the other way round, the backslash put before a quote
    // would be doubled too and the quote would end the value early. Example: a"b\c becomes
    // "a\"b\\c".
    QString out = v;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// The caller's environment without what could hand the client a password,
// another server or another option file.
QStringList clientEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : env.keys())
        if (name.startsWith(QLatin1String("MYSQL")) || name.startsWith(QLatin1String("MARIADB")))
            env.remove(name);
    QStringList out = env.toStringList();
    // The list handed on is never empty: if nothing is left, a minimal PATH stands in.
    if (out.isEmpty())
        out << QStringLiteral("PATH=/usr/bin:/bin");
    return out;
}

QString iniPath(const QString& programDir)
{
    return QDir(programDir).filePath(QStringLiteral("Config.ini"));
}

} // namespace

QString SqlClientProgram(const QString& programDir)
{
    const QString configured =
        TIniFile(iniPath(programDir)).ReadString(QStringLiteral("ConnSet"), QStringLiteral("MysqlPath"), QString()).trimmed();
    // A configured path is returned unchecked, so a wrong one shows up as a failed run and not as
    // a silent switch to another client.
    if (!configured.isEmpty())
        return configured;
    const QString own = platform::resolveProgram(QDir(programDir).filePath(QStringLiteral("mysql.exe")));
    if (QFileInfo(own).isExecutable())
        return own;
    for (const char* name : {"mariadb", "mysql"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    // Nothing executable was found; the program folder's path is still returned, so the caller has
    // a name to try and to log.
    return own;
}

bool ExecSqlFile(const QString& programDir, const QString& script, QString* output)
{
    output->clear();
    const TIniFile ini(iniPath(programDir));
    const QString s = QStringLiteral("ConnSet");
    const QString server = ini.ReadString(s, QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
    const QString port = ini.ReadString(s, QStringLiteral("Port"), QStringLiteral("3306"));
    const QString db = ini.ReadString(s, QStringLiteral("DBName"), QStringLiteral("zidir"));
    const QString user = ini.ReadString(s, QStringLiteral("UserName"), QStringLiteral("root"));
    const QString password = ini.ReadString(s, QStringLiteral("PassWord"), QString());
    const QString client = SqlClientProgram(programDir);

    // The file is removed when this object goes out of scope, so it has to live until
    // runAndCapture has returned.
    QTemporaryFile options(QDir::tempPath() + QStringLiteral("/pellucor-client-XXXXXX.cnf"));
    if (!options.open()) {
        *output = QStringLiteral("无法创建临时文件");
        Logger()->Error(QStringLiteral("TfrmAutoUpdate.ExecSqlFile: ") + *output);
        return false;
    }
    options.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QString text = QStringLiteral("[client]\ndefault-character-set=utf8mb4\n");
    if (!password.trimmed().isEmpty())
        text += QStringLiteral("password=") + optionValue(password) + QLatin1Char('\n');
    options.write(text.toUtf8());
    // The client opens the file by name while it is still open here; without the flush it could
    // find it empty.
    options.flush();

    // The client accepts --defaults-file only as its first argument, and with it reads no other
    // option file.
    const QStringList args{QStringLiteral("--defaults-file=") + options.fileName(), QStringLiteral("--host=") + server,
                           QStringLiteral("--port=") + port, QStringLiteral("--user=") + user,
                           QStringLiteral("--database=") + db};
    Logger()->DebugFmt("执行SQL文件 命令=%s", {client + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(" < ")
                                                  + script});
    platform::CaptureInput input;
    input.file = script;
    input.environment = clientEnvironment();
    const platform::CaptureResult r = platform::runAndCapture(client, args, input);
    *output = r.started ? QString::fromLocal8Bit(r.output).trimmed() : r.error;
    // Masks the password before the text reaches the log or the caller. The test for empty
    // matters: an empty search text matches at every position and would fill the output with
    // asterisks.
    if (!password.isEmpty())
        output->replace(password, QStringLiteral("****"));
    Logger()->Debug(QStringLiteral("执行SQL文件完成 ") + *output);
    return r.started && r.finished && r.exitCode == 0;
}

} // namespace updater
