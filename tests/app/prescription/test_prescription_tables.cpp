// The prescription tables: headers, lines and charge lines. What each write
// stores, the lines' computed columns, the reads, the column queries, the
// end-of-consultation money statements and the journal rows' replay.
#include "VisitFixture.h"

#include "utemp_clinic_cost_detailDao.h"
#include "utemp_clinic_recipe_collectDao.h"
#include "utemp_clinic_recipe_detailDao.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace visittest;

using PrescriptionTables = VisitDbTest;

// Some columns turn an empty text into NULL and others store it as an empty string. The tests here
// and for charge lines pin this column by column, because the same name can differ: an empty
// is_payment stays empty in a header but becomes NULL in a charge line, and doctor_code is the
// other way round.
TEST_F(PrescriptionTables, HeaderValueRules)
{
    const TRuleCase cases[] = {
        {"doctor_code", "", "<null>"},    {"to_price_time", "", "<null>"}, {"clinic_diagnose_id", "", "<null>"},
        {"status", "", "<null>"},         {"prescription_type", "", "<null>"}, {"institution_id", "", "<null>"},
        {"diagnostic", "", ""},           {"is_payment", "", ""},          {"pharmacy_code", "", ""},
        {"institution_name", "", ""},     {"check_source", "", ""},        {"diagnostic", "咳嗽'3天'\\", "咳嗽'3天'\\"},
    };
    int n = 0;
    for (const TRuleCase& c : cases) {
        // Starts from an entity with its fields filled, so that only the column under test takes a
        // special value.
        auto e = Filled<Ttemp_clinic_recipe_collectEntity>(QStringLiteral("C"));
        // Gives each case its own row, C1 to C12. C1 is used again after the loop.
        e.recipe_collect_id = QStringLiteral("C%1").arg(++n);
        SetText(e, c.column, c.value);
        ASSERT_EQ(Ttemp_clinic_recipe_collectDao::Add(e, true), 1) << c.column << log->lines().join(u'\n').toStdString();
        EXPECT_EQ(stored("temp_clinic_recipe_collect", c.column, "recipe_collect_id", e.recipe_collect_id), c.expected)
            << c.column;
    }
    // An insert leaves update_time NULL.
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "update_time", "recipe_collect_id", "C1"), "<null>");
    auto e = Filled<Ttemp_clinic_recipe_collectEntity>(QStringLiteral("U"), 4);
    // A cleared update_time is written as NULL by the update; no current time is put in its place,
    // unlike in a prescription line.
    e.update_time.clear();
    ASSERT_EQ(Ttemp_clinic_recipe_collectDao::Update(e, QStringLiteral("C1"), true), 1);
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "doctor_name", "recipe_collect_id", "C1"), "U-doctor_name");
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "create_time", "recipe_collect_id", "C1"), "2024-03-02 08:09:10");
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "update_time", "recipe_collect_id", "C1"), "<null>");
}

