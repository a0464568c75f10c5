#pragma once
// Handing out and taking back the drugs of charged prescriptions: the stock
// check, the done marks (with the platform's done report for a circulated
// prescription), the stock decrease; the return marks and the stock
// increase. No widget and no message box: the callers (the charge window's
// automatic dispensing and refund, the pharmacy's dispensing page) show the
// texts of the results.
//
// Transactions. Everything runs on the calling thread's work connection
// (DataVisit()->GetFnConnection()), where the prescription marks and the
// stock engine write:
// - DispenseEach: one transaction per prescription (its done marks and its
//   decrease); for a circulated prescription (local flag 3) the platform is
//   told first, with no transaction open, and the transaction runs only
//   when it accepted.
// - DispenseInTransaction: inside the caller's open transaction (the
//   charge), each prescription a savepoint of it; no platform request.
// - CheckStock + DispenseReported: a circulated visit charged with
//   automatic dispensing: the checks inside the charge's transaction; after
//   its commit the done reports, then the marks and decreases of every
//   accepted prescription in one transaction.
// - TakeBack: the return marks and the increase together, in a transaction
//   of their own or as a savepoint of the caller's (the refund).
//
// Prescription number lists are the quoted form "'R1','R2'"; they are
// parsed into their numbers and each number is bound (a list of another
// form finds nothing).
#include "uPrescriptionController.h"

#include <QString>
#include <QStringList>

#include <memory>

class TDbTransaction;

namespace dispensing {

// The two sets of visit tables.
enum class TTableSet {
    Current, // temp_clinic_*: visits of the last day
    History, // tb_clinic_*: finished visits
};
// "temp" or "tb".
QString TablePrefix(TTableSet set);
// A page's history tag: 1 the history tables, anything else the current.
TTableSet TableSetOfHistag(int histag);

// The done request of a prescription (every line of it, as the platform is
// told), filled with the dispensing doctor, institution and operator of
// RunConfig; none when the prescription has no line.
std::unique_ptr<TDonePrescriptionReq> DoneRequest(const QString& recipeNo, TTableSet set);

enum class TDispenseStatus {
    Dispensed,      // every prescription found went through (at least one)
    NothingFound,   // no listed prescription has paid, issued, chosen lines
    StockShort,     // `recipeNo`'s stock check failed: `message` is the stock
                    // text; the run stopped before it
    Skipped,        // the run went through, but `skipped` were left issued:
                    // no done request, the platform refused the done report,
                    // or the done marks failed
    DecreaseFailed, // the stock decrease of `recipeNo` failed: its marks and
                    // stock rolled back (DispenseReported: those of every
                    // accepted prescription); the run stopped there
    Failed,         // the run could not start or a transaction could not be
                    // opened (`message`)
};

struct TDispenseResult {
    TDispenseStatus status = TDispenseStatus::Failed;
    QString message;       // StockShort: the stock text; DecreaseFailed, Failed: the reason
    QString recipeNo;      // where the run stopped (StockShort, DecreaseFailed)
    QStringList dispensed; // dispensed, in order: committed, or held in the caller's transaction
    QStringList skipped;   // left issued
    QStringList reported;  // flag 3: prescriptions whose done report the platform accepted
    bool ok() const { return status == TDispenseStatus::Dispensed; }
};

// The dispensing page: the listed prescriptions with paid, issued, chosen
// lines, one by one: the stock check (a shortage stops the run), the done
// request, for flag 3 the done report (refused: skipped), then the done
// marks and the decrease in one transaction (a failed mark: skipped; a
// failed decrease: rolled back and the run stops; after an accepted report
// an ERROR line names what the platform accepted). Earlier prescriptions
// stay dispensed when a later one stops the run. Refused (Failed) while the
// thread holds a transaction open.
TDispenseResult DispenseEach(const QString& recipeNoList, TTableSet set, int localFlag);

// The charge's automatic dispensing for a visit of a flag other than 3,
// inside the charge's transaction `charge` (open on this thread's work
// connection): per prescription the stock check, the done marks and the
// decrease, as a savepoint. The first failure ends the run (StockShort,
// Skipped for failed marks, DecreaseFailed) and the caller rolls the charge
// back; nothing is committed here. Flag 3 is refused (Failed): the platform
// is never told while rows are locked.
TDispenseResult DispenseInTransaction(TDbTransaction& charge, const QString& recipeNoList, int localFlag,
                                      TTableSet set = TTableSet::Current);

// The stock check of every listed prescription with paid, issued, chosen
// lines, in order; Dispensed when all are covered, NothingFound, or
// StockShort with the first stock text. Writes nothing; runs inside a
// caller's transaction as well (a circulated visit's charge).
TDispenseResult CheckStock(const QString& recipeNoList, TTableSet set = TTableSet::Current);

// A circulated visit (flag 3) after its charge committed: the done report
// of each prescription with paid, issued, chosen lines (no transaction
// open); then the done marks and the decreases of every accepted one in one
// transaction. A refused report leaves that prescription charged and issued
// (skipped; status Skipped when nothing else failed). A failed mark or
// decrease rolls the transaction back (status DecreaseFailed, `recipeNo`
// where it failed) and logs at ERROR what the platform accepted: the caller
// undoes the charge. Refused (Failed) while a transaction is open.
TDispenseResult DispenseReported(const QString& recipeNoList, TTableSet set = TTableSet::Current);

enum class TReturnStatus {
    Returned,       // the lines are marked returned and their stock is back
    NothingFound,   // no listed prescription has dispensed, unreturned, chosen lines
    MarkFailed,     // the return marks failed: nothing changed
    IncreaseFailed, // the stock increase failed: the marks rolled back with it
    Failed,         // the transaction could not be opened, or `within` is not
                    // open on this thread's work connection (`message`)
};

struct TReturnResult {
    TReturnStatus status = TReturnStatus::Failed;
    QString message;
    QStringList recipeNos; // the prescriptions that had returnable lines
    bool ok() const { return status == TReturnStatus::Returned; }
};

// Taking back the chosen, dispensed, unreturned lines of the listed
// prescriptions: the return marks of the whole list (by RunConfig's
// operator) and the stock increase of the whole list, in one transaction:
// a savepoint of `within` (the refund's transaction, open on this thread's
// work connection) when given, else one of its own. Never calls the
// platform.
TReturnResult TakeBack(const QString& recipeNoList, TTableSet set, TDbTransaction* within = nullptr);

} // namespace dispensing
