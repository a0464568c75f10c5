/*
 * Prepares the database for tests of charging a visit, builds the charge request and compares the
 * outcome. SeedStatements() is the one source of rows: seed() runs it on the scratch schema and
 * expectReplay() runs it again on the twin. A test calls seed() first, then choose() if it wants
 * other lines, then request(). m_flag and m_extra remember what was run, so that both databases
 * start alike. Rows put in by other means are not remembered and would be missing on the twin.
 */
#pragma once
// A visit to charge: payment methods, prescription R1 (three lines, 20.00,
// 5.00 with a discount of 1.00, 8.00), a lab-test fee line and the platform
// simulator for circulated prescriptions. The seed runs on the scratch schema
// and, for journal replays, on the empty twin.
#include "PlatformSim.h"
#include "VisitDb.h"

#include "uClinicCostService.h"
#include "uDbConnection.h"

// GoogleTest finds this by argument-dependent lookup and prints the text of a failed comparison
// instead of raw bytes. A second definition in the same translation unit would not compile, so
// this header cannot be combined with another that defines it.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace chargetest {

// A circulated prescription as the platform keeps it.
inline QJsonObject Head(const QString& id, const QString& status, const QString& doneInstitution = {})
{
    QJsonObject o{{"prescriptionId", id}, {"status", status}, {"age", 30}, {"expire", false}};
    // Without a dispensing institution the key is left out altogether, not sent as an empty
    // string.
    if (!doneInstitution.isEmpty()) o["doneInstitutionCode"] = doneInstitution;
    return o;
}


using namespace visittest;

// Depends on nothing but the flag, which lets the same statements run on two databases. The flag
// is pasted into the SQL unescaped, so it must not contain quotes.
inline QStringList SeedStatements(const QString& flag)
{
    // The header's 33 is 20 + 5 + 8; the lab test K4 (10) has recipe_no '0' and is not part of it.
    // The discount of 1 stands only on cost line K2, while L2 and C1 carry 0. K1 and K2 start
    // chosen, K3 and K4 do not.
    return {
        "INSERT INTO tb_dict_basics (dict_id, dict_type, dict_code, dict_name, is_usable, institution_code, sort) VALUES "
        "('P1', '收款方式', '01', '现金', 1, '0', 1), ('P2', '收款方式', '02', '微信', 1, '0', 2), "
        "('P3', '收款方式', '03', '停用', 0, '0', 3)",
        QString("INSERT INTO temp_clinic_recipe_collect (recipe_collect_id, recipe_no, outpatient_no, status, is_payment, "
                "receivable_money, discount_money, actual_money, local_flag, institution_id) VALUES "
                "('C1', 'R1', 'MZ1', '1', '0', 33, 0, 0, '%1', 'INST1')")
            .arg(flag),
        QString("INSERT INTO temp_clinic_recipe_detail (recipe_detail_id, recipe_collect_id, recipe_no, drug_code, drug_name, "
                "receivable_money, discount_money, actual_money, is_pay, item_status, is_recede_drug, in_select, local_flag, "
                "institution_id, create_time) VALUES "
                "('L1', 'C1', 'R1', 'D1', '阿莫西林', 20, 0, 0, 0, '1', 0, '否', '%1', 'INST1', '2026-01-02 08:00:01'), "
                "('L2', 'C1', 'R1', 'D2', '布洛芬', 5, 0, 0, 0, '1', 0, '否', '%1', 'INST1', '2026-01-02 08:00:02'), "
                "('L3', 'C1', 'R1', 'D3', '维C', 8, 0, 0, 0, '1', 0, '否', '%1', 'INST1', '2026-01-02 08:00:03')")
            .arg(flag),
        QString("INSERT INTO temp_clinic_cost_detail (cost_detail_id, outpatient_no, recipe_no, item_id, item_name, item_count, "
                "item_unit_price, receivable_money, actual_money, discount_money, is_payment, in_select, cost_name, "
                "local_flag, institution_id, create_time) VALUES "
                "('K1', 'MZ1', 'R1', 'D1', '阿莫西林', 1, 20, 20, 0, 0, '0', '是', '西药费', '%1', 'INST1', '2026-01-02 08:00:01'), "
                "('K2', 'MZ1', 'R1', 'D2', '布洛芬', 1, 5, 5, 0, 1, '0', '是', '西药费', '%1', 'INST1', '2026-01-02 08:00:02'), "
                "('K3', 'MZ1', 'R1', 'D3', '维C', 1, 8, 8, 0, 0, '0', '否', '西药费', '%1', 'INST1', '2026-01-02 08:00:03'), "
                "('K4', 'MZ1', '0', 'F1', '血常规', 1, 10, 10, 0, 0, '0', '否', '化验费', '%1', 'INST1', '2026-01-02 08:00:04')")
            .arg(flag),
    };
}

