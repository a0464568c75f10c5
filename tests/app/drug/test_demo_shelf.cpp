// The demonstration drug shelf (scripts/demo/36_drugs.sql): loaded twice
// into a scratch schema it reads back through the drug and stock classes as
// the demonstration promises.
#include "DrugFixture.h"

#include "PssCommFun.h"
#include "uIDrugDao.h"
#include "utb_pss_billsDao.h"
#include "utb_pss_inventoryDao.h"

#include <QFile>

using namespace drugtest;

// Every test starts from a shelf that has already been loaded twice, so a script that is not
// repeatable disturbs all of them and not just the test that compares the loads.
class DemoShelf : public DrugDbTest {
protected:
    void SetUp() override
    {
        DrugDbTest::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, so it has to be
        // checked here before the database is used.
        if (IsSkipped() || HasFatalFailure()) return;
        QFile f(qEnvironmentVariable("CLINIC_SOURCE_DIR") + QStringLiteral("/scripts/demo/36_drugs.sql"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        const QString shelf = QString::fromUtf8(f.readAll());
        RunConfig.InstitutionId = QStringLiteral("DEMOI001");
        RunConfig.InstitutionCode = QStringLiteral("DEMO-CLINIC");
        // The Wubi table of the build.
        RunConfig.appPath = qEnvironmentVariable("CLINIC_BINARY_DIR") + u'/';
        QString error;
        ASSERT_TRUE(db->database().runScript(shelf, &error)) << error.toStdString();
        // Taken between the two loads: it holds the result of the first one, against which later
        // states are compared.
        snapshot = shelfRows();
        ASSERT_TRUE(db->database().runScript(shelf, &error)) << error.toStdString();
    }
    // Joins the dumps of the drug tables and of the two shared tables the script also fills into
    // one text, so a single comparison catches an added, lost or changed row in any of them.
    QString shelfRows()
    {
        QString all;
        for (const QString& t : DrugTables() + QStringList{"tb_dict_basics", "tb_sys_param"}) all += Rows(admin(), t);
        return all;
    }
    // Usable stock of a drug in packs and preparation units, summed as the
    // stock text's query sums it.
    QString usableStock(const QString& drugId)
    {
        // A row counts as packs when its unit is the pack unit. The extra <> test keeps a drug
        // whose two units are equal from being counted twice: six such pieces give 6/0, not 6/6.
        std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
            QStringLiteral("SELECT CAST(SUM(IF(item_unit = item_pack_unit, item_num, 0)) AS SIGNED), "
                           "CAST(SUM(IF(item_unit = item_preparation_unit AND item_unit <> item_pack_unit, item_num, 0)) AS SIGNED) "
                           "FROM tb_pss_inventory WHERE item_id = ? AND %1").arg(UsableBatchCondition()),
            0, {drugId});
        if (!q || !q->next()) return QStringLiteral("<none>");
        return q->value(0).toString() + u'/' + q->value(1).toString();
    }
    QString snapshot;
};

TEST_F(DemoShelf, LoadsTwiceToTheSameRows)
{
    EXPECT_EQ(shelfRows().toStdString(), snapshot.toStdString());
    // Ten western drugs and three of type 3, as counted separately in the test that reads them
    // through the classes.
    EXPECT_EQ(count(QStringLiteral("tb_dict_drug")), 13);
    for (const char* type : {"单位", "WS364.12/CV06.00.102", "CV06.00.228", "WS364.16/CV08.50.002", "CV99.Zq.XMLB", "药品类型"})
        EXPECT_GT(count(QStringLiteral("tb_dict_basics"), QStringLiteral("WHERE dict_type = '%1' AND is_usable = 1").arg(QString::fromUtf8(type))), 0) << type;
}

TEST_F(DemoShelf, ALaterLoadDatesTheBatchesFromItsDay)
{
    // Forty days on, batch A would be expired and its bill line with it: the
    // next start's load dates them from that day again, and adds nothing.
    adminExec(QStringLiteral("UPDATE tb_pss_inventory SET item_indate = item_indate - INTERVAL 40 DAY"));
    // Both tables move by the same span, since the snapshot covers both and the reload has to
    // bring each of them back.
    adminExec(QStringLiteral("UPDATE tb_pss_bills_detail SET item_indate = item_indate - INTERVAL 40 DAY"));
    // Batch A has at most 30 days left, so 40 days put it at least 10 days past its expiry. Its 2
    // boxes drop out of the usual 12/10, while batch B still counts. This also proves that the
    // shift took effect before the reload.
    EXPECT_EQ(usableStock(QStringLiteral("DEMO-DRUG-01")), "10/10");
    QFile f(qEnvironmentVariable("CLINIC_SOURCE_DIR") + QStringLiteral("/scripts/demo/36_drugs.sql"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString error;
    ASSERT_TRUE(db->database().runScript(QString::fromUtf8(f.readAll()), &error)) << error.toStdString();
    EXPECT_EQ(shelfRows().toStdString(), snapshot.toStdString());
}

TEST_F(DemoShelf, DrugsReadBackThroughTheirClasses)
{
    TDrugDao dao;
    TQuery q;
    dao.list(&q, QString());
    int western = 0;
    while (q.next()) ++western;
    EXPECT_EQ(western, 10);
    q.Close();

    auto amx = dao.queryObjectByDrugid(QStringLiteral("DEMO-DRUG-01"));
    ASSERT_TRUE(amx);
    EXPECT_EQ(amx->drug_name, "阿莫西林胶囊");
    EXPECT_EQ(amx->is_piece, 1);
    EXPECT_EQ(amx->preparation_num, TDecimal(24));
    EXPECT_EQ(amx->pack_name, "盒");
    EXPECT_EQ(amx->preparation_unit_name, "粒");
    EXPECT_EQ(amx->validity_warn_days, TDecimal(30));
    EXPECT_TRUE(amx->py_code.startsWith(QLatin1String("AMX")));
    // The preparation unit comes first and the pack unit second.
    EXPECT_EQ(GetDrugUnitList(QStringLiteral("XY0001")), "粒,盒");
    EXPECT_EQ(dao.queryObjectByDrugid(QStringLiteral("DEMO-DRUG-02"))->is_piece, 0);
    auto blg = dao.queryObjectByDrugid(QStringLiteral("DEMO-DRUG-03"));
    ASSERT_TRUE(blg);
    EXPECT_EQ(blg->is_prescription, "0");
    EXPECT_FALSE(blg->otc_level.isEmpty());
    auto eq = dao.queryObjectByDrugid(QStringLiteral("DEMO-DRUG-04"));
    ASSERT_TRUE(eq);
    // This drug is the equal-units case that the usable stock sum has to handle.
    EXPECT_EQ(eq->pack_name, eq->preparation_unit_name);
    EXPECT_EQ(count(QStringLiteral("tb_dict_drug"), QStringLiteral("WHERE type_code = '3'")), 3);

    // Every name's initials are the program's.
    std::unique_ptr<TQuery> names = DataVisit()->OpenQuery(QStringLiteral("SELECT drug_name, py_code, wb_code FROM tb_dict_drug"));
    ASSERT_TRUE(names);
    while (names->next()) {
        const QString n = names->value(0).toString();
        // The script carries the initials as stored values, so they are worked out again here with
        // the program's own functions; a renamed drug with stale codes fails and is named in the
        // message.
        EXPECT_EQ(names->value(1).toString(), GetPYCode(n)) << n.toStdString();
        EXPECT_EQ(names->value(2).toString(), GetWBCode(n)) << n.toStdString();
    }
    // Only entries with a DEMO- id are checked in the dictionary, unlike the drugs, where every
    // row is.
    names = DataVisit()->OpenQuery(QStringLiteral("SELECT dict_name, py_code, wb_code FROM tb_dict_basics WHERE dict_id LIKE 'DEMO-%'"));
    ASSERT_TRUE(names);
    while (names->next()) {
        const QString n = names->value(0).toString();
        EXPECT_EQ(names->value(1).toString(), GetPYCode(n)) << n.toStdString();
        EXPECT_EQ(names->value(2).toString(), GetWBCode(n)) << n.toStdString();
    }
}

TEST_F(DemoShelf, StockAndItsBill)
{
    // 阿莫西林胶囊: A (2) and B (10 boxes, 10 capsules) count, C is expired.
    EXPECT_EQ(usableStock(QStringLiteral("DEMO-DRUG-01")), "12/10");
    EXPECT_EQ(usableStock(QStringLiteral("DEMO-DRUG-05")), "0/0");   // only expired
    EXPECT_EQ(usableStock(QStringLiteral("DEMO-DRUG-06")), "0/4");   // only loose
    EXPECT_EQ(usableStock(QStringLiteral("DEMO-DRUG-04")), "6/0");   // equal units
    const QDate today = ServerDate();
    ASSERT_TRUE(today.isValid());
    const QDate a = QDate::fromString(Ttb_pss_inventoryDao::QueryColumnByinventory_id(QStringLiteral("DEMO-STOCK-01"), QStringLiteral("item_indate")), Qt::ISODate);
    EXPECT_TRUE(IsBatchUsable(a, today));
    // Batch A is still usable but lies within the drug's 30 warning days, so the shelf has a batch
    // that is close to its expiry as well as one past it.
    EXPECT_LE(today.daysTo(a), 30);
    const QDate c = QDate::fromString(Ttb_pss_inventoryDao::QueryColumnByinventory_id(QStringLiteral("DEMO-STOCK-04"), QStringLiteral("item_indate")), Qt::ISODate);
    EXPECT_FALSE(IsBatchUsable(c, today));
    QString first;
    // The unit is part of the key: batch AMX-B is stocked both in boxes and in loose capsules, and
    // asking for 粒 must find the capsule row alone and hand back its id.
    EXPECT_EQ(Ttb_pss_inventoryDao::QueryRecordCount(QStringLiteral("XY0001"), QStringLiteral("0.25g*24粒"), QStringLiteral("AMX-B"),
                                                     QStringLiteral("粒"), QStringLiteral("DEMO-SUPPLIER-01"), &first), 1);
    EXPECT_EQ(first, "DEMO-STOCK-03");
    // 板蓝根颗粒 lies below its warning quantity.
    EXPECT_LT(TDecimal::fromString(Ttb_pss_inventoryDao::QueryColumnByinventory_id(QStringLiteral("DEMO-STOCK-06"), QStringLiteral("item_num"))),
              TDecimal::fromString(GetDrugFieldByCode(QStringLiteral("ZC0001"), QStringLiteral("stock_warn"))));

    // One audited purchase-in bill received every stock row; its money is
    // the lines' sum, each line quantity × cost.
    auto bill = Ttb_pss_billsDao::QueryBybills_id(QStringLiteral("DEMO-BILL-0001"));
    ASSERT_TRUE(bill);
    EXPECT_EQ(GetBillsTypeName(bill->bills_type), "采购入库");
    EXPECT_EQ(bill->bills_check_status, "2");
    // One bill line for each stock row, compared as counts so that the check holds when the shelf
    // grows.
    EXPECT_EQ(count(QStringLiteral("tb_pss_bills_detail"), QStringLiteral("WHERE bills_id = 'DEMO-BILL-0001'")),
              count(QStringLiteral("tb_pss_inventory")));
    std::unique_ptr<TQuery> lines = DataVisit()->OpenQuery(QStringLiteral("SELECT item_num, item_cost, item_money FROM tb_pss_bills_detail"));
    ASSERT_TRUE(lines);
    TDecimal sum;
    while (lines->next()) {
        const TDecimal money = TDecimal::fromVariant(lines->value(2));
        // The stored money is checked line by line before it is summed; otherwise two wrong lines
        // could cancel out and still match the bill's total.
        EXPECT_EQ(money, StockMoney(TDecimal::fromVariant(lines->value(0)), TDecimal::fromVariant(lines->value(1))));
        sum += money;
    }
    EXPECT_EQ(bill->bills_money, sum);

    // The next purchase-in number is past the bill's.
    const QString next = GetBillsNo(QStringLiteral("CGRK"));
    EXPECT_FALSE(next.isEmpty());
    EXPECT_NE(next, bill->bills_no);
    EXPECT_TRUE(next.endsWith(QLatin1String("0002"))) << next.toStdString();
    // Ten codes are listed and ten rows expected: fewer means a bill type or the stock-take has no
    // counter to draw from, more means a load added one twice.
    EXPECT_EQ(count(QStringLiteral("tb_sys_param"), QStringLiteral("WHERE param_code IN ('CK','PKCK','THCK','XSCK','QTCK','RK','PYRK','CGRK','QTRK','PD')")), 10);
}
