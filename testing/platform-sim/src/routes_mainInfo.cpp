// The visit record documents.
//   POST /mainInfo/save (body: one record document) stores the document in
//   the state member "mainInfos" (besides the usual request record) and
//   answers code 0. A test that wants another answer (500, 401, an empty or
//   a non-JSON body, a late one) sets a switch on the path.
#include "SimCore.h"

SIM_ROUTE("POST", "/mainInfo/save")
{
    if (!ctx.tokenValid())
        return SimReply::fail(401, QStringLiteral("token已失效"));
    QJsonArray saved = ctx.array(QStringLiteral("mainInfos"));
    saved.append(ctx.req.json());
    ctx.state.insert(QStringLiteral("mainInfos"), saved);
    return SimReply::envelope(QStringLiteral("0"), QStringLiteral("成功"));
}
