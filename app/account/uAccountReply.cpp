/*
 * Turns a reply body into an object, copies its envelope into a TResponseMsg and unwraps the
 * record under "data". QueryRecord in the header calls these in that order and tests DataEmpty
 * before DataObject, since DataObject throws for an absent record.
 */
#include "uAccountReply.h"

#include "uSyncAccountInfoEntity.h"

#include "commfun.h"

#include <QJsonDocument>

namespace accountreply {

bool ParseObject(const QString& body, QJsonObject& out)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8());
    if (!doc.isObject())
        return false;
    out = doc.object();
    return true;
}

bool ReadOk(const QJsonObject& o, bool& ok)
{
    const QJsonValue v = o.value(QStringLiteral("ok"));
    if (v.isBool()) {
        ok = v.toBool();
        return true;
    }
    // On each path that returns false, ok keeps the value the caller gave it.
    if (!v.isString())
        return false;
    const QString t = v.toString().trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        ok = true;
    else if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        ok = false;
    else
        return false;
    return true;
}

void FillEnvelope(TResponseMsg& reply, const QJsonObject& o)
{
    bool isNumber = false;
    // The text must convert as a whole: " 12 " gives 12, while "1.5" fails and ends as 0. A code
    // of 0 can therefore also mean that none was readable.
    const int code = GetJsonValue(o, QStringLiteral("code")).trimmed().toInt(&isNumber);
    reply.code = isNumber ? code : 0;
    reply.msg = GetJsonValue(o, QStringLiteral("message"));
    reply.message = reply.msg;
    bool ok = false;
    // Without a readable Boolean, okField stays as the reply was constructed.
    if (ReadOk(o, ok))
        reply.okField = ok;
}

bool DataEmpty(const QJsonObject& o)
{
    return GetJsonValue(o, QStringLiteral("data")).isEmpty();
}

QJsonObject DataObject(const QJsonObject& o)
{
    const QJsonValue data = o.value(QStringLiteral("data"));
    if (data.isObject())
        return data.toObject();
    // The record may arrive encoded a second time: the text {"a":1} gives the same object as a
    // nested {"a":1}.
    if (data.isString()) {
        const QJsonDocument doc = QJsonDocument::fromJson(data.toString().toUtf8());
        if (doc.isObject())
            return doc.object();
    }
    throw TReplyMappingError("member \"data\" is not an object");
}

} // namespace accountreply
