#pragma once
// The cloud's copy of the clinics' data: a database of its own on a MariaDB
// server (the clinic script plus tb_data_sync_record), made when the
// simulator starts and dropped when it ends. The synchronisation paths run
// what the clinics push and answer selects with statements that recreate
// the rows.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

struct st_mysql;

struct SimStoreSettings {
    QString host = QStringLiteral("127.0.0.1");
    int port = 3306;
    QString user;
    QString password;   // from the environment, never on a command line
    QString scriptFile; // the clinic database script
    // A kept store: the database of that name (letters, digits and "_"),
    // made and loaded only when missing, and never dropped. Empty: a new
    // database for this run, dropped at the end.
    QString database;
    bool enabled() const { return !scriptFile.isEmpty(); }
};

// One column of a result: its name and how its values are written back.
struct SimColumn {
    QString name;
    bool binary = false; // bytes, written as X'..'
};

struct SimRows {
    QList<SimColumn> columns;
    QList<QList<QVariant>> rows; // QByteArray for every value, invalid QVariant for NULL
};

class SimStore {
public:
    SimStore() = default;
    ~SimStore();
    SimStore(const SimStore&) = delete;
    SimStore& operator=(const SimStore&) = delete;

    // Creates the database and loads the script. False with the reason.
    bool open(const SimStoreSettings& settings, QString* error);
    bool isOpen() const { return m_db != nullptr; }
    QString databaseName() const { return m_name; }

    // Runs the statements (each text may hold several separated by ";") in
    // one transaction: all or nothing. On failure *failedIndex is the index
    // of the text that failed and *error the server's error number.
    bool runPage(const QStringList& statements, int* failedIndex, QString* error);
    // Runs one SELECT (and nothing else) in a read-only transaction.
    bool select(const QString& sql, SimRows* rows, QString* error);

    // True when the text is one SELECT statement: it begins with SELECT
    // and holds no ";" (but a last one) and no INTO outside its literals,
    // quoted names and comments.
    static bool isSingleSelect(const QString& sql);
    // A value written as MariaDB reads it back: NULL, X'..' or a quoted
    // literal with backslash, quotes, NUL, CR, LF and Ctrl-Z escaped.
    static QString literal(const QVariant& value, bool binary);

private:
    bool exec(const QByteArray& sql, QString* error, bool keepGoingOnResults = true);

    st_mysql* m_db = nullptr;
    QString m_name;
    bool m_keep = false;
};
