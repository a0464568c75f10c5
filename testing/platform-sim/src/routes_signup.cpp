// Sign-up and password reset: the SMS code, the new account, the account
// detail and the password update.
//   state "smsCodes": {"mobile": "code"}, written by /sys/sendMsgCode (the
//         code is state "smsNextCode" when set, else six random digits)
//   state "accounts": /account/save appends {"userId", "accountId", "account",
//         "accPhone", "password", "accName", "belongInstitutionId",
//         "createTime"}; /account/update replaces "password"
//   state "issuedCodes": mail codes, also accepted as "verifyCode" of /account/update
#include "SimCore.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace {

// Finds an account by either accountId or userId, for the detail and update routes. An empty id
// gives -1 instead of matching an entry that lacks one of these members, which would also read as
// empty.
int indexOfAccount(const QJsonArray& accounts, const QString& id)
{
    for (int i = 0; i < accounts.size(); ++i) {
        const QJsonObject a = accounts.at(i).toObject();
        if (!id.isEmpty() && (a.value("accountId").toString() == id || a.value("userId").toString() == id))
            return i;
    }
    return -1;
}

// Tells /account/save whether a value is already in use. An empty value never counts as used, so
// the caller tests for emptiness itself where it matters.
bool hasMember(const QJsonArray& accounts, const char* member, const QString& value)
{
    for (const QJsonValue& v : accounts)
        if (!value.isEmpty() && v.toObject().value(QLatin1String(member)).toString() == value)
            return true;
    return false;
}

} // namespace

SIM_ROUTE("GET", "/sys/sendMsgCode")
{
    if (!ctx.tokenValid())
        return SimReply::fail(401, QStringLiteral("token已失效"));
    const QString mobile = ctx.req.queryValue("mobile");
    if (mobile.size() != 11)
        return SimReply::envelope(QStringLiteral("500"), QStringLiteral("手机号码格式不正确"));
    QString code = ctx.state.value("smsNextCode").toString();
    // The upper bound is exclusive, so the draw lies between 100000 and 999999 and has six digits
    // without padding.
    if (code.isEmpty())
        code = QString::number(QRandomGenerator::global()->bounded(100000, 1000000));
    QJsonObject codes = ctx.object("smsCodes");
    // A new code replaces the earlier one for this mobile, so only the latest SMS code counts.
    codes[mobile] = code;
    ctx.state["smsCodes"] = codes;
    // The code takes the place of the message text, so the caller can read it straight from the
    // reply.
    return SimReply::envelope(QStringLiteral("0"), code);
}

SIM_ROUTE("POST", "/account/save")
{
    if (!ctx.tokenValid())
        return SimReply::fail(401, QStringLiteral("token已失效"));
    const QJsonObject body = ctx.req.json();
    QJsonArray accounts = ctx.array("accounts");
    const QString account = body.value("account").toString();
    const QString phone = body.value("accPhone").toString();
    // The account and phone checks come before the code check, so a name in use is reported even
    // when the code is wrong too.
    if (account.isEmpty() || hasMember(accounts, "account", account))
        return SimReply::fail(500, QStringLiteral("账号已存在"));
    if (hasMember(accounts, "accPhone", phone))
        return SimReply::fail(500, QStringLiteral("手机号码已注册"));
    // A phone with no stored code is refused. Without the isEmpty test, an empty verifyCode would
    // equal the empty lookup and pass.
    const QString expected = ctx.object("smsCodes").value(phone).toString();
    if (expected.isEmpty() || body.value("verifyCode").toVariant().toString() != expected)
        return SimReply::fail(500, QStringLiteral("验证码错误"));
    // This one value, the letter U and nine digits such as U123456789, becomes both userId and
    // accountId.
    const QString id = QStringLiteral("U%1").arg(QRandomGenerator::global()->bounded(100000000, 999999999));
    accounts.append(QJsonObject{{"userId", id},
                                {"accountId", id},
                                {"account", account},
                                {"accPhone", phone},
                                {"password", body.value("password").toString()},
                                {"accName", body.value("accName").toString()},
                                {"belongInstitutionId", body.value("belongInstitutionId").toString()},
                                {"createTime", QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss")},
                                {"accToken", "RY-" + id}});
    ctx.state["accounts"] = accounts;
    return SimReply::ok(QJsonObject{{"accountId", id}});
}

SIM_ROUTE("GET", "/account/detail")
{
    if (!ctx.tokenValid())
        return SimReply::fail(401, QStringLiteral("token已失效"));
    const QJsonArray accounts = ctx.array("accounts");
    const int i = indexOfAccount(accounts, ctx.req.queryValue("accountId"));
    QJsonObject o{{"code", "0"}, {"message", "成功"}};
    if (i < 0) {
        // An unknown account still answers code "0"; the null detail is the sign that it was not
        // found.
        o["detail"] = QJsonValue::Null;
    } else {
        QJsonObject a = accounts.at(i).toObject();
        // Removed from a copy, so the stored account keeps its password.
        a.remove("password");
        o["detail"] = a;
    }
    return SimReply::json(o);
}

SIM_ROUTE("POST", "/account/update")
{
    if (!ctx.tokenValid())
        return SimReply::fail(401, QStringLiteral("token已失效"));
    const QJsonObject body = ctx.req.json();
    QJsonArray accounts = ctx.array("accounts");
    const int i = indexOfAccount(accounts, body.value("accountId").toString());
    if (i < 0)
        return SimReply::fail(500, QStringLiteral("账号不存在"));
    QJsonObject a = accounts.at(i).toObject();
    // The code is checked only when the body has this member; present but empty is refused.
    if (body.contains("verifyCode")) {
        const QString code = body.value("verifyCode").toVariant().toString();
        // The phone comes from the stored account, not from the body, so an SMS code sent to
        // another number does not match.
        const QString sms = ctx.object("smsCodes").value(a.value("accPhone").toString()).toString();
        if (code.isEmpty() || (code != sms && !ctx.array("issuedCodes").contains(code)))
            return SimReply::fail(500, QStringLiteral("验证码错误"));
    }
    a["password"] = body.value("password").toString();
    // Both a and accounts are copies, so each must be written back for the state to change.
    accounts[i] = a;
    ctx.state["accounts"] = accounts;
    return SimReply::envelope(QStringLiteral("0"), QStringLiteral("修改成功"));
}
