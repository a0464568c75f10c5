/*
 * Builds the starting data of a stock test from short calls and reads the outcome back as compact
 * strings, so that a whole result fits in one comparison. Drugs have to be seeded before their
 * stock, because a stock row copies its name, units and drug id from the catalogue row. Statements
 * that belong to the start go through seed(), which runs and records them in order; markReturned()
 * changes data without recording it. The readers query the tables over the admin connection and so
 * see what was stored, not what the engine reports.
 */
#pragma once
// A clinic schema with the bill counters, drugs, stock rows and prescription
// lines the stock engine works on. Every seed statement is kept, so that the
// journal can be replayed onto the same start in an empty twin.
#include "DrugFixture.h"

#include "uDecIncInventoryController.h"

namespace enginetest {

// Only adds the quotes and escapes nothing, so the text must not contain a quote.
inline QString q(const QString& s) { return u'\'' + s + u'\''; }

class EngineTest : public drugtest::DrugDbTest {
protected:
    void SetUp() override
    {
        DrugDbTest::SetUp();
        // A fatal failure in the base set-up only returns from that function, so it is checked
        // here before anything is seeded.
        if (HasFatalFailure() || IsSkipped()) return;
        // Both counters start at 0 in each test, so bill numbers do not depend on other tests.
        for (const char* c : {"XSCK", "QTRK"})
            seed(QStringLiteral("INSERT INTO tb_sys_param (param_code, param_name, param_value, create_time) "
                                "VALUES ('%1', '%1', '0', '2020-01-01 00:00:00')")
                     .arg(QLatin1String(c)));
    }

    void seed(const QString& sql)
    {
        // Runs before it is recorded, and the list keeps the order, which a replay needs because
        // stock rows read from drug rows.
        adminExec(sql);
        seeds << sql;
    }

    // A drug: code, preparation and pack unit, units per pack, sold by the
    // piece, price of one piece. Its drug_id is "ID-" + code.
    void drug(const QString& code, const QString& prep, const QString& pack, int perPack, int isPiece,
              const char* piecePrice = "1.5")
    {
        // The code D1 gives the id ID-D1 and the name 药D1. The pack price is always 20; only the
        // price of a piece can be chosen.
        seed(QStringLiteral("INSERT INTO tb_dict_drug (drug_id, drug_code, drug_name, specification, "
                            "preparation_unit_name, pack_name, preparation_num, is_piece, retail_sell_price, "
                            "retail_price, is_usable, institution_id) VALUES ('ID-%1', '%1', '药%1', '规格', '%2', "
                            "'%3', %4, %5, %6, 20, 1, 'INST1')")
                 .arg(code, prep, pack)
                 .arg(perPack)
                 .arg(isPiece)
                 .arg(QLatin1String(piecePrice)));
    }

    // A stock row of the drug: expiry days from today, created at the
    // given minute of 2026-01-01, cost per unit.
    void stock(const QString& id, const QString& code, const QString& unit, const QString& batch, int num,
               int expiresInDays, int minute = 0, const char* cost = "2", const QString& warehouse = kDefaultWarehouse)
    {
        // INSERT with SELECT: a code that is not in the catalogue adds no row and raises no error.
        // Each arg() fills the lowest markers still open, so the calls must keep this order. 20
        // units at cost 2 give a money value of 40, minute 3 gives 08:03:00, and a negative number
        // of days gives a row that has already expired.
        seed(QStringLiteral("INSERT INTO tb_pss_inventory (inventory_id, warehouse_id, warehouse_name, supplier_id, "
                            "supplier_name, item_no, item_name, item_specification, item_manufacture, item_num, "
                            "item_price, item_unit, item_cost, item_money, item_batchno, item_indate, "
                            "item_pack_unit, item_preparation_unit, create_time, create_user, institution_id, item_id) "
                            "SELECT '%1', '%2', '库房', 'S1', '供应商', drug_code, drug_name, specification, '厂家', "
                            "%3, 3, '%4', %5, %3 * %5, '%6', CURDATE() + INTERVAL %7 DAY, pack_name, "
                            "preparation_unit_name, '2026-01-01 08:%8:00', '入库员', 'INST1', drug_id FROM "
                            "tb_dict_drug WHERE drug_code = '%9'")
                 .arg(id, warehouse)
                 .arg(num)
                 .arg(unit, QLatin1String(cost), batch)
                 .arg(expiresInDays)
                 .arg(minute, 2, 10, QChar(u'0'))
                 .arg(code));
    }

