#pragma once
// Reading the platform's replies of the account services: the envelope
// ("code", "message", "ok") and the "data" member, read as the account and
// doctor services, the practitioner and the institution status read them.
#include "commfun.h"
#include "uILogger.h"
#include "uMsg.h"
#include "uRunConfigEntity.h"

#include <QJsonObject>
#include <QString>

#include <exception>
#include <memory>

namespace accountreply {

// The body as a JSON object; false when it is not one.
bool ParseObject(const QString& body, QJsonObject& out);
// "ok" read as a Boolean text ("true" / "false", letter case ignored, or a
// JSON Boolean); false when the member is missing or no such text.
bool ReadOk(const QJsonObject& o, bool& ok);
// code := "code" as an integer (missing or not a whole number: 0); msg and
// message := "message"; okField := "ok" when it reads as a Boolean.
void FillEnvelope(TResponseMsg& reply, const QJsonObject& o);
// True when "data" is missing, null, an empty text, [] or {}.
bool DataEmpty(const QJsonObject& o);
// The "data" member read again as an object: an object as it is, a text
// holding a JSON object parsed. Anything else is a TReplyMappingError.
QJsonObject DataObject(const QJsonObject& o);

// GET of a platform address with the token, read as a reply of one record:
// no answer, a body that is not a JSON object or no Boolean "ok" give none;
// otherwise the envelope, and the record from "data" when it holds one (a
// record that cannot be read is logged as "<where> 解析Json时发生错误" and
// left out).
template <class Reply, class Entity>
std::unique_ptr<Reply> QueryRecord(const QString& url, const QString& where)
{
    const QString body = GetJson(url, RunConfig.Token.get());
    if (body.isEmpty())
        return nullptr;
    QJsonObject o;
    bool ok = false;
    if (!ParseObject(body, o) || !ReadOk(o, ok))
        return nullptr;
    auto reply = std::make_unique<Reply>();
    FillEnvelope(*reply, o);
    if (DataEmpty(o))
        return reply;
    try {
        auto entity = std::make_unique<Entity>();
        entity->readJson(DataObject(o));
        reply->data = std::move(entity);
    } catch (const std::exception& e) {
        Logger()->ErrorFmt(where + QStringLiteral(" 解析Json时发生错误，异常信息=%s"), {QString::fromUtf8(e.what())});
    }
    return reply;
}

} // namespace accountreply
