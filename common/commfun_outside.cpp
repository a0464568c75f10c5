// The web map (geocoding) and the identity check: outside services reached
// directly, not through the platform, always over HTTPS.
#include "commfun.h"
#include "uILogger.h"
#include "uNetSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QUrl>
#include <QUrlQuery>

using namespace netsupport;

// Asks two outside services over HTTPS: a map service that turns coordinates into a place or an
// address into coordinates, and an identity check. Both map functions go through MapRequest, which
// builds the address, refuses anything but https, sends the request and logs it without the key;
// they then pick their values out of the JSON reply. CheckIDCardCert shares the address and
// request builders but sends its secret in a header. The settings here are read on each call
// without a lock, so fill them before other threads start calling.
TOutsideServiceSettings OutsideServices;

namespace {

const char* const kAccept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";

// The request's address with every query value encoded on its own. The
// address for the log leaves the key out.
QUrl ServiceUrl(const QString& base, const QString& path, const QList<QPair<QString, QString>>& items,
                QString* loggable)
{
    QUrl url(base.trimmed() + path, QUrl::TolerantMode);
    QUrlQuery q, logged;
    for (const auto& it : items) {
        // Encoding each value by itself keeps its "&", "=" or "#" from being read as query syntax:
        // "A&B" travels as "A%26B" and stays one value.
        const QString v = QString::fromLatin1(QUrl::toPercentEncoding(it.second));
        q.addQueryItem(it.first, v);
        // Only an item named exactly "key" is left out; a secret under another name would reach
        // the log.
        if (it.first != QLatin1String("key"))
            logged.addQueryItem(it.first, v);
    }
    url.setQuery(q);
    if (loggable) {
        QUrl l = url;
        l.setQuery(logged);
        *loggable = l.toString(QUrl::PrettyDecoded);
    }
    return url;
}

QNetworkRequest ServiceRequest(const QUrl& url, bool mapService)
{
    QNetworkRequest r(url);
    r.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // A redirect from https to http is not followed, so the scheme check the callers make still
    // holds after a redirect.
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Gives up after 6 seconds in which no data moves, not 6 seconds in total.
    r.setTransferTimeout(6000);
    if (mapService)
        r.setRawHeader("Accept", kAccept);
    r.setRawHeader("Accept-Charset", "utf-8");
    r.setRawHeader("Content-Type", "application/json; charset=utf-8");
    return r;
}

// The map calls: refused unless the service is reached over TLS.
bool MapRequest(const QString& path, const QString& member, const QString& value, const QString& errorFormat,
                QString& reply)
{
    QString loggable;
    const QUrl url = ServiceUrl(OutsideServices.MapServiceUrl, path,
                                {{QStringLiteral("key"), OutsideServices.MapServiceKey}, {member, value}}, &loggable);
    // The scheme comes from the configured base address. An empty base has none and is refused as
    // well, before the key is sent.
    if (url.scheme() != QLatin1String("https")) {
        Logger()->ErrorFmt(errorFormat, {loggable, QStringLiteral("the map service must be reached over https")});
        return false;
    }
    const TResult r = Send("GET", ServiceRequest(url, true));
    if (r.ok) {
        reply = QString::fromUtf8(r.body);
        Logger()->DebugFmt("Get接口地址=%s, 接口返回值=%s", {loggable, reply});
        return true;
    }
    // A refused connection is told to the user and not logged; the other failures are logged and
    // not shown.
    if (r.errorCode == QNetworkReply::ConnectionRefusedError) {
        MessageBox(QStringLiteral("数据平台服务器连接失败，请重新启动本程序或者稍候再试！"));
    } else {
        // The client's error text names the whole address, key included.
        QString error = r.error;
        // Replacing an empty text would insert the mask between all characters of the message.
        if (!OutsideServices.MapServiceKey.isEmpty()) {
            // The key may appear as configured or as encoded in the query, for example "a/b" and
            // "a%2Fb", so both forms are masked.
            error.replace(OutsideServices.MapServiceKey, QString::fromLatin1(kMask));
            error.replace(QString::fromLatin1(QUrl::toPercentEncoding(OutsideServices.MapServiceKey)),
                          QString::fromLatin1(kMask));
        }
        Logger()->ErrorFmt(errorFormat, {loggable, error});
    }
    return false;
}

} // namespace

