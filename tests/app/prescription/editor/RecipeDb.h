/*
 * Gives the prescription tests a fixture that writes drugs and stock batches straight into the
 * scratch schema. A test fills in a Drug and passes it to addDrug, then gives its id to addBatch;
 * the application code under test later finds both through its own queries. Batches point to their
 * drug by id only, so the two calls must use the same one.
 */
#pragma once
// A fresh clinic schema with a small drug shelf for the lookup, the
// controller and the editor.
#include "VisitDb.h"

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace recipetest {

// MySQL reads a backslash in a literal as an escape, so one at the end of a name would swallow the
// closing quote.
inline QString lit(QString s) { return s.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("''")); }

class RecipeDbTest : public visittest::VisitDbTest {
protected:
    // The defaults fit together: 250 mg twice daily for 3 days at 125 mg a tablet is 12 tablets.
    // Tests usually give the first four fields only.
    struct Drug {
        QString id, code, name, py;
        QString type = QStringLiteral("1");
        QString otc = QStringLiteral("1"); // is_prescription
        QString pack = QStringLiteral("盒"), prep = QStringLiteral("片");
        int isPiece = 1;
        QString prepNum = QStringLiteral("10");
        QString price = QStringLiteral("12.5"), piecePrice = QStringLiteral("1.3");
        QString metering = QStringLiteral("mg"), unitMetering = QStringLiteral("125");
        QString useDose = QStringLiteral("250"), doseUnit = QStringLiteral("mg");
        QString method = QStringLiteral("口服"), frequency = QStringLiteral("每日两次");
        QString days = QStringLiteral("3");
    };
    // The id, code, name and py are escaped, the other texts are not. Pack size, prices, dose and
    // days stand unquoted in the statement, so they must hold numbers.
    void addDrug(const Drug& d)
    {
        adminExec(QStringLiteral(
                      "INSERT INTO tb_dict_drug (drug_id, drug_code, drug_name, py_code, wb_code, type_code, type_name, "
                      "is_prescription, pack_name, preparation_unit_name, preparation_num, is_piece, retail_price, "
                      "retail_sell_price, metering_unit, unit_metering, use_dose, dose_unit, drug_method, "
                      "frequency_name, drug_use_day, specification, drug_manufacture, form_name, cost_name, "
                      "institution_id, is_usable) VALUES ('%1', '%2', '%3', '%4', 'WB%4', '%5', '西药', '%6', '%7', "
                      "'%8', %9, %10, %11, %12, '%13', '%14', %15, '%16', '%17', '%18', %19, '0.25g*10片', '厂家', "
                      "'片剂', '西药费', 'INST1', 1)")
                      .arg(lit(d.id), lit(d.code), lit(d.name), lit(d.py), d.type, d.otc, d.pack, d.prep, d.prepNum)
                      .arg(d.isPiece)
                      .arg(d.price, d.piecePrice, d.metering, d.unitMetering, d.useDose, d.doseUnit, d.method,
                           d.frequency, d.days));
    }
    // Negative days make a batch that has already expired; 0 expires today.
    void addBatch(const QString& drugId, const QString& num, const QString& unit, int days,
                  const QString& pack = QStringLiteral("盒"), const QString& prep = QStringLiteral("片"))
    {
        adminExec(QStringLiteral("INSERT INTO tb_pss_inventory (inventory_id, item_id, item_no, item_name, item_num, "
                                 "item_unit, item_pack_unit, item_preparation_unit, item_indate) VALUES "
                                 "(UUID(), '%1', '%1', 'n', %2, '%3', '%4', '%5', CURDATE() + INTERVAL %6 DAY)")
                      .arg(lit(drugId), num, unit, pack, prep)
                      .arg(days));
    }
};

} // namespace recipetest
