/*
 * Seeds unpaid prescriptions and builds the charge and refund requests for them, with automatic
 * dispensing switched on. A test first writes a visit with unpaid(), then lets request() read its
 * lines back through the cost service, and after the charge marks lines with refund(). Both
 * requests copy the dispensing switch from RunConfig when they are built, so a test that changes
 * it must do so beforehand. The remaining helpers read stock and tables back for comparison.
 */
#pragma once
// A visit to charge with automatic dispensing on the stock engine's schema
// (drugs D1 and D2 with stock, DispensingFixture.h): unpaid prescriptions
// with their charge lines, the charge and refund requests the window makes.
#include "DispensingFixture.h"

#include "uClinicCostService.h"

namespace autotest {

class AutoDispenseTest : public disptest::DispensingTest {
protected:
    void SetUp() override
    {
        DispensingTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        RunConfig.AutoDispendDrug = true;
        RunConfig.RunMode = 2;
        // The payment method that request() names; the two texts must stay the same.
        seed("INSERT INTO tb_dict_basics (dict_id, dict_type, dict_code, dict_name, is_usable, institution_code, sort) "
             "VALUES ('P1', '收款方式', '01', '现金', 1, '0', 1)");
    }
    // An unpaid prescription of visit `visit` with its charge lines, all
    // chosen: "id:drug:count:unit:price".
    void unpaid(const QString& recipe, const QStringList& lines, const QString& visit = "MZ1", const QString& flag = "1")
    {
        seed(QString("INSERT INTO temp_clinic_recipe_collect (recipe_collect_id, recipe_no, outpatient_no, status, "
                     "is_payment, is_recede_drug, receivable_money, discount_money, actual_money, local_flag, "
                     "institution_id) VALUES ('C-%1', '%1', '%2', '1', '0', '0', 0, 0, 0, '%3', 'INST1')")
                 .arg(recipe, visit, flag));
        int minute = 0;
        // Each line becomes a prescription row and a charge row. "R1:D1:2:盒:10.5" gives detail R1
        // and charge line K-R1 with count 2 and amount 10.5: the price is stored as the line's
        // whole amount, not multiplied by the count.
        for (const QString& l : lines) {
            const QStringList f = l.split(':');
            seed(QString("INSERT INTO temp_clinic_recipe_detail (recipe_detail_id, recipe_collect_id, recipe_no, drug_code, "
                         "drug_name, dispensing_unit, drug_count, receivable_money, is_pay, is_recede_drug, item_status, "
                         "in_select, drug_repertory_id, local_flag, institution_id, create_time) VALUES ('%1', 'C-%2', '%2', "
                         "'%3', '药%3', '%5', %4, %6, 0, 0, '1', '否', 'ID-%3', '%7', 'INST1', '2026-05-01 09:%8:00')")
                     .arg(f[0], recipe, f[1], f[2], f[3], f[4], flag)
                     .arg(minute, 2, 10, QChar('0')));
            // The minute advances only after this second insert, so both rows of a line share a
            // time, 09:00 for the first and 09:01 for the next. It must stay below 60, which
            // limits a call to 60 lines.
            seed(QString("INSERT INTO temp_clinic_cost_detail (cost_detail_id, outpatient_no, recipe_no, item_id, item_name, "
                         "item_count, receivable_money, is_payment, in_select, cost_name, local_flag, institution_id, "
                         "create_time) VALUES ('K-%1', '%2', '%3', '%4', '药%4', %5, %6, '0', '是', '西药费', '%7', 'INST1', "
                         "'2026-05-01 09:%8:00')")
                     .arg(f[0], visit, recipe, f[1], f[2], f[4], flag)
                     .arg(minute++, 2, 10, QChar('0')));
        }
    }
    TChargeRequest request(const QString& visit = "MZ1", int flag = 1)
    {
        TChargeRequest r;
        r.scope = TClinicCostService::Scope(visit, {});
        r.local_flag = flag;
        r.paymentName = "现金";
        r.autoDispense = RunConfig.AutoDispendDrug;
        const auto lines = TClinicCostService::Lines(r.scope);
        // If the service returns no lines, the request goes out with no ids and a total of zero.
        if (lines)
            for (const TCostLine& l : *lines)
            if (l.Chosen() && l.is_payment == "0") {
                // Only chosen, unpaid lines count as shown, and the total is their amount less
                // discount, as it stands at this moment. Lines added later need a new request.
                r.shownIds << l.cost_detail_id;
                r.shownPaid += l.receivable_money - l.discount_money;
            }
        return r;
    }
    // The refund of the visit's paid lines, chosen as the window chooses them.
    TRefundRequest refund(const QStringList& ids, const QString& visit = "MZ1", int flag = 1)
    {
        // The choice is rewritten for the whole visit: the given ids become 是 and the other lines
        // 否, so an earlier choice does not linger. The ids are those of charge lines, with the K-
        // in front.
        adminExec(QString("UPDATE temp_clinic_cost_detail SET in_select = IF(cost_detail_id IN ('%1'), '是', '否') "
                          "WHERE outpatient_no = '%2'")
                      .arg(ids.join("','"), visit));
        TRefundRequest r;
        r.scope = TClinicCostService::Scope(visit, {});
        r.local_flag = flag;
        r.shownIds = ids;
        r.autoDispense = RunConfig.AutoDispendDrug;
        return r;
    }
    QString stockOf(const char* id) { return stored("tb_pss_inventory", "item_num", "inventory_id", id); }
    // Joins the tables into one text, so that comparing it before and after a step shows whether
    // any of them changed.
    QString everything() { return state() + drugtest::Rows(admin(), "temp_clinic_cost_detail") + drugtest::Rows(admin(), "tb_current_list"); }
};


} // namespace autotest
