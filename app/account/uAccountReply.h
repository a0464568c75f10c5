#pragma once
// Reading the platform's replies of the account services: the envelope
// ("code", "message", "ok") and the "data" member, read as the account and
// doctor services, the practitioner and the institution status read them.
#include "uMsg.h"

#include <QJsonObject>
#include <QString>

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

} // namespace accountreply
