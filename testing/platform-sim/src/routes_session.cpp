// The signed-in session of an account: which computer holds it, and its end.
//   state "nows": {"accountId": "computer name"}: the computer the account was
//                 last signed in on; an account not listed answers an empty message
#include "SimCore.h"

SIM_ROUTE("POST", "/account/getNows")
{
    if (!ctx.tokenValid())
        return SimReply::fail(401, QStringLiteral("token已失效"));
    const QString accountId = ctx.req.queryValue(QStringLiteral("accountId"));
    return SimReply::envelope(QStringLiteral("0"), ctx.object("nows").value(accountId).toString());
}

SIM_ROUTE("GET", "/account/logout")
{
    if (!ctx.tokenValid())
        return SimReply::fail(401, QStringLiteral("token已失效"));
    return SimReply::envelope(QStringLiteral("0"), QStringLiteral("成功"));
}
