#include "PlatformSim.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>

TPlatformSim::~TPlatformSim()
{
    stop();
}

QString TPlatformSim::defaultFixture()
{
    const QString env = qEnvironmentVariable("CLINIC_TEST_SIM_FIXTURE");
    return env.isEmpty() ? QStringLiteral(PLATFORM_SIM_DIR "/fixture/default.json") : env;
}

void TPlatformSim::setStore(const QString& host, int port, const QString& user, const QString& password,
                            const QString& scriptFile)
{
    m_storeArgs = {QStringLiteral("--store-script"), scriptFile, QStringLiteral("--store-host"), host,
                   QStringLiteral("--store-port"), QString::number(port), QStringLiteral("--store-user"), user};
    m_storePassword = password;
}

QString TPlatformSim::storeDatabase() const
{
    return control(QStringLiteral("/store"), {}, false).value("database").toString();
}

bool TPlatformSim::attachShared()
{
    m_url = qEnvironmentVariable("CLINIC_TEST_SIM_URL");
    m_httpsUrl = qEnvironmentVariable("CLINIC_TEST_SIM_HTTPS_URL");
    m_smtpPort = qEnvironmentVariableIntValue("CLINIC_TEST_SIM_SMTP_PORT");
    m_caFile = qEnvironmentVariable("CLINIC_TEST_SIM_CA");
    return !m_url.isEmpty() && !control("/ping", {}, false).isEmpty();
}

bool TPlatformSim::start(const QString& fixture, QString* error, bool ownCa)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    stop();
    QString cert = qEnvironmentVariable("CLINIC_TEST_SIM_CERT");
    QString key = qEnvironmentVariable("CLINIC_TEST_SIM_KEY");
    m_caFile = qEnvironmentVariable("CLINIC_TEST_SIM_CA");
    if (ownCa || cert.isEmpty() || key.isEmpty() || m_caFile.isEmpty() || !QFile::exists(cert)) {
        m_tls = std::make_unique<QTemporaryDir>();
        QProcess mk;
        mk.start(QStringLiteral("bash"), {QStringLiteral(PLATFORM_SIM_DIR "/mkcert"), m_tls->path()});
        if (!mk.waitForFinished(60000) || mk.exitCode() != 0)
            return fail(QStringLiteral("mkcert failed: ") + QString::fromLocal8Bit(mk.readAllStandardError()));
        cert = m_tls->filePath("server.pem");
        key = m_tls->filePath("server.key");
        m_caFile = m_tls->filePath("ca.pem");
    }
    QString bin = qEnvironmentVariable("CLINIC_TEST_SIM_BIN");
    if (bin.isEmpty() || !QFile::exists(bin))
        bin = QStringLiteral(PLATFORM_SIM_BIN);
    m_proc = std::make_unique<QProcess>();
    m_proc->setProcessChannelMode(QProcess::SeparateChannels);
    if (!m_storeArgs.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PLATFORM_SIM_STORE_PASSWORD"), m_storePassword);
        m_proc->setProcessEnvironment(env);
    }
    m_proc->start(bin, QStringList{"--fixture", fixture.isEmpty() ? defaultFixture() : fixture, "--cert", cert, "--key",
                                   key} + m_storeArgs);
    if (!m_proc->waitForStarted(10000))
        return fail(QStringLiteral("cannot start ") + bin);
    QByteArray line;
    while (!line.contains('\n')) {
        if (!m_proc->waitForReadyRead(m_storeArgs.isEmpty() ? 10000 : 120000)) {
            const QString err = QString::fromLocal8Bit(m_proc->readAllStandardError());
            m_proc.reset();
            return fail(QStringLiteral("simulator did not report its ports: ") + err);
        }
        line += m_proc->readAllStandardOutput();
    }
    const QJsonObject ports = QJsonDocument::fromJson(line.left(line.indexOf('\n'))).object();
    m_url = QStringLiteral("http://127.0.0.1:%1").arg(ports.value("http").toInt());
    m_httpsUrl = QStringLiteral("https://127.0.0.1:%1").arg(ports.value("https").toInt());
    m_smtpPort = ports.value("smtp").toInt();
    return true;
}

void TPlatformSim::stop()
{
    if (m_proc) {
        m_proc->terminate();
        if (!m_proc->waitForFinished(5000)) {
            m_proc->kill();
            m_proc->waitForFinished(5000);
        }
        m_proc.reset();
    }
}

QJsonObject TPlatformSim::control(const QString& path, const QJsonObject& body, bool post) const
{
    if (m_url.isEmpty())
        return {};
    QNetworkAccessManager nam;
    QUrl u(m_url + QStringLiteral("/__sim") + path.section('?', 0, 0));
    if (path.contains('?'))
        u.setQuery(QUrlQuery(path.section('?', 1)));
    QNetworkRequest req(u);
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    req.setTransferTimeout(10000);
    std::unique_ptr<QNetworkReply> reply(post ? nam.post(req, QJsonDocument(body).toJson(QJsonDocument::Compact))
                                              : nam.get(req));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    return QJsonDocument::fromJson(reply->readAll()).object();
}

bool TPlatformSim::reset() const
{
    return control("/reset").value("ok").toBool();
}

bool TPlatformSim::setSwitch(const QString& path, const QJsonObject& sw) const
{
    QJsonObject b = sw;
    b["path"] = path;
    return control("/switch", b).value("ok").toBool();
}

bool TPlatformSim::clearSwitch(const QString& path) const
{
    return control("/switch", QJsonObject{{"path", path}, {"clear", true}}).value("ok").toBool();
}

QJsonArray TPlatformSim::requests(const QString& path) const
{
    QString p = QStringLiteral("/requests");
    if (!path.isEmpty()) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("path"), QString::fromLatin1(QUrl::toPercentEncoding(path)));
        p += '?' + q.toString(QUrl::FullyEncoded);
    }
    return control(p, {}, false).value("requests").toArray();
}

bool TPlatformSim::clearRequests() const
{
    return control("/requests/clear").value("ok").toBool();
}

QJsonArray TPlatformSim::mails() const
{
    return control("/mails", {}, false).value("mails").toArray();
}

QJsonObject TPlatformSim::state() const
{
    return control("/state", {}, false);
}

bool TPlatformSim::setState(const QJsonObject& members) const
{
    return !control("/state", members).isEmpty();
}
