#pragma once
// Test-side handle of the platform simulator: starts an own instance (a
// fixture of its own, switches that no other test program sees) or attaches
// to the one the test run started (CLINIC_TEST_SIM_URL), and drives it
// through its control paths under /__sim/.
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class TPlatformSim {
public:
    TPlatformSim() = default;
    ~TPlatformSim();
    TPlatformSim(const TPlatformSim&) = delete;
    TPlatformSim& operator=(const TPlatformSim&) = delete;

    // Starts an own simulator on free loopback ports with the fixture (the
    // default fixture when empty). False with the reason when it cannot.
    // It uses the certificate of the test run when there is one; ownCa makes
    // a test CA of its own instead (one no client was told to trust).
    bool start(const QString& fixture = {}, QString* error = nullptr, bool ownCa = false);
    // The next start() gives the simulator a cloud store for its
    // synchronisation paths: a database of its own on that MariaDB server
    // with the clinic script loaded (dropped when the simulator ends).
    void setStore(const QString& host, int port, const QString& user, const QString& password,
                  const QString& scriptFile);
    // The name of the store's database (empty without a store).
    QString storeDatabase() const;
    // Uses the simulator of the test run; false when there is none.
    bool attachShared();
    void stop();

    QString url() const { return m_url; }            // http://127.0.0.1:PORT
    QString httpsUrl() const { return m_httpsUrl; }  // https://127.0.0.1:PORT
    int smtpPort() const { return m_smtpPort; }
    QString caFile() const { return m_caFile; }      // the CA that signed its certificate

    // Control calls; an empty object when the simulator did not answer.
    QJsonObject control(const QString& path, const QJsonObject& body = {}, bool post = true) const;
    bool reset() const;
    // sw: {"refuse", "delayMs", "nonJson", "status", "unauthorized", "unauthorizedOnce",
    //      "reply", "pageForever", "pageStuck", "times"}; path "*" for every path.
    bool setSwitch(const QString& path, const QJsonObject& sw) const;
    bool clearSwitch(const QString& path) const;
    QJsonArray requests(const QString& path = {}) const;
    bool clearRequests() const;
    QJsonArray mails() const;
    QJsonObject state() const;
    bool setState(const QJsonObject& members) const; // replaces the given top-level members

    static QString defaultFixture();

    // Runs a helper program to its end (at most timeoutMs; killed then) with
    // a plain fork and exec, as the simulator is started, so that
    // ThreadSanitizer follows it (QProcess starts children with vfork
    // semantics, which it does not). Its exit code, or -1; *out gets its
    // standard output.
    static int run(const QString& program, const QStringList& args, const QProcessEnvironment& env, int timeoutMs,
                   QByteArray* out = nullptr);

private:
    // The simulator's process, its standard output (the ports line) and a
    // file of its standard error.
    qint64 m_pid = 0;
    int m_out = -1;
    int m_err = -1;
    std::unique_ptr<QTemporaryDir> m_tls;
    QString m_url, m_httpsUrl, m_caFile;
    QStringList m_storeArgs;
    QString m_storePassword;
    int m_smtpPort = 0;
};
