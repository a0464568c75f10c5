// The two rules every stock caller shares: a batch is usable while its
// expiry date is not before the server's date (the predicate and the SQL
// condition agree), and stock money rounds halves to even.
#include "DrugFixture.h"

#include "PssCommFun.h"

using namespace drugtest;

using StockRules = DrugDbTest;

TEST_F(StockRules, UsabilityPredicateAndConditionAgree)
{
    adminExec(QStringLiteral("INSERT INTO tb_pss_inventory (inventory_id, item_indate) VALUES "
                             "('YESTERDAY', CURDATE() - INTERVAL 1 DAY), ('TODAY', CURDATE()), "
                             "('TOMORROW', CURDATE() + INTERVAL 1 DAY), ('NODATE', NULL)"));
    const QDate today = ServerDate();
    ASSERT_TRUE(today.isValid());
    EXPECT_EQ(today.toString(Qt::ISODate), scalar(QStringLiteral("SELECT CAST(CURDATE() AS CHAR)")).toString());
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT inventory_id, CAST(item_indate AS CHAR), %1 FROM tb_pss_inventory i ORDER BY inventory_id")
            .arg(UsableBatchCondition(QStringLiteral("i"))));
    ASSERT_TRUE(q);
    QStringList usable;
    int n = 0;
    while (q->next()) {
        ++n;
        const QString id = q->value(0).toString();
        const QDate indate = QDate::fromString(q->value(1).toString(), Qt::ISODate);
        const bool bySql = !q->value(2).isNull() && q->value(2).toInt() == 1;
        EXPECT_EQ(IsBatchUsable(indate, today), bySql) << id.toStdString();
        if (bySql) usable << id;
    }
    EXPECT_EQ(n, 4);
    EXPECT_EQ(usable, (QStringList{"TODAY", "TOMORROW"}));
    EXPECT_EQ(count(QStringLiteral("tb_pss_inventory"), QStringLiteral("WHERE ") + UsableBatchCondition()), 2);
}

TEST_F(StockRules, TheServersDateDecidesNotTheWorkstations)
{
    // The work connection's session dated far from the workstation's clock,
    // a second before midnight: the day before is expired, that day and the
    // next usable, for the predicate and the condition alike.
    adminExec(QStringLiteral("INSERT INTO tb_pss_inventory (inventory_id, item_indate) VALUES "
                             "('A', '2030-06-14'), ('B', '2030-06-15'), ('C', '2030-06-16')"));
    QSqlQuery set(DataVisit()->GetFnConnection());
    ASSERT_TRUE(set.exec(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2030-06-15 23:59:59')")));
    const QDate today = ServerDate();
    EXPECT_EQ(today, QDate(2030, 6, 15));
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT inventory_id FROM tb_pss_inventory WHERE %1 ORDER BY inventory_id").arg(UsableBatchCondition()));
    ASSERT_TRUE(q);
    QStringList bySql;
    while (q->next()) bySql << q->value(0).toString();
    EXPECT_EQ(bySql, (QStringList{"B", "C"}));
    EXPECT_FALSE(IsBatchUsable(QDate(2030, 6, 14), today));
    EXPECT_TRUE(IsBatchUsable(QDate(2030, 6, 15), today));
    EXPECT_TRUE(IsBatchUsable(QDate(2030, 6, 16), today));
    EXPECT_FALSE(IsBatchUsable(QDate(), today));
    ASSERT_TRUE(set.exec(QStringLiteral("SET timestamp = DEFAULT")));
}

TEST(StockMoney, HalvesGoToEven)
{
    struct TCase {
        const char* quantity;
        const char* cost;
        const char* money;
    } cases[] = {
        {"0.0001", "0.5", "0.0000"},   // 0.00005: down to even 0
        {"0.0003", "0.5", "0.0002"},   // 0.00015: up to even 2
        {"0.0005", "0.5", "0.0002"},   // 0.00025: down to even 2
        {"0.0001", "0.6", "0.0001"},   // 0.00006: more than half, up
        {"0.0001", "0.4", "0.0000"},   // 0.00004: less than half, down
        {"-0.0003", "0.5", "-0.0002"}, // negative halves alike
        {"-0.0005", "0.5", "-0.0002"},
        {"-0.0001", "0.6", "-0.0001"},
        {"24", "0.3125", "7.5000"},
        {"-3", "2.75", "-8.2500"},
        {"0", "99.99", "0.0000"},
        {"12.3456", "7.8912", "97.4216"}, // 97.42159872: not a half
        {"1.0001", "0.5", "0.5000"},      // 0.50005: half away from zero would give 0.5001
        {"1.0003", "2.5", "2.5008"},      // 2.50075: up to even 8
    };
    for (const TCase& c : cases)
        EXPECT_EQ(StockMoney(TDecimal::fromString(QLatin1String(c.quantity)), TDecimal::fromString(QLatin1String(c.cost)))
                      .toString(),
                  QLatin1String(c.money))
            << c.quantity << " x " << c.cost;
    EXPECT_THROW(StockMoney(TDecimal::fromRaw(TDecimal::MaxRaw), TDecimal(2)), std::overflow_error);
}
