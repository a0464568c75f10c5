/*
 * Finds the scratch servers through environment variables and makes throwaway databases on the
 * MariaDB one. A ScratchDatabase keeps only the name of its admin connection and looks the
 * connection up again to run scripts and to drop the database. ClinicDatabase adds the clinic
 * script, which is read from the build tree and cached for the whole process.
 */
#include "TestEnv.h"

#include <QFile>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QRegularExpression>

namespace testenv {

static QString env(const char* name) { return qEnvironmentVariable(name); }

MySql mysql()
{
    MySql m;
    m.host = env("CLINIC_TEST_MYSQL_HOST");
    // An unset or non-numeric value gives 0, which available() takes as no server.
    m.port = env("CLINIC_TEST_MYSQL_PORT").toInt();
    m.user = env("CLINIC_TEST_MYSQL_USER");
    m.password = env("CLINIC_TEST_MYSQL_PASSWORD");
    if (m.host.isEmpty()) m.host = QStringLiteral("127.0.0.1");
    if (m.user.isEmpty()) m.user = QStringLiteral("root");
    return m;
}

QString stompHost()
{
    const QString h = env("CLINIC_TEST_STOMP_HOST");
    return h.isEmpty() ? QStringLiteral("127.0.0.1") : h;
}

int stompPort() { return env("CLINIC_TEST_STOMP_PORT").toInt(); }
QString sourceDir() { return env("CLINIC_SOURCE_DIR"); }
QString binaryDir() { return env("CLINIC_BINARY_DIR"); }

QSqlDatabase openMySql(const QString& connectionName, const QString& database)
{
    const MySql m = mysql();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName);
    db.setHostName(m.host);
    db.setPort(m.port);
    db.setUserName(m.user);
    db.setPassword(m.password);
    if (!database.isEmpty()) db.setDatabaseName(database);
    // Makes an UPDATE report the rows it matched, not only those whose values changed.
    db.setConnectOptions(QStringLiteral("CLIENT_FOUND_ROWS=1"));
    db.open();
    return db;
}

ScratchDatabase::ScratchDatabase()
{
    // Id128 is 32 hex digits without braces or dashes; 16 of them after the prefix make a name of
    // 18 characters.
    m_name = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    m_conn = QStringLiteral("scratch_admin_") + m_name;
    QSqlDatabase db = openMySql(m_conn);
    QSqlQuery q(db);
    q.exec(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci").arg(m_name));
}

ScratchDatabase::~ScratchDatabase()
{
    {
        // The false keeps Qt from opening a closed connection again.
        QSqlDatabase db = QSqlDatabase::database(m_conn, false);
        if (db.isOpen()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(m_name));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(m_conn);
}

bool ScratchDatabase::runScript(const QString& sql, QString* error)
{
    QSqlDatabase db = QSqlDatabase::database(m_conn, false);
    QSqlQuery use(db);
    // The admin connection was opened without a default database, so one is chosen here.
    use.exec(QStringLiteral("USE `%1`").arg(m_name));
    // Statements end with ";" at the end of a line.
    const QStringList parts = sql.split(QRegularExpression(QStringLiteral(";\\s*(\\r?\\n|$)")));
    for (const QString& part : parts) {
        const QString stmt = part.trimmed();
        // A piece that begins with a comment can still hold a statement: "-- a" followed by a line
        // "DROP TABLE b" is run. Only a piece whose lines are all blank or comments is skipped.
        if (stmt.isEmpty() || stmt.startsWith(QLatin1String("--"))) {
            bool onlyComments = true;
            for (const QString& line : stmt.split('\n'))
                if (!line.trimmed().isEmpty() && !line.trimmed().startsWith(QLatin1String("--"))) onlyComments = false;
            if (onlyComments) continue;
        }
        QSqlQuery q(db);
        if (!q.exec(stmt)) {
            if (error) *error = q.lastError().text() + QStringLiteral(" in: ") + stmt.left(200);
            // The first failure ends the script; what ran before it is not undone here.
            return false;
        }
    }
    return true;
}

QString clinicScript()
{
    static QMutex lock;
    static QString cached;
    QMutexLocker l(&lock);
    // A failed read leaves the cache empty, so the next call tries again.
    if (cached.isEmpty()) {
        QFile f(binaryDir() + QStringLiteral("/db/clinic.sql"));
        if (f.open(QIODevice::ReadOnly)) cached = QString::fromUtf8(f.readAll());
    }
    return cached;
}

ClinicDatabase::ClinicDatabase()
{
    const QString script = clinicScript();
    if (script.isEmpty()) {
        m_error = QStringLiteral("no database script at ") + binaryDir() + QStringLiteral("/db/clinic.sql");
        return;
    }
    m_ok = runScript(script, &m_error);
}

} // namespace testenv
