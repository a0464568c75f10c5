#pragma once
// The pieces of an order's acceptance that the order list page and the
// new-order notice share: the order's local state with the doctor's busy
// flag, the visit's patient record id, and the platform's answer to the
// acceptance request read into a decision.
#include <QJsonObject>
#include <QString>

// The record id of the consultation the platform confirmed last (the main
// window's RobvisitsRecordId); the consultation window reads it.
QString RobvisitsRecordId();
void SetRobvisitsRecordId(const QString& Id);

// What the answer to "/orderConfirm/acceptOrder" asks of the caller.
struct TAcceptDecision {
    enum TAction {
        Open,       // open the consultation window
        SetState,   // set the order's state (State), show Message, no window
        Nothing,    // end: no window, nothing shown
        Refused,    // another code: log Message, end
        Unreadable, // not a JSON object or no numeric code: Message is the parse error
    };
    TAction action = Nothing;
    int State = 0;
    QString Message;
    // Code 0 with data: the confirmation to store in the order's row.
    bool Confirmed = false;
    QJsonObject Data;
};

class TAcceptOrderController {
public:
    // State 1 or 2: the doctor free ("N"), 6: busy ("Y"), both in the run
    // configuration and the account row; then the order's state. One
    // journaled transaction (a savepoint of the caller's when one is open on
    // this thread); true when it committed. With FollowRunConfig false the
    // run configuration is left to the caller, who calls FollowVisitsState
    // once his own transaction committed.
    static bool ChangeVisitsState(int State, const QString& OrderId, bool FollowRunConfig = true);
    // The run configuration's busy flag as a committed state change leaves
    // it (1, 2: "N"; 6: "Y"; others nothing); any thread (the flag is
    // guarded).
    static void FollowVisitsState(int State);
    // The basic_info_id of the first temp_clinic_basic_info row of the
    // visit; empty when none or on failure.
    static QString GetBasicInfoId(const QString& OutpatientNo);
    // The platform's answer (trimmed text, empty when none came) as a
    // decision; the platform's texts for 101 and other codes.
    static TAcceptDecision ReadAcceptReply(const QString& Reply);
    // Code 0: the record id, record number, start and duration of the
    // consultation into the order's row of the signed-in doctor; the record
    // id kept as RobvisitsRecordId. Only a row still waiting (state 5) is
    // written; false when nothing was written.
    static bool TakeConfirmation(const QString& OrderId, const QJsonObject& Data);
    // POST {"accountId", "orderNo"} to the platform; the reply trimmed.
    static QString PostAcceptOrder(const QString& OrderNo);
};