// For a line the write itself sets receivable_money, item_status and in_select, whatever the
// entity holds. The amount is price times count, so a caller cannot store a total that disagrees
// with its factors.
TEST_F(PrescriptionTables, LineComputedColumns)
{
    struct TLineCase {
        // Kept as text and parsed as a decimal, since a binary floating-point number cannot hold
        // 1.0005 exactly. The product with 0.5 is 0.50025, a tie at the fourth place that must
        // round up to 0.5003.
        const char* price;
        const char* count;
        const char* receivable; // stored
    } cases[] = {
        {"12.5", "3", "37.5000"},
        {"0.3333", "3", "0.9999"},
        {"1.0005", "0.5", "0.5003"}, // rounded to four places
        {"9.99", "0", "0.0000"},
    };
    int n = 0;
    for (const TLineCase& c : cases) {
        Ttemp_clinic_recipe_detailEntity e = Filled<Ttemp_clinic_recipe_detailEntity>(QStringLiteral("L"));
        e.recipe_detail_id = QStringLiteral("L%1").arg(++n);
        e.unit_price = TDecimal::fromString(QLatin1String(c.price));
        e.drug_count = TDecimal::fromString(QLatin1String(c.count));
        // A wrong amount on purpose, as are the status and the selection below: if any of them
        // were taken from the entity, the checks would find it.
        e.receivable_money = TDecimal(999);
        e.item_status = QStringLiteral("2");
        e.in_select = QStringLiteral("是");
        ASSERT_EQ(Ttemp_clinic_recipe_detailDao::Add(e, true), 1);
        EXPECT_EQ(stored("temp_clinic_recipe_detail", "receivable_money", "recipe_detail_id", e.recipe_detail_id),
                  QLatin1String(c.receivable)) << c.price << " x " << c.count;
        EXPECT_EQ(stored("temp_clinic_recipe_detail", "item_status", "recipe_detail_id", e.recipe_detail_id), "1");
        EXPECT_EQ(stored("temp_clinic_recipe_detail", "in_select", "recipe_detail_id", e.recipe_detail_id), "否");
        // The column stays NULL on insert, although a newly constructed line entity has done_time
        // equal to create_time.
        EXPECT_EQ(stored("temp_clinic_recipe_detail", "done_time", "recipe_detail_id", e.recipe_detail_id), "<null>");
    }
    // A dispensed, selected line updated: back to "1" and "否", the new
    // product, update_time the current time, create_time kept.
    adminExec(QStringLiteral("UPDATE temp_clinic_recipe_detail SET item_status = '2', in_select = '是' WHERE recipe_detail_id = 'L1'"));
    Ttemp_clinic_recipe_detailEntity e = Filled<Ttemp_clinic_recipe_detailEntity>(QStringLiteral("M"), 5);
    e.unit_price = TDecimal::fromString(QStringLiteral("2.5"));
    e.drug_count = TDecimal(4);
    e.item_status = QStringLiteral("2");
    // An old date that must not reach the table, because the update of a line stamps the current
    // time itself.
    e.update_time = QStringLiteral("2001-01-01 00:00:00");
    // The stored time has whole seconds. A write at 10:00:00.700 reads back as 10:00:00, which
    // would lie before the start without this second of slack.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ASSERT_EQ(Ttemp_clinic_recipe_detailDao::Update(e, QStringLiteral("L1"), true), 1);
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "item_status", "recipe_detail_id", "L1"), "1");
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "in_select", "recipe_detail_id", "L1"), "否");
    // 2.5 times 4, worked out again from the new price and count.
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "receivable_money", "recipe_detail_id", "L1"), "10.0000");
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "create_time", "recipe_detail_id", "L1"), "2024-03-02 08:09:10");
    const QDateTime updated = QDateTime::fromString(
        stored("temp_clinic_recipe_detail", "update_time", "recipe_detail_id", "L1"), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    EXPECT_GE(updated, before);
    EXPECT_LE(updated, QDateTime::currentDateTime().addSecs(1));

    // Columns an editor's own insert leaves out take the line defaults.
    adminExec(QStringLiteral("INSERT INTO temp_clinic_recipe_detail (recipe_detail_id, recipe_no) VALUES ('E1', 'R')"));
    // This insert bypasses the DAO, so the values come from the column defaults of the table and
    // have to agree with what the DAO writes.
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "item_status", "recipe_detail_id", "E1"), "1");
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "in_select", "recipe_detail_id", "E1"), "否");
}

