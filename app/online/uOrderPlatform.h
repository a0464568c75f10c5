#pragma once
// The few calls of the order messaging into the foundation's platform
// requests, rights and notices (kept apart from the STOMP unit, whose
// exception names the foundation also uses).
#include <QJsonValue>
#include <QString>

#include <atomic>

namespace orderplatform {

// POST of the JSON text to the platform path with the token; the reply, or
// empty when none came.
QString Post(const QString& Url, const QString& Json);
// Ends the requests the calling thread waits for in Post: each returns empty
// at once (no second attempt, no switch to offline mode).
void CancelRequests();
// A worker's stop flag for the calling thread (none: nullptr): while it is
// set, Post on this thread returns empty without sending.
void SetThreadStopFlag(const std::atomic<bool>* Flag);
// A member of a JSON object as text (GetJsonValue).
QString JsonValue(const QJsonValue& Object, const QString& Name);
// The signed-in user holds the right.
bool HasRight(const QString& Name);
// The new-order notice of an order for the signed-in doctor.
bool AddOrderMessage(const QString& PatientName, const QString& OrderNo);

} // namespace orderplatform