class ChargeDbTest : public VisitDbTest {
protected:
    void SetUp() override
    {
        VisitDbTest::SetUp();
        // A fatal failure or skip in the base SetUp() only returns from that function, so it has
        // to be checked here before going on.
        if (HasFatalFailure() || IsSkipped()) return;
        RunConfig.InstitutionName = QStringLiteral("社区诊所");
        RunConfig.AutoDispendDrug = false;
        RunConfig.RunMode = 2;
    }
    // Only inserts, so rows of an earlier seed stay unless clearAll() ran before. Emptying m_extra
    // drops the choices made for the previous seed.
    void seed(const QString& flag = "1")
    {
        m_flag = flag;
        m_extra.clear();
        for (const QString& s : SeedStatements(flag)) adminExec(s);
    }
    // Back to an empty visit (between the cases of a table).
    void clearAll()
    {
        // m_flag and m_extra are left as they are; the next seed() resets them.
        for (const char* t : {"tb_dict_basics", "temp_clinic_recipe_collect", "temp_clinic_recipe_detail",
                              "temp_clinic_cost_detail", "tb_current_list", "tb_data_sync"})
            adminExec(QString("DELETE FROM %1").arg(t));
    }
    // The journal replayed on an empty twin seeded alike gives the same rows.
    void expectReplay()
    {
        // The seed comes before the recorded updates, in the order they ran on the scratch schema,
        // because the updates need the rows to exist.
        const QStringList seedSql = SeedStatements(m_flag) + m_extra;
        QStringList tables = AllVisitTables();
        tables << "tb_current_list";
        expectReplayIdentical(tables, [seedSql](QSqlQuery& q) {
            for (const QString& s : seedSql) ASSERT_TRUE(q.exec(s)) << q.lastError().text().toStdString();
        });
    }
    // The request the window would make for its chosen unpaid lines.
    TChargeRequest request(const TCostScope& scope, int flag, const QString& payment = QStringLiteral("现金"))
    {
        // The flag is copied as given and not compared with the seeded one; a caller that wants
        // them to agree passes the same value to both.
        TChargeRequest r;
        r.scope = scope;
        r.local_flag = flag;
        r.paymentName = payment;
        const auto lines = TClinicCostService::Lines(scope);
        // EXPECT and not ASSERT, since ASSERT needs a function returning void. The check below
        // keeps a failed read from being dereferenced.
        EXPECT_TRUE(lines.has_value());
        if (lines)
            for (const TCostLine& l : *lines)
                if (l.Chosen() && l.is_payment == "0") {
                    r.shownIds << l.cost_detail_id;
                    // With the seed's choice this adds 20 - 0 for K1 and 5 - 1 for K2, so 24 in
                    // all.
                    r.shownPaid += l.receivable_money - l.discount_money;
                }
        return r;
    }
    // Chooses these lines (and, for the replay, the twin's alike).
    void choose(const QStringList& ids)
    {
        // Clearing every line first makes the result depend on this call alone; an empty list
        // leaves nothing chosen.
        m_extra << "UPDATE temp_clinic_cost_detail SET in_select = '否'";
        for (const QString& id : ids)
            m_extra << QString("UPDATE temp_clinic_cost_detail SET in_select = '是' WHERE cost_detail_id = '%1'").arg(id);
        // Runs the whole list again, earlier calls included. After K1 and then K4 were chosen, the
        // second reset clears K1 and only K4 remains.
        for (const QString& s : m_extra) adminExec(s);
    }
    // Everything a charge may change, as text.
    QString snapshot()
    {
        // Meant to be taken before and after a step and compared. Rows of tb_data_sync are not
        // included, so a change there does not show.
        return Rows(admin(), "temp_clinic_cost_detail") + Rows(admin(), "temp_clinic_recipe_detail") +
               Rows(admin(), "temp_clinic_recipe_collect") + Rows(admin(), "tb_current_list");
    }
    QString m_flag = "1";
    QStringList m_extra;
};

} // namespace chargetest
