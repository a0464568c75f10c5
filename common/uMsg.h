#pragma once
// The envelope of every platform reply: code, msg, message, ok.
#include <QJsonObject>
#include <QString>
#include <memory>

class TResponseMsg {
public:
    TResponseMsg() { TResponseMsg::Reset(); }
    virtual ~TResponseMsg() { TResponseMsg::ReleaseData(); }
    TResponseMsg(const TResponseMsg&) = default;
    TResponseMsg& operator=(const TResponseMsg&) = default;

    int code = -1;
    QString msg;
    QString message;
    bool okField = false; // the reply's "ok" as sent; stored, never consulted

    // Success is code 0, whatever the reply's "ok" said.
    bool ok() const { return code == 0; }

    virtual void ReleaseData() {}
    virtual void Reset()
    {
        msg.clear();
        code = -1;
    }

    // Maps the members "code", "msg", "message" and "ok" of a JSON object by
    // name ("code" may come as a number or as a text holding a whole number).
    // None when the text is not a JSON object.
    static std::unique_ptr<TResponseMsg> FromJsonString(const QString& json);
    // The same mapping onto an existing envelope.
    static void FillFromJson(TResponseMsg& target, const QJsonObject& o);
};
