// Dosing quantities, units and prices, the stock text and the stock check,
// and the available-stock query over a scratch schema.
#include "VisitDb.h"

#include "uDrugDosing.h"
#include "uIDataVisit.h"

#include <QDate>

#include <ostream>

#include <stdexcept>

using namespace visittest;

// Failures show texts as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Doubles single quotes for use inside an SQL literal: Q'x becomes Q''x.
QString lit(QString s) { return s.replace(u'\'', QStringLiteral("''")); }

// A drug of 125 mg tablets, 24 to a box, boxes may be broken.
void Tablets(TTbDictDrug& d)
{
    d.drug_id = QStringLiteral("D1");
    d.drug_name = QStringLiteral("阿莫西林片");
    d.metering_unit = QStringLiteral("mg");
    // Metering units in one preparation unit: a dose of 250 mg is 250 / 125 = 2 tablets.
    d.unit_metering = QStringLiteral("125");
    d.preparation_unit_name = QStringLiteral("片");
    d.preparation_num = TDecimal(24);
    d.pack_name = QStringLiteral("盒");
    d.is_piece = 1;
    // The price of a whole box; retail_sell_price below is that of a single tablet.
    d.retail_price = TDecimal::fromString(QStringLiteral("12.5"));
    d.retail_sell_price = TDecimal::fromString(QStringLiteral("0.6"));
}

// One row of the quantity table. The numbers stay text because the function under test takes text,
// including unreadable text; an expected empty string means that no quantity can be given.
struct QuantityCase {
    const char* what;
    const char* frequency;
    const char* dose;
    const char* days;
    // The unit the dose is written in; the next field is the unit the drug is dispensed in.
    const char* doseUnit;
    const char* unit;
    const char* unitMetering; // nullptr: 125
    const char* prepNum;      // nullptr: 24
    const char* expected;
};

} // namespace