TEST_F(PrescriptionTables, ChargeLineValueRules)
{
    const TRuleCase cases[] = {
        {"patient_id", "", "<null>"},  {"division_code", "", "<null>"}, {"refund_time", "", "<null>"},
        {"payment", "", "<null>"},     {"is_payment", "", "<null>"},    {"institution_id", "", "<null>"},
        {"item_name", "", "<null>"},   {"receipt_no", "", ""},          {"doctor_code", "", ""},
        {"is_refund", "", ""},         {"in_select", "", ""},           {"recipe_no", "", ""},
    };
    int n = 0;
    for (const TRuleCase& c : cases) {
        auto e = Filled<Ttemp_clinic_cost_detailEntity>(QStringLiteral("K"));
        // Again a filled entity with one column changed per case, under a key of its own.
        e.cost_detail_id = QStringLiteral("K%1").arg(++n);
        SetText(e, c.column, c.value);
        ASSERT_EQ(Ttemp_clinic_cost_detailDao::Add(e, true), 1) << c.column;
        EXPECT_EQ(stored("temp_clinic_cost_detail", c.column, "cost_detail_id", e.cost_detail_id), c.expected) << c.column;
    }
    // Not yet charged: the zero date-time, not NULL.
    auto e = Filled<Ttemp_clinic_cost_detailEntity>(QStringLiteral("Z"));
    e.cost_detail_id = QStringLiteral("KZ");
    // An invalid QDateTime stands for "no time" and is written as 1899-12-30 00:00:00. Code that
    // looks for uncharged rows therefore has to compare with that value and not test for NULL.
    e.chargeable_time = QDateTime();
    ASSERT_EQ(Ttemp_clinic_cost_detailDao::Add(e, true), 1);
    EXPECT_EQ(stored("temp_clinic_cost_detail", "chargeable_time", "cost_detail_id", "KZ"), "1899-12-30 00:00:00");
    // An update keeps an empty institution_id empty.
    e.institution_id.clear();
    ASSERT_EQ(Ttemp_clinic_cost_detailDao::Update(e, QStringLiteral("KZ"), true), 1);
    // Insert and update differ here: the same empty institution_id became NULL in the insert cases
    // above.
    EXPECT_EQ(stored("temp_clinic_cost_detail", "institution_id", "cost_detail_id", "KZ"), "");
    // A fixed past time, so the update takes it from the entity and not from the clock, as the
    // update of a line does.
    EXPECT_EQ(stored("temp_clinic_cost_detail", "update_time", "cost_detail_id", "KZ"), "2024-04-02 09:10:11");
}

TEST_F(PrescriptionTables, UpdateOfAnUnknownKeyChangesNothingAndIsJournaled)
{
    // Wrapping the calls in one function type lets a single loop check three updates and a delete.
    const std::function<int()> updates[] = {
        [] { return Ttemp_clinic_recipe_collectDao::Update(Filled<Ttemp_clinic_recipe_collectEntity>("X"), "none", true); },
        [] { return Ttemp_clinic_recipe_detailDao::Update(Filled<Ttemp_clinic_recipe_detailEntity>("X"), "none", true); },
        [] { return Ttemp_clinic_cost_detailDao::Update(Filled<Ttemp_clinic_cost_detailEntity>("X"), "none", true); },
        [] { return Ttemp_clinic_recipe_detailDao::DeleteByrecipe_detail_id("none", true); },
    };
    int n = 0;
    for (const auto& update : updates) {
        // Zero is the number of rows changed, not a failure code.
        EXPECT_EQ(update(), 0);
        // The journal grows by one after every call, so a result of 0 does not mean that nothing
        // was journaled.
        EXPECT_EQ(count("tb_data_sync"), ++n);
    }
}

