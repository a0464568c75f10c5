// platform-sim: answers the cloud platform's paths, the map and identity
// services (plain HTTP and HTTPS on loopback) and receives mail over SMTP with
// implicit TLS, from an in-memory state seeded from a JSON fixture.
//
//   platform-sim --fixture FILE --cert CERT.pem --key KEY.pem [--port-file FILE]
//                [--http-port N] [--https-port N] [--smtp-port N]
//                [--store-script FILE --store-host H --store-port N --store-user U]
//                [--store-database NAME]
//
// With --store-script the synchronisation paths run over a database of their
// own on that MariaDB server (password in PLATFORM_SIM_STORE_PASSWORD),
// created at start and dropped when the simulator ends (also on SIGTERM);
// with --store-database the database of that name, made and loaded when
// missing and kept afterwards (a demonstration's cloud copy).
//
// Ports default to 0 (any free port). When ready it writes one JSON line
// {"http":N,"https":N,"smtp":N} to standard output and, with --port-file, to
// that file (written under another name, then renamed).
#include "SimCore.h"
#include "SimHttp.h"
#include "SimStore.h"
#include "SmtpSink.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QSslConfiguration>
#include <QSocketNotifier>
#include <QTcpServer>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

// SIGTERM and SIGINT end the event loop, so that the store is dropped.
static int g_signalPipe[2] = {-1, -1};
static void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

static QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOption({"fixture", "JSON fixture seeding the state", "file"});
    p.addOption({"cert", "server certificate (PEM)", "file"});
    p.addOption({"key", "server private key (PEM)", "file"});
    p.addOption({"port-file", "where to write the ports", "file"});
    p.addOption({"http-port", "plain HTTP port", "n", "0"});
    p.addOption({"https-port", "HTTPS port", "n", "0"});
    p.addOption({"smtp-port", "SMTP (implicit TLS) port", "n", "0"});
    p.addOption({"store-script", "clinic database script: the synchronisation paths get a store", "file"});
    p.addOption({"store-host", "MariaDB host of the store", "host", "127.0.0.1"});
    p.addOption({"store-port", "MariaDB port of the store", "n", "3306"});
    p.addOption({"store-user", "MariaDB user of the store", "user"});
    p.addOption({"store-database", "a kept store: this database, made when missing, never dropped", "name"});
    p.process(app);

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
        auto* n = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(n, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
    }

    QJsonObject fixture;
    if (p.isSet("fixture")) {
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(readFile(p.value("fixture")), &err);
        if (!doc.isObject()) {
            std::fprintf(stderr, "platform-sim: fixture %s: %s\n", qPrintable(p.value("fixture")),
                         qPrintable(err.errorString()));
            return 2;
        }
        fixture = doc.object();
    }
    const QSslCertificate cert(readFile(p.value("cert")), QSsl::Pem);
    const QSslKey key(readFile(p.value("key")), QSsl::Rsa, QSsl::Pem);
    if (cert.isNull() || key.isNull()) {
        std::fprintf(stderr, "platform-sim: --cert and --key must name a PEM certificate and RSA key\n");
        return 2;
    }

    SimCore core(fixture);
    SimStore store;
    if (p.isSet("store-script")) {
        SimStoreSettings st;
        st.scriptFile = p.value("store-script");
        st.host = p.value("store-host");
        st.port = p.value("store-port").toInt();
        st.user = p.value("store-user");
        st.database = p.value("store-database");
        st.password = qEnvironmentVariable("PLATFORM_SIM_STORE_PASSWORD");
        QString error;
        if (!store.open(st, &error)) {
            std::fprintf(stderr, "platform-sim: store: %s\n", qPrintable(error));
            return 2;
        }
        core.setStore(&store);
    }
    const QHostAddress lo = QHostAddress::LocalHost;

    SimHttp http(core, false);
    const quint16 httpPort = http.listen(lo, p.value("http-port").toUShort());

    SimHttp https(core, true);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(cert);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    https.sslSetup(tls);
    const quint16 httpsPort = https.listen(lo, p.value("https-port").toUShort());

    SmtpSink smtp(core, cert, key);
    const bool smtpOk = smtp.listen(lo, p.value("smtp-port").toUShort());

    if (!httpPort || !httpsPort || !smtpOk) {
        std::fprintf(stderr, "platform-sim: cannot listen (http %d, https %d, smtp %s)\n", httpPort, httpsPort,
                     smtpOk ? "ok" : qPrintable(smtp.errorString()));
        return 1;
    }
    const QJsonObject ports{{"http", httpPort}, {"https", httpsPort}, {"smtp", smtp.serverPort()}};
    core.setPorts(ports);
    const QByteArray line = QJsonDocument(ports).toJson(QJsonDocument::Compact);
    if (p.isSet("port-file")) {
        const QString tmp = p.value("port-file") + ".tmp";
        QFile f(tmp);
        if (!f.open(QIODevice::WriteOnly) || f.write(line + '\n') < 0)
            return 1;
        f.close();
        QFile::remove(p.value("port-file"));
        QFile::rename(tmp, p.value("port-file"));
    }
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
    return app.exec();
}
