// Platform requests: GetJson, PostJson, PostUpload, ReLogin, GetJsonValue.
#include "commfun.h"
#include "uILogger.h"
#include "uFoundationVariant.h"
#include "uNetSupport.h"
#include "uRunConfigEntity.h"

#include <QFile>
#include <QMutex>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QNetworkReply>
#include <QUrl>

// Carries requests to the platform and reads values out of its JSON replies. GetJson and PostJson
// both enter JsonRequest, which lets OneRound do the attempts, the logging and the offline switch,
// and after an expired token signs in through ReLogin and repeats the request once. GetJsonWithin
// and PostUpload call Send directly, with one attempt and no new sign-in. Token, run mode and
// signed-in user are shared through RunConfig; as requests come from any thread, the user is read
// as a snapshot and the log filter is guarded by a lock. FoundationVariant decides where the
// programs behave differently.
extern "C" const char clinic_embedded_version[];

namespace {

using namespace netsupport;

const char* const kAccept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";

// Which headers a request carries. Upload has only the token, ReLogin has the JSON headers but no
// token, and Post adds the signed-in user.
enum class THeaderSet { Get, Post, Upload, ReLogin };

// The mode picks the log lines: 0 writes both kinds, 2 only the exchanges, 1 or a negative value
// only the switch to offline, and 3 or more neither.
bool LogsExchange(int mode) { return mode == 0 || mode == 2; }
bool LogsOffline(int mode) { return mode == 0 || mode == 1 || mode < 0; }

QNetworkRequest MakeRequest(const QString& apiUrl, THeaderSet set, const QString& token, int timeoutMs)
{
    // Characters not allowed in an address are percent-encoded; query values
    // were encoded one by one by the caller.
    QNetworkRequest r(QUrl(apiUrl, QUrl::TolerantMode));
    r.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Redirects from https to http are not followed, which keeps the token off an unencrypted
    // connection.
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // 0 or less sets no limit on the request; uploads and the sign-in rely on that.
    if (timeoutMs > 0)
        r.setTransferTimeout(timeoutMs);
    // An upload needs the multipart content type with its boundary, which Qt supplies; a JSON type
    // set here would take its place.
    if (set != THeaderSet::Upload) {
        r.setRawHeader("Accept", kAccept);
        r.setRawHeader("Accept-Charset", "utf-8");
        r.setRawHeader("Content-Type", "application/json; charset=utf-8");
        // The header name goes out exactly as spelled below, so a changed letter would be a
        // different header to the server.
        if (FoundationVariant().computerNameHeader)
            r.setRawHeader("commputerName", GetComputerNameStr().toUtf8());
    }
    // An empty token still sends "token:" (with a non-null empty value).
    const QByteArray tok = token.toUtf8().isNull() ? QByteArray("") : token.toUtf8();
    // Get and Upload send the header even for an empty token; Post leaves it out when the token is
    // blank.
    if (set == THeaderSet::Get || set == THeaderSet::Upload)
        r.setRawHeader("token", tok);
    if (set == THeaderSet::Post) {
        if (!token.trimmed().isEmpty())
            r.setRawHeader("token", tok);
        r.setRawHeader("apiSource", "1");
        // Any thread sends requests: the signed-in user as published, whole.
        const TRunConfigSnapshot signedIn = RunConfig.Snapshot();
        r.setRawHeader("reqInstitutionCode", signedIn.InstitutionCode.toUtf8());
        r.setRawHeader("reqUserId", signedIn.NowLoginUserID.toUtf8());
        r.setRawHeader("reqUserName", signedIn.NowDoctor_loginName.toUtf8());
    }
    return r;
}

// Kept inside a function so that it exists before its first use, even during static
// initialisation. Access it only while holding LogFilterLock.
std::function<QString(const QString&)>& LogFilterSlot()
{
    static std::function<QString(const QString&)> f;
    return f;
}
QMutex& LogFilterLock()
{
    static QMutex m;
    return m;
}

// The filter runs with the lock held, and the mutex is not recursive: a filter that sends a logged
// request or calls SetRequestLogFilter would block forever.
QString Filtered(const QString& text)
{
    QMutexLocker l(&LogFilterLock());
    return LogFilterSlot() ? LogFilterSlot()(text) : text;
}

// The replies of these paths carry a verification code in "message".
bool IsCodeRequest(const QString& apiUrl)
{
    // Only the path is compared, so a query such as "?phone=1" after it does not hide the match.
    const QString path = QUrl(apiUrl, QUrl::TolerantMode).path();
    return path.endsWith(QLatin1String("/sys/sendMsgCode")) || path.endsWith(QLatin1String("/sys/getVerificationCode"));
}

// Bodies of these paths carry a verification code in "code".
QStringList BodySecretsOf(const QString& apiUrl)
{
    const QString path = QUrl(apiUrl, QUrl::TolerantMode).path();
    if (path.endsWith(QLatin1String("/sys/validateCode")) || path.endsWith(QLatin1String("/sys/checkVerificationCode")))
        return {QStringLiteral("code")};
    return {};
}

// For code requests the whole reply is replaced. Other replies are masked first and then filtered,
// so the filter sees text that is already masked.
QString LoggableReply(const QString& apiUrl, const QString& reply)
{
    return IsCodeRequest(apiUrl) ? QString::fromLatin1(kMask) : Filtered(Mask(reply));
}

// Text that is no number, empty text included, gives the variant's default. "5000" gives 5000, and
// "0" is accepted as 0, which MakeRequest takes as no limit.
int TimeoutOf(const QString& timeOut)
{
    bool ok = false;
    const int ms = timeOut.trimmed().toInt(&ok);
    return ok ? ms : FoundationVariant().getTimeoutMs;
}

// A body as an exchange line shows it: masked, or only its size where the
// program never logs exchanged data.
QString Loggable(const QString& text, bool withText, const std::function<QString(const QString&)>& mask)
{
    if (withText)
        return mask(text);
    // Counted in UTF-8 bytes, not characters: a Chinese character normally counts as 3.
    return QStringLiteral("%1 字节").arg(text.toUtf8().size());
}

// Steps 1 to 4 of one round: the variant's attempts, then (where the variant
// has it) the offline switch.
QString OneRound(bool post, const QString& apiUrl, const QString& token, const QByteArray& body,
                 const QString& timeOut, int mode)
{
    // One copy for the whole round keeps attempts, logging and offline switch consistent.
    const TFoundationVariant variant = FoundationVariant();
    int timeoutMs = TimeoutOf(timeOut);
    const QString loggedBody = post ? Loggable(QString::fromUtf8(body), variant.logExchangeText,
                                               [&](const QString& t) { return Filtered(Mask(t, BodySecretsOf(apiUrl))); })
                                    : QString();
    const auto loggedReply = [&](const QString& reply) {
        return Loggable(reply, variant.logExchangeText, [&](const QString& t) { return LoggableReply(apiUrl, t); });
    };
    // At least one attempt is made, even if the variant says 0.
    const int attempts = qMax(1, variant.requestAttempts);
    TResult r;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        // Built anew for each attempt because the timeout changes after the first one.
        const QNetworkRequest req = MakeRequest(apiUrl, post ? THeaderSet::Post : THeaderSet::Get, token, timeoutMs);
        r = Send(post ? "POST" : "GET", req, body);
        if (r.cancelled)
            return QString();   // the user left the wait: no second attempt, no offline switch
        // Any successful answer ends the round, even an empty one; only failed transfers are
        // repeated.
        if (r.ok) {
            const QString reply = QString::fromUtf8(r.body);
            if (LogsExchange(mode)) {
                if (post)
                    Logger()->DebugFmt("Post接口地址=%s, 发送内容=%s, 接口返回值=%s",
                                       {Filtered(apiUrl), loggedBody, loggedReply(reply)});
                else
                    Logger()->DebugFmt("Get接口地址=%s, 接口返回值=%s", {Filtered(apiUrl), loggedReply(reply)});
            }
            return reply;
        }
        if (LogsExchange(mode)) {
            // The variant decides where counting starts: the first of three attempts is logged as
            // 0 or 1, the last as 2 or 3.
            const int number = attempt - 1 + variant.firstAttemptNumber;
            if (post)
                Logger()->ErrorFmt("数据平台服务器连接失败，接口地址=%s, 发送内容=%s, 异常信息=%s, 连接次数=%d",
                                   {Filtered(apiUrl), loggedBody, r.error, number});
            else
                Logger()->ErrorFmt("数据平台服务器连接失败，apiUrl=%s, 异常信息=%s, 连接次数=%d",
                                   {Filtered(apiUrl), r.error, number});
        }
        // Repetitions wait 30 seconds whatever the caller asked for: "5000" with three attempts
        // means 5 s, 30 s and 30 s.
        timeoutMs = 30000;
    }
    // Reached only when all attempts failed; r holds the last failure. The box depends on the
    // variant alone, not on the mode.
    if (variant.requestFailureBoxes)
        MessageBox(r.errorCode == QNetworkReply::ConnectionRefusedError
                       ? QStringLiteral("数据平台服务器连接失败，请重新启动本程序或者稍候再试！")
                       : QStringLiteral("发送错误！") + r.error);
    if (!variant.offlineSwitch)
        return QString();
    GoOffline();
    if (LogsOffline(mode))
        Logger()->Error(QStringLiteral("数据平台服务器连接失败，本程序将自动转为离线模式，部分功能将禁止使用。请检查网络连接并重新启动本程序！"));
    return QString();
}

