// The cash journal: one row per document and direction.
#include "CodesDb.h"
#include "commfun.h"
#include "utb_current_listDao.h"

namespace {

// Builds a registration fee row whose sign and remark follow the direction: "支出" (money out) gives
// -12.3456 and the remark for a refund, other values give 12.3456 and the remark for a charge.
// depositor_id, item_name and integral stay unset, and several tests depend on that.
Ttb_current_listEntity registrationFee(const QString& id, const QString& orderNo, const QString& direction)
{
    Ttb_current_listEntity e;
    e.tcl_id = id;
    // Built from text, so the four decimals are exact and do not pass through a double.
    e.balance = TDecimal::fromString(direction == QStringLiteral("支出") ? QStringLiteral("-12.3456")
                                                                        : QStringLiteral("12.3456"));
    e.channel = QStringLiteral("1");
    e.channel_name = QStringLiteral("现金");
    e.create_time = QStringLiteral("2026-05-06 07:08:09");
    e.deal_time = QStringLiteral("2026-05-06 07:08:09");
    e.depositor_type = QStringLiteral("1");
    e.direction = direction;
    e.institution_code = QStringLiteral("A001");
    e.institution_id = QStringLiteral("INST-A");
    e.institution_name = QStringLiteral("甲诊所");
    e.is_usable = QStringLiteral("0");
    e.order_no = orderNo;
    e.remark = direction == QStringLiteral("支出") ? QStringLiteral("退费") : QStringLiteral("收费");
    e.source = QStringLiteral("Qirun云医疗");
    e.deal_type = QStringLiteral("6");
    e.deal_channel = QStringLiteral("2");
    e.cost_name = QStringLiteral("挂号费");
    e.operator_Name = QStringLiteral("王医生");
    return e;
}

// The helper above spells out the text for money out itself, so kOut must stay identical to it.
// With a different text a refund would silently get a positive balance.
const QString kIn = QStringLiteral("收入");
const QString kOut = QStringLiteral("支出");

} // namespace

using CashJournal = CodesDbTest;

TEST_F(CashJournal, AddedRowIsFoundByOrderAndDirectionOnly)
{
    const Ttb_current_listEntity charge = registrationFee(QStringLiteral("T1"), QStringLiteral("MZ001"), kIn);
    const int journal = journalRows();
    // Add returns the number of inserted rows, and with true as second argument the insert also
    // leaves one row in the journal.
    ASSERT_EQ(Ttb_current_listDao::Add(charge, true), 1);
    EXPECT_EQ(journalRows(), journal + 1);

    auto found = Ttb_current_listDao::QueryByorder_no(QStringLiteral("MZ001"), kIn).row;
    ASSERT_TRUE(found);
    EXPECT_EQ(found->tcl_id, QStringLiteral("T1"));
    EXPECT_EQ(found->balance, TDecimal::fromString(QStringLiteral("12.3456")));
    // integral was not set, and it reads back equal to a default TDecimal. In the same way the
    // unset depositor_id below reads back as an empty text.
    EXPECT_EQ(found->integral, TDecimal());
    EXPECT_EQ(found->channel_name, QStringLiteral("现金"));
    EXPECT_EQ(found->create_time, charge.create_time);
    EXPECT_EQ(found->deal_time, charge.deal_time);
    EXPECT_EQ(found->source, QStringLiteral("Qirun云医疗"));
    EXPECT_EQ(found->cost_name, QStringLiteral("挂号费"));
    EXPECT_EQ(found->operator_Name, QStringLiteral("王医生"));
    EXPECT_EQ(found->depositor_id, QString());

    // The refund of the same visit is another row; before it exists it is not found.
    EXPECT_FALSE(Ttb_current_listDao::QueryByorder_no(QStringLiteral("MZ001"), kOut).row);
    EXPECT_FALSE(Ttb_current_listDao::QueryByorder_no(QStringLiteral("MZ002"), kIn).row);
    // The same order number is accepted a second time because the direction differs. The lookup
    // below must find T2 and not the charge T1.
    ASSERT_EQ(Ttb_current_listDao::Add(registrationFee(QStringLiteral("T2"), QStringLiteral("MZ001"), kOut), true), 1);
    auto refund = Ttb_current_listDao::QueryByorder_no(QStringLiteral("MZ001"), kOut).row;
    ASSERT_TRUE(refund);
    EXPECT_EQ(refund->tcl_id, QStringLiteral("T2"));
    EXPECT_EQ(refund->balance, TDecimal::fromString(QStringLiteral("-12.3456")));
}

