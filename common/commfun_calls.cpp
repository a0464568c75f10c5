// Small platform calls shared by several pages, and the verification code.
#include "commfun.h"
#include "uILogger.h"
#include "uNetSupport.h"
#include "uRunConfigEntity.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

using namespace netsupport;

namespace {

// The path is appended as it stands, so it has to bring its own leading slash.
QString Platform(const QString& path)
{
    return RunConfig.Platform_server.shared() + path; // any thread
}

QString Compact(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Malformed JSON, or JSON that is not an object, gives an empty object, so callers need no
// parse-error branch of their own.
QJsonObject ObjectOf(const QString& reply)
{
    return QJsonDocument::fromJson(reply.toUtf8()).object();
}

// A code typed by a user travels as a JSON number; anything but digits is
// refused before a request is made.
bool CodeAsNumber(const QString& code, QJsonValue& out)
{
    // At most 15 digits are let through, because a JSON number is held as a double:
    // 999999999999999 is below 2^53 (9007199254740992) and so stays exact. The length limit also
    // keeps toLongLong from overflowing.
    const QString c = code.trimmed();
    if (c.isEmpty() || c.size() > 15 || !IsAllDigits(c))
        return false;
    out = static_cast<double>(c.toLongLong());
    return true;
}

} // namespace

// True only if the platform reports the account and the local operator table holds it too. A blank
// phone or login name is left out of both lookups; if both are blank, the answer is false without
// a request. No reply, a code other than "0" and a failed local query also give false, so false
// does not prove that the account is absent.
bool AccountExists(const QString& phone, const QString& loginName)
{
    if (phone.trimmed().isEmpty() && loginName.trimmed().isEmpty())
        return false;
    QJsonObject body;
    if (!phone.trimmed().isEmpty())
        body[QStringLiteral("accPhone")] = phone;
    if (!loginName.trimmed().isEmpty())
        body[QStringLiteral("account")] = loginName;
    const QString reply = PostJson(Platform(QStringLiteral("/account/queryExist")), RunConfig.Token.get(), Compact(body));
    if (reply.isEmpty())
        return false;
    const QJsonObject o = ObjectOf(reply);
    if (GetJsonValue(o, QStringLiteral("code")) != QLatin1String("0"))
        return false;
    const QJsonValue data = o.value(QLatin1String("data"));
    if (!data.isObject() || !data.toObject().value(QLatin1String("exist")).toBool())
        return false;

    // The conditions mirror the request body. With both values given, one and the same row must
    // match phone and login name. The last branch can assume a login name, because both being
    // blank was ruled out at the top.
    QString sql = QStringLiteral("SELECT 1 FROM tb_dict_operator WHERE ");
    QVariantList values;
    if (!phone.trimmed().isEmpty() && !loginName.trimmed().isEmpty()) {
        sql += QStringLiteral("user_phone = ? AND login_name = ?");
        values << phone << loginName;
    } else if (!phone.trimmed().isEmpty()) {
        sql += QStringLiteral("user_phone = ?");
        values << phone;
    } else {
        sql += QStringLiteral("login_name = ?");
        values << loginName;
    }
    QList<QStringList> rows;
    return QueryRows(sql + QStringLiteral(" LIMIT 1"), values, &rows) && !rows.isEmpty();
}

// Returns nullptr when the code is not a usable number or no reply came, so callers must test the
// pointer before reading it. Any reply, even a refusal, gives an object carrying the platform's
// code and message.
std::unique_ptr<TRspMsg<QString>> ValidateCode(const QString& code, const QString& mobile)
{
    QJsonValue number;
    if (!CodeAsNumber(code, number))
        return nullptr;
    const QJsonObject body{{QStringLiteral("code"), number}, {QStringLiteral("mobile"), mobile}};
    const QString reply = PostJson(Platform(QStringLiteral("/sys/validateCode")), RunConfig.Token.get(), Compact(body));
    if (reply.isEmpty())
        return nullptr;
    const QJsonObject o = ObjectOf(reply);
    auto msg = std::make_unique<TRspMsg<QString>>();
    bool ok = false;
    const int c = GetJsonValue(o, QStringLiteral("code")).toInt(&ok);
    // A code that does not parse as an integer becomes -1, which keeps it from passing for the
    // success value 0 in okField.
    msg->code = ok ? c : -1;
    msg->msg = GetJsonValue(o, QStringLiteral("message"));
    msg->okField = msg->code == 0;
    return msg;
}

// This call counts 200 as success, unlike its neighbours here, which expect "0". A reply that
// yields no response object is treated as no such user.
bool QueryDappUserExists(const QString& idNo)
{
    const QJsonObject body{{QStringLiteral("idNo"), idNo}};
    const QString reply = PostJson(Platform(QStringLiteral("/dapp/queryDappUserExits")), RunConfig.Token.get(), Compact(body));
    if (reply.isEmpty())
        return false;
    const auto rsp = TResponseMsg::FromJsonString(reply);
    return rsp && rsp->code == 200;
}

// Joins the pairs with '&' and percent-encodes the values only, so keys must already be fit for a
// URL. For example, {"a", "x y"} and {"b", "1&2"} become a=x%20y&b=1%262; without the encoding the
// second value would split into another parameter.
QString EncodeQuery(std::initializer_list<std::pair<QString, QString>> items)
{
    QString query;
    for (const auto& [key, value] : items) {
        if (!query.isEmpty())
            query += QLatin1Char('&');
        query += key + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    return query;
}

// The path already ends in '?', so the encoded query follows directly. Failure of any kind is
// reported as an empty string.
QString GetRongToken(const QString& userId)
{
    const QString reply = GetJson(Platform(QStringLiteral("/sys/rongcloud/getRongToken?"))
                                      + EncodeQuery({{QStringLiteral("userid"), userId}}),
                                  RunConfig.Token.get());
    const QJsonObject o = ObjectOf(reply);
    if (reply.isEmpty() || GetJsonValue(o, QStringLiteral("code")) != QLatin1String("0"))
        return QString();
    return GetJsonValue(o, QStringLiteral("accToken"));
}

// Has three outcomes. No reply gives 0, not the default; a code of "0" with a whole number of zero
// or more gives that number; any other reply gives defaultDuration. With a default of 15, data "8"
// returns 8, data "-3" returns 15 and data "abc" returns 15.
int getRemainingDuration(const QString& orderNo, int defaultDuration)
{
    const QJsonObject body{{QStringLiteral("orderNo"), orderNo}, {QStringLiteral("type"), 2}};
    const QString reply = PostJson(Platform(QStringLiteral("/visitsOrder/getRemainingDuration")), RunConfig.Token.get(),
                                   Compact(body));
    if (reply.isEmpty())
        return 0;
    const QJsonObject o = ObjectOf(reply);
    const QString fn = QStringLiteral("function getRemainingDuration");
    if (GetJsonValue(o, QStringLiteral("code")) == QLatin1String("0")) {
        bool ok = false;
        const int n = GetJsonValue(o, QStringLiteral("data")).toInt(&ok);
        if (ok && n >= 0) {
            Logger()->DebugFmt("窗体类=%s 订单=%s 的剩余时长=%s", {fn, orderNo, QString::number(n)});
            return n;
        }
        // A parsed but negative number has its own log line; text that is not a number falls
        // through to the failure message below.
        if (ok) {
            Logger()->DebugFmt("窗体类=%s 订单=%s 剩余时长小于0，新时长=%s(默认)", {fn, orderNo, QString::number(defaultDuration)});
            return defaultDuration;
        }
    }
    Logger()->DebugFmt("窗体类=%s 订单=%s 剩余时长获取失败，新时长=%s(默认)", {fn, orderNo, QString::number(defaultDuration)});
    return defaultDuration;
}

QString GetVerificationCode()
{
    const QString reply = GetJson(Platform(QStringLiteral("/sys/getVerificationCode")), RunConfig.Token.get());
    if (reply.isEmpty())
        return QString();
    const QJsonObject o = ObjectOf(reply);
    if (GetJsonValue(o, QStringLiteral("code")) != QLatin1String("0"))
        return QString();
    // On success the code itself is carried in the reply's message field, so that text is the
    // result and not a note to display.
    return GetJsonValue(o, QStringLiteral("message"));
}

// False with an empty message means the input was not a usable number or no reply came; false with
// a text carries the platform's reason for refusing.
bool CheckVerificationCode(const QString& code, QString& message)
{
    // Cleared first because the early returns below leave it untouched, and a text from a previous
    // call would otherwise look like the reason for this failure.
    message.clear();
    QJsonValue number;
    if (!CodeAsNumber(code, number))
        return false;
    const QJsonObject body{{QStringLiteral("code"), number}};
    const QString reply = PostJson(Platform(QStringLiteral("/sys/checkVerificationCode")), RunConfig.Token.get(),
                                   Compact(body));
    if (reply.isEmpty())
        return false;
    const QJsonObject o = ObjectOf(reply);
    if (GetJsonValue(o, QStringLiteral("code")) == QLatin1String("0"))
        return true;
    message = GetJsonValue(o, QStringLiteral("message"));
    return false;
}
