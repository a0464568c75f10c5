#pragma once
// The operations on a doctor's consultation orders that need both the local
// tables and the platform: whether the doctor is busy, cancelling an order
// the platform withdrew, ending a consultation whose time is up, and the
// consultation time left. One process-wide instance, VisitsOrderService.
// Every operation runs on the caller's thread and its connection.
#include "uEndVisitsRecordEntity.h"
#include "uVisitsOrderEntity.h"
#include "uVisitsOrderRows.h"

#include <QJsonObject>
#include <QString>

#include <memory>

// The completion notice of an order.
class TOrderSummaryDTOEntity {
public:
    QString doctorIdNumber, doctorName, emrNo, isOffline, itemType, orderNo, orderStatus, patientIdNumber;
};

// The reply of the dispatched-order list: the orders to accept and to grab.
class TDispatchOrderListEntity {
public:
    std::vector<std::unique_ptr<TVisitsOrderEntity>> acceptOrderList;
    std::vector<std::unique_ptr<TVisitsOrderEntity>> grabOrderList;
};

// A platform reply: code (0 when not a number), message and the payload.
template <class T>
struct TServiceReply {
    int code = 0;
    QString msg;
    T data{};
    bool ok() const { return code == 0; }
};

// The "data" object of the order detail as an order record: missing integer
// members -1 (expertLevel 0), amounts 0, the times now, grab_msg the grab
// text of the signed-in account. Throws std::runtime_error on a member that
// is present but not a number.
std::unique_ptr<TVisitsOrderEntity> OrderDetailFromJson(const QJsonObject& Data);

// The end record of the order's visit; none without order or outpatient
// number.
std::unique_ptr<TEndVisitsRecord> BuildEndVisitsRecord(const TVisitsOrderEntity* Order);

// How the local end of a consultation went.
enum class TLocalEnd {
    Ended,      // charges zeroed, visit moved, order 1, doctor free: committed
    NotOpen,    // the order is not in state 5 or 6 (or has no row): nothing changed
    Busy,       // another end of the order is running in this process: nothing done
    Failed,     // a write failed: everything rolled back
};

// The local end of the order's consultation, one transaction on the calling
// thread's work connection: the order row locked, and only while it is 5 or
// 6, the charges zeroed (the three updateMoney), the visit moved to the
// history tables as a savepoint, the order set to 1 and the doctor freed
// (ChangeVisitsState). Any failure rolls all of it back. Shared by the
// automatic end and the consultation window's. Busy when the order is
// registered as being ended in this process.
TLocalEnd EndVisitLocally(const TVisitsOrderEntity& Order);
// The same transaction for a caller that holds the order's registration
// already (or a second workstation, which the row lock orders).
TLocalEnd EndVisitInTransaction(const TVisitsOrderEntity& Order);

// Orders being ended in this process. Acquire is false when the order is
// already registered.
class TEndingOrderRegister {
public:
    static bool Acquire(const QString& OrderNo);
    static void Release(const QString& OrderNo);
    static bool Contains(const QString& OrderNo);
};

// Holds an order in the register for its lifetime.
class TEndingOrderGuard {
public:
    explicit TEndingOrderGuard(const QString& OrderNo)
        : m_order(OrderNo), m_held(TEndingOrderRegister::Acquire(OrderNo)) {}
    ~TEndingOrderGuard() { if (m_held) TEndingOrderRegister::Release(m_order); }
    TEndingOrderGuard(const TEndingOrderGuard&) = delete;
    TEndingOrderGuard& operator=(const TEndingOrderGuard&) = delete;
    bool Held() const { return m_held; }
private:
    QString m_order;
    bool m_held;
};

class TVisitsOrderService {
public:
    // Installs the masking of personal data (MaskPersonalData) into the
    // request log.
    TVisitsOrderService();
    bool CheckWorkingOrder(const QString& IdNumber) const;
    std::unique_ptr<TVisitsOrderList> LoadByOrderStatusAndIdNumberToVO(const QString& States, const QString& IdNumber,
                                                                       TQuery* Query, const QString& EndTime,
                                                                       const QString& StartTime) const;
    // True when the platform cancelled or refunded the order and it was set
    // to 2 here, the doctor freed.
    bool CancelVisitOrder(const TVisitsOrderEntity* Order) const;
    // True when the consultation was ended here: end record accepted, local
    // end committed, completion notice sent. False when any of that failed
    // (the next pass tries again; an accepted end record is not sent again),
    // or another end of the order is running.
    bool FinishVisitOrder(const TVisitsOrderEntity* Order) const;
    // The consultation seconds left as text; empty without a usable answer.
    QString getRemainingTime(const TVisitsOrderEntity* Order) const;

private:
    QString Post(const QString& Path, const QString& Body) const;
    std::unique_ptr<TServiceReply<QString>> DeleteVisitsRecordAuth(const QString& PatientIdNumber,
                                                                   const QString& DoctorIdNumber) const;
    std::unique_ptr<TServiceReply<QString>> PostEndRecord(const TEndVisitsRecord* Record) const;
    std::unique_ptr<TServiceReply<int>> QueryRemainingDuration(const QString& OrderNo) const;
    std::unique_ptr<TServiceReply<std::unique_ptr<TVisitsOrderEntity>>> QueryOrderDetail(const QString& OrderNo) const;
    std::unique_ptr<TServiceReply<QString>> SendOrderCompletedMessage(const TOrderSummaryDTOEntity& Summary) const;
};

extern TVisitsOrderService VisitsOrderService;

// Tests: forget which end records were accepted.
void ResetPostedEndRecords();
