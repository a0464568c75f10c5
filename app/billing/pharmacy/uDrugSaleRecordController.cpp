/*
 * Runs the reads behind the page of paid visits and turns result rows into plain structs. The list
 * is one statement made of two halves with the same columns, one per table set, and each row
 * carries a tag for the half it came from. That tag later picks the tables for the visit's
 * prescriptions and for the count of undispensed lines. The circulated path builds on the plain
 * prescription read, then asks the platform about each one and may delete local copies, so it
 * writes as well as reads.
 */
#include "uDrugSaleRecordController.h"

#include "uIDataVisit.h"
#include "uILogger.h"
#include "uPrescriptionController.h"
#include "uRunConfigEntity.h"
#include "uVisitRow.h"
#include "utb_prescriptionDao.h"

namespace {

using dispensing::TTableSet;

// One half of the list over one set of visit tables: its history tag and
// prefix come from the fixed set, never from outside.
QString listHalf(TTableSet set)
{
    // The prefix is spliced into the text because SQL cannot bind a table name; the values that
    // come from callers are bound.
    const QString p = dispensing::TablePrefix(set);
    const QString tag = set == TTableSet::History ? QStringLiteral("1") : QStringLiteral("0");
    // The two-argument arg() fills %1 and %2 in one pass and leaves DATE_FORMAT's %Y or %H alone,
    // since a place marker needs a digit. The join keeps paid charge lines only, so a visit
    // without one drops out, and so does one whose paid lines cancel, such as 30 and -30. When the
    // lines were paid in different ways, MAX picks one code: "1" and "4" give "4", shown as 现金.
    // The three question marks of a half are start, end and institution, in that order.
    return QStringLiteral(
               "SELECT %2 AS histag, r.register_id, DATE_FORMAT(r.reg_time, '%Y-%m-%d %H:%i:%s') AS reg_time, "
               "r.in_type, r.outpatient_no AS outpatient_no2, SUM(c.receivable_money) AS receivable_money, "
               "SUM(c.actual_money) AS actual_money, SUM(c.discount_money) AS discount_money, "
               "'已支付' AS i_state, MAX(c.payment) AS payment, "
               "(SELECT GROUP_CONCAT(DISTINCT rc.diagnostic SEPARATOR ',') FROM %1_clinic_recipe_collect rc "
               "WHERE rc.institution_id = r.institution_id AND rc.outpatient_no = r.outpatient_no) AS diagnostic, "
               "(SELECT ch.diagnose_encry FROM %1_clinic_case_history ch WHERE ch.institution_id = r.institution_id "
               "AND ch.outpatient_no = r.outpatient_no ORDER BY ch.create_time DESC LIMIT 1) AS diagnose_encry, "
               "(SELECT b.patient_name FROM %1_clinic_basic_info b WHERE b.outpatient_no = r.outpatient_no "
               "ORDER BY b.create_time DESC LIMIT 1) AS patient_name, "
               "(SELECT GROUP_CONCAT(DISTINCT d.drug_type ORDER BY d.drug_type SEPARATOR ',') FROM "
               "%1_clinic_recipe_collect rh JOIN %1_clinic_recipe_detail d ON d.recipe_no = rh.recipe_no WHERE "
               "rh.institution_id = r.institution_id AND rh.outpatient_no = r.outpatient_no) AS drug_type, "
               "r.local_flag "
               "FROM %1_clinic_reg r JOIN %1_clinic_cost_detail c ON c.institution_id = r.institution_id AND "
               "c.outpatient_no = r.outpatient_no AND c.is_payment = '1' "
               "WHERE r.reg_time BETWEEN ? AND ? AND r.in_type IN ('线下就诊', '药房售药', '处方流转') AND "
               "r.institution_id = ? "
               "GROUP BY r.register_id HAVING SUM(c.actual_money) > 0")
        .arg(p, tag);
}

} // namespace

QString TDrugSaleRecordController::PaymentText(const QString& payment)
{
    // Built once, on the first call. A code outside the table, an empty one included, reads 未知.
    static const QHash<QString, QString> texts{{QStringLiteral("1"), QStringLiteral("微信")},
                                               {QStringLiteral("2"), QStringLiteral("支付宝")},
                                               {QStringLiteral("3"), QStringLiteral("积分")},
                                               {QStringLiteral("4"), QStringLiteral("现金")},
                                               {QStringLiteral("5"), QStringLiteral("银行卡")}};
    return texts.value(payment, QStringLiteral("未知"));
}