// The JSON text of a member as the platform's "code" is compared: a string
// without its quotes, a number as written.
QString CodeText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    // The number 0 becomes "0" and 401 becomes "401". Anything else, a missing member included,
    // gives empty text and so matches neither.
    if (v.isDouble())
        return QJsonValue(v).toVariant().toString();
    return QString();
}

// Returns the trimmed reply, or empty text when there is none. A second round happens only after a
// numeric 401 in the first one and a successful sign-in.
QString JsonRequest(bool post, const QString& apiUrl, const QString& Token, const QString& Jsonstr,
                    const QString& timeOut, int mode)
{
    (void)clinic_embedded_version; // every program that talks to the platform carries its version
    QByteArray body;
    if (post) {
        QString s = Jsonstr;
        // Undoes a doubled escape: three backslashes before a slash become one, and "\/" is read
        // by JSON as a plain "/".
        s.replace(QStringLiteral("\\\\\\/"), QStringLiteral("\\/"));
        body = s.toUtf8();
    }
    // A copy of its own, because the second round needs the new token instead of the caller's.
    QString token = Token;
    for (int round = 0; round < 2; ++round) {
        const QString reply = OneRound(post, apiUrl, token, body, timeOut, mode).trimmed();
        if (reply.isEmpty())
            return reply;
        const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8());
        // Without a "code" there is nothing to judge, so the text goes back to the caller as it
        // is.
        if (!doc.isObject() || !doc.object().contains(QLatin1String("code")))
            return reply;
        const QJsonValue code = doc.object().value(QLatin1String("code"));
        // This branch takes 401 as a number or as a string; the sign-in branch further down takes
        // only the number.
        if (!FoundationVariant().reLoginOn401 && CodeText(code) == QLatin1String("401")) {
            // No second sign-in here: the reply counts as none.
            const QJsonValue message = doc.object().value(QLatin1String("message"));
            // A message that is missing or no string counts as "null" and stays silent, as does
            // one that mentions "token"; the box appears for other texts.
            const QString text = message.isString() ? message.toString() : QStringLiteral("null");
            if (text != QLatin1String("null") && !text.contains(QLatin1String("token")))
                MessageBox(QStringLiteral("操作失败，请重试！"));
            return QString();
        }
        if (code.isDouble() && code.toDouble() == 401) {
            // The token expired: one silent sign-in and one repetition.
            if (round == 0 && ReLogin()) {
                // ReLogin has just stored the new token there; repeating with the old one would
                // meet 401 again.
                token = RunConfig.Token.get();
                continue;
            }
        } else if (CodeText(code) == QLatin1String("0")) {
            // A successful reply also ends an offline state left by an earlier failure.
            RunConfig.RunMode = 1;
        }
        return reply;
    }
    // The second round always returns inside the loop, so this line only completes the function.
    return QString();
}

} // namespace

