/*
 * Dispenses prescriptions and takes them back, keeping the done marks and the stock in step by
 * writing both in one transaction on the thread's work connection. The dispensing calls first
 * narrow the given list with toDispense. DispenseEach then commits each prescription alone,
 * DispenseInTransaction works in savepoints of a charge, and DispenseReported commits all accepted
 * ones together. Where the platform must be told, that happens before the local transaction opens,
 * so a local failure afterwards is logged with what was reported. TakeBack undoes marks and stock,
 * alone or within a caller's transaction.
 */
#include "uDispensing.h"

#include "uDbConnection.h"
#include "uDecIncInventoryController.h"
#include "uIDataVisit.h"
#include "uILogger.h"
#include "uPrescriptionService.h"
#include "uRunConfigEntity.h"
#include "utb_prescriptionDao.h"

namespace dispensing {

namespace {

void logError(const QString& operation, const QString& why)
{
    Logger()->Error(QStringLiteral("Dispensing.%1 error:%2").arg(operation, why));
}

// The list as its numbers, each in quotes again (the form the services
// take), or nothing when the text is not such a list.
std::optional<QStringList> numbersOf(const QString& recipeNoList)
{
    // An empty list and a malformed text stay apart here: the first gives an empty list, the
    // second no value.
    if (recipeNoList.trimmed().isEmpty()) return QStringList();
    return rxdao::ParseRecipeNoList(recipeNoList);
}


// The listed prescriptions with paid, issued, chosen lines (each once).
QStringList toDispense(const QString& recipeNoList, TTableSet set)
{
    const auto numbers = numbersOf(recipeNoList);
    // The parsed numbers serve only as a gate; the query gets the original text. Blank, malformed
    // and unmatched lists, and a null result, all come back empty, which callers report as
    // NothingFound.
    if (!numbers || numbers->isEmpty()) return {};
    Ttb_prescriptionDetailDao dao;
    std::unique_ptr<QStringList> found = dao.getInSelectRecipeNoList(recipeNoList, TablePrefix(set));
    return found ? *found : QStringList();
}

// Whether a transaction is open on either of this thread's connections.
bool transactionOpen()
{
    // Inside an open transaction a TDbTransaction would be a savepoint, so a commit per
    // prescription would not be final, and locks would be held while the platform answers.
    return DbTransactionDepth(DataVisit()->GetFnConnection()) > 0 ||
           DbTransactionDepth(DataVisit()->GetLongConnection()) > 0;
}

// Whether the caller's transaction is open on this thread's work connection,
// where the marks and the stock engine write (they join it as savepoints).
bool onWorkConnection(const TDbTransaction& tr)
{
    const QSqlDatabase work = DataVisit()->GetFnConnection();
    // Two QSqlDatabase handles mean the same connection when their names are equal. The validity
    // test comes first because invalid handles could match by their empty names.
    return tr.Active() && work.isValid() && tr.Connection().connectionName() == work.connectionName();
}

// "R1 (C1: L1, L2)": what a done report told the platform.
QString describeReport(const QString& recipeNo, const TDonePrescriptionReq& r)
{
    QStringList items;
    QString collect;
    for (const TDonePrescriptionItem& i : r.prescriptionItemList) {
        // The last line's prescriptionId stands for the whole report; a report without lines gives
        // "R1 (: )".
        collect = i.prescriptionId;
        items << i.prescriptionItemId;
    }
    return QStringLiteral("%1 (%2: %3)").arg(recipeNo, collect, items.join(QStringLiteral(", ")));
}

// The done marks and the decrease of one prescription, at the level open on
// the work connection. Empty when both went through, else what failed;
// *markFailed tells which.
QString markAndDecrease(const TDonePrescriptionReq& req, const QString& recipeNo, int localFlag, TTableSet set,
                        bool* markFailed)
{
    *markFailed = false;
    // The marks go first, so a failure here leaves the stock untouched. The method does not roll
    // back itself: on a non-empty result the caller must, or the marks would remain without the
    // decrease.
    if (!PrescriptionService->UpdateDoneLocal(req, localFlag, TablePrefix(set))) {
        *markFailed = true;
        return QStringLiteral("处方%1的发药状态未能保存").arg(recipeNo);
    }
    if (!DecIncInventoryController()->DecreaseInventory(recipeNo, TablePrefix(set)))
        return QStringLiteral("处方%1的库存未能扣减").arg(recipeNo);
    return {};
}

} // namespace

QString TablePrefix(TTableSet set)
{
    return set == TTableSet::History ? QStringLiteral("tb") : QStringLiteral("temp");
}

TTableSet TableSetOfHistag(int histag)
{
    // A histag other than 1, such as 0 or 2, selects the current tables.
    return histag == 1 ? TTableSet::History : TTableSet::Current;
}

std::unique_ptr<TDonePrescriptionReq> DoneRequest(const QString& recipeNo, TTableSet set)
{
    std::unique_ptr<TDonePrescriptionReq> r = PrescriptionService->QueryInSelectDetail(recipeNo, TablePrefix(set));
    // A null request is passed on; the dispensing loops count that prescription as skipped.
    if (!r) return r;
    // The dispenser is whoever is signed in on this workstation, not the doctor who wrote the
    // prescription, so RunConfig must be filled by then.
    r->doneDoctorIdentNum = RunConfig.DoctorIdNumber.shared();
    r->doneDoctorName = RunConfig.NowDoctor_UserName.shared();
    r->doneDoctorSignImg = RunConfig.doctor_signature_url;
    r->doneInstitutionCode = RunConfig.InstitutionCode.shared();
    r->doneInstitutionName = RunConfig.InstitutionName.shared();
    r->operatorId = RunConfig.NowLoginDoctorID.shared();
    r->operatorName = RunConfig.NowDoctor_UserName.shared();
    return r;
}

TDispenseResult DispenseEach(const QString& recipeNoList, TTableSet set, int localFlag)
{
    TDispenseResult out;
    if (transactionOpen()) {
        out.message = QStringLiteral("发药不能在已打开的事务中进行");
        logError(QStringLiteral("DispenseEach"), out.message);
        return out;
    }
    const QStringList todo = toDispense(recipeNoList, set);
    if (todo.isEmpty()) {
        out.status = TDispenseStatus::NothingFound;
        return out;
    }
    // Each prescription is finished before the next begins. With A, B and C listed and B short of
    // stock, A stays dispensed, B is named in recipeNo and C is not tried.
    for (const QString& no : todo) {
        // Checked before the report, so that a shortage seen here stops the run before the
        // platform hears of this prescription.
        const QString warning = DecIncInventoryController()->ShowWarnMsg(no, TablePrefix(set));
        if (!warning.isEmpty()) {
            out.status = TDispenseStatus::StockShort;
            out.message = warning;
            out.recipeNo = no;
            return out;
        }
        const std::unique_ptr<TDonePrescriptionReq> req = DoneRequest(no, set);
        if (!req) {
            out.skipped << no;
            continue;
        }
        // The platform first, with nothing locked; the local steps only
        // once it accepted.
        const bool reported = localFlag == 3;
        if (reported) {
            // A refusal skips this prescription alone; nothing has been written locally yet, so
            // there is nothing to undo.
            if (!PrescriptionService->DonePrescription(*req)) {
                out.skipped << no;
                continue;
            }
            out.reported << no;
        }
        // Opened inside the loop, so each prescription has a transaction of its own and a later
        // failure cannot undo an earlier one.
        TDbTransaction tr;
        if (!tr.Active()) {
            out.status = TDispenseStatus::Failed;
            out.recipeNo = no;
            out.message = tr.ErrorText();
            logError(QStringLiteral("DispenseEach"), out.message);
            // The platform has already accepted this report and the local rollback does not reach
            // it, so the log names the prescription and its lines.
            if (reported)
                logError(QStringLiteral("DispenseEach"),
                         QStringLiteral("平台已接受发药，本地未能发药：") + describeReport(no, *req));
            return out;
        }
        bool markFailed = false;
        QString why = markAndDecrease(*req, no, localFlag, set, &markFailed);
        // A failed commit joins the other failures. markFailed is still false then, so it ends as
        // DecreaseFailed and stops the run.
        if (why.isEmpty() && !tr.Commit()) why = QStringLiteral("处方%1未能提交：").arg(no) + tr.ErrorText();
        if (why.isEmpty()) {
            out.dispensed << no;
            continue;
        }
        tr.Rollback();
        logError(QStringLiteral("DispenseEach"), why);
        if (reported)
            logError(QStringLiteral("DispenseEach"),
                     QStringLiteral("平台已接受发药，本地未能发药：") + describeReport(no, *req));
        // Unsaved marks skip this prescription and the loop goes on; a failed decrease or commit
        // ends it.
        if (markFailed) {
            out.skipped << no;
            continue;
        }
        out.status = TDispenseStatus::DecreaseFailed;
        out.recipeNo = no;
        out.message = why;
        return out;
    }
    // Skipped does not mean that nothing was dispensed: with A done and B skipped the status is
    // Skipped and dispensed still holds A.
    out.status = out.skipped.isEmpty() ? TDispenseStatus::Dispensed : TDispenseStatus::Skipped;
    return out;
}

TDispenseResult DispenseInTransaction(TDbTransaction& charge, const QString& recipeNoList, int localFlag,
                                      TTableSet set)
{
    TDispenseResult out;
    // A report to the platform could not be taken back by rolling back the charge, so flag 3 is
    // refused before anything is read.
    if (localFlag == 3) {
        out.message = QStringLiteral("处方流转的处方须先向平台报告发药，不能在收费的事务中发药");
        logError(QStringLiteral("DispenseInTransaction"), out.message);
        return out;
    }
    // The marks and the stock are written on the work connection. If the charge ran on another
    // one, its rollback would not undo them.
    if (!onWorkConnection(charge)) {
        out.message = QStringLiteral("收费的事务不在工作连接上");
        logError(QStringLiteral("DispenseInTransaction"), out.message);
        return out;
    }
    const QStringList todo = toDispense(recipeNoList, set);
    if (todo.isEmpty()) {
        out.status = TDispenseStatus::NothingFound;
        return out;
    }
    // The check and the decrease of a line read its drug's row once: both
    // run in the charge's transaction.
    const TDrugRecordReuse reuse(charge);
    for (const QString& no : todo) {
        const QString warning = DecIncInventoryController()->ShowWarnMsg(no, TablePrefix(set));
        if (!warning.isEmpty()) {
            // Prescriptions handled earlier in the loop remain in the charge's transaction;
            // whether they stand is up to the caller, who commits or rolls back.
            out.status = TDispenseStatus::StockShort;
            out.message = warning;
            out.recipeNo = no;
            return out;
        }
        const std::unique_ptr<TDonePrescriptionReq> req = DoneRequest(no, set);
        if (!req) {
            out.skipped << no;
            continue;
        }
        TDbTransaction sp(charge.Connection()); // a savepoint of the charge
        bool markFailed = false;
        // If the savepoint cannot be opened, markFailed stays false and the failure is reported as
        // DecreaseFailed.
        QString why = sp.Active() ? markAndDecrease(*req, no, localFlag, set, &markFailed) : sp.ErrorText();
        // This ends the savepoint only; the dispensing becomes final when the charge itself
        // commits.
        if (why.isEmpty() && !sp.Commit()) why = sp.ErrorText();
        if (why.isEmpty()) {
            out.dispensed << no;
            continue;
        }
        sp.Rollback();
        logError(QStringLiteral("DispenseInTransaction"), why);
        // Unlike DispenseEach, unsaved marks also end the loop here, so status, recipeNo and
        // message describe the one prescription that stopped it.
        out.status = markFailed ? TDispenseStatus::Skipped : TDispenseStatus::DecreaseFailed;
        if (markFailed) out.skipped << no;
        out.recipeNo = no;
        out.message = why;
        return out;
    }
    out.status = out.skipped.isEmpty() ? TDispenseStatus::Dispensed : TDispenseStatus::Skipped;
    return out;
}

TDispenseResult CheckStock(const QString& recipeNoList, TTableSet set)
{
    TDispenseResult out;
    const QStringList todo = toDispense(recipeNoList, set);
    if (todo.isEmpty()) {
        out.status = TDispenseStatus::NothingFound;
        return out;
    }
    for (const QString& no : todo) {
        const QString warning = DecIncInventoryController()->ShowWarnMsg(no, TablePrefix(set));
        if (!warning.isEmpty()) {
            out.status = TDispenseStatus::StockShort;
            out.message = warning;
            out.recipeNo = no;
            return out;
        }
    }
    // Dispensed here means that no listed prescription raised a stock warning; this function
    // writes nothing and leaves out.dispensed empty.
    out.status = TDispenseStatus::Dispensed;
    return out;
}

TDispenseResult DispenseReported(const QString& recipeNoList, TTableSet set)
{
    TDispenseResult out;
    if (transactionOpen()) {
        out.message = QStringLiteral("发药不能在已打开的事务中进行");
        logError(QStringLiteral("DispenseReported"), out.message);
        return out;
    }
    const QStringList todo = toDispense(recipeNoList, set);
    if (todo.isEmpty()) {
        out.status = TDispenseStatus::NothingFound;
        return out;
    }
    // The reports first, with nothing locked.
    std::vector<std::pair<QString, std::unique_ptr<TDonePrescriptionReq>>> accepted;
    // No stock check is made on this path, so a caller that wants shortages known before the
    // reports go out must run CheckStock first.
    for (const QString& no : todo) {
        std::unique_ptr<TDonePrescriptionReq> req = DoneRequest(no, set);
        if (!req || !PrescriptionService->DonePrescription(*req)) {
            out.skipped << no;
            continue;
        }
        out.reported << no;
        // The request is kept so that the marks, and the log after a failure, use the same lines
        // the platform was told.
        accepted.emplace_back(no, std::move(req));
    }
    if (accepted.empty()) {
        out.status = TDispenseStatus::Skipped;
        return out;
    }
    // Then every accepted one's marks and decrease, together.
    QString why;
    TDbTransaction tr;
    if (!tr.Active()) why = tr.ErrorText();
    const TDrugRecordReuse reuse(tr); // a drug of several prescriptions read once
    for (const auto& [no, req] : accepted) {
        // If the transaction did not open, why is already set and the loop ends at once, with
        // recipeNo left empty.
        if (!why.isEmpty()) break;
        bool markFailed = false;
        why = markAndDecrease(*req, no, 3, set, &markFailed);
        if (!why.isEmpty()) out.recipeNo = no;
    }
    if (why.isEmpty() && !tr.Commit()) why = QStringLiteral("发药未能提交：") + tr.ErrorText();
    if (why.isEmpty()) {
        // Filled only after the commit, because it is all or nothing: if B fails among A, B and C,
        // dispensed stays empty, reported lists all three and recipeNo is B.
        for (const auto& a : accepted) out.dispensed << a.first;
        out.status = out.skipped.isEmpty() ? TDispenseStatus::Dispensed : TDispenseStatus::Skipped;
        return out;
    }
    tr.Rollback();
    logError(QStringLiteral("DispenseReported"), why);
    QStringList told;
    for (const auto& [no, req] : accepted) told << describeReport(no, *req);
    logError(QStringLiteral("DispenseReported"),
             QStringLiteral("平台已接受发药，本地未能发药：") + told.join(QStringLiteral("; ")));
    // This one status also covers unsaved marks and a failed commit; message tells which it was.
    out.status = TDispenseStatus::DecreaseFailed;
    out.message = why;
    return out;
}

TReturnResult TakeBack(const QString& recipeNoList, TTableSet set, TDbTransaction* within)
{
    TReturnResult out;
    // A null within means that TakeBack runs in a transaction of its own. A given one must be on
    // the work connection, or marks and stock would not follow its rollback.
    if (within && !onWorkConnection(*within)) {
        out.message = QStringLiteral("退费的事务不在工作连接上");
        logError(QStringLiteral("TakeBack"), out.message);
        return out;
    }
    const auto numbers = numbersOf(recipeNoList);
    if (numbers && !numbers->isEmpty()) {
        Ttb_prescriptionDetailDao dao;
        if (std::unique_ptr<QStringList> found = dao.getInSelectRecipeNoListForTuiYao(recipeNoList, TablePrefix(set)))
            out.recipeNos = *found;
    }
    // A malformed list ends here as well, since it leaves recipeNos empty.
    if (out.recipeNos.isEmpty()) {
        out.status = TReturnStatus::NothingFound;
        return out;
    }
    // With a caller's transaction this is a savepoint inside it, so the rollbacks below undo the
    // return alone and leave the caller to decide about the rest.
    TDbTransaction tr(within ? within->Connection() : DataVisit()->GetFnConnection());
    if (!tr.Active()) {
        out.message = tr.ErrorText();
        logError(QStringLiteral("TakeBack"), out.message);
        return out;
    }
    // The whole list, as the pages pass it: lines found returned already
    // carry no trail and move nothing.
    if (!PrescriptionService->TuiYaoUpdateStatus(recipeNoList, RunConfig.NowLoginDoctorID.shared(),
                                                 RunConfig.NowDoctor_UserName.shared(), TablePrefix(set))) {
        tr.Rollback();
        out.status = TReturnStatus::MarkFailed;
        out.message = QStringLiteral("退药状态未能保存");
        logError(QStringLiteral("TakeBack"), out.message);
        return out;
    }
    // Runs after the marks and in the same transaction: if the stock cannot be put back, the
    // returned marks go too.
    if (!DecIncInventoryController()->IncreaseInventory(recipeNoList, TablePrefix(set))) {
        tr.Rollback();
        out.status = TReturnStatus::IncreaseFailed;
        out.message = QStringLiteral("库存未能退回");
        logError(QStringLiteral("TakeBack"), out.message);
        return out;
    }
    if (!tr.Commit()) {
        out.status = TReturnStatus::IncreaseFailed;
        out.message = QStringLiteral("退药未能提交：") + tr.ErrorText();
        logError(QStringLiteral("TakeBack"), out.message);
        return out;
    }
    // Within a caller's transaction this is final only once the caller commits.
    out.status = TReturnStatus::Returned;
    return out;
}

} // namespace dispensing
