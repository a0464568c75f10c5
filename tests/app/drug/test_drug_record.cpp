// The drug record and its data access: insert, read, update, delete, list,
// the warning limits carried into stock, the lookups by code, and the
// journal's replay.
#include "DrugFixture.h"

#include "PssCommFun.h"
#include "uIDrugDao.h"
#include "utb_dict_drugDao.h"

using namespace drugtest;

using DrugRecord = DrugDbTest;

namespace {

// A record with every column set.
std::unique_ptr<TTbDictDrug> filledDrug(const QString& seed, int n = 1)
{
    // Each field gets its own value from its position i, so two columns swapped in a statement
    // show up in a comparison. The n argument shifts numbers and dates so that two records differ
    // throughout. It must stay a single digit, because it is pasted behind the 0 of the day: n = 2
    // gives 2024-03-02.
    auto d = std::make_unique<TTbDictDrug>();
    int i = 0;
    for (const auto& f : TTbDictDrug::Fields()) {
        const QString c = QString::fromLatin1(f.name);
        ++i;
        // The field's member pointer is a variant, and the visit picks the value by member type. A
        // type other than the three handled here would silently keep its default. The quotes, the
        // backslash and the four-byte character in the texts make the escaping and the character
        // set part of the test.
        std::visit(
            [&](auto m) {
                using T = std::remove_cvref_t<decltype((*d).*m)>;
                if constexpr (std::is_same_v<T, QString>) {
                    if (c.endsWith(QLatin1String("_time"))) (*d).*m = QStringLiteral("2024-03-0%1 08:09:10").arg(n);
                    else (*d).*m = seed + QStringLiteral("'\"\\😀%1").arg(i);
                } else if constexpr (std::is_same_v<T, TDecimal>) {
                    (*d).*m = TDecimal::fromRaw(12345 * n + i);
                } else if constexpr (std::is_same_v<T, int>) {
                    (*d).*m = n + i;
                }
            },
            f.member);
    }
    return d;
}

// Left out when a record is compared with its stored row, because the DAO fills these itself
// rather than taking them from the record. The tests check them separately.
const QStringList kSetBySave = {"drug_id", "institution_code", "institution_id", "create_time", "update_time"};

} // namespace

