// The fee-item table's data access and the general editor's writes: what is
// stored, what the journal records and that replaying it gives the same rows.
#include "FeeFixture.h"
#include "uDictMedicalController.h"
#include "ufrmdict_medical_modify.h"
#include "utb_dict_medicalDao.h"

#include <QComboBox>

using feetest::FeeDbTest;
using FeeItemDao = FeeDbTest;

namespace {

// Texts that break out of a literal escaped by doubling quotes only.
const QString kQuote = QStringLiteral("甲'乙");
// With quotes merely doubled this becomes X\'' in the statement: MySQL reads \' as an escaped
// quote, the second quote closes the literal, and OR 1=1 runs as SQL while -- hides the rest.
const QString kBackslashQuote = QStringLiteral("X\\' OR 1=1 -- ");
// A backslash at the very end escapes the closing quote, so the literal runs on into the text that
// follows it.
const QString kTrailingBackslash = QStringLiteral("尾\\");

// Gives every field it sets a non-empty value, so a column that a write skips shows up as a
// difference. The two times differ from each other, which lets a test tell which one was stored.
Ttb_dict_medicalEntity entity(const QString& id, const QString& code, const QString& name)
{
    Ttb_dict_medicalEntity e;
    e.item_id = id;
    e.item_code = code;
    e.item_name = name;
    e.py_code = QStringLiteral("PY");
    e.wb_code = QStringLiteral("WB");
    e.item_unit = QStringLiteral("次");
    e.item_unit_price = TDecimal::fromString(QStringLiteral("12.5"));
    e.cost_code = QStringLiteral("04");
    e.is_usable = QStringLiteral("1");
    e.exec_division_code = QStringLiteral("0");
    e.exec_division_name = QStringLiteral("无");
    e.institution_code = QStringLiteral("C001");
    e.create_time = QDateTime(QDate(2026, 3, 1), QTime(8, 9, 10));
    e.update_time = QDateTime(QDate(2026, 3, 2), QTime(11, 12, 13));
    e.cost_name = QStringLiteral("检查费");
    e.is_edit = QStringLiteral("1");
    e.institution_id = QStringLiteral("INST1");
    e.inspection_area = QStringLiteral("头部");
    e.samples_type = QStringLiteral("血液");
    e.test_tube_color = QStringLiteral("红色");
    return e;
}

} // namespace