TEST_F(CashJournal, EmptyTextsAreStoredAsNullAndQuotesUnchanged)
{
    Ttb_current_listEntity e = registrationFee(QStringLiteral("T1"), QStringLiteral("MZ001"), kIn);
    // Holds a single quote, a double quote and a backslash, the three characters that need care
    // inside an SQL literal.
    e.channel_name = QStringLiteral("O'Neil \"卡\" \\ 支付");
    // Guards the test itself: if the helper began to fill these fields, the NULL check below would
    // no longer test empty texts.
    ASSERT_TRUE(e.depositor_id.isEmpty() && e.item_name.isEmpty());
    ASSERT_EQ(Ttb_current_listDao::Add(e, true), 1);
    EXPECT_EQ(count(QStringLiteral("tb_current_list WHERE depositor_id IS NULL AND item_name IS NULL")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT channel_name FROM tb_current_list")).toString(), e.channel_name);
    // The journal holds the statement with the value as a literal that gives it back.
    const QString journaled = Base64DecodeStr(
        scalar(QStringLiteral("SELECT ds_sql FROM tb_data_sync ORDER BY ds_datetime DESC LIMIT 1")).toString());
    EXPECT_TRUE(journaled.contains(QStringLiteral("O\\'Neil \\\"卡\\\" \\\\ 支付"))) << journaled.toStdString();
}

TEST_F(CashJournal, UpdateOverwritesAllButIdAndCreateTime)
{
    ASSERT_EQ(Ttb_current_listDao::Add(registrationFee(QStringLiteral("T1"), QStringLiteral("MZ001"), kIn), true), 1);
    ASSERT_EQ(Ttb_current_listDao::Add(registrationFee(QStringLiteral("T2"), QStringLiteral("MZ002"), kIn), true), 1);
    auto row = Ttb_current_listDao::QueryByorder_no(QStringLiteral("MZ001"), kIn).row;
    ASSERT_TRUE(row);
    // The id and the creation time get values that Update must ignore; the checks below expect T1
    // and the old time.
    row->tcl_id = QStringLiteral("OTHER");
    row->create_time = QStringLiteral("2030-01-01 00:00:00");
    row->deal_time = QStringLiteral("2026-05-07 10:00:00");
    row->balance = TDecimal(20);
    row->integral = TDecimal::fromString(QStringLiteral("1.5"));
    row->channel = QStringLiteral("3");
    row->channel_name = QString();   // becomes NULL
    const int journal = journalRows();
    // The row to change is named by the second argument. If Update used the id in the entity, it
    // would look for OTHER and change nothing.
    ASSERT_EQ(Ttb_current_listDao::Update(*row, QStringLiteral("T1"), true), 1);
    EXPECT_EQ(journalRows(), journal + 1);

    auto after = Ttb_current_listDao::QueryByorder_no(QStringLiteral("MZ001"), kIn).row;
    ASSERT_TRUE(after);
    EXPECT_EQ(after->tcl_id, QStringLiteral("T1"));
    EXPECT_EQ(after->create_time, QStringLiteral("2026-05-06 07:08:09"));
    EXPECT_EQ(after->deal_time, QStringLiteral("2026-05-07 10:00:00"));
    EXPECT_EQ(after->balance, TDecimal(20));
    EXPECT_EQ(after->integral, TDecimal::fromString(QStringLiteral("1.5")));
    EXPECT_EQ(after->channel, QStringLiteral("3"));
    // An emptied text overwrites the old value with NULL, so Update does not skip empty fields and
    // a caller must pass a completely filled entity.
    EXPECT_EQ(count(QStringLiteral("tb_current_list WHERE tcl_id = 'T1' AND channel_name IS NULL")), 1);
    // The other document's row is untouched.
    auto other = Ttb_current_listDao::QueryByorder_no(QStringLiteral("MZ002"), kIn).row;
    // MZ002 was added with the same amount, so a changed balance here would mean that the update
    // reached more than the row T1.
    ASSERT_TRUE(other);
    EXPECT_EQ(other->balance, TDecimal::fromString(QStringLiteral("12.3456")));
    // An unknown row changes nothing.
    EXPECT_EQ(Ttb_current_listDao::Update(*row, QStringLiteral("NONE"), true), 0);
}

// The table accepts two rows with the same document and direction, so uniqueness rests on callers
// looking up before they add. Which of the two is returned is not fixed, and the test accepts
// either.
TEST_F(CashJournal, TwoRowsOfOneDocumentAndDirectionGiveOne)
{
    ASSERT_EQ(Ttb_current_listDao::Add(registrationFee(QStringLiteral("T1"), QStringLiteral("MZ001"), kIn), true), 1);
    ASSERT_EQ(Ttb_current_listDao::Add(registrationFee(QStringLiteral("T2"), QStringLiteral("MZ001"), kIn), true), 1);
    auto found = Ttb_current_listDao::QueryByorder_no(QStringLiteral("MZ001"), kIn).row;
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->tcl_id == QStringLiteral("T1") || found->tcl_id == QStringLiteral("T2"));
}

// Works on entities in memory and needs no database.
TEST(CashJournalEntity, AssignCopiesEveryPropertyAndRefusesNothing)
{
    Ttb_current_listEntity source = registrationFee(QStringLiteral("T1"), QStringLiteral("MZ001"), kIn);
    // The helper leaves these three fields unset. Without values of their own, a property
    // forgotten by Assign would look the same as a copied one.
    source.depositor_id = QStringLiteral("D");
    source.item_name = QStringLiteral("I");
    source.integral = TDecimal(3);
    Ttb_current_listEntity target;
    target.Assign(&source);
    EXPECT_EQ(target.tcl_id, source.tcl_id);
    EXPECT_EQ(target.balance, source.balance);
    EXPECT_EQ(target.integral, source.integral);
    EXPECT_EQ(target.depositor_id, QStringLiteral("D"));
    EXPECT_EQ(target.item_name, QStringLiteral("I"));
    EXPECT_EQ(target.operator_Name, source.operator_Name);
    // A null source raises an exception and is not treated as an empty entity.
    EXPECT_THROW(target.Assign(nullptr), std::invalid_argument);
}

TEST_F(CashJournal, AFailedLookupIsNotNoRow)
{
    Ttb_current_listEntity e = registrationFee(QStringLiteral("T1"), QStringLiteral("MZ001"), kIn);
    // The amount has 18 significant digits, more than a double can reliably hold, so a detour
    // through a double would change the last decimals.
    e.balance = TDecimal::fromString(QStringLiteral("12345678901234.5678"));
    ASSERT_EQ(Ttb_current_listDao::Add(e, true), 1);
    const Ttb_current_listLookup found = Ttb_current_listDao::QueryByorder_no(QStringLiteral("MZ001"), kIn);
    EXPECT_TRUE(found.ok);
    ASSERT_TRUE(found.row);
    EXPECT_EQ(found.row->balance, e.balance); // read exactly, not through a double
    const Ttb_current_listLookup none = Ttb_current_listDao::QueryByorder_no(QStringLiteral("MZ002"), kIn);
    // ok with an empty row is the reliable answer that no such row exists. After this answer a
    // caller may add one.
    EXPECT_TRUE(none.ok);
    EXPECT_FALSE(none.row);

    // The query fails (the table is gone): the caller is told, instead of
    // hearing "no row" and adding a second one.
    ASSERT_EQ(DataVisit()->ExecuteSQL(QStringLiteral("RENAME TABLE tb_current_list TO tb_current_list_away"), false, false), 0);
    // The rename is not undone, because the schema belongs to this test alone. The query now
    // fails, and ok must be false: a caller has to test ok before it reads a missing row as
    // permission to add.
    const Ttb_current_listLookup failed = Ttb_current_listDao::QueryByorder_no(QStringLiteral("MZ001"), kIn);
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.row);
}