// Returns "province,city,district", or empty text on failure. Empty parts keep their commas: a
// city given as "[]" yields "A,,B", or "A,[],B" where the variant keeps empty structures in
// GetJsonValue.
QString LocationToCity(const QString& location)
{
    QString reply;
    if (!MapRequest(QStringLiteral("/v3/geocode/regeo"), QStringLiteral("location"), location,
                    QStringLiteral("获取LocationToCity时发生错误，接口地址=%s, 异常信息=%s"), reply))
        return QString();
    const QJsonObject o = QJsonDocument::fromJson(reply.toUtf8()).object();
    const QJsonValue regeo = o.value(QLatin1String("regeocode"));
    // GetJsonValue returns plain text, so a status of 1 matches whether it came as a string or a
    // number.
    if (GetJsonValue(o, QStringLiteral("status")) != QLatin1String("1") || !regeo.isObject())
        return QString();
    const QJsonValue comp = regeo.toObject().value(QLatin1String("addressComponent"));
    return GetJsonValue(comp, QStringLiteral("province")) + QLatin1Char(',') + GetJsonValue(comp, QStringLiteral("city"))
           + QLatin1Char(',') + GetJsonValue(comp, QStringLiteral("district"));
}

// Every failure gives "0,0", so callers must treat that pair as "not found" and not as a place.
QString GetAddrLocation(const QString& address)
{
    QString reply;
    if (!MapRequest(QStringLiteral("/v3/geocode/geo"), QStringLiteral("address"), address,
                    QStringLiteral("获取GetAddrLocation时发生错误，接口地址=%s, 异常信息=%s"), reply))
        return QStringLiteral("0,0");
    const QJsonObject o = QJsonDocument::fromJson(reply.toUtf8()).object();
    // A missing or differently typed member turns into an empty array, which the next check
    // catches.
    const QJsonArray geocodes = o.value(QLatin1String("geocodes")).toArray();
    if (GetJsonValue(o, QStringLiteral("status")) != QLatin1String("1") || geocodes.isEmpty())
        return QStringLiteral("0,0");
    // When the service offers several matches, the last one is taken.
    const QString loc = GetJsonValue(geocodes.last(), QStringLiteral("location"));
    return loc.isEmpty() ? QStringLiteral("0,0") : loc;
}

// True only for a confirmed match. False covers a mismatch as well as a failed request, so it does
// not prove the data wrong.
bool CheckIDCardCert(const QString& name, const QString& idNumber)
{
    // No address for the log is requested, because name and ID number are part of the query.
    const QUrl url = ServiceUrl(OutsideServices.IdCheckServiceUrl, QStringLiteral("/idcard"),
                                {{QStringLiteral("idCard"), idNumber}, {QStringLiteral("name"), name}}, nullptr);
    if (url.scheme() != QLatin1String("https"))
        return false; // the application code never travels in the clear
    QNetworkRequest req = ServiceRequest(url, false);
    req.setRawHeader("Authorization", "APPCODE " + OutsideServices.IdCheckAppCode.toUtf8());
    const TResult r = Send("GET", req);
    const QString reply = r.ok ? QString::fromUtf8(r.body) : QString();
    if (reply.isEmpty())
        return false;
    Logger()->Debug(QStringLiteral("CheckIDCardCert Response=") + reply);
    // Compared as text: the string "01" passes, while a JSON number 1 would read "1" and fail.
    return GetJsonValue(QJsonDocument::fromJson(reply.toUtf8()).object(), QStringLiteral("status"))
           == QLatin1String("01");
}