    // A prescription line (dispensed by default: the caller's mark).
    void line(const QString& recipe, const QString& id, const QString& code, const char* count, const QString& unit,
              const char* status = "2", int minute = 0, const QString& table = QStringLiteral("temp_clinic_recipe_detail"))
    {
        // The table is %9 and therefore filled last. The count is inserted without quotes, so it
        // must be a number, and a fraction is possible. The drug id is built from the code and not
        // looked up, so the line does not need the drug to exist.
        seed(QStringLiteral("INSERT INTO %9 (recipe_detail_id, recipe_no, drug_code, drug_name, "
                            "dispensing_unit, drug_count, is_pay, is_recede_drug, item_status, in_select, "
                            "drug_repertory_id, institution_id, create_time) VALUES ('%1', '%2', '%3', '药%3', '%4', "
                            "%5, 1, 0, '%6', '是', 'ID-%3', 'INST1', '2026-05-01 09:%7:00')")
                 .arg(id, recipe, code, unit, QLatin1String(count), QLatin1String(status))
                 .arg(minute, 2, 10, QChar(u'0'))
                 .arg(table));
    }

    void markReturned(const QString& recipe)
    {
        // Sets only the mark on the lines of the prescription; stock is not touched, and the
        // statement stays out of the recorded seeds.
        adminExec(QStringLiteral("UPDATE temp_clinic_recipe_detail SET is_recede_drug = 1 WHERE recipe_no = '%1'")
                      .arg(recipe));
    }

    QString num(const QString& inventoryId)
    {
        return stored(QStringLiteral("tb_pss_inventory"), QStringLiteral("item_num"), QStringLiteral("inventory_id"),
                      inventoryId);
    }
    // "unit:num" of every row of the drug, by batch, unit and warehouse.
    QString stockOf(const QString& code)
    {
        // A row reads batch/unit:quantity, such as B1/盒:3, with @ and the warehouse added when it
        // is not the default one. The quantity is cut to whole units.
        QSqlQuery r(admin());
        r.exec(QStringLiteral("SELECT item_batchno, item_unit, CAST(item_num AS CHAR), warehouse_id FROM "
                              "tb_pss_inventory WHERE item_no = '%1' ORDER BY item_batchno, item_unit, warehouse_id")
                   .arg(code));
        QStringList out;
        while (r.next())
            out << r.value(0).toString() + u'/' + r.value(1).toString() + u':' +
                       TDecimal::fromString(r.value(2).toString()).toString(0) +
                       (r.value(3).toString() == kDefaultWarehouse ? QString() : u'@' + r.value(3).toString());
        return out.join(u' ');
    }
    // "qty unit batch" of every line of the bills of a type, in order.
    QString billLines(const char* type)
    {
        QSqlQuery r(admin());
        r.exec(QStringLiteral("SELECT d.item_num, d.item_unit, d.item_batchno FROM tb_pss_bills_detail d JOIN "
                              "tb_pss_bills b ON b.bills_id = d.bills_id WHERE b.bills_type = '%1' ORDER BY "
                              "b.bills_no, CAST(d.item_orderno AS UNSIGNED)")
                   .arg(QLatin1String(type)));
        QStringList out;
        while (r.next())
            out << TDecimal::fromString(r.value(0).toString()).toString(0) + r.value(1).toString() + u' ' +
                       r.value(2).toString();
        return out.join(QStringLiteral(", "));
    }
    // "flag-kind qty unit-of-row" of every trail row, sorted.
    QString trail()
    {
        QSqlQuery r(admin());
        // Keeps the first two parts of the flag, so CK-盒-17 becomes CK-盒 and the id at its end
        // does not disturb a comparison. The last word is the batch; the left join keeps trail
        // rows whose stock row is gone, with an empty batch.
        r.exec(QStringLiteral("SELECT SUBSTRING_INDEX(t.IncDecFlag, '-', 2), t.item_num, i.item_batchno FROM "
                              "tb_pss_inventory_dec_record t LEFT JOIN tb_pss_inventory i ON i.inventory_id = "
                              "t.inventory_id ORDER BY 1, 3, 2"));
        QStringList out;
        while (r.next())
            out << r.value(0).toString() + u' ' + TDecimal::fromString(r.value(1).toString()).toString(0) + u' ' +
                       r.value(2).toString();
        return out.join(QStringLiteral(", "));
    }
    QString batchNo(const QString& lineId)
    {
        return stored(QStringLiteral("temp_clinic_recipe_detail"), QStringLiteral("batch_no"),
                      QStringLiteral("recipe_detail_id"), lineId);
    }
    // Everything the engine may write, as text.
    QString snapshot()
    {
        // The tables come in a fixed order, so snapshots taken before and after a call can be
        // compared as text. tb_sys_param is among them because it holds the bill counters.
        QStringList out;
        for (const char* t : {"tb_pss_inventory", "tb_pss_bills", "tb_pss_bills_detail", "tb_pss_inventory_dec_record",
                              "temp_clinic_recipe_detail", "tb_sys_param", "tb_data_sync"})
            out << drugtest::Rows(admin(), QLatin1String(t));
        return out.join(u'\n');
    }

    // Static, so that it can serve as a default argument of stock().
    static inline const QString kDefaultWarehouse = QStringLiteral("aa573eef-a1fa-11e9-98be-ac1f6b7b1b22");
    QStringList seeds;
};

} // namespace enginetest