// The order matters: the replay check at the end needs a journal that saw the inserts, the update
// and the delete, so the changes to the data here go through the DAO and none through adminExec.
TEST_F(DrugRecord, SaveReadUpdateAndReplay)
{
    TDrugDao dao;
    auto d = filledDrug(QStringLiteral("A"));
    // A key that save must not use: the count for 'OWN' further down is 0.
    d->drug_id = QStringLiteral("OWN");
    auto img = std::make_unique<TTbDrugImg>();
    img->drug_img_id = QStringLiteral("IMG1");
    img->drug_code = d->drug_code;
    // The quote in the address has to survive both the insert and the journal's copy of the
    // statement.
    img->img_url = QStringLiteral("http://x/a'b.jpg");
    img->create_user = QStringLiteral("doc1");
    img->institution_id = QStringLiteral("INST1");
    d->drugImgList.push_back(std::move(img));
    ASSERT_TRUE(dao.save(*d)) << log->lines(LOG_ERROR).join(u'\n').toStdString();
    // One journal row, holding the drug and its picture.
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 1);
    EXPECT_TRUE(lastJournal().contains(QStringLiteral("tb_drug_img")));
    // The same picture again: the drug and its picture are one write, so
    // neither goes in.
    EXPECT_FALSE(dao.save(*d));
    // The counts are unchanged by the failed save, so the drug row was undone with the picture and
    // no journal row was left behind.
    EXPECT_EQ(count(QStringLiteral("tb_dict_drug")), 1);
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 1);
    // Without the picture the same record saves again. That shows the picture's key caused the
    // refusal, and that a repeated drug_code is accepted by the table.
    d->drugImgList.clear();
    ASSERT_TRUE(dao.save(*d));
    // Two rows under two new identifiers; the record keeps its own.
    EXPECT_EQ(d->drug_id, "OWN");
    EXPECT_EQ(count(QStringLiteral("tb_dict_drug")), 2);
    EXPECT_EQ(count(QStringLiteral("tb_dict_drug"), QStringLiteral("WHERE drug_id = 'OWN'")), 0);
    EXPECT_EQ(count(QStringLiteral("tb_drug_img")), 1);

    // Both rows hold the same contents under different keys, so either may serve. The ordering
    // just fixes the pick.
    const QString id = scalar(QStringLiteral("SELECT drug_id FROM tb_dict_drug ORDER BY drug_id LIMIT 1")).toString();
    EXPECT_EQ(id.size(), 32);
    auto back = dao.queryObjectByDrugid(id);
    ASSERT_TRUE(back);
    EXPECT_EQ(Describe(*back, kSetBySave).toStdString(), Describe(*d, kSetBySave).toStdString());
    // These come from the sign-in: the record itself carried filler texts in both institution
    // columns.
    EXPECT_EQ(back->institution_id, "INST1");
    EXPECT_EQ(back->institution_code, "C001");
    // The record had an update_time, but an insert does not store it. It appears with the first
    // update, as checked below.
    EXPECT_TRUE(back->update_time.isEmpty());
    EXPECT_TRUE(back->drugImgList.empty());

    // Seed B and n = 2 differ from the first record in text, decimals and integers, so a column
    // forgotten by the update would keep its old value and fail the comparison.
    auto u = filledDrug(QStringLiteral("B"), 2);
    u->drug_id = id;
    ASSERT_TRUE(dao.update(*u));
    back = dao.queryObjectByDrugid(id);
    ASSERT_TRUE(back);
    EXPECT_EQ(Describe(*back, kSetBySave).toStdString(), Describe(*u, kSetBySave).toStdString());
    EXPECT_FALSE(back->update_time.isEmpty());
    // 19 characters is the length of a full yyyy-MM-dd hh:mm:ss, so the creation time is still
    // complete after the update.
    EXPECT_EQ(back->create_time.size(), 19);

    ASSERT_TRUE(dao.remove(id));
    EXPECT_EQ(count(QStringLiteral("tb_dict_drug")), 1);
    expectDrugReplayIdentical();
}

TEST_F(DrugRecord, NumbersAreWrittenInTheirShortestForm)
{
    TDrugDao dao;
    TTbDictDrug d;
    // init supplies the defaults checked at the end, is_usable 1 and antibiotic_level 0. The
    // fields set below override the numeric ones.
    d.init();
    d.drug_code = QStringLiteral("N1");
    d.retail_price = TDecimal::fromString(QStringLiteral("12.5"));
    d.preparation_num = TDecimal(3);
    d.use_dose = TDecimal(-1);
    d.drug_use_day = TDecimal(-1);
    d.stock_warn = TDecimal::fromString(QStringLiteral("0.0001"));
    ASSERT_TRUE(dao.save(d));
    const QString stmt = lastJournal();
    // The quotes belong to the search text: a bare 3 or 0 would also be found inside other
    // numbers.
    for (const char* literal : {"'12.5'", "'3'", "'-1'", "'0.0001'", "'0'"})
        EXPECT_TRUE(stmt.contains(QLatin1String(literal))) << literal << "\n" << stmt.toStdString();
    EXPECT_FALSE(stmt.contains(QStringLiteral("12.5000")));
    // The short form exists in the statement alone. The column pads it to four decimals, so 12.5
    // reads back as 12.5000.
    EXPECT_EQ(stored("tb_dict_drug", "retail_price", "drug_code", "N1"), "12.5000");
    EXPECT_EQ(stored("tb_dict_drug", "use_dose", "drug_code", "N1"), "-1.0000");
    EXPECT_EQ(stored("tb_dict_drug", "is_usable", "drug_code", "N1"), "1");
    EXPECT_EQ(stored("tb_dict_drug", "antibiotic_level", "drug_code", "N1"), "0");

    // The whole number 100 must keep its zeros, since trimming applies behind the decimal point,
    // and -0.25 keeps its leading zero.
    struct TCase {
        TDecimal value;
        const char* text;
    } cases[] = {{TDecimal::fromString("12.5"), "12.5"}, {TDecimal(3), "3"},         {TDecimal(-1), "-1"},
                 {TDecimal(), "0"},                      {TDecimal::fromString("-0.25"), "-0.25"},
                 {TDecimal::fromString("100"), "100"},  {TDecimal::fromString("0.0001"), "0.0001"}};
    for (const TCase& c : cases) EXPECT_EQ(DrugNumberText(c.value), QLatin1String(c.text)) << c.text;
}