bool TDrugSaleRecordController::LoadList(const QString& start, const QString& end, QVector<TSaleRecordRow>* rows)
{
    rows->clear();
    const QString inst = RunConfig.InstitutionId.shared();
    // The tag column differs between the halves, so UNION cannot merge a current row with a
    // history row. The closing ORDER BY sorts the joined result, and reg_time sorts correctly as
    // text because its format runs from year down to second.
    const QString sql = listHalf(TTableSet::Current) + QStringLiteral(" UNION ") + listHalf(TTableSet::History) +
                        QStringLiteral(" ORDER BY reg_time DESC");
    // Six values for two halves: each half takes its own start, end and institution, in the order
    // of its question marks.
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(sql, 0, {start, end, inst, start, end, inst});
    if (!q) return false;
    // Declared after q, so it is destroyed first, while the query it points to still exists.
    visitrow::TQueryCloser closer(q.get());
    using visitrow::ColumnMoney;
    using visitrow::ColumnText;
    while (q->next()) {
        TSaleRecordRow r;
        // The columns are read by position. A column added to or moved in listHalf must be moved
        // here too; payment, for one, is the tenth column and so index 9.
        r.histag = q->value(0).toInt();
        r.register_id = ColumnText(q->value(1));
        r.reg_time = ColumnText(q->value(2));
        r.in_type = ColumnText(q->value(3));
        r.outpatient_no2 = ColumnText(q->value(4));
        r.receivable_money = ColumnMoney(q->value(5));
        r.actual_money = ColumnMoney(q->value(6));
        r.discount_money = ColumnMoney(q->value(7));
        r.i_state = ColumnText(q->value(8));
        r.payment = PaymentText(ColumnText(q->value(9)));
        r.diagnostic = ColumnText(q->value(10));
        r.diagnose_encry = ColumnText(q->value(11));
        r.patient_name = ColumnText(q->value(12));
        r.drug_type = ColumnText(q->value(13));
        r.local_flag = ColumnText(q->value(14));
        rows->push_back(std::move(r));
    }
    return true;
}

bool TDrugSaleRecordController::VisitPrescriptions(const QString& outpatientNo, TTableSet set,
                                                   QVector<TVisitPrescription>* out)
{
    out->clear();
    // DISTINCT works on the pair, so one number stored under two recipe_collect_id values comes
    // back twice.
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT DISTINCT recipe_no, recipe_collect_id FROM %1_clinic_recipe_collect WHERE "
                       "institution_id = ? AND outpatient_no = ? ORDER BY recipe_no")
            .arg(dispensing::TablePrefix(set)),
        0, {RunConfig.InstitutionId.shared(), outpatientNo});
    if (!q) return false;
    visitrow::TQueryCloser closer(q.get());
    while (q->next()) out->push_back({visitrow::ColumnText(q->value(0)), visitrow::ColumnText(q->value(1))});
    return true;
}

QVector<TVisitPrescription> TDrugSaleRecordController::CirculatedPrescriptions(const QString& outpatientNo)
{
    QVector<TVisitPrescription> local, out;
    // A failed read returns the same empty list as a visit without prescriptions; the caller
    // cannot tell them apart.
    if (!VisitPrescriptions(outpatientNo, TTableSet::Current, &local)) return out;
    const QString own = RunConfig.InstitutionCode.shared();
    for (const TVisitPrescription& p : local) {
        // The platform is asked by the header's identifier (second), while the local delete below
        // goes by the prescription number (first).
        const std::unique_ptr<TPrescriptionDetailRep> rep = TPrescriptionController::GetPrescription(p.second);
        if (!rep) continue; // no answer: not offered
        const QString status = rep->QueryPrescriptionRep.status;
        const QString doneBy = rep->QueryPrescriptionRep.doneInstitutionCode;
        // Status "1" is offered whoever asks, "2" only when this institution's own code is on it.
        // A prescription with any other status is neither offered nor deleted.
        if (status == QLatin1String("1") || (status == QLatin1String("2") && doneBy == own)) {
            out.push_back(p);
        } else if (status == QLatin1String("2")) {
            // Dispensed by another institution: the local copy goes.
            Ttb_prescriptionDao dao;
            // A failed delete is only logged; the prescription stays off the returned list either
            // way.
            if (!dao.DeleteForRecipeNo(p.first))
                Logger()->Error(QStringLiteral("TfrmDrugSaleRecord.getSelectData error:the prescription %1 dispensed "
                                               "elsewhere could not be deleted")
                                    .arg(p.first));
        }
    }
    return out;
}

int TDrugSaleRecordController::CountUndispensed(const QStringList& recipeNos, TTableSet set)
{
    // Without numbers the statement would read "IN ()", which is not valid SQL, so the answer is
    // given here.
    if (recipeNos.isEmpty()) return 0;
    QStringList markers;
    TSqlParams params;
    for (const QString& n : recipeNos) {
        markers << QStringLiteral("?");
        params << n;
    }
    // Two numbers give "IN (?,?)" with two bound values. The result counts lines, not
    // prescriptions: one prescription with three issued lines counts 3.
    return DataVisit()->ShowRecordCount(QStringLiteral("SELECT item_status FROM %1_clinic_recipe_detail WHERE "
                                                       "recipe_no IN (%2) AND item_status = '1'")
                                            .arg(dispensing::TablePrefix(set), markers.join(u',')),
                                        0, params);
}