// Applies to lines written from now on in all threads; an empty function turns filtering off.
void SetRequestLogFilter(std::function<QString(const QString&)> filter)
{
    QMutexLocker l(&LogFilterLock());
    LogFilterSlot() = std::move(filter);
}

QString GetJson(const QString& apiUrl, const QString& Token, const QString& timeOut, int showBoxOrWriteLog)
{
    return JsonRequest(false, apiUrl, Token, QString(), timeOut, showBoxOrWriteLog);
}

// A request cancelled this way makes OneRound return empty text without further attempts or the
// offline switch.
void CancelPlatformRequests()
{
    CancelRequests();
}

// For callers that must have an answer within a fixed time. It shows no box, leaves the run mode
// alone and does not renew the token, so a 401 reply is returned like any other.
QString GetJsonWithin(const QString& apiUrl, const QString& Token, int waitMs)
{
    const QNetworkRequest req = MakeRequest(apiUrl, THeaderSet::Get, Token, waitMs);
    // waitMs serves twice, as the idle limit in the request and as the total limit here, so a slow
    // trickle of data cannot stretch the wait.
    const TResult r = Send("GET", req, {}, nullptr, 0, waitMs);
    if (!r.ok) {
        Logger()->ErrorFmt("数据平台服务器连接失败，apiUrl=%s, 异常信息=%s, 连接次数=%d", {apiUrl, r.error, 1});
        return QString();
    }
    const QString reply = QString::fromUtf8(r.body).trimmed();
    Logger()->DebugFmt("Get接口地址=%s, 接口返回值=%s", {apiUrl, LoggableReply(apiUrl, reply)});
    return reply;
}