// Takes three rows through add, read, change and delete, then saves the same texts through the
// general editor. The steps build on one another: Q2 is changed, Q3 is deleted, and the final
// count and the replay cover what is left.
TEST_F(FeeItemDao, WritesStoreEveryValueExactlyAndReplay)
{
    const struct {
        const char* id;
        QString text;
    } texts[] = {{"Q1", kQuote}, {"Q2", kBackslashQuote}, {"Q3", kTrailingBackslash}};
    // The assertion ends the test at the first failed add, because everything below needs all
    // three rows; the logged errors are printed with it.
    for (const auto& t : texts)
        ASSERT_EQ(Ttb_dict_medicalDao::Add(entity(QString::fromLatin1(t.id), t.text, t.text + QStringLiteral("名"))), 1)
            << log->lines(LOG_ERROR).join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("tb_dict_medical")), 3);

    // Add writes no update_time; the price comes back exactly.
    EXPECT_EQ(column(QStringLiteral("Q1"), QStringLiteral("update_time")), QStringLiteral("<null>"));
    EXPECT_EQ(column(QStringLiteral("Q1"), QStringLiteral("create_time")), QStringLiteral("2026-03-01 08:09:10"));
    // The column keeps four decimals, so 12.5 is read back from the table as 12.5000.
    EXPECT_EQ(column(QStringLiteral("Q1"), QStringLiteral("item_unit_price")), QStringLiteral("12.5000"));
    for (const auto& t : texts) {
        // Reading through the DAO checks the way back as well: the text must come out with neither
        // a lost nor an added backslash or quote.
        const auto e = Ttb_dict_medicalDao::QueryByitem_id(QString::fromLatin1(t.id));
        ASSERT_TRUE(e) << t.id;
        EXPECT_EQ(e->item_code, t.text);
        EXPECT_EQ(e->item_name, t.text + QStringLiteral("名"));
        EXPECT_EQ(e->item_unit_price, TDecimal::fromString(QStringLiteral("12.5")));
        EXPECT_EQ(e->samples_type, QStringLiteral("血液"));
        EXPECT_EQ(e->is_edit, QStringLiteral("1"));
        EXPECT_FALSE(e->update_time.isValid());
    }
    // The journal holds the price as the quoted text '12.5', without the padding the column adds,
    // so a replay does not go through a floating-point number.
    EXPECT_TRUE(journal().first().contains(QStringLiteral("'12.5'")));

    // Update writes no create_time and sets the other 18 columns.
    Ttb_dict_medicalEntity changed = entity(QStringLiteral("ignored"), kTrailingBackslash + QStringLiteral("2"), kQuote);
    // This differs from the stored create_time on purpose: if Update wrote the column, the row
    // would show 2030 instead of 2026 below.
    changed.create_time = QDateTime(QDate(2030, 1, 1), QTime(0, 0));
    changed.item_unit_price = TDecimal::fromString(QStringLiteral("0.05"));
    changed.is_edit = QStringLiteral("2");
    // The row is chosen by the second argument. The entity's own id, "ignored", must not replace
    // the key, or the query for Q2 that follows would find nothing.
    EXPECT_EQ(Ttb_dict_medicalDao::Update(changed, QStringLiteral("Q2")), 1);
    const auto e = Ttb_dict_medicalDao::QueryByitem_id(QStringLiteral("Q2"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->item_code, kTrailingBackslash + QStringLiteral("2"));
    EXPECT_EQ(e->create_time, QDateTime(QDate(2026, 3, 1), QTime(8, 9, 10)));
    EXPECT_EQ(e->update_time, QDateTime(QDate(2026, 3, 2), QTime(11, 12, 13)));
    EXPECT_EQ(column(QStringLiteral("Q2"), QStringLiteral("item_unit_price")), QStringLiteral("0.0500"));
    EXPECT_EQ(e->is_edit, QStringLiteral("2"));
    // The result is the number of rows hit, so an unknown id gives 0 rather than an error.
    EXPECT_EQ(Ttb_dict_medicalDao::Update(changed, QStringLiteral("NONE")), 0);

    EXPECT_EQ(Ttb_dict_medicalDao::DeleteByitem_id(QStringLiteral("Q3")), 1);
    // Deleting the same id again hits no row and returns 0.
    EXPECT_EQ(Ttb_dict_medicalDao::DeleteByitem_id(QStringLiteral("Q3")), 0);
    EXPECT_FALSE(Ttb_dict_medicalDao::QueryByitem_id(QStringLiteral("Q3")));

    // The general editor's add and change bind the same texts.
    RunConfig.InstitutionCode = QStringLiteral("C001");
    // A new dialog is made for each text, so no field carries over from the item before.
    for (const QString& text : {kQuote, kBackslashQuote, kTrailingBackslash}) {
        Tfrmdict_medical_modify d;
        d.SetTag(0);
        d.show();
        d.edt_itemcode->setText(QStringLiteral("G") + text);
        d.edt_itemname->setText(text);
        d.cbb_unit->setCurrentText(QStringLiteral("次"));
        d.edt_unit_price->setText(QStringLiteral("3.5"));
        d.cbb_costname->setCurrentText(QStringLiteral("治疗费"));
        d.btn_saveClick();
        ASSERT_EQ(lastMessage(), QStringLiteral("保存数据成功！")) << text.toStdString();
    }
    // The add chooses the item's id itself, so the row has to be found by its code.
    const QString g = idOfCode(QStringLiteral("G") + kQuote);
    EXPECT_EQ(column(g, QStringLiteral("item_name")), kQuote);
    EXPECT_EQ(column(idOfCode(QStringLiteral("G") + kTrailingBackslash), QStringLiteral("item_name")), kTrailingBackslash);
    {
        Tfrmdict_medical_modify d;
        // The tag (0 adds, 1 changes) and the id are set before show, as the stored item must be
        // in the fields once the dialog is visible.
        d.SetTag(1);
        d.medical_id = g;
        d.show();
        EXPECT_EQ(d.edt_itemcode->text(), QStringLiteral("G") + kQuote);
        // The editor shows the price without the column's padding: 3.5000 appears as 3.5.
        EXPECT_EQ(d.edt_unit_price->text(), QStringLiteral("3.5"));
        d.edt_itemname->setText(kBackslashQuote + QStringLiteral("改"));
        d.btn_saveClick();
        EXPECT_EQ(lastMessage(), QStringLiteral("保存数据成功！"));
        EXPECT_FALSE(d.isVisible());
    }
    EXPECT_EQ(column(g, QStringLiteral("item_name")), kBackslashQuote + QStringLiteral("改"));
    // Three rows added by the DAO, less the deleted Q3, plus three from the editor: 3 - 1 + 3 = 5.
    // The change through the editor adds none.
    EXPECT_EQ(count(QStringLiteral("tb_dict_medical")), 5);
    expectReplayIdentical({QStringLiteral("tb_dict_medical")});
}
