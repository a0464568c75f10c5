/*
 * Carries the blocking requests of the program and the helpers around them: masking for logs, an
 * extra CA file, offline switching and a one-off database query. Send keeps its state per thread
 * (client, waiting replies, cancel flag), so threads do not disturb one another, and
 * CancelRequests reaches just the calling thread's waits. While Send waits, its event loop runs
 * other events of the thread, so callers can be re-entered.
 */
#include "uNetSupport.h"

#include "commfun.h"
#include "WindowMessages.h"
#include "uDbConnection.h"
#include "uIDataVisit.h"
#include "uILogger.h"
#include "uIniFile.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QThreadStorage>
#include <QTimer>
#include <memory>

void LoadOutsideServiceSettings(const QString& iniFile)
{
    const TIniFile ini(iniFile);
    const QString section = QStringLiteral("OutsideServices");
    OutsideServices.MapServiceUrl = ini.ReadString(section, QStringLiteral("MapServiceUrl"), QString());
    OutsideServices.MapServiceKey = ini.ReadString(section, QStringLiteral("MapServiceKey"), QString());
    OutsideServices.IdCheckServiceUrl = ini.ReadString(section, QStringLiteral("IdCheckServiceUrl"), QString());
    OutsideServices.IdCheckAppCode = ini.ReadString(section, QStringLiteral("IdCheckAppCode"), QString());
}

QString MaskSecrets(const QString& text, const QStringList& extraNames)
{
    return netsupport::Mask(text, extraNames);
}

namespace netsupport {

const char* const kMask = "******";

static QString g_caFile;
static QMutex g_caLock;

QString TrustedCaFile()
{
    QMutexLocker l(&g_caLock);
    return g_caFile;
}

} // namespace netsupport

bool AddTrustedCaFile(const QString& caFile)
{
    // A file without a readable PEM certificate gives an empty list; the call then fails and
    // changes nothing.
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(caFile, QSsl::Pem);
    if (certs.isEmpty())
        return false;
    // Starts from the current default, so certificates added earlier stay. Connections already
    // open are not affected: call this before the first request. After two calls both files are in
    // use, but TrustedCaFile returns the later path.
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.addCaCertificates(certs);
    QSslConfiguration::setDefaultConfiguration(c);
    QMutexLocker l(&netsupport::g_caLock);
    netsupport::g_caFile = caFile;
    return true;
}

namespace netsupport {

bool OnUiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void GoOffline()
{
    // Set before the message is posted, so the window finds the new mode when it handles it.
    RunConfig.RunMode = 2;
    const quintptr wnd = RunConfig.MainWindowHandle.load();
    if (wnd)
        platform::postMessage(wnd, platform::USER_ONLINE_RUN_MODE, 0, 2);
}

void MessageBox(const QString& text)
{
    if (OnUiThread())
        ShowMsgBox(text, QStringLiteral("操作提示"), mbOk, miError);
    else
        Logger()->Error(text);
}

// Walks objects and arrays to any depth. A matching name, in whatever case, has its whole value
// replaced, even an object or a list: {"a":{"Token":[1,2]}} becomes {"a":{"Token":"******"}}.
static void maskValue(QJsonValue& v, const QStringList& names)
{
    if (v.isObject()) {
        QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (names.contains(it.key(), Qt::CaseInsensitive)) {
                *it = QString::fromLatin1(kMask);
            } else {
                // JSON containers hand out copies, so the changed child must be written back, and
                // the container into v after the loop; otherwise the mask would be lost.
                QJsonValue inner = *it;
                maskValue(inner, names);
                *it = inner;
            }
        }
        v = o;
    } else if (v.isArray()) {
        QJsonArray a = v.toArray();
        for (qsizetype i = 0; i < a.size(); ++i) {
            QJsonValue inner = a.at(i);
            maskValue(inner, names);
            a[i] = inner;
        }
        v = a;
    }
}

QString Mask(const QString& text, const QStringList& extraNames)
{
    // Masking works on JSON alone; other text comes back as given. The result is written anew in
    // compact form, so spacing and member order can differ from the input: it is meant for logs,
    // not for sending.
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (doc.isNull())
        return text;
    QStringList names{QStringLiteral("password"), QStringLiteral("token"), QStringLiteral("accToken"),
                      QStringLiteral("verifyCode"), QStringLiteral("user_pass"), QStringLiteral("tradePassword"),
                      QStringLiteral("cardPassword"), QStringLiteral("payPassword"), QStringLiteral("privateKey")};
    names += extraNames;
    QJsonValue v = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    maskValue(v, names);
    return QString::fromUtf8(v.isObject() ? QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)
                                          : QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
}

namespace {
// The replies the thread waits for (nested waits stack up) and whether the
// thread's user asked to leave them.
thread_local QList<QNetworkReply*> t_waiting;
// One flag for all nested waits of the thread; the outermost Send clears it.
thread_local bool t_cancelled = false;
} // namespace