QString PostJson(const QString& apiUrl, const QString& Token, const QString& Jsonstr, const QString& timeOut,
                 int showBoxOrWriteLog)
{
    return JsonRequest(true, apiUrl, Token, Jsonstr, timeOut, showBoxOrWriteLog);
}

QString PostUpload(const QString& apiUrl, const QString& Token, const QString& filename)
{
    // Logs the failure and supplies the empty text that PostUpload returns for it.
    auto fail = [&](const QString& error) {
        Logger()->ErrorFmt("上传过程中数据平台服务器连接失败，apiUrl=%s, 异常信息=%s", {apiUrl, error});
        return QString();
    };
    auto* file = new QFile(filename);
    if (!file->open(QIODevice::ReadOnly)) {
        const QString err = file->errorString();
        // Nothing owns the file yet, so it is deleted by hand, after its error text has been
        // copied.
        delete file;
        return fail(err);
    }
    auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    // Goes by the file's extension alone; the content is not looked at.
    const QString type = QMimeDatabase().mimeTypeForFile(filename, QMimeDatabase::MatchExtension).name();
    part.setHeader(QNetworkRequest::ContentTypeHeader, type.toLatin1());
    // A quote would end the filename value in the header early: a"b.jpg is sent as a_b.jpg.
    const QByteArray base = QFileInfo(filename).fileName().toUtf8().replace('"', '_');
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QByteArray("form-data; name=\"file\"; filename=\"") + base + "\"");
    part.setBodyDevice(file);
    // The part only points to the file, which is read while sending. As a child of multi it lives
    // as long as needed and is deleted along with it.
    file->setParent(multi);
    multi->append(part);

    // No timeout, so a large picture on a slow line is not cut off.
    const QNetworkRequest req = MakeRequest(apiUrl, THeaderSet::Upload, Token, 0);
    const TResult r = Send("POST", req, {}, multi);
    // Only after Send has returned, because the body is read from multi during the transfer.
    delete multi;
    if (!r.ok)
        return fail(r.error);
    const QString reply = QString::fromUtf8(r.body);
    Logger()->Debug(QStringLiteral("图片网址:") + reply);
    return reply;
}

// Members of the platform's objects that name a patient; logged masked.
const QStringList kPersonalMembers{QStringLiteral("patientRealName"), QStringLiteral("patientIdNumber"),
                                   QStringLiteral("patientPhone")};

