#pragma once
// Where the scratch servers of scripts/test are, and small helpers shared by
// the tests. A test that needs a server it was not given skips itself.
#include <QString>
#include <QSqlDatabase>
#include <gtest/gtest.h>

namespace testenv {

struct MySql {
    QString host;
    int port = 0;
    QString user;
    QString password;
    bool available() const { return port > 0; }
};

MySql mysql();                 // from CLINIC_TEST_MYSQL_*
QString stompHost();           // CLINIC_TEST_STOMP_HOST
int stompPort();               // CLINIC_TEST_STOMP_PORT, 0 when none
QString sourceDir();           // the source tree (CLINIC_SOURCE_DIR)
QString binaryDir();           // the build tree (CLINIC_BINARY_DIR)

// Opens a QMYSQL connection to the scratch server under a unique connection
// name; database may be empty.
QSqlDatabase openMySql(const QString& connectionName, const QString& database = {});

// A fresh, empty database on the scratch server, dropped when destroyed.
class ScratchDatabase {
public:
    ScratchDatabase();
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;
    const QString& name() const { return m_name; }
    // Runs a script of statements separated by ";" at line ends.
    bool runScript(const QString& sql, QString* error = nullptr);
private:
    QString m_name;
    QString m_conn;
};

// The joined clinic database script of the build tree (db/clinic.sql);
// empty when it cannot be read.
QString clinicScript();

// A fresh database with the full clinic script loaded. ok() tells whether
// the script ran; error() says why not.
class ClinicDatabase : public ScratchDatabase {
public:
    ClinicDatabase();
    bool ok() const { return m_ok; }
    const QString& error() const { return m_error; }
private:
    bool m_ok = false;
    QString m_error;
};

} // namespace testenv

#define REQUIRE_MYSQL()                                                          \
    do {                                                                         \
        if (!testenv::mysql().available())                                       \
            GTEST_SKIP() << "no scratch MariaDB (run through scripts/test)";     \
    } while (0)

#define REQUIRE_STOMP()                                                          \
    do {                                                                         \
        if (testenv::stompPort() <= 0)                                           \
            GTEST_SKIP() << "no scratch ActiveMQ (run through scripts/test)";    \
    } while (0)
