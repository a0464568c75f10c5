#pragma once
// What the sale-record page (药房发药) reads: the paid visits of a time
// range from the current and the history tables, the prescriptions of a
// visit, whether a circulated prescription may still be dispensed here, and
// whether prescriptions have lines charged but not dispensed yet.
#include "uDecimal.h"
#include "uDispensing.h"

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

// One paid visit of the list.
struct TSaleRecordRow {
    int histag = 0; // 1: the visit is in the history tables
    QString register_id;
    QString reg_time; // yyyy-MM-dd hh:mm:ss
    QString in_type;
    QString outpatient_no2;
    TDecimal receivable_money;
    TDecimal actual_money;
    TDecimal discount_money;
    QString i_state; // "已支付"
    QString payment; // the payment kind's text
    QString diagnostic;
    QString diagnose_encry;
    QString patient_name;
    QString drug_type; // the visit's drug types joined by ","
    QString local_flag;
};

// A prescription of a visit: its number and its header's identifier.
using TVisitPrescription = QPair<QString, QString>; // recipe_no, recipe_collect_id

class TDrugSaleRecordController {
public:
    // The payment kind's text of a charge line's payment code.
    static QString PaymentText(const QString& payment);

    // The visits registered between start and end ("yyyy-MM-dd hh:mm:ss",
    // bound) whose in_type is 线下就诊, 药房售药 or 处方流转 and whose paid
    // charge lines sum to an actual amount above 0, with the sums of their
    // paid lines; current and history visits, newest first. False when the
    // query failed (*rows then empty).
    static bool LoadList(const QString& start, const QString& end, QVector<TSaleRecordRow>* rows);

    // The distinct prescriptions of a visit in the table set. False when
    // the query failed.
    static bool VisitPrescriptions(const QString& outpatientNo, dispensing::TTableSet set,
                                   QVector<TVisitPrescription>* out);

    // A circulated visit's prescriptions that this institution may still
    // dispense or print, asking the platform for each (in the current
    // tables): open ones and those it dispensed itself. One that another
    // institution dispensed is deleted here; one the platform gives no
    // answer for is left out. Waits on the platform: the caller's window may
    // be closed when it returns.
    static QVector<TVisitPrescription> CirculatedPrescriptions(const QString& outpatientNo);

    // Lines of the prescriptions (numbers, each bound) that are charged but
    // not dispensed (item_status 1); -1 when the count failed.
    static int CountUndispensed(const QStringList& recipeNos, dispensing::TTableSet set);
};