// Gives a member as plain text. Empty text can mean a wrong argument, a missing member, JSON null
// or an empty value, so callers cannot tell these apart.
QString GetJsonValue(const QJsonValue& JsonObj, const QString& Name)
{
    if (!JsonObj.isObject() || Name.trimmed().isEmpty()) {
        Logger()->DebugFmt("JSON 参数不正确：JSON内容=%s,解析VALUE=%s", {QString(), Name});
        return QString();
    }
    const QJsonObject o = JsonObj.toObject();
    const TFoundationVariant variant = FoundationVariant();
    if (!o.contains(Name)) {
        const QString content = QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
        // Variants that do not log exchanged text get only the size of the object here; the others
        // get it with the patient's data masked.
        Logger()->DebugFmt("JSON 解析失败：JSON内容=%s,解析VALUE=%s",
                           {variant.logExchangeText ? Mask(content, kPersonalMembers) : QStringLiteral("%1 字节").arg(content.toUtf8().size()),
                            Name});
        return QString();
    }
    const QJsonValue v = o.value(Name);
    QString text;
    switch (v.type()) {
    // The quotes make strings pass through the same rules as other types, and they shield blanks
    // at the ends from trimmed(). They come off later, except where the text looks like an object
    // or array.
    case QJsonValue::String: text = QLatin1Char('"') + v.toString() + QLatin1Char('"'); break;
    case QJsonValue::Double: text = v.toVariant().toString(); break;
    case QJsonValue::Bool: text = v.toBool() ? QStringLiteral("true") : QStringLiteral("false"); break;
    case QJsonValue::Object: text = QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)); break;
    case QJsonValue::Array: text = QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)); break;
    default: text = QStringLiteral("null"); break;
    }
    text = text.trimmed();
    if (variant.jsonKeepsEmptyStructures) {
        // "[]", "{}" and the texts of JSON null stay as they are until the
        // last step; only a text "null" becomes empty.
        const bool keep = text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0 || text == QLatin1String("[]");
        if (!keep) {
            const bool structured =
                (text.contains('{') && text.contains('}')) || (text.contains('[') && text.contains(']'));
            // Removes all quotes, not only the outer pair: the string a"b comes out as ab. A
            // string such as {a} counts as structured and keeps its outer quotes.
            if (!structured)
                text.remove(QLatin1Char('"'));
            text.replace(QLatin1Char('\n'), QLatin1String("#10"));
            text.replace(QLatin1Char('\r'), QLatin1String("#13"));
        }
        // Here "[]" and "{}" reach the caller unchanged, while JSON null and the string "null"
        // both become empty.
        return text.trimmed() == QLatin1String("null") ? QString() : text;
    }
    // In this form empty structures are dropped. JSON null becomes empty too, but the string
    // "null" still has its quotes at this point and is returned as null.
    if (text.isEmpty() || text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0
        || text == QLatin1String("[]") || text == QLatin1String("\"\"") || text == QLatin1String("{}"))
        return QString();
    const bool structured = (text.contains('{') && text.contains('}')) || (text.contains('[') && text.contains(']'));
    if (!structured)
        text.remove(QLatin1Char('"'));
    // Keeps the value on one line: a CR LF pair ends up as "#13#10".
    text.replace(QLatin1Char('\n'), QLatin1String("#10"));
    text.replace(QLatin1Char('\r'), QLatin1String("#13"));
    return text;
}

bool ReLogin()
{
    // The signed-in user's stored account and password digest, read on a
    // connection of this call's own: ReLogin runs on whatever thread made
    // the request that met the expired token.
    const TRunConfigSnapshot signedIn = RunConfig.Snapshot();
    QList<QStringList> rows;
    // The join finds only operators whose institution exists as well.
    if (!QueryRows(QStringLiteral("SELECT o.login_name, o.user_pass FROM tb_dict_operator o "
                                  "JOIN tb_dict_institution i ON o.institution_id = i.institution_id "
                                  "WHERE o.user_id = ?"),
                   {signedIn.NowLoginUserID}, &rows))
        return false;
    QJsonObject body;
    // Without a matching row the sign-in is still sent, with an empty object, and the platform's
    // answer decides.
    if (!rows.isEmpty()) {
        body[QStringLiteral("account")] = rows.first().value(0);
        body[QStringLiteral("password")] = rows.first().value(1);
    }
    const QString apiUrl = signedIn.Platform_server + QStringLiteral("/account/login");
    const QNetworkRequest req = MakeRequest(apiUrl, THeaderSet::ReLogin, QString(), 0);
    // Sent directly and not through JsonRequest, which would answer a 401 with another ReLogin.
    const TResult r = Send("POST", req, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QString reply;
    if (r.ok) {
        reply = QString::fromUtf8(r.body).trimmed();
    } else {
        // The reply stays empty on this path, so the check further down ends the sign-in with
        // false.
        Logger()->ErrorFmt("ReLogin: 数据平台服务器连接失败，接口地址=%s, 异常信息=%s", {apiUrl, r.error});
        // The run mode becomes 2 in every program; only Halvora tells its
        // main window.
        if (FoundationVariant().offlineSwitch)
            GoOffline();
        else
            RunConfig.RunMode = 2;
    }
    if (reply.isEmpty())
        return false;
    const QJsonObject o = QJsonDocument::fromJson(reply.toUtf8()).object();
    // The code may be the number 0 or the string "0".
    if (CodeText(o.value(QLatin1String("code"))) != QLatin1String("0"))
        return false;
    const QJsonValue data = o.value(QLatin1String("data"));
    if (!data.isObject())
        return false;
    // Stored before returning true, since JsonRequest reads the token from here for its
    // repetition.
    RunConfig.Token.set(GetJsonValue(data, QStringLiteral("token")));
    QString ry = GetJsonValue(data, QStringLiteral("accToken"));
    // GetJsonValue leaves quotes on text that contains a pair of brackets or braces, and
    // backslashes in any text, so both are removed here.
    ry.remove(QLatin1Char('"')).remove(QLatin1Char('\\'));
    RunConfig.Ry_Token.set(ry);
    RunConfig.RunMode = 1;
    return true;
}