// The reads by visit or prescription number return a null result when nothing matches, not an
// empty list, so callers have to test it before use.
TEST_F(PrescriptionTables, Reads)
{
    ASSERT_TRUE(AddVisit(QStringLiteral("MZ1"), QStringLiteral("INST1")));
    // The same visit number in a second institution, with one prescription.
    ASSERT_TRUE(AddVisit(QStringLiteral("MZ1"), QStringLiteral("INST2"), QStringLiteral("w"), {1, 1}));

    // Headers of the visit, every institution.
    auto headers = Ttemp_clinic_recipe_collectDao::QueryOutPatientNoToEntity(QStringLiteral("MZ1"));
    ASSERT_TRUE(headers);
    // Two headers from the first institution and one from the second: this read does not filter by
    // institution.
    EXPECT_EQ(headers->size(), 3u);
    EXPECT_FALSE(Ttemp_clinic_recipe_collectDao::QueryOutPatientNoToEntity(QStringLiteral("MZ9")));
    // Empties the log so that the count below covers just the two calls with an empty key. They
    // must return without sending a SELECT.
    log->clear();
    EXPECT_FALSE(Ttemp_clinic_recipe_collectDao::QueryOutPatientNoToEntity(QString()));
    EXPECT_FALSE(Ttemp_clinic_recipe_detailDao::QueryRecipeNoToEntity(QString()));
    EXPECT_EQ(log->count(QStringLiteral("SELECT")), 0);

    // Typed lines.
    auto lines = Ttemp_clinic_recipe_detailDao::QueryRecipeNoToEntity(QStringLiteral("MZ1-CF2"));
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 3u);
    TDecimal sum;
    for (const auto& l : *lines) {
        EXPECT_EQ(l->is_pay, 1);
        // The test data gives price and count the same value, so the next check compares the
        // stored amount with a square, rounding included.
        EXPECT_EQ(l->unit_price, l->drug_count);
        EXPECT_EQ(l->receivable_money, l->unit_price * l->drug_count);
        EXPECT_EQ(l->recipe_no, QStringLiteral("MZ1-CF2"));
        sum += l->drug_use_day;
    }
    // The raw value counts ten-thousandths: 12345 * 6 = 74070 is 7.4070. The factor 6 is 1 + 2 +
    // 3, one multiple of 1.2345 for each of the three lines.
    EXPECT_EQ(sum, TDecimal::fromRaw(12345 * 6));

    // In create_time order, whatever the order of writing.
    const int days[] = {5, 2, 9, 1};
    int n = 0;
    // O1 gets day 5, O2 day 2, O3 day 9 and O4 day 1, so sorting by time gives O4, O2, O1, O3,
    // which is neither the order of writing nor that of the ids.
    for (int d : days) {
        auto e = Filled<Ttemp_clinic_recipe_detailEntity>(QStringLiteral("O"));
        e.recipe_detail_id = QStringLiteral("O%1").arg(++n);
        e.recipe_no = QStringLiteral("ORD");
        // Pads the day to two digits, so 5 becomes 2024-05-05 and the text is a valid date-time.
        e.create_time = QStringLiteral("2024-05-%1 10:00:00").arg(d, 2, 10, QChar(u'0'));
        ASSERT_EQ(Ttemp_clinic_recipe_detailDao::Add(e, true), 1);
    }
    auto ordered = Ttemp_clinic_recipe_detailDao::QueryByrecipe_noObjList(QStringLiteral("ORD"));
    ASSERT_TRUE(ordered);
    QStringList ids;
    for (const auto& l : *ordered) ids << l->recipe_detail_id;
    EXPECT_EQ(ids, (QStringList{"O4", "O2", "O1", "O3"}));
    EXPECT_FALSE(Ttemp_clinic_recipe_detailDao::QueryByrecipe_noObjList(QStringLiteral("none")));

    // Deleting a line leaves its charge row.
    ASSERT_EQ(Ttemp_clinic_recipe_detailDao::DeleteByrecipe_detail_id(QStringLiteral("INST1.MZ1.L1.1"), true), 1);
    EXPECT_EQ(count("temp_clinic_recipe_detail", "WHERE recipe_detail_id = 'INST1.MZ1.L1.1'"), 0);
    // The charge row has the same id as the line but lives in its own table, and deleting the line
    // does not cascade to it.
    EXPECT_EQ(count("temp_clinic_cost_detail", "WHERE cost_detail_id = 'INST1.MZ1.L1.1'"), 1);
}

