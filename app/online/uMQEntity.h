#pragma once
// One broker message of the order messaging: its headers, its body and the
// order and confirmation records read from the body. It travels through the
// receiver, the order queues, the main window and the grab sender; whoever
// holds it frees it, and freeing it frees both records.
#include "uVisitsOrderConfirm.h"
#include "uVisitsOrderEntity.h"

#include <QJsonObject>
#include <QString>

#include <memory>

class TMQEntity {
public:
    TMQEntity();
    virtual ~TMQEntity();
    TMQEntity(const TMQEntity&) = delete;
    TMQEntity& operator=(const TMQEntity&) = delete;

    QString Body;           // line breaks as CR LF
    QString contentlength;  // header slots the system does not fill
    QString destination;
    QString expires;
    QString flag;           // header "flag": the kind of event
    QString messageid;      // header "message-id"
    QString persistent;
    QString priority;
    QString subscription;
    QString timestamp;
    QString transformation;
    QString cid;            // header "cid": "0" for all doctors, else a doctor's ID number

    TVisitsOrderEntity& VisitsOrder() { return *FVisitsOrder; }
    const TVisitsOrderEntity& VisitsOrder() const { return *FVisitsOrder; }
    TVisitsOrderConfirm& VisitsOrderConfirm() { return *FVisitsOrderConfirm; }
    const TVisitsOrderConfirm& VisitsOrderConfirm() const { return *FVisitsOrderConfirm; }

    // Copies every text and both records.
    void Assign(const TMQEntity* Source);
    // Clears every text and both records.
    void Init();

private:
    std::unique_ptr<TVisitsOrderEntity> FVisitsOrder;
    std::unique_ptr<TVisitsOrderConfirm> FVisitsOrderConfirm;
};

namespace mqformat {

inline constexpr const char* GRAB_QUEUE = "/queue/sample.queue";
inline constexpr const char* ORDER_TOPIC = "/topic/more.queue";

// The grab request: {"accountId":"<account>","orderNo":"<order>"}, compact,
// the two members in this order.
QString GrabRequest(const QString& AccountId, const QString& OrderNo);

// Where the broker is and how to sign in to it: the settings MQ_HostName
// (default 127.0.0.1), MQ_HostPort (default 61613; 0 when it is no number),
// MQ_UserName and MQ_PassWord (no built-in login: empty stays empty), read
// from tb_sys_param on the calling thread's connection.
struct TBrokerSettings {
    QString host;
    int port = 0;
    QString userName;
    QString passWord; // never logged
};
TBrokerSettings BrokerSettings();

// The texts of the platform, read the same on every machine: a number in the
// C locale (never the machine's), a Boolean as "true"/"false" in any case or
// an integer (0 false). False when the text is none.
bool ReadInteger(const QString& Text, int* Value);
bool ReadDecimal(const QString& Text, TDecimal* Value);
bool ReadBoolean(const QString& Text, bool* Value);

// An order object into the record; sets the three times to now and
// grab_msg to the grab request of the signed-in account. False (with the
// reason) when "hasEmr" is missing or a present member does not convert.
bool ReadOrderObject(const QJsonObject& Object, TVisitsOrderEntity& Order, QString* Error);
// A confirmation object into the record. False (with the reason) when a
// present member does not convert.
bool ReadConfirmObject(const QJsonObject& Object, TVisitsOrderConfirm& Confirm, QString* Error);

// Reads the message's body by its flag: "0" an order, "1" and "10" a
// confirmation (the order's visits_start_time follows it), "4" a
// cancellation's order number, "3" the authorisation text, handed whole to
// *VisitsRecordAuth; any other number nothing. False (with the reason) for a
// flag that is no decimal number, a body that is no JSON object (but for
// "3") or a member that fails.
bool ReadMQBody(TMQEntity& Message, QString* VisitsRecordAuth, QString* Error);

} // namespace mqformat
