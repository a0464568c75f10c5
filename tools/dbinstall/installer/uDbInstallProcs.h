#pragma once
// The installer's own process, port and service procedures, over the
// platform layer. Nothing here goes through a shell: programs get their
// arguments as they are.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace dorvane {

// What a command wrote (standard output and error together) and how it ended.
struct TCommandResult {
    bool ok = false;       // started, ended by itself, exit status 0
    int exitCode = -1;
    QString output;        // the command's text, trailing line ends removed
};

// Runs the program with the arguments while the caller's events keep being
// processed. Standard input is `input` (then closed) or, when `inputFile` is
// set, that file. The child's environment is the caller's without the
// variables that could hand a database client a password or an option file
// (MYSQL_PWD, MYSQL_HOST and the like).
TCommandResult RunAndCapture(const QString& Program, const QStringList& Arguments, const QByteArray& Input = {},
                             const QString& InputFile = {});

// True when a listener holds the TCP port (see platform::isPortInUse).
bool IsPortInUse(int Port);

// Registers the service: the program and its arguments, the display name,
// the description of the database service and the socket it serves on
// (the service is "running" once that socket takes connections). False for
// an empty program; the reason goes to the log.
bool InstallService(const QString& ServiceName, const QString& DisplayName, const QString& Program,
                    const QStringList& Arguments, const QString& ReadySocket);

extern const char* const MysqlServiceDescription;

} // namespace dorvane
