// /sys/...: verification codes, the chat token, the release check, uploads.
//   state "verificationCode": the code /sys/getVerificationCode hands out
//         (random six digits when missing); "issuedCodes": the codes handed out
//   state "smsCodes": {"mobile": "code"} for /sys/validateCode
//   state "rongTokens": {"userId": "token"}
//   state "version": the "data" of the release check (null: no release)
//   state "files": {"name": {"base64": ..., "contentType": ...}} served under /files/;
//         optional "padTo" (bytes: the content followed by zero bytes up to that
//         size), "stallAfter" (body bytes sent before the body stalls) and
//         "dripMs" (the body trickles one byte every dripMs); "path" (the body is
//         that file, streamed, instead of "base64"), "chunked" (sent in chunks,
//         no length announced)
//   The release check's "data" carries what a client checks before it installs:
//         "fileSha256" and "fileSign" (made by testing/release)
#include "SimCore.h"

#include <QRandomGenerator>

SIM_ROUTE("GET", "/sys/getVerificationCode")
{
    if (!ctx.tokenValid())
        return SimReply::fail(401, QStringLiteral("token已失效"));
    QString code = ctx.state.value("verificationCode").toString();
    if (code.isEmpty())
        code = QString::number(QRandomGenerator::global()->bounded(100000, 1000000));
    QJsonArray issued = ctx.array("issuedCodes");
    issued.append(code);
    ctx.state["issuedCodes"] = issued;
    return SimReply::envelope(QStringLiteral("0"), code);
}

SIM_ROUTE("POST", "/sys/checkVerificationCode")
{
    const QString code = ctx.req.json().value("code").toVariant().toString();
    if (!code.isEmpty() && ctx.array("issuedCodes").contains(code))
        return SimReply::envelope(QStringLiteral("0"), QStringLiteral("验证成功"));
    return SimReply::envelope(QStringLiteral("500"), QStringLiteral("验证码错误"));
}

SIM_ROUTE("POST", "/sys/validateCode")
{
    const QJsonObject body = ctx.req.json();
    const QString expected = ctx.object("smsCodes").value(body.value("mobile").toString()).toString();
    const QString code = body.value("code").toVariant().toString();
    if (!expected.isEmpty() && code == expected)
        return SimReply::envelope(0, QStringLiteral("验证成功"));
    return SimReply::envelope(1, QStringLiteral("验证码错误"));
}

SIM_ROUTE("GET", "/sys/rongcloud/getRongToken")
{
    const QString token = ctx.object("rongTokens").value(ctx.req.queryValue("userid")).toString();
    if (token.isEmpty())
        return SimReply::fail(500, QStringLiteral("用户不存在"));
    QJsonObject o{{"code", 0}, {"message", "成功"}, {"accToken", token}};
    return SimReply::json(o);
}

SIM_ROUTE("GET", "/sys/version/queryLastVersionByClientCode")
{
    return SimReply::ok(ctx.state.value("version"));
}

// Multipart upload of one part named "file"; the stored file is served at
// the returned "url".
SIM_ROUTE("POST", "/sys/oss/upload")
{
    const QByteArray ct = ctx.req.header("Content-Type");
    const int b = ct.indexOf("boundary=");
    if (b < 0)
        return SimReply::fail(400, QStringLiteral("not multipart"));
    QByteArray boundary = ct.mid(b + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    const QByteArray& body = ctx.req.body;
    const QByteArray delim = "--" + boundary;
    qsizetype pos = 0;
    while ((pos = body.indexOf(delim, pos)) >= 0) {
        pos += delim.size();
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        if (headEnd < 0)
            break;
        const QByteArray head = body.mid(pos, headEnd - pos);
        const qsizetype next = body.indexOf("\r\n" + delim, headEnd);
        if (next < 0)
            break;
        if (!head.contains("name=\"file\"")) {
            pos = next;
            continue;
        }
        QByteArray name = "upload.bin";
        const qsizetype fn = head.indexOf("filename=\"");
        if (fn >= 0)
            name = head.mid(fn + 10, head.indexOf('"', fn + 10) - fn - 10);
        QByteArray type = "application/octet-stream";
        const qsizetype tp = head.toLower().indexOf("content-type:");
        if (tp >= 0)
            type = head.mid(tp + 13, head.indexOf("\r\n", tp) < 0 ? -1 : head.indexOf("\r\n", tp) - tp - 13).trimmed();
        const QByteArray content = body.mid(headEnd + 4, next - headEnd - 4);
        QJsonObject files = ctx.object("files");
        const QString stored = QString::number(files.size() + 1) + '_' + QString::fromUtf8(name).section('/', -1);
        files[stored] = QJsonObject{{"base64", QString::fromLatin1(content.toBase64())},
                                    {"contentType", QString::fromLatin1(type)}};
        ctx.state["files"] = files;
        const QString host = QString::fromLatin1(ctx.req.header("Host"));
        QJsonObject o{{"code", 0}, {"message", "上传成功"},
                      {"url", QStringLiteral("%1://%2/files/%3").arg(ctx.req.tls ? "https" : "http", host, stored)}};
        return SimReply::json(o);
    }
    return SimReply::fail(400, QStringLiteral("no file part"));
}

SIM_ROUTE("GET", "/files/*")
{
    const QString name = ctx.req.path.mid(7);
    const QJsonObject f = ctx.object("files").value(name).toObject();
    if (f.isEmpty())
        return SimReply::raw("not found", "text/plain", 404);
    if (f.contains("path")) {
        SimReply r = SimReply::raw({}, f.value("contentType").toString("application/octet-stream").toLatin1());
        r.filePath = f.value("path").toString();
        r.chunked = f.value("chunked").toBool();
        return r;
    }
    QByteArray body = QByteArray::fromBase64(f.value("base64").toString().toLatin1());
    const qint64 padTo = qint64(f.value("padTo").toDouble());
    if (padTo > body.size())
        body.append(QByteArray(padTo - body.size(), '\0'));
    SimReply r = SimReply::raw(body, f.value("contentType").toString("application/octet-stream").toLatin1());
    r.stallAfter = f.value("stallAfter").toInt(-1);
    r.dripMs = f.value("dripMs").toInt();
    r.chunked = f.value("chunked").toBool();
    return r;
}