TEST_F(DrugRecord, NullNumbersReadAsZero)
{
    // Columns not named here stay unset, which the DAO itself would not produce because save
    // writes the record's numbers.
    adminExec(QStringLiteral("INSERT INTO tb_dict_drug (drug_id, drug_code, drug_name) VALUES ('D0', 'C0', '空值药')"));
    TDrugDao dao;
    auto d = dao.queryObjectByDrugid(QStringLiteral("D0"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->is_usable, 0);
    EXPECT_EQ(d->is_edit, 0);
    EXPECT_EQ(d->preparation_num, TDecimal());
    EXPECT_EQ(d->drug_use_day, TDecimal());
    EXPECT_EQ(d->drug_name, "空值药");
    // A text column that is NULL reads as empty, not as the "0" that init would give.
    EXPECT_TRUE(d->antibiotic_level.isEmpty());
    // Cleared so that the count below covers the empty key alone: it is refused before a statement
    // is sent, while an unknown key is looked up and gives null.
    log->clear();
    EXPECT_FALSE(dao.queryObjectByDrugid(QString()));
    EXPECT_EQ(log->count(QStringLiteral("SELECT")), 0);
    EXPECT_FALSE(dao.queryObjectByDrugid(QStringLiteral("none")));
}

TEST_F(DrugRecord, InitAndAssign)
{
    auto d = filledDrug(QStringLiteral("A"));
    // These two are checked by name after the copy, as they are carried by Assign in addition to
    // the columns that Describe compares.
    d->drugnum = QStringLiteral("3盒");
    d->drugCount = TDecimal(7);
    d->drugImgList.push_back(std::make_unique<TTbDrugImg>());
    TTbDictDrug copy;
    copy.Assign(d.get());
    EXPECT_EQ(Describe(copy).toStdString(), Describe(*d).toStdString());
    EXPECT_EQ(copy.drugnum, "3盒");
    EXPECT_EQ(copy.drugCount, TDecimal(7));
    // The pictures are held by unique_ptr, so the source keeps them and the copy starts with an
    // empty list.
    EXPECT_TRUE(copy.drugImgList.empty());
    EXPECT_THROW(copy.Assign(nullptr), std::invalid_argument);

    // init runs on a filled record to show that it resets old values instead of relying on a fresh
    // object. The picture list is the exception and keeps its one entry.
    d->init();
    EXPECT_EQ(d->antibiotic_level, "0");
    EXPECT_EQ(d->ts_type, "0");
    EXPECT_EQ(d->is_usable, 1);
    EXPECT_EQ(d->is_edit, 1);
    EXPECT_EQ(d->is_piece, 0);
    EXPECT_TRUE(d->drug_name.isEmpty());
    EXPECT_TRUE(d->drugnum.isEmpty());
    EXPECT_EQ(d->retail_price, TDecimal());
    EXPECT_EQ(d->drugImgList.size(), 1u);
}

TEST_F(DrugRecord, UpdateDeleteAndListKeepToTheSignedInInstitution)
{
    TDrugDao dao;
    // H1 differs by type and X1 by institution, and the creation dates are out of insertion order,
    // so filter and sorting are both visible in the list.
    struct TRow {
        const char* id;
        const char* inst;
        const char* type;
        const char* created;
    } rows[] = {
        {"W1", "INST1", "1", "2024-01-01 00:00:00"}, {"P1", "INST1", "2", "2024-03-01 00:00:00"},
        {"H1", "INST1", "3", "2024-04-01 00:00:00"}, {"W2", "INST1", "1", "2024-02-01 00:00:00"},
        {"X1", "INST2", "1", "2024-05-01 00:00:00"},
    };
    for (const TRow& r : rows)
        adminExec(QStringLiteral("INSERT INTO tb_dict_drug (drug_id, drug_code, institution_id, type_code, create_time) "
                                 "VALUES ('%1', 'C-%1', '%2', '%3', '%4')")
                      .arg(QLatin1String(r.id), QLatin1String(r.inst), QLatin1String(r.type), QLatin1String(r.created)));
    TQuery q;
    dao.list(&q, QStringLiteral("ignored"));
    QStringList ids;
    while (q.next()) ids << q.value(QStringLiteral("drug_id")).toString();
    // H1 drops out for type 3 and X1 for INST2. The rest come newest first: March, February,
    // January. The text argument has no effect on the result.
    EXPECT_EQ(ids, (QStringList{"P1", "W2", "W1"}));
    q.Close();

    // Another institution's row: read by id, never updated nor deleted.
    EXPECT_TRUE(dao.queryObjectByDrugid(QStringLiteral("X1")));
    auto x = dao.queryObjectByDrugid(QStringLiteral("X1"));
    EXPECT_FALSE(dao.update(*x));
    // remove reports success although it deleted nothing, so the row count on the next line is the
    // real check. An empty key, in contrast, returns false.
    EXPECT_TRUE(dao.remove(QStringLiteral("X1")));
    EXPECT_EQ(count(QStringLiteral("tb_dict_drug"), QStringLiteral("WHERE drug_id = 'X1'")), 1);
    // An identifier that matches no row fails just like one that belongs to another institution.
    x->drug_id = QStringLiteral("gone");
    EXPECT_FALSE(dao.update(*x));
    EXPECT_FALSE(dao.remove(QString()));

    // The code check is limited to the institution too: C-X1 exists, but under INST2.
    EXPECT_TRUE(dao.IsExitsDrugCode(QStringLiteral("C-W1")));
    EXPECT_FALSE(dao.IsExitsDrugCode(QStringLiteral("C-X1")));

    // Pictures of the deleted drug's code go with it, others' stay.
    adminExec(QStringLiteral("INSERT INTO tb_drug_img (drug_img_id, drug_code, institution_id) VALUES "
                             "('I1', 'C-W1', 'INST1'), ('I2', 'C-W1', 'INST2'), ('I3', 'C-P1', 'INST1')"));
    EXPECT_TRUE(dao.remove(QStringLiteral("W1")));
    // The text dump names the column once for each row, so the count is the number of pictures
    // left: I2 belongs to another institution and I3 to another code.
    EXPECT_EQ(Rows(admin(), QStringLiteral("tb_drug_img")).count(QStringLiteral("drug_img_id=")), 2);
    EXPECT_EQ(count(QStringLiteral("tb_drug_img"), QStringLiteral("WHERE drug_img_id = 'I1'")), 0);
    EXPECT_EQ(count(QStringLiteral("tb_dict_drug"), QStringLiteral("WHERE drug_id = 'W1'")), 0);
}

TEST_F(DrugRecord, WarningLimitsAreCarriedIntoStock)
{
    adminExec(QStringLiteral("INSERT INTO tb_dict_drug (drug_id, drug_code, institution_id, stock_warn, validity_warn_days) "
                             "VALUES ('D1', 'C1', 'INST1', 5, 30), ('D2', 'C2', 'INST1', 1, 1)"));
    adminExec(QStringLiteral("INSERT INTO tb_pss_inventory (inventory_id, item_id, institution_id) VALUES "
                             "('I1', 'D1', 'INST1'), ('I2', 'D1', 'INST1'), ('I3', 'D1', 'INST2')"));
    TDrugDao dao;
    // Of the three stock rows for D1, I3 belongs to INST2 and must keep its NULL limit, which
    // leaves two changed rows.
    EXPECT_EQ(dao.UpdateWarningNumAndDays(QStringLiteral("D1")), 2);
    EXPECT_EQ(stored("tb_pss_inventory", "item_warning_num", "inventory_id", "I1"), "5.0000");
    EXPECT_EQ(stored("tb_pss_inventory", "item_warning_days", "inventory_id", "I2"), "30");
    EXPECT_EQ(stored("tb_pss_inventory", "update_user", "inventory_id", "I2"), "doc1");
    EXPECT_EQ(stored("tb_pss_inventory", "item_warning_num", "inventory_id", "I3"), "<null>");
    // D2 has no stock row. That gives 0, which is distinct from the -1 of a refused write.
    EXPECT_EQ(dao.UpdateWarningNumAndDays(QStringLiteral("D2")), 0);
}

TEST_F(DrugRecord, LookupsByCode)
{
    // The same code in two institutions, usable and not.
    adminExec(QStringLiteral(
        "INSERT INTO tb_dict_drug (drug_id, drug_code, institution_id, is_usable, type_name, preparation_unit_name, "
        "pack_name, stock_warn, create_time) VALUES "
        "('A', 'AMX', 'INST2', 1, '西药', '片', '瓶', 9, '2024-01-01 00:00:00'), "
        "('B', 'AMX', 'INST1', 0, '停用', '粒', '板', 8, '2024-01-01 00:00:00'), "
        "('C', 'AMX', 'INST1', 1, '中成药', '粒', '盒', 7, '2024-02-01 00:00:00'), "
        "('D', 'EQ', 'INST1', 1, '西药', '瓶', '瓶', 2.5, '2024-01-01 00:00:00'), "
        "('E', 'OFF', 'INST2', 0, '停用', '支', '盒', 0, '2024-01-01 00:00:00'), "
        "('F', 'OFF', 'INST2', 1, '西药', '支', '盒', 0, '2024-01-02 00:00:00')"));
    // A is usable but belongs to INST2, and B belongs to INST1 but is not usable, so C is the
    // match.
    auto e = Ttb_dict_drugDao::QueryDrugCodeToEntity(QStringLiteral("AMX"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->drug_id, "C");
    EXPECT_EQ(e->type_name, "中成药");
    EXPECT_EQ(e->is_usable, "1");
    // The signed-in institution has no row for this code, so the lookup falls back to another one
    // and again takes the usable row, F rather than E.
    e = Ttb_dict_drugDao::QueryDrugCodeToEntity(QStringLiteral("OFF"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->drug_id, "F");
    EXPECT_FALSE(Ttb_dict_drugDao::QueryDrugCodeToEntity(QStringLiteral("none")));
    log->clear();
    EXPECT_FALSE(Ttb_dict_drugDao::QueryDrugCodeToEntity(QString()));
    EXPECT_EQ(log->count(QStringLiteral("SELECT")), 0);

    // Preparation unit and pack unit are joined with a comma, and equal units are not merged.
    EXPECT_EQ(GetDrugUnitList(QStringLiteral("EQ")), "瓶,瓶");
    EXPECT_EQ(GetDrugUnitList(QStringLiteral("none")), "");
    EXPECT_EQ(GetDrugFieldByCode(QStringLiteral("EQ"), QStringLiteral("stock_warn")), "2.5000");
    EXPECT_EQ(GetDrugFieldByCode(QStringLiteral("EQ"), QStringLiteral("usage")), "");
    EXPECT_EQ(GetDrugFieldByCode(QStringLiteral("none"), QStringLiteral("stock_warn")), "");
    log->clear();
    // Names that are not plain columns of the drug table: one from the stock table, one that is a
    // member but no column, one with SQL behind it and one in backquotes. Each costs one error
    // line, hence 4, and none reaches the database.
    for (const char* foreign : {"item_num", "drugnum", "stock_warn FROM tb_sys_param --", "`stock_warn`"}) {
        EXPECT_EQ(GetDrugFieldByCode(QStringLiteral("EQ"), QLatin1String(foreign)), "") << foreign;
    }
    EXPECT_EQ(log->lines(LOG_ERROR).size(), 4);
    EXPECT_EQ(log->count(QStringLiteral("SELECT")), 0);
}
