/*
 * Gives the drug catalogue tests a clinic database, a simulated platform, a log capture and
 * scripted message boxes. The simulator is shared by all tests of the process and put back before
 * each one, while the other three are made anew. Test data goes in on two sides: library records
 * are handed to the simulator, and local drugs, stock and dictionaries are inserted by SQL. Tests
 * then read back table values or the request bodies the platform received. The SQL helpers work
 * through DataVisit(), so they belong between SetUp and TearDown.
 */
#include "CatalogueTestEnv.h"

#include "uIDataVisit.h"
#include "uRunConfigEntity.h"

namespace cattest {

// Started on first use and kept until the process ends. A failed start leaves started false, so
// the next call tries again. The check is an EXPECT because ASSERT cannot be used in a function
// that returns a value.
TPlatformSim& sim()
{
    static TPlatformSim s;
    static bool started = false;
    if (!started) {
        QString error;
        started = s.start({}, &error);
        EXPECT_TRUE(started) << error.toStdString();
    }
    return s;
}

QJsonObject libraryDrug(double id, const QString& name, const QString& type)
{
    // Goes through an integer because QString::number on a double keeps six digits: 1234567 would
    // become "1.23457e+06" in the codes.
    const QString n = QString::number(static_cast<qint64>(id));
    return QJsonObject{{"id", id},
                       {"zqDrugCode", "ZQ" + n},
                       {"drugName", name},
                       {"drugGeneralName", name + "通用"},
                       {"drugType", type},
                       {"approvalNumber", "国药准字H" + n},
                       {"manufacturer", "演示药厂"},
                       {"unitDose", "0.25g\\/粒"},
                       {"otcLevel", "1"},
                       {"isPrescription", 0},
                       {"isUsable", 1},
                       {"singleDose", "0.5"},
                       {"singleDoseUnit", "g"},
                       {"dose", "0.25"},
                       {"doseUnit", "g"},
                       {"preparationNum", "24"},
                       {"preparationUnit", "粒"},
                       {"packageUnit", "盒"},
                       {"doseName", "胶囊剂"},
                       {"doseCode", "01"},
                       {"defaultNum", "每日三次"},
                       {"defaultUsage", "口服"},
                       {"pinyinCode", "PY" + n},
                       {"wubiCode", "WB" + n}};
}

// Ids run on from firstId: n = 3, firstId = 10 and prefix "A" give A10, A11 and A12. Libraries
// that are joined need separate ranges, as the codes derive from the id.
QJsonArray library(int n, const QString& prefix, int firstId, const QString& type)
{
    QJsonArray a;
    for (int i = 0; i < n; ++i)
        a.append(libraryDrug(firstId + i, prefix + QString::number(firstId + i), type));
    return a;
}

// A failed assertion returns from this helper alone; the calling test carries on.
void setLibrary(const QJsonArray& records)
{
    ASSERT_TRUE(sim().setState(QJsonObject{{"drugLibrary", records}}));
}

// SetUp clears the recorded requests, so these are the bodies sent by the current test.
QStringList libraryBodies()
{
    QStringList out;
    for (const QJsonValue& r : sim().requests(QStringLiteral("/sys/drug/list")))
        out << r.toObject().value("body").toString();
    return out;
}

QString value(const QString& sql, const QVariantList& params)
{
    auto q = DataVisit()->OpenQuery(sql, 0, params);
    return q && q->next() ? q->value(0).toString() : QStringLiteral("<none>");
}

void exec(const QString& sql, const QVariantList& params)
{
    // Only a negative result is a failure; a statement that touches no row passes.
    ASSERT_GE(DataVisit()->ExecuteSQL(sql, true, false, params), 0) << sql.toStdString();
}

void CatalogueTest::SetUp()
{
    REQUIRE_MYSQL();
    db = std::make_unique<testenv::ClinicDataVisit>();
    ASSERT_TRUE(db->ok()) << db->error();
    // The simulator outlives each test, so state and requests left by the previous one are cleared
    // here.
    ASSERT_TRUE(sim().reset());
    ASSERT_TRUE(sim().clearRequests());
    log = std::make_unique<testenv::CaptureLogger>();
    script = std::make_unique<TModalScript>();
    RunConfig.Platform_server = sim().url();
    RunConfig.RunMode = 1;
    RunConfig.Token.set(QStringLiteral("TOKEN-SECRET-4711"));
    RunConfig.InstitutionId = QStringLiteral("INST1");
    RunConfig.InstitutionCode = QStringLiteral("C001");
    RunConfig.NowDoctor_loginName = QStringLiteral("admin");
}

// Also runs when SetUp stopped early, where resetting an empty pointer does nothing. RunConfig is
// global and must be cleared, or the token and addresses would reach the next test.
void CatalogueTest::TearDown()
{
    script.reset();
    log.reset();
    RunConfig.Clear();
    db.reset();
}

// The values are bound in column order, so type comes before isEdit and created, unlike in the
// parameter list. The type name stays 西药 whatever type code is passed.
void CatalogueTest::addDrug(const QString& id, const QString& code, const QString& name, int isEdit,
                            const QString& created, const QString& type)
{
    exec(QStringLiteral("INSERT INTO tb_dict_drug (drug_id, drug_code, drug_name, specification, drug_manufacture, "
                        "type_code, type_name, is_edit, is_usable, institution_id, create_time, cost_name, pack_name, "
                        "preparation_unit_name, retail_price, stock_warn, validity_warn_days) "
                        "VALUES (?, ?, ?, '10mg*6片', '演示药厂', ?, '西药', ?, 1, 'INST1', ?, '西药费', '盒', '片', 12, 0, 0)"),
         {id, code, name, type, isEdit, created});
}

// The inventory id derives from the drug id, so a second call for the same drug would repeat it.
void CatalogueTest::addStock(const QString& drugId, const QString& num)
{
    exec(QStringLiteral("INSERT INTO tb_pss_inventory (inventory_id, item_id, item_num, institution_id) VALUES (?, ?, ?, 'INST1')"),
         {"INV-" + drugId, drugId, num});
}

// Covers the units, usage, dose form and frequency that libraryDrug and addDrug use. 中成药费 and 中草药费
// share both input codes, so a search by ZCYF has two matches. The ids are fixed: call it once per
// test.
void CatalogueTest::addDictionaries()
{
    exec(QStringLiteral(
        "INSERT INTO tb_dict_basics (dict_id, dict_type, dict_code, dict_name, py_code, wb_code, is_usable, sort) VALUES "
        "('F1', 'CV99.Zq.XMLB', '1', '西药费', 'XYF', 'SAX', 1, 1), ('F2', 'CV99.Zq.XMLB', '2', '中成药费', 'ZCYF', 'K', 1, 2), "
        "('F3', 'CV99.Zq.XMLB', '3', '中草药费', 'ZCYF', 'K', 1, 3), "
        "('U1', '单位', '01', '盒', 'H', 'W', 1, 1), ('U2', '单位', '02', '粒', 'L', 'O', 1, 2), "
        "('U3', '单位', '03', 'g', 'G', 'g', 1, 3), ('U4', '单位', '04', '片', 'P', 'T', 1, 4), "
        "('S1', 'WS364.12/CV06.00.102', '01', '口服', 'KF', 'KE', 1, 1), "
        "('D1', 'WS364.16/CV08.50.002', '01', '胶囊剂', 'JNJ', 'EGY', 1, 1), "
        "('T1', '药品类型', '1', '西药', 'XY', 'SA', 1, 1), ('T2', '药品类型', '2', '中成药', 'ZCY', 'KDA', 1, 2), "
        "('Q1', 'CV06.00.228', '01', '每日三次', 'MRSC', 'TJDU', 1, 1)"));
}

} // namespace cattest