// The quantity is the number of administrations times the dose, converted to the dispensing unit
// and rounded up. Intervals that have begun count in full: once every three days over 5 days is 5
// / 3, so 2 times, and twice weekly over 10 days is 2 weeks of 2, so 4. A frequency the table does
// not know gives no quantity.
TEST(Dosing, QuantityRules)
{
    // Rounding comes after the total: 0.5 tablet nine times is 4.5, so 5, not 9. 250 mg twice
    // daily for 7 days is 28 tablets, which is 2 boxes of 24. Going from boxes to pieces, the
    // boxes are rounded up first: 1.2 boxes become 2, times 10 is 20. The pack size is cut to a
    // whole number, so 24.9 counts as 24, and 0.5 as 0, which gives no quantity when dividing and
    // 0 when multiplying. For 1.1 / 0.1 the slightest excess over 11 would round up to 12.
    const QuantityCase cases[] = {
        // frequencies: every n days and weekly round up
        {"三日一次 5 days", "三日一次", "1", "5", "片", "片", nullptr, nullptr, "2"},
        {"三天一次 2 days", "三天一次", "1", "2", "片", "片", nullptr, nullptr, "1"},
        {"三日一次 6 days", "三日一次", "1", "6", "片", "片", nullptr, nullptr, "2"},
        {"两日一次 5 days", "两日一次", "1", "5", "片", "片", nullptr, nullptr, "3"},
        {"每周一次 10 days", "每周一次", "1", "10", "片", "片", nullptr, nullptr, "2"},
        {"每周一次 6 days", "每周一次", "1", "6", "片", "片", nullptr, nullptr, "1"},
        {"每周两次 10 days", "每周两次", "1", "10", "片", "片", nullptr, nullptr, "4"},
        {"每周两次 14 days", "每周两次", "1", "14", "片", "片", nullptr, nullptr, "4"},
        {"每天两次", "每天两次", "1", "3", "片", "片", nullptr, nullptr, "6"},
        {"六小时一次", "六小时一次", "1", "2", "片", "片", nullptr, nullptr, "8"},
        {"饭后", "饭后", "1", "4", "片", "片", nullptr, nullptr, "4"},
        {"早晚各1次", "早晚各1次", "1", "4", "片", "片", nullptr, nullptr, "8"},
        {"frequency out of the table", "每天五次", "1", "3", "片", "片", nullptr, nullptr, ""},
        {"empty frequency", "", "1", "3", "片", "片", nullptr, nullptr, ""},
        // numbers
        {"days 3.5", "每日三次", "1", "3.5", "片", "片", nullptr, nullptr, ""},
        {"days empty", "每日三次", "1", "", "片", "片", nullptr, nullptr, ""},
        {"days past 32 bits", "每日三次", "1", "2147483648", "片", "片", nullptr, nullptr, ""},
        {"dose not a number", "每日三次", "半", "3", "片", "片", nullptr, nullptr, ""},
        // conversions
        {"dose unit = unit: ceil", "每日一次", "2.5", "1", "片", "片", nullptr, nullptr, "3"},
        {"0.5 x 3 x 3 at 0.25 in pieces", "每日三次", "0.5", "3", "mg", "片", "0.25", nullptr, "18"},
        {"0.5 x 3 x 3 at 0.25 in boxes of 24", "每日三次", "0.5", "3", "mg", "盒", "0.25", nullptr, "1"},
        {"0.5 片 x 3 x 3 in pieces", "每日三次", "0.5", "3", "片", "片", nullptr, nullptr, "5"},
        {"250 mg in pieces", "每日两次", "250", "7", "mg", "片", nullptr, nullptr, "28"},
        {"250 mg in boxes", "每日两次", "250", "7", "MG", "盒", nullptr, nullptr, "2"},
        {"pieces into boxes", "每天三次", "2", "5", "片", "盒", nullptr, nullptr, "2"},
        {"boxes into pieces", "每日一次", "1.2", "1", "盒", "片", nullptr, "10", "20"},
        {"boxes into pieces, 24.9 acts as 24", "每日一次", "1.2", "1", "盒", "片", nullptr, "24.9", "48"},
        {"2.6 acts as 2 (pieces into boxes)", "每日一次", "5", "1", "片", "盒", nullptr, "2.6", "3"},
        {"below 1 divides: empty", "每日一次", "5", "1", "片", "盒", nullptr, "0.5", ""},
        {"below 1 multiplies: 0", "每日一次", "1", "1", "盒", "片", nullptr, "0.5", "0"},
        {"1.1 / 0.1 is 11 exactly", "每日一次", "1.1", "1", "mg", "片", "0.1", nullptr, "11"},
        {"unit_metering 0", "每日一次", "1", "1", "mg", "片", "0", nullptr, ""},
        {"unit_metering not a number", "每日一次", "1", "1", "mg", "片", "x", nullptr, ""},
        {"units not covered", "每日一次", "1", "1", "ml", "片", nullptr, nullptr, ""},
    };
    for (const QuantityCase& c : cases) {
        // A fresh drug for each row, so that an overridden pack size or strength does not carry
        // over to the next one.
        TTbDictDrug d;
        Tablets(d);
        if (c.unitMetering) d.unit_metering = QString::fromUtf8(c.unitMetering);
        // Parsed from text to keep values such as 24.9 exact.
        if (c.prepNum) d.preparation_num = TDecimal::fromString(QString::fromUtf8(c.prepNum));
        EXPECT_EQ(getSumDrugCount(QString::fromUtf8(c.frequency), QString::fromUtf8(c.dose), QString::fromUtf8(c.days),
                                  QString::fromUtf8(c.doseUnit), QString::fromUtf8(c.unit), &d)
                      .toStdString(),
                  c.expected)
            << c.what;
    }
    // Without a drug the result is empty even though dose unit and dispensing unit agree.
    EXPECT_EQ(getSumDrugCount(QStringLiteral("每日一次"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("片"),
                              QStringLiteral("片"), nullptr),
              QString());
}

// The conversion itself throws on a pair of units it cannot relate, while getSumDrugCount turns
// the same pair, ml into 片, into an empty text.
TEST(Dosing, UncoveredUnitsRaiseTheErrorMessage)
{
    TTbDictDrug d;
    Tablets(d);
    try {
        DoseToDispenseCount(TDecimal(1), QStringLiteral("ml"), QStringLiteral("片"), d);
        // Reached only when nothing was thrown; without it a missing exception would let the test
        // pass.
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Error Message");
    }
    EXPECT_EQ(AdministrationCount(QStringLiteral("每周一次"), 10), 2);
    EXPECT_EQ(AdministrationCount(QStringLiteral("每周两次"), 10), 4);
    // An unknown frequency gives a result that tests false, which callers must check before they
    // use the count.
    EXPECT_FALSE(AdministrationCount(QStringLiteral("每天五次"), 10));
}

TEST(Dosing, UnitsAndPrices)
{
    // The units are expected in list order, joined with a bar: the preparation unit first, then
    // the pack. When both names are equal, also apart from case, one entry is left, spelled as the
    // pack, and the pack price holds for it. A drug that may not be split offers the pack alone
    // and has no piece price.
    struct Case {
        const char* prep;
        const char* pack;
        int isPiece;
        const char* units;
        const char* packPrice;
        const char* piecePrice;
    } cases[] = {
        {"片", "盒", 1, "片|盒", "12.5", "0.6"},
        {"片", "盒", 0, "盒", "12.5", ""},
        {"瓶", "瓶", 1, "瓶", "12.5", "12.5"},
        {"Tab", "tab", 1, "tab", "12.5", "12.5"},
    };
    for (const Case& c : cases) {
        TTbDictDrug d;
        Tablets(d);
        d.preparation_unit_name = QString::fromUtf8(c.prep);
        d.pack_name = QString::fromUtf8(c.pack);
        d.is_piece = c.isPiece;
        EXPECT_EQ(DrugUnitList(d).join(u'|').toStdString(), c.units) << c.prep << c.pack << c.isPiece;
        EXPECT_EQ(DrugUnitPrice(d, d.pack_name).toStdString(), c.packPrice);
        EXPECT_EQ(DrugUnitPrice(d, d.preparation_unit_name).toStdString(), c.piecePrice);
        // A unit the drug does not have yields an empty price, not 0.
        EXPECT_EQ(DrugUnitPrice(d, QStringLiteral("支")), QString());
    }
}

TEST(Dosing, StockText)
{
    // Packs and pieces are the summed stock as text. A part that is not above zero is left out, so
    // -2 packs and 5 pieces read 5片. Two empty texts mean no stock row and leave the unit names
    // without numbers. When pack and piece share one name only the packs are shown, 5 and 5 giving
    // 5瓶 and not 10, and an empty or zero stock reads 0瓶.
    struct Case {
        const char* pack;
        const char* prep;
        const char* packs;
        const char* pieces;
        const char* expected;
    } cases[] = {
        {"盒", "片", "3", "0", "3盒"},
        {"盒", "片", "0", "12", "12片"},
        {"盒", "片", "3", "12", "3盒,12片"},
        {"盒", "片", "", "", "盒,片"}, // no stock row
        {"盒", "片", "-2", "5", "5片"},
        {"瓶", "瓶", "5", "5", "5瓶"},
        {"瓶", "瓶", "", "", "0瓶"},
        {"瓶", "瓶", "0", "0", "0瓶"},
    };
    for (const Case& c : cases) {
        TTbDictDrug d;
        Tablets(d);
        d.pack_name = QString::fromUtf8(c.pack);
        d.preparation_unit_name = QString::fromUtf8(c.prep);
        BuildStockText(d, QString::fromUtf8(c.packs), QString::fromUtf8(c.pieces));
        EXPECT_EQ(d.drugnum.toStdString(), c.expected) << c.packs << "/" << c.pieces;
    }
    TTbDictDrug d;
    Tablets(d);
    // A record without fields must act like the row of two empty texts above.
    BuildStockText(d, QSqlRecord());
    EXPECT_EQ(d.drugnum, QStringLiteral("盒,片"));
}

// The check reads its figures back from the stock text, so that text is an input format as well as
// a display. Loose pieces are used first, then boxes are opened for the rest: with 2盒,5片 and 10 to
// a box, 25 pieces need 20 more, exactly 2 boxes, while 26 need 21 and so a third box.
TEST(Dosing, StockCheck)
{
    // With is_piece 0 no box is opened, yet loose pieces can still be dispensed: 5 pass and 30
    // fail. Boxes are compared with boxes only. Flags 2 and 3 pass even without stock. An empty
    // quantity passes, an unreadable one fails, and so does 4294967296, which would wrap to 0 in
    // 32 bits and then fit any stock.
    struct Case {
        const char* stock;
        const char* unit;
        const char* quantity;
        int isPiece;
        const char* prepNum;
        int localFlag;
        bool expected;
    } cases[] = {
        {"3盒,5片", "片", "30", 1, "10", 1, true},  // shortfall 25 takes 3 boxes
        {"3盒,5片", "片", "36", 1, "10", 1, false}, // 31 would take 4
        {"3盒,5片", "片", "30", 0, "10", 1, false},
        {"3盒,5片", "片", "36", 0, "10", 1, false},
        {"3盒,5片", "片", "5", 0, "10", 1, true},
        {"3盒,5片", "盒", "3", 1, "10", 1, true},
        {"3盒,5片", "盒", "4", 1, "10", 1, false},
        {"2盒,5片", "片", "25", 1, "10", 1, true},
        {"2盒,5片", "片", "26", 1, "10", 1, false},
        {"3盒,5片", "片", "6", 1, "0.5", 1, false}, // a box of no whole piece
        {"3盒,5片", "支", "99", 1, "10", 1, true},  // a unit the drug does not know
        {"5片", "盒", "1", 1, "10", 1, false},
        {"5片", "片", "5", 1, "10", 1, true},
        {"5片", "片", "6", 1, "10", 1, false},
        {"2盒", "片", "20", 1, "10", 1, true},
        {"2盒", "片", "21", 1, "10", 1, false},
        {"2盒", "片", "1", 0, "10", 1, false},
        {"2盒", "盒", "2", 1, "10", 1, true},
        {"2盒", "盒", "3", 1, "10", 1, false},
        {"盒,片", "盒", "1", 1, "10", 1, false},
        {"盒,片", "片", "1", 1, "10", 1, false},
        {"盒,片", "片", "1", 1, "10", 2, true},
        {"盒,片", "片", "1", 1, "10", 3, true},
        {"2盒", "片", "", 1, "10", 1, true},        // nothing asked yet
        {"2盒", "片", "abc", 1, "10", 1, false},
        {"2盒", "片", "4294967296", 1, "10", 1, false},
        {"", "片", "1", 1, "10", 1, false},
    };
    for (const Case& c : cases) {
        TTbDictDrug d;
        Tablets(d);
        d.drugnum = QString::fromUtf8(c.stock);
        d.is_piece = c.isPiece;
        d.preparation_num = TDecimal::fromString(QString::fromUtf8(c.prepNum));
        EXPECT_EQ(CheckStock(QString::fromUtf8(c.quantity), QString::fromUtf8(c.unit), &d, c.localFlag), c.expected)
            << c.stock << " " << c.unit << " " << c.quantity << " is_piece " << c.isPiece << " flag " << c.localFlag;
    }
    // With no drug chosen there is nothing to compare, and the check passes.
    EXPECT_TRUE(CheckStock(QStringLiteral("5"), QStringLiteral("片"), nullptr, 1));
}

// Fills the dictionary and the inventory with rows that are tied together by the drug id alone,
// then reads the stock back through the application's own queries.
class AvailableStock : public VisitDbTest {
protected:
    void drug(const QString& id, const QString& code, const QString& pack, const QString& prep,
              const QString& type = QStringLiteral("1"))
    {
        // The code also serves as name stem and as both search codes. Each drug made here has 10
        // pieces to a pack and may be split.
        adminExec(QStringLiteral("INSERT INTO tb_dict_drug (drug_id, drug_code, drug_name, py_code, wb_code, type_code, "
                                 "is_prescription, pack_name, preparation_unit_name, preparation_num, is_piece) "
                                 "VALUES ('%1', '%2', '%2药', '%2', '%2', '%3', '1', '%4', '%5', 10, 1)")
                      .arg(lit(id), lit(code), type, pack, prep));
    }
    // A batch of `num` in `unit` expiring `days` from the server's today.
    void batch(const QString& drugId, const QString& num, const QString& unit, int days, const QString& pack,
               const QString& prep)
    {
        // The expiry date is counted from the database server's own date, so the test does not
        // depend on the clock of the machine it runs on. The days take the one placeholder left
        // after the five texts are filled in.
        adminExec(QStringLiteral("INSERT INTO tb_pss_inventory (inventory_id, item_id, item_no, item_name, item_num, "
                                 "item_unit, item_pack_unit, item_preparation_unit, item_indate) VALUES "
                                 "(UUID(), '%1', '%1', 'n', %2, '%3', '%4', '%5', CURDATE() + INTERVAL %6 DAY)")
                      .arg(lit(drugId), num, unit, pack, prep)
                      .arg(days));
    }
    // Sets just the id and the two unit names: the id finds the batches, and the names are needed
    // for the text even when there are none.
    QString stockText(const QString& id)
    {
        TTbDictDrug d;
        d.drug_id = id;
        d.pack_name = QStringLiteral("盒");
        d.preparation_unit_name = QStringLiteral("片");
        // A non-fatal check, because a fatal one cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(LoadStockText(d));
        return d.drugnum;
    }
};

TEST_F(AvailableStock, UsableBatchesSummedPerUnit)
{
    const QString B = QStringLiteral("盒"), P = QStringLiteral("片");
    drug("A", "A1", B, P);
    batch("A", "2", B, 0, B, P);   // expires today: counts
    batch("A", "1", B, 30, B, P);
    batch("A", "4", B, -1, B, P);  // expired yesterday
    batch("A", "7", P, 5, B, P);
    batch("A", "5", P, 5, B, P);
    drug("B", "B1", B, P);
    batch("B", "3", B, -1, B, P);  // only expired stock
    drug("C", "C1", B, P);         // no stock at all
    drug("E", "E1", B, P);
    batch("E", "12", P, 1, B, P);  // only loose pieces
    drug("Q'x", "Q'1", B, P);      // an id with a quote
    batch("Q'x", "1", B, 1, B, P);

    // 2 boxes expiring today and 1 later make 3, without the 4 expired ones; 7 and 5 pieces make
    // 12.
    EXPECT_EQ(stockText("A"), QStringLiteral("3盒,12片"));
    EXPECT_EQ(stockText("B"), QStringLiteral("盒,片"));
    EXPECT_EQ(stockText("C"), QStringLiteral("盒,片"));
    EXPECT_EQ(stockText("E"), QStringLiteral("12片"));
    EXPECT_EQ(stockText("Q'x"), QStringLiteral("1盒"));

    // For kind 1 the row joins the summed stock to the dictionary entry, one column for packs and
    // one for pieces.
    std::unique_ptr<TQuery> q = QueryDrugRow(QStringLiteral("A"), 1);
    ASSERT_TRUE(q);
    ASSERT_TRUE(q->next());
    EXPECT_EQ(q->value("pack_num").toString(), "3");
    EXPECT_EQ(q->value("preparationnum").toString(), "12");
    EXPECT_EQ(q->value("item_pack_unit").toString(), B);
    EXPECT_EQ(q->value("drug_code").toString(), "A1");
    EXPECT_EQ(q->record().indexOf("item_id"), 0); // the stock's columns come first

    // The plain table for other kinds of prescription: every drug, no stock.
    q = QueryDrugRow(QStringLiteral("C"), 2);
    ASSERT_TRUE(q);
    // C has no stock and is still found for kind 2; the stock columns are absent from the row, not
    // empty.
    ASSERT_TRUE(q->next());
    EXPECT_EQ(q->record().indexOf("pack_num"), -1);

    // The whole statement lists each drug with usable stock once.
    q = DataVisit()->OpenQuery(AvailableStockSql() + QStringLiteral(" WHERE type_code IN ('1','2') ORDER BY drug_id"));
    ASSERT_TRUE(q);
    QStringList ids;
    while (q->next()) ids << q->value("drug_id").toString();
    // A appears once despite its four usable batches, and E is listed for loose pieces alone. B,
    // with expired stock only, and C, with none, drop out.
    EXPECT_EQ(ids.join(u','), QStringLiteral("A,E,Q'x"));
}

// The stock must be read over the same connection the application writes with; another connection
// would not see the uncommitted 9 under the server's usual isolation.
TEST_F(AvailableStock, SeesTheOpenTransactionOfTheWorkConnection)
{
    const QString B = QStringLiteral("盒"), P = QStringLiteral("片");
    drug("A", "A1", B, P);
    batch("A", "2", B, 3, B, P);
    QSqlDatabase work = DataVisit()->GetFnConnection();
    ASSERT_TRUE(work.transaction());
    // Bound to the work connection, so the update belongs to the transaction opened above.
    QSqlQuery q(work);
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE tb_pss_inventory SET item_num = 9 WHERE item_id = 'A'")));
    EXPECT_EQ(stockText("A"), QStringLiteral("9盒"));
    work.rollback();
    EXPECT_EQ(stockText("A"), QStringLiteral("2盒"));
}

TEST_F(AvailableStock, AFailedStatementLeavesTheTextAlone)
{
    // Makes the stock statement itself fail, which is different from a query that finds no rows.
    adminExec(QStringLiteral("DROP TABLE tb_pss_inventory"));
    TTbDictDrug d;
    d.drug_id = QStringLiteral("A");
    // A value no lookup here would produce, so clearing it or replacing it by the text for no
    // stock would show.
    d.drugnum = QStringLiteral("7盒");
    EXPECT_FALSE(LoadStockText(d));
    EXPECT_EQ(d.drugnum, QStringLiteral("7盒"));
}
