#pragma once
// The platform's answer about one order (the won, lost and refused events
// and the cancellation) and the instant message that may come with it.
#include <QJsonObject>
#include <QString>

class TrongMessageEntity {
public:
    QString content;
    QString fromUserId;
    QString objectName;
    QString pushContent;
    QString pushData;
    QString toUserId;

    void Assign(const TrongMessageEntity* Source);
    void Init();
};

class TVisitsOrderConfirm {
public:
    QString doctorCard;
    int interrogationAccessDuration = 0;
    QString orderNo;
    int orderStatus = 0;
    QString recordNo;
    TrongMessageEntity rongMessageEntity; // owned
    QString visitsRecordId;

    // Start of the consultation, "yyyy-MM-dd hh:mm:ss".
    const QString& visitsStartTime() const { return FvisitsStartTime; }
    // An empty value is the current local time. Any other value is read as
    // milliseconds since 1970-01-01 00:00 UTC and stored 480 minutes later
    // (the platform's time, whatever the machine's zone); false, and nothing
    // changed, for a value that is not an integer.
    bool SetvisitsStartTime(const QString& Value);

    // Copies every field, the nested message by its own Assign.
    void Assign(const TVisitsOrderConfirm* Source);
    // Texts empty, numbers 0, the nested message cleared; visitsStartTime
    // is kept.
    void Init();

private:
    QString FvisitsStartTime;
};
