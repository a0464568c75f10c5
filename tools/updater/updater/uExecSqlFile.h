#pragma once
// A release's SQL script run against the clinic database with the MariaDB
// client, without a shell: host, port, user and database of Config.ini
// [ConnSet] as arguments, the password in a private option file (owner-only,
// removed afterwards) and never on a command line, in the environment or in
// the log; the script on the client's standard input.
#include <QString>

namespace updater {

// The client: [ConnSet] MysqlPath; when empty, "mysql(.exe)" of the program
// folder, else the system's mariadb or mysql.
QString SqlClientProgram(const QString& programDir);

// Runs the script; true when the client ended with status 0. `output` gets
// what it wrote (standard output and error).
bool ExecSqlFile(const QString& programDir, const QString& script, QString* output);

} // namespace updater
