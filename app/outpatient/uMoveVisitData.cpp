/*
 * Moves all the rows of one outpatient visit between the current tables ("temp_") and their
 * history twins ("tb_"), in either direction. Each table pair is copied by an explicit column list
 * and then deleted from the source, all inside one transaction level, so a visit is not left split
 * between the two sets. The four entry points differ in direction and in who owns the transaction:
 * two use a connection of their own and repeat after a deadlock, two work in a savepoint of the
 * caller's transaction. Both ways run the same sequence, runSteps.
 */
#include "uMoveVisitData.h"

#include "uDbConnection.h"
#include "uIDataVisit.h"
#include "uILogger.h"
#include "uRunConfigEntity.h"

#include <QSqlError>
#include <QStringList>
#include <QThread>

#include <exception>
#include <memory>

namespace {

// The columns of each current table, the list a move copies (the history
// twins hold them all).
const QStringList kCaseHistory = {
    "case_history_id", "outpatient_no", "case_history_no", "patient_id", "pecord_time", "allergic_history",
    "hpc_encry", "complain_encry", "health_checkup_encry", "auxiliary_examination_encry", "diagnose_encry",
    "treatment_plan_encry", "dispose_enry", "notice_enry", "recipe_enry", "prn_enry", "else_enry",
    "operator_id", "morbidity_time", "bp_low", "bp_tall", "past_history_enry", "up_operator_id", "up_time",
    "institution_code", "create_time", "update_time", "local_flag", "institution_id", "treat_opinion",
    "tcm_diagnosis", "tcm_diagnosis4"
};
// The names in these lists go into the SQL as they stand, so each must match a column of both
// twins, spelling included. A column left out is lost by a move: the target row is written without
// it and the source row is then deleted.
const QStringList kDiagnose = {
    "diagnose_id", "outpatient_no", "icd_code", "icd_name", "doctor_code", "doctor_name", "py_code",
    "wb_code", "icd_time", "institution_code", "create_time", "update_time", "local_flag", "institution_id"
};
const QStringList kReg = {
    "register_id", "outpatient_no", "case_history_no", "patient_id", "division_code", "division_name",
    "doctor_code", "doctor_name", "reg_time", "clinic_no", "reg_amount", "reg_tag", "accept_doctor",
    "operator_code", "is_back_no", "back_no_time", "back_operator_code", "is_pay", "is_up", "payment",
    "receivable_money", "else_money", "receivable_reg_money", "receivable_therapy_money",
    "receivable_else_money", "receipt_number", "institution_code", "create_time", "update_time",
    "back_operator_name", "operator_name", "in_type", "visits_type", "clinic_state", "local_flag",
    "institution_id"
};
// There is no outpatient_no here, so these rows can't be selected by visit. They are reached
// through recipe_no, taken from the prescription headers.
const QStringList kRecipeDetail = {
    "recipe_detail_id", "recipe_no", "drug_code", "drug_name", "batch_no", "dispensing_unit", "drug_size",
    "dosage_form", "unit_price", "drug_count", "dose_number", "receivable_money", "actual_money",
    "discount_money", "is_pay", "is_recede_drug", "is_refund", "refund_money", "drug_usage", "drug_in_time",
    "drug_use_day", "once_count", "once_dose", "overall_count", "overall_dose", "measure_unit",
    "unit_measure", "stock", "grouping_no", "now_user_id", "now_id_number", "institution_code",
    "create_time", "update_time", "drug_repertory_id", "cost_name", "local_flag", "item_status", "drug_type",
    "done_time", "recipe_collect_id", "in_select", "institution_id", "taking_requirement", "special_notes"
};
// Holds both outpatient_no and recipe_no, which makes this table the link from a visit to its
// prescription details.
const QStringList kRecipeCollect = {
    "recipe_collect_id", "recipe_no", "outpatient_no", "division_code", "division_name", "doctor_code",
    "doctor_name", "is_payment", "pharmacy_code", "receivable_money", "actual_money", "discount_money",
    "to_price_time", "charge_time", "dispensing_time", "refund_drug_time", "refund_time", "to_price_code",
    "to_price_name", "charge_code", "charge_name", "dispensing_code", "dispensing_name", "refund_drug_code",
    "refund_drug_name", "refund_code", "refund_name", "is_recede_drug", "is_refund", "recipe_type",
    "dose_number", "clinic_diagnose_id", "institution_code", "create_time", "update_time", "status",
    "done_time", "institution_name", "institution_sign_img", "is_prescription", "doctor_ident_num",
    "doctor_sign_img", "check_doctor_name", "check_doctor_ident_num", "check_doctor_sign_img",
    "check_status", "done_institution_code", "done_institution_name", "done_doctor_name",
    "done_doctor_ident_num", "done_doctor_sign_img", "diagnostic", "create_source", "check_source",
    "done_source", "local_flag", "institution_sign_img_file", "doctor_sign_img_file",
    "check_doctor_sign_img_file", "done_doctor_sign_img_file", "prescription_type", "institution_id"
};
const QStringList kCostDetail = {
    "cost_detail_id", "receipt_no", "patient_id", "invoice_no", "outpatient_no", "clinic_no", "item_id",
    "item_unit", "item_count", "item_unit_price", "division_code", "division_name", "doctor_code",
    "doctor_name", "operator_code", "operator_name", "receivable_money", "actual_money", "discount_money",
    "chargeable_time", "is_refund", "refund_operator_code", "refund_operator_name", "refund_time",
    "recipe_no", "exec_division_code", "exec_division_name", "medical_advice_no", "payment",
    "institution_code", "create_time", "update_time", "is_payment", "medical_describe", "cost_name",
    "item_name", "in_select", "local_flag", "institution_id"
};
const QStringList kBasicInfo = {
    "basic_info_id", "medical_no", "patient_id", "case_history_no", "patient_name", "sex", "stature",
    "weight", "nation", "id_number", "native_place", "blood_type", "educational_level", "birthday",
    "marital_status", "work_unit", "home_address", "postcode", "home_phone", "word_time", "retire_time",
    "job", "state", "grand_total_amount", "discounts_amount", "last_time_amount", "in_clinic_number",
    "ratio", "operator_code", "amount", "pay_amount", "contacts", "contacts_phone", "retrieval_code",
    "institution_code", "update_time", "create_time", "py_code", "wb_code", "operator_name", "age",
    "outpatient_no", "local_flag", "institution_id"
};

// Counts all runs, the first included: 3 means at most two repeats.
constexpr int kDeadlockAttempts = 3;

enum class TDirection { ToHistory, ToTemp };

// One direction of the move in the form the SQL builders need. The prefix and a pair name together
// give the table: "temp_" and "clinic_reg" make temp_clinic_reg.
struct TMove {
    TDirection direction;
    QString name;   // "MoveDataToHistory" / "MoveDataToTemp", for the log
    QString source; // table prefix "temp_" or "tb_"
    QString target;
};

TMove moveOf(TDirection d)
{
    if (d == TDirection::ToHistory)
        return {d, QStringLiteral("MoveDataToHistory"), QStringLiteral("temp_"), QStringLiteral("tb_")};
    return {d, QStringLiteral("MoveDataToTemp"), QStringLiteral("tb_"), QStringLiteral("temp_")};
}

// Copy of the rows of one table pair under a key into the target (a row
// whose identifier exists there is replaced), then their deletion from the
// source. Two markers per statement: institution and key.
QString copyAndDelete(const TMove& m, const QString& pair, const QStringList& columns, const QString& key)
{
    // The text built here is the REPLACE alone; runSteps adds the statement from deleteRows behind
    // it. For clinic_reg going to history it reads REPLACE INTO tb_clinic_reg (register_id, ...)
    // SELECT register_id, ... FROM temp_clinic_reg WHERE institution_id = ? AND outpatient_no = ?.
    // One list serves both sides, so the columns can't shift against each other.
    const QString list = columns.join(QStringLiteral(", "));
    return QStringLiteral("REPLACE INTO %1%2 (%3) SELECT %3 FROM %4%2 WHERE institution_id = ? AND %5 = ?")
        .arg(m.target, pair, list, m.source, key);
}

QString deleteRows(const TMove& m, const QString& pair, const QString& key)
{
    return QStringLiteral("DELETE FROM %1%2 WHERE institution_id = ? AND %3 = ?").arg(m.source, pair, key);
}

// Deadlock is kept apart from Failed because it is the one outcome worth running again.
enum class TOutcome { Done, Failed, Deadlock };

// A failed statement of the query: a deadlock (the server has rolled the
// whole transaction back) or anything else.
TOutcome failureOf(const TQuery& q)
{
    // 1213 is MySQL's deadlock error. The query passed in must be the one that ran the failed
    // statement, and must not have been used again since, or its last error says nothing about the
    // failure. A lock wait timeout has another code and counts as Failed.
    return q.Query().lastError().nativeErrorCode() == QLatin1String("1213") ? TOutcome::Deadlock : TOutcome::Failed;
}

// The steps of the move inside the transaction level open on db. Failed or
// Deadlock when a statement failed (logged); the caller rolls the level back.
TOutcome runSteps(QSqlDatabase db, const TMove& m, const QString& outpatientNo)
{
    const QString inst = RunConfig.InstitutionId;
    TQuery tables(db);  // the table statements and the prescription numbers
    TQuery recipes(db); // the statements of each prescription
    QString lastSql;
    // Moves one table that carries outpatient_no. The copy must come before the deletion, which
    // would otherwise leave nothing to copy. Two statements with two markers each take the values
    // institution, visit, institution, visit.
    auto visitPair = [&](const QString& pair, const QStringList& columns) {
        lastSql = copyAndDelete(m, pair, columns, QStringLiteral("outpatient_no")) + QStringLiteral("; ") +
                  deleteRows(m, pair, QStringLiteral("outpatient_no"));
        return DataVisit()->ExecQuery(&tables, lastSql, false, {inst, outpatientNo, inst, outpatientNo});
    };
    try {
        // An early return leaves the tables already moved as they are inside the transaction; the
        // caller must not commit after anything but Done.
        if (!visitPair(QStringLiteral("clinic_case_history"), kCaseHistory)) return failureOf(tables);
        if (!visitPair(QStringLiteral("clinic_case_history_diagnose"), kDiagnose)) return failureOf(tables);
        if (!visitPair(QStringLiteral("clinic_reg"), kReg)) return failureOf(tables);

        // The visit's prescriptions, from the headers of the source set.
        if (!DataVisit()->ShowQuery(&tables,
                                    QStringLiteral("SELECT DISTINCT recipe_no FROM %1clinic_recipe_collect "
                                                   "WHERE institution_id = ? AND outpatient_no = ? ORDER BY recipe_no")
                                        .arg(m.source),
                                    {inst, outpatientNo}))
            throw std::runtime_error("the prescription numbers of the visit could not be read");
        // The numbers are read out completely and the result closed before the loop, because the
        // loop deletes the very headers this result came from and the same query object is used
        // again after it. A visit without prescriptions gives an empty list and skips the loop.
        QStringList recipeNos;
        while (tables.next()) recipeNos << tables.value(0).toString();
        tables.Close();
        const QString recipeKey = QStringLiteral("recipe_no");
        for (const QString& recipeNo : recipeNos) {
            // Details and headers of one prescription go in a single batch, both copies ahead of
            // both deletions. The key is recipe_no within the institution, not the visit number.
            lastSql = QStringList{copyAndDelete(m, QStringLiteral("clinic_recipe_detail"), kRecipeDetail, recipeKey),
                                  copyAndDelete(m, QStringLiteral("clinic_recipe_collect"), kRecipeCollect, recipeKey),
                                  deleteRows(m, QStringLiteral("clinic_recipe_detail"), recipeKey),
                                  deleteRows(m, QStringLiteral("clinic_recipe_collect"), recipeKey)}
                          .join(QStringLiteral("; "));
            TSqlParams values;
            // Four statements with two markers each need eight values: institution and
            // prescription number, four times over. Adding a statement to the batch means raising
            // this count too.
            for (int i = 0; i < 4; ++i) values << inst << recipeNo;
            if (!DataVisit()->ExecQuery(&recipes, lastSql, false, values)) return failureOf(recipes);
        }

        if (!visitPair(QStringLiteral("clinic_cost_detail"), kCostDetail)) return failureOf(tables);
        if (!visitPair(QStringLiteral("clinic_basic_info"), kBasicInfo)) return failureOf(tables);
        return TOutcome::Done;
    } catch (const std::exception& ex) {
        const QString why = QString::fromUtf8(ex.what());
        Logger()->Error(m.name + QStringLiteral(" 处理数据时生发错误，错误原因：") + why);
        Logger()->ErrorFmt(QStringLiteral("执行SQL语句时发生异常，SQL语句=%s, 错误消息=%s"), {lastSql, why});
        // Failing to read the prescription numbers ends up here as well, so a deadlock met by that
        // SELECT is still recognised and can lead to a new attempt.
        return failureOf(tables);
    }
}

bool moveOnOwnConnection(TDirection d, const QString& outpatientNo)
{
    const TMove m = moveOf(d);
    // The connection belongs to this call, so the move commits independently of the work
    // connection. Rows a caller has written there but not yet committed are not part of it.
    std::unique_ptr<TDbConnection> conn = DataVisit()->SetConnection();
    if (!conn) {
        Logger()->Error(m.name + QStringLiteral(" 获取数据库连接失败"));
        return false;
    }
    // Two moves at once may deadlock on the gaps of the indexes; the server
    // then has undone the loser's whole transaction, which starts again
    // from the beginning on the same connection.
    for (int attempt = 1;; ++attempt) {
        // Created inside the loop so that each attempt begins a fresh transaction and repeats all
        // the steps, the prescription query included.
        TDbTransaction trans(conn->db());
        if (!trans.Active()) {
            Logger()->Error(m.name + QStringLiteral(" 开启事务失败：") + trans.ErrorText());
            return false;
        }
        const TOutcome outcome = runSteps(conn->db(), m, outpatientNo);
        if (outcome == TOutcome::Done) {
            // A failed commit is final: only a deadlock reported by runSteps leads to another
            // attempt.
            if (trans.Commit()) return true;
            Logger()->Error(m.name + QStringLiteral(" 提交事务失败：") + trans.ErrorText());
            return false;
        }
        // Rolled back before the pause, so that no locks are held while this thread sleeps and the
        // competing move can finish.
        trans.Rollback();
        if (outcome != TOutcome::Deadlock || attempt == kDeadlockAttempts) return false;
        Logger()->Warn(m.name + QStringLiteral(" 遇到死锁，重新执行第 %1 次").arg(attempt));
        // The pause grows with the attempt: 20 ms after the first deadlock, 40 ms after the
        // second. A third returns false above without waiting. The calling thread is blocked
        // meanwhile.
        QThread::msleep(20 * attempt);
    }
}

bool moveInCallersTransaction(TDirection d, const QString& outpatientNo)
{
    const TMove m = moveOf(d);
    QSqlDatabase db = DataVisit()->GetFnConnection();
    // An open transaction is a precondition. Without one there would be nothing to set a savepoint
    // in, and the move could not stand or fall with the caller's other work.
    if (!db.isValid() || DbTransactionDepth(db) == 0) {
        Logger()->Error(m.name + QStringLiteral(" 调用方没有打开的事务"));
        return false;
    }
    TDbTransaction savepoint(db);
    if (!savepoint.Active()) {
        Logger()->Error(m.name + QStringLiteral(" 开启事务失败：") + savepoint.ErrorText());
        return false;
    }
    // No repeat here: a deadlock makes the server undo the caller's whole transaction, including
    // work done before the savepoint, which this function can't redo. After false the caller
    // should give up its transaction rather than commit it.
    if (runSteps(db, m, outpatientNo) != TOutcome::Done) return false;
    // This ends the savepoint only; the moved rows become permanent when the caller commits the
    // outer transaction.
    return savepoint.Commit();
}

} // namespace

