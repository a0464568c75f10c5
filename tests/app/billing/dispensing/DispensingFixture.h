#pragma once
// Charged prescriptions (headers and lines) on the stock engine's schema:
// drugs D1 (粒, 盒 of 10, sold by the piece) and D2 (盒 only), each with
// stock, and helpers to read what dispensing changed.
#include "EngineFixture.h"

#include "uDispensing.h"

#include <QSqlError>
#include <QSqlQuery>

namespace disptest {

class DispensingTest : public enginetest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        RunConfig.NowLoginDoctorID = QStringLiteral("U9");
        RunConfig.DoctorIdNumber = QStringLiteral("110101197001010011");
        RunConfig.InstitutionName = QStringLiteral("社区诊所");
        RunConfig.doctor_signature_url = QStringLiteral("http://img/s.png");
        drug("D1", "粒", "盒", 10, 1);
        drug("D2", "片", "盒", 12, 0);
        stock("S1", "D1", "粒", "B1", 100, 300);
        stock("S2", "D2", "盒", "B2", 10, 300);
    }

    // A charged prescription's header (status 2, paid) and its lines:
    // "id:drug:count:unit[:status[:chosen]]" (status 1 issued by default,
    // chosen 是 by default).
    void prescription(const QString& recipe, const QString& flag, const QStringList& lines,
                      const QString& prefix = QStringLiteral("temp"))
    {
        seed(QStringLiteral("INSERT INTO %1_clinic_recipe_collect (recipe_collect_id, recipe_no, outpatient_no, "
                            "status, is_payment, is_recede_drug, local_flag, institution_id) VALUES ('C-%2', '%2', "
                            "'MZ1', '2', '1', '0', '%3', 'INST1')")
                 .arg(prefix, recipe, flag));
        int minute = 0;
        for (const QString& l : lines) {
            const QStringList f = l.split(u':');
            seed(QStringLiteral("INSERT INTO %1_clinic_recipe_detail (recipe_detail_id, recipe_collect_id, recipe_no, "
                                "drug_code, drug_name, dispensing_unit, drug_count, is_pay, is_recede_drug, "
                                "item_status, in_select, drug_repertory_id, local_flag, institution_id, create_time) "
                                "VALUES ('%2', 'C-%3', '%3', '%4', '药%4', '%5', %6, 1, 0, '%7', '%8', 'ID-%4', '%9', "
                                "'INST1', '2026-05-01 09:%10:00')")
                     .arg(prefix, f[0], recipe, f[1], f[3], f[2], f.value(4, QStringLiteral("1")),
                          f.value(5, QStringLiteral("是")), flag)
                     .arg(minute++, 2, 10, QChar(u'0')));
        }
    }

    // "id=item_status/is_recede_drug" of every line of the table, by id.
    QString lineStates(const QString& prefix = QStringLiteral("temp"))
    {
        QSqlQuery r(admin());
        r.exec(QStringLiteral("SELECT recipe_detail_id, item_status, is_recede_drug FROM %1_clinic_recipe_detail "
                              "ORDER BY 1")
                   .arg(prefix));
        QStringList out;
        while (r.next()) out << r.value(0).toString() + u'=' + r.value(1).toString() + u'/' + r.value(2).toString();
        return out.join(u' ');
    }
    // "recipe=status/done?/returned" of every header.
    QString headerStates(const QString& prefix = QStringLiteral("temp"))
    {
        QSqlQuery r(admin());
        r.exec(QStringLiteral("SELECT recipe_no, status, done_time IS NOT NULL, is_recede_drug FROM "
                              "%1_clinic_recipe_collect ORDER BY 1")
                   .arg(prefix));
        QStringList out;
        while (r.next())
            out << r.value(0).toString() + u'=' + r.value(1).toString() + (r.value(2).toInt() ? "/done" : "/-") +
                       u'/' + r.value(3).toString();
        return out.join(u' ');
    }
    // Stock rows, bills, trail and prescription tables, but not the journal
    // and the counters: what a refused step must leave as it was.
    QString state()
    {
        QStringList out;
        for (const char* t : {"tb_pss_inventory", "tb_pss_bills", "tb_pss_bills_detail", "tb_pss_inventory_dec_record",
                              "temp_clinic_recipe_detail", "temp_clinic_recipe_collect", "tb_clinic_recipe_detail",
                              "tb_clinic_recipe_collect"})
            out << drugtest::Rows(admin(), QLatin1String(t));
        return out.join(u'\n');
    }
    // A trigger that fails every insert (or delete) of a table's rows
    // matching the condition.
    void failing(const QString& name, const QString& event, const QString& table, const QString& condition)
    {
        adminExec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW BEGIN IF %4 THEN SIGNAL SQLSTATE "
                                 "'45000' SET MESSAGE_TEXT = 'refused by test'; END IF; END")
                      .arg(name, event, table, condition));
    }
    int bills(const char* type) { return count("tb_pss_bills", QStringLiteral("WHERE bills_type = '%1'").arg(type)); }
};

} // namespace disptest