// A column name cannot be bound as a statement parameter, so the queries accept only exact names
// of columns in their own table. That refuses drug_name for a header, an expression or a subquery,
// the empty name, and Recipe_No because of its capitals.
TEST_F(PrescriptionTables, ColumnQueriesNameAColumnOfTheTable)
{
    ASSERT_TRUE(AddVisit(QStringLiteral("MZ1"), QStringLiteral("INST1")));
    struct TCase {
        // The three DAOs have functions of the same shape, key first and column second, so one
        // table of cases can drive them all.
        std::function<QString(const QString&, const QString&)> query;
        const char* key;
        const char* column;
        QString expected;
        // An empty result can mean a missing row, a NULL or a refused column. Just the refusal
        // logs an error, which is how the cases are told apart.
        bool refused;
    };
    const auto collect = &Ttemp_clinic_recipe_collectDao::QueryColumnByrecipe_collect_id;
    const auto detail = &Ttemp_clinic_recipe_detailDao::QueryColumnByrecipe_detail_id;
    const auto cost = &Ttemp_clinic_cost_detailDao::QueryColumnBycost_detail_id;
    const TCase cases[] = {
        {collect, "INST1.MZ1.C1", "recipe_no", "MZ1-CF1", false},
        {collect, "INST1.MZ1.C1", "clinic_diagnose_id", "v-clinic_diagnose_id", false},
        {collect, "none", "recipe_no", "", false},
        {collect, "INST1.MZ1.C1", "drug_name", "", true},
        {collect, "INST1.MZ1.C1", "recipe_no FROM tb_dict_operator --", "", true},
        {detail, "INST1.MZ1.L1.2", "unit_price", "2.4690", false},
        {detail, "INST1.MZ1.L1.2", "done_time", "", false},  // NULL
        {detail, "INST1.MZ1.L1.2", "(SELECT user_pass FROM tb_dict_operator LIMIT 1)", "", true},
        {detail, "INST1.MZ1.L1.2", "", "", true},
        {cost, "INST1.MZ1.FEE", "recipe_no", "0", false},
        {cost, "INST1.MZ1.FEE", "chargeable_time", "1899-12-30 00:00:00", false},
        {cost, "INST1.MZ1.FEE", "Recipe_No", "", true},
        {cost, "INST1.MZ1.FEE", "upload_flag", "", true},
    };
    for (const TCase& c : cases) {
        // Cleared for each case, as the counts below are per call.
        log->clear();
        EXPECT_EQ(c.query(QLatin1String(c.key), QLatin1String(c.column)), c.expected) << c.column;
        EXPECT_EQ(log->lines(LOG_ERROR).size(), c.refused ? 1 : 0) << c.column;
        // The name has to be turned down before any statement is run, not by an error from the
        // server.
        if (c.refused) EXPECT_EQ(log->count(QStringLiteral("执行SQL")), 0) << c.column;
    }
}