namespace {
// Keeps no cookie: every request goes out as a fresh client's would.
class TNoCookies : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// Deleted when its thread ends (the main thread's with the application).
QThreadStorage<QNetworkAccessManager*> t_client;

// Built at the thread's first request, since a client must be used in the thread it lives in. Its
// redirect policy follows http to https but refuses the way back.
QNetworkAccessManager* ThreadClient()
{
    if (!t_client.hasLocalData()) {
        auto* nam = new QNetworkAccessManager;
        nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        nam->setCookieJar(new TNoCookies(nam));
        t_client.setLocalData(nam);
    }
    return t_client.localData();
}
} // namespace

void CancelRequests()
{
    t_cancelled = true;
    // abort emits finished at once, and slots run during the loop; walking a copy stays valid if
    // they change the list.
    const QList<QNetworkReply*> waiting = t_waiting;
    for (QNetworkReply* r : waiting)
        r->abort();
}

// multiPart wins over body, and a plain GET ignores body. The caller keeps multiPart and can
// delete it after the return, when the reply is gone. A limit of 0 is off.
TResult Send(const QByteArray& verb, const QNetworkRequest& request, const QByteArray& body,
             QHttpMultiPart* multiPart, qint64 maxBytes, int overallMs)
{
    // The cancel flag is cleared only when nothing else waits here; a nested Send that cleared it
    // would hide the cancellation from the outer ones.
    TResult r;
    if (t_waiting.isEmpty())
        t_cancelled = false;
    // Each thread keeps one client for its requests, so that a run of
    // requests to the platform reuses its connection instead of starting a
    // client, its thread and a connection per request. A request made while
    // another of the same thread waits (a nested wait) gets a client of its
    // own. Clients are never shared between threads.
    std::unique_ptr<QNetworkAccessManager> nested;
    QNetworkAccessManager* nam = nullptr;
    if (t_waiting.isEmpty()) {
        nam = ThreadClient();
    } else {
        nested = std::make_unique<QNetworkAccessManager>();
        nested->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        nam = nested.get();
    }
    // Declared after nested, so it is destroyed first: a reply must not outlive its client.
    std::unique_ptr<QNetworkReply> reply;
    if (multiPart)
        reply.reset(nam->sendCustomRequest(request, verb, multiPart));
    else if (verb == "GET")
        reply.reset(nam->get(request));
    else
        reply.reset(nam->sendCustomRequest(request, verb, body));

    QEventLoop loop;
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (maxBytes > 0) {
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop,
                         [&](qint64 received, qint64 total) {
                             // With a cap of 1000, a declared length of 5000 aborts at the first
                             // progress signal. With no declared length total is -1, and the abort
                             // comes once more than 1000 bytes arrive; exactly 1000 pass.
                             if (received > maxBytes || total > maxBytes) {
                                 tooLarge = true;
                                 reply->abort();
                             }
                         });
    }
    bool overdue = false;
    QTimer deadline;
    if (overallMs > 0) {
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
            overdue = true;
            reply->abort();
        });
        // Covers the whole exchange and is not restarted by arriving data.
        deadline.start(overallMs);
    }
    t_waiting.append(reply.get());
    // If the reply has finished already, its quit came before the loop ran, and exec would wait
    // forever.
    if (!reply->isFinished())
        loop.exec();
    t_waiting.removeOne(reply.get());
    deadline.stop();

    // All three kinds of abort report the same cancel error, so the flags tell them apart. A reply
    // that completed before the cancellation keeps its own result.
    if (t_cancelled && reply->error() == QNetworkReply::OperationCanceledError && !overdue && !tooLarge) {
        r.error = QStringLiteral("cancelled by the user");
        r.errorCode = QNetworkReply::OperationCanceledError;
        r.cancelled = true;
    } else if (tooLarge) {
        r.error = QStringLiteral("reply larger than %1 bytes").arg(maxBytes);
        r.errorCode = QNetworkReply::UnknownContentError;
    } else if (overdue) {
        r.error = QStringLiteral("no complete reply within %1 ms").arg(overallMs);
        r.errorCode = QNetworkReply::TimeoutError;
    } else if (reply->error() != QNetworkReply::NoError) {
        r.error = reply->errorString();
        r.errorCode = reply->error();
    } else {
        // Qt reports HTTP statuses of 400 and above as errors, so for those body stays empty.
        r.ok = true;
        r.body = reply->readAll();
    }
    return r;
}

// Appends to rows without clearing it; with rows null the statement just runs. Values come back as
// text, NULL as an empty one.
bool QueryRows(const QString& sql, const QVariantList& values, QList<QStringList>* rows)
{
    // A connection of this call's own: the calling thread may be any thread.
    IDataVisit* dv = DataVisit();
    // Declared before db and q, so both are gone when the connection is destroyed.
    std::unique_ptr<TDbConnection> conn = dv ? dv->SetConnection() : nullptr;
    if (!conn)
        return false;
    QSqlDatabase db = conn->db();
    QSqlQuery q(db);
    // Rows are read once in order, so the driver need not keep the earlier ones.
    q.setForwardOnly(true);
    QSqlError error;
    if (!DbExec(db, sql, values, &q, nullptr, &error, false)) {
        Logger()->ErrorFmt("执行SQL查询语句时发生异常，SQL语句=%s, 错误消息=%s", {sql, error.text()});
        return false;
    }
    while (rows && q.next()) {
        QStringList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i).toString();
        rows->append(row);
    }
    return true;
}

} // namespace netsupport