// True means that the steps and the commit succeeded. The number of rows moved is not checked, so
// it is no proof that the visit had any.
bool MoveDataToHistory(const QString& OutpatientNo)
{
    return moveOnOwnConnection(TDirection::ToHistory, OutpatientNo);
}

bool MoveDataToTemp(const QString& OutpatientNo)
{
    return moveOnOwnConnection(TDirection::ToTemp, OutpatientNo);
}

// Runs on the work connection, so it also moves rows the caller has written in the still open
// transaction.
bool MoveDataToHistoryInTransaction(const QString& OutpatientNo)
{
    return moveInCallersTransaction(TDirection::ToHistory, OutpatientNo);
}

bool MoveDataToTempInTransaction(const QString& OutpatientNo)
{
    return moveInCallersTransaction(TDirection::ToTemp, OutpatientNo);
}

QStringList MovedColumns(const QString& pair)
{
    // Keyed by the table name without its prefix: "clinic_reg" finds kReg, while "temp_clinic_reg"
    // matches nothing and gives an empty list. A table pair added to runSteps needs an entry here
    // too.
    static const QList<QPair<QString, const QStringList*>> pairs = {
        {QStringLiteral("clinic_case_history"), &kCaseHistory},
        {QStringLiteral("clinic_case_history_diagnose"), &kDiagnose},
        {QStringLiteral("clinic_reg"), &kReg},
        {QStringLiteral("clinic_recipe_detail"), &kRecipeDetail},
        {QStringLiteral("clinic_recipe_collect"), &kRecipeCollect},
        {QStringLiteral("clinic_cost_detail"), &kCostDetail},
        {QStringLiteral("clinic_basic_info"), &kBasicInfo},
    };
    for (const auto& [name, columns] : pairs)
        if (name == pair) return *columns;
    return {};
}