// updateMoney receives just the visit number, so restricting it to the current institution is up
// to the statement. The journaled times have to be literal values: a NOW() replayed under another
// time zone would store a different time.
TEST_F(PrescriptionTables, UpdateMoneySparesOtherInstitutionsAndReplays)
{
    ASSERT_TRUE(AddVisit(QStringLiteral("MZ1"), QStringLiteral("INST1")));
    // Two near misses: the same visit number in another institution, and below it another visit in
    // the same institution.
    ASSERT_TRUE(AddVisit(QStringLiteral("MZ1"), QStringLiteral("INST2"), QStringLiteral("w"), {1, 1}));
    ASSERT_TRUE(AddVisit(QStringLiteral("MZ2"), QStringLiteral("INST1"), QStringLiteral("x"), {1, 1}));
    // A line of another institution under a prescription number of the visit.
    auto foreign = Filled<Ttemp_clinic_recipe_detailEntity>(QStringLiteral("f"));
    foreign.recipe_detail_id = QStringLiteral("FOREIGN");
    // Lines are tied to a visit through their prescription number, so this row would be caught by
    // a statement that matched the number and forgot the institution.
    foreign.recipe_no = QStringLiteral("MZ1-CF1");
    foreign.institution_id = QStringLiteral("INST2");
    ASSERT_EQ(Ttemp_clinic_recipe_detailDao::Add(foreign, true), 1);

    // A snapshot of the rows that must not change, taken before the updates. The same three
    // queries run again at the end, so a changed condition has to be changed in both places.
    const QString otherRows = Rows(admin(), "temp_clinic_recipe_detail", "WHERE institution_id <> 'INST1' OR recipe_no LIKE 'MZ2%'") +
                              Rows(admin(), "temp_clinic_recipe_collect", "WHERE institution_id <> 'INST1' OR outpatient_no = 'MZ2'") +
                              Rows(admin(), "temp_clinic_cost_detail", "WHERE institution_id <> 'INST1' OR outpatient_no = 'MZ2'");
    ASSERT_TRUE(Ttemp_clinic_recipe_collectDao::updateMoney(QStringLiteral("MZ1")));
    ASSERT_TRUE(Ttemp_clinic_recipe_detailDao::updateMoney(QStringLiteral("MZ1")));
    ASSERT_TRUE(Ttemp_clinic_cost_detailDao::updateMoney(QStringLiteral("MZ1")));

    // The visit has two prescriptions, and both headers are marked 9 with their amounts set to
    // zero.
    EXPECT_EQ(count("temp_clinic_recipe_collect", "WHERE is_payment = '9' AND receivable_money = 0 AND actual_money = 0 "
                                                  "AND discount_money = 0"), 2);
    // Two prescriptions with three lines each.
    EXPECT_EQ(count("temp_clinic_recipe_detail", "WHERE is_pay = 9 AND receivable_money = 0 AND actual_money = 0 "
                                                 "AND discount_money = 0"), 6);
    // One charge row for each of the six lines plus the fee row, whose prescription number is 0.
    EXPECT_EQ(count("temp_clinic_cost_detail", "WHERE is_payment = '9' AND payment = '0' AND receivable_money = 0 "
                                               "AND operator_code = 'doc1' AND operator_name = '王医生'"), 7);
    // Both columns must get the same instant. The fee row started with the 1899 zero date-time, so
    // equality also shows that it was stamped.
    EXPECT_EQ(count("temp_clinic_cost_detail", "WHERE is_payment = '9' AND chargeable_time = update_time"), 7);
    EXPECT_EQ(Rows(admin(), "temp_clinic_recipe_detail", "WHERE institution_id <> 'INST1' OR recipe_no LIKE 'MZ2%'") +
                  Rows(admin(), "temp_clinic_recipe_collect", "WHERE institution_id <> 'INST1' OR outpatient_no = 'MZ2'") +
                  Rows(admin(), "temp_clinic_cost_detail", "WHERE institution_id <> 'INST1' OR outpatient_no = 'MZ2'"),
              otherRows);
    // Replayed on a server whose clock reads differently: the same rows.
    expectReplayIdentical([](QSqlQuery& q) { ASSERT_TRUE(q.exec(QStringLiteral("SET time_zone = '-11:00'"))); });
}

TEST_F(PrescriptionTables, EveryWriteReplaysToTheSameRows)
{
    // Each text strains the quoting of the journaled statement: a trailing backslash could escape
    // the closing quote, the emoji takes four bytes in UTF-8, and the last one looks like a
    // statement itself.
    const QString texts[] = {QStringLiteral("it's"), QStringLiteral("back\\slash"), QStringLiteral("trailing\\"),
                             QString::fromUtf8("阿莫西林 \xF0\x9F\x98\x80"), QStringLiteral("insert into x values (1);")};
    int n = 0;
    for (const QString& t : texts) {
        ++n;
        // The text goes into the filled fields of the entity, not into a single column.
        auto c = Filled<Ttemp_clinic_recipe_collectEntity>(t, n);
        c.recipe_collect_id = QStringLiteral("C%1").arg(n);
        // An empty doctor_code is stored as NULL, so the replay covers NULL as well as text.
        c.doctor_code.clear();
        ASSERT_EQ(Ttemp_clinic_recipe_collectDao::Add(c, true), 1);
        // The update repeats the values of the insert and must still report one row.
        ASSERT_EQ(Ttemp_clinic_recipe_collectDao::Update(c, c.recipe_collect_id, true), 1);
        auto d = Filled<Ttemp_clinic_recipe_detailEntity>(t, n);
        d.recipe_detail_id = QStringLiteral("L%1").arg(n);
        d.unit_price = TDecimal::fromString(QStringLiteral("12.5"));
        d.drug_count = TDecimal(3);
        ASSERT_EQ(Ttemp_clinic_recipe_detailDao::Add(d, true), 1);
        ASSERT_EQ(Ttemp_clinic_recipe_detailDao::Update(d, d.recipe_detail_id, true), 1);
        auto k = Filled<Ttemp_clinic_cost_detailEntity>(t, n);
        k.cost_detail_id = QStringLiteral("K%1").arg(n);
        // Brings the 1899 zero date-time into the replay.
        k.chargeable_time = QDateTime();
        ASSERT_EQ(Ttemp_clinic_cost_detailDao::Add(k, true), 1);
        ASSERT_EQ(Ttemp_clinic_cost_detailDao::Update(k, k.cost_detail_id, true), 1);
    }
    // Adds a delete, so the replay has to remove a row and not merely write some.
    ASSERT_EQ(Ttemp_clinic_recipe_detailDao::DeleteByrecipe_detail_id(QStringLiteral("L2"), true), 1);
    // Three tables with an insert and an update each make six journal rows per text: 6 * 5 + 1 =
    // 31 with the delete.
    EXPECT_EQ(count("tb_data_sync"), 6 * n + 1);
    expectReplayIdentical();
}

