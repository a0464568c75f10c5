/*
 * Turns the JSON text of a reply into an envelope, reading leniently because members may be absent
 * or typed differently.
 */
#include "uMsg.h"

#include <QJsonDocument>

void TResponseMsg::FillFromJson(TResponseMsg& target, const QJsonObject& o)
{
    const QJsonValue c = o.value(QLatin1String("code"));
    if (c.isDouble()) {
        // A fraction such as 1.5 becomes -1, as does a text like "x"; " 0 " is trimmed and means
        // success. An absent code leaves the target's code as it was.
        target.code = c.toInt(-1);
    } else if (c.isString()) {
        bool ok = false;
        const int n = c.toString().trimmed().toInt(&ok);
        target.code = ok ? n : -1;
    }
    if (o.contains(QLatin1String("msg")))
        target.msg = o.value(QLatin1String("msg")).toVariant().toString();
    if (o.contains(QLatin1String("message")))
        target.message = o.value(QLatin1String("message")).toVariant().toString();
    target.okField = o.value(QLatin1String("ok")).toBool(false);
}

std::unique_ptr<TResponseMsg> TResponseMsg::FromJsonString(const QString& json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (!doc.isObject())
        return nullptr;
    auto r = std::make_unique<TResponseMsg>();
    FillFromJson(*r, doc.object());
    return r;
}
