#pragma once
// The data of the order list page (在线问诊): the list's statement, the
// rows it shows, and the doctor's online switch. The page holds no SQL.
#include <QString>
#include <QVariantList>

namespace onlineclinic {

// The states of the filter, in the order of its items: 全部 (0: any),
// 已完成 1, 已取消 2, 待处理 5, 问诊中 6.
int StateOfFilter(int Index);

// The signed-in user heads the institution (legal_account equals the
// login name).
bool IsHead();

struct TStatement {
    QString sql;
    QVariantList params;
};
// Every column of the orders whose visits_time lies in [Begin, End], with
// the labels order_status2, item_method2 and item_type2, newest first. With
// a doctor's ID number: the head sees the orders of every doctor of the
// institution, anybody else only his own; without one no doctor condition.
// State 0: any state.
TStatement ListStatement(bool Head, const QString& DoctorIdNumber, const QString& InstitutionCode,
                         const QString& Begin, const QString& End, int State);

// The signed-in user's support_online_visits ("N" when empty); false when
// the account row does not exist or the query failed.
bool ReadSupportOnlineVisits(QString* Value);

// The texts a cell shows: "积分" for integralPay 1, otherwise "元"; a
// complaint "null" (any case) shows empty.
QString UnitText(const QString& IntegralPay);
QString ComplaintText(const QString& Text);

} // namespace onlineclinic