TEST_F(PrescriptionTables, LineEntityDefaultsAndJson)
{
    // The entity keeps its times as text in whole seconds, hence the second of slack again.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    Ttemp_clinic_recipe_detailEntity e;
    EXPECT_EQ(e.item_status, QStringLiteral("1"));
    EXPECT_EQ(e.in_select, QStringLiteral("否"));
    EXPECT_TRUE(e.unit_price.isZero() && e.receivable_money.isZero() && e.stock.isZero());
    const QDateTime created = QDateTime::fromString(e.create_time, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    EXPECT_GE(created, before);
    // The three times of a new line have to be equal, so they cannot come from separate clock
    // readings that might straddle a second.
    EXPECT_EQ(e.update_time, e.create_time);
    EXPECT_EQ(e.done_time, e.create_time);
    Ttemp_clinic_cost_detailEntity k;
    // A new charge line starts with no selection, unlike a prescription line.
    EXPECT_TRUE(k.in_select.isEmpty());

    e.recipe_detail_id = QStringLiteral("L\"1\\");
    e.drug_name = QStringLiteral("阿莫西林");
    e.unit_price = TDecimal::fromString(QStringLiteral("12.5"));
    e.drug_count = TDecimal(3);
    e.is_pay = 9;
    const QString json = e.ToJsonString();
    EXPECT_TRUE(json.startsWith(QStringLiteral("{\"recipe_detail_id\":\"L\\\"1\\\\\",\"recipe_no\":\"\",")))
        << json.toStdString();
    // Decimals are written as bare numbers without trailing zeros, 12.5 and not 12.5000, and the
    // member order is fixed.
    EXPECT_TRUE(json.contains(QStringLiteral("\"unit_price\":12.5,\"drug_count\":3,\"dose_number\":0,")));
    EXPECT_TRUE(json.contains(QStringLiteral("\"is_pay\":9,")));
    EXPECT_TRUE(json.endsWith(QStringLiteral("\"special_notes\":\"\"}")));
    // Parsing proves the text well formed; a broken one would give an empty object and fail the
    // size check.
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    // The number of members written, to be raised when a field is added to the JSON.
    EXPECT_EQ(o.size(), 45);
    EXPECT_EQ(o.value(QStringLiteral("drug_name")).toString(), QStringLiteral("阿莫西林"));
    EXPECT_TRUE(o.value(QStringLiteral("receivable_money")).isDouble());
    // item_status stays a string although it holds a digit, whereas is_pay is written as a number.
    EXPECT_TRUE(o.value(QStringLiteral("item_status")).isString());

    Ttemp_clinic_recipe_detailEntity copy;
    copy.Assign(&e);
    // Comparing the JSON covers each field that is written there, so a field forgotten in Assign
    // shows up if its value differs from the default.
    EXPECT_EQ(copy.ToJsonString(), json);
    EXPECT_THROW(copy.Assign(nullptr), std::invalid_argument);
}
