// The general lookup dialog: filter, keys and mouse, optional columns.
#include "TestDb.h"
#include "uModalScript.h"
#include "ufrm_dict_retrieval_general.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

// SetRows pairs these names with the values of each sample row by position, so a field added here
// needs a value at the same place in every row below.
const QStringList kFields{"js_id", "js_code", "js_name", "py", "wb", "specification"};

// The rows are built around the search text GM. It stands in id1's code and pinyin, in the middle
// of id4's Wubi code and in lower case in id6's code. In id5 it would appear only if the fields
// were joined before searching, so that row proves each field is searched alone. The blank after
// id3's name is there for the trimming check.
QVector<QVariantList> sampleRows()
{
    return {
        {"id1", "GM001", "感冒灵颗粒", "GMLKL", "DJVOW", "10g*9袋"},
        {"id2", "A01", "阿莫西林胶囊", "AMXLJN", "BAS", "0.25g*24粒"},
        {"id3", "X9", "葛明片 ", "GMP", "AJT", "100片"},
        {"id4", "Q1", "青霉素", "QMS", "GGM", "80万单位"},
        {"id5", "G", "感", "G", "M", "1"},   // G and M only in different fields
        {"id6", "gm7", "维生素C", "WSSC", "XTGC", "0.1g"},
    };
}

// Reads through rowCount and Value, so it sees the rows left by the filter, in list order.
// Comparing the result with a list therefore checks the order as well as the selection.
QStringList shownIds(const TDictRetrievalModel& m)
{
    QStringList ids;
    for (int r = 0; r < m.rowCount(); ++r)
        ids << m.Value(r, "js_id").toString();
    return ids;
}

// One model serves all cases, so each filter text must be applied to the full set of rows and not
// to what the last one left: 阿莫 finds id2 although gm had just removed it.
TEST(LookupModel, FilterMatchesCodeNamePinyinOrWubiAnywhere)
{
    TDictRetrievalModel m;
    m.SetRows(kFields, sampleRows());
    const struct {
        const char* text;
        QStringList ids;
    } cases[] = {
        {"", {"id1", "id2", "id3", "id4", "id5", "id6"}},
        {"GM", {"id1", "id3", "id4", "id6"}},   // py, py, wb, code (any case)
        {"gm", {"id1", "id3", "id4", "id6"}},
        {"阿莫", {"id2"}},
        {"A01", {"id2"}},
        {"XTG", {"id6"}},
        {"ZZZ", {}},
    };
    for (const auto& c : cases) {
        m.SetFilterText(c.text);
        EXPECT_EQ(shownIds(m), c.ids) << c.text;
    }
}

class LookupDialog : public ::testing::Test {
protected:
    // The preset name goes in before the dialog opens and the rows after it, since no statement is
    // set to load them. Running the event loop lets the layout settle, so that the cell positions
    // used for clicks are real ones.
    void SetUp() override
    {
        dlg.js_name = "预设";
        dlg.show();
        dlg.fdqry_dict_diagnose->SetRows(kFields, sampleRows());
        QCoreApplication::processEvents();
    }
    // The row counts within the filtered list, not within sampleRows. The rectangle is in viewport
    // coordinates, which is why clicks and wheel events go to the viewport and not to the grid
    // itself.
    QRect rowRect(int row) { return dlg.cxgrdbtblvwTasks->visualRect(dlg.fdqry_dict_diagnose->index(row, 1)); }
    void clickRow(int row) { QTest::mouseClick(dlg.cxgrdbtblvwTasks->viewport(), Qt::LeftButton, {}, rowRect(row).center()); }
    // Compares the whole result a caller reads. Three empty strings stand for no choice, and an
    // empty code with a preset name is a separate state that the tests tell apart.
    void expectChoice(const QString& code, const QString& name, const QString& id)
    {
        EXPECT_EQ(dlg.js_code, code);
        EXPECT_EQ(dlg.js_name, name);
        EXPECT_EQ(dlg.js_id, id);
    }

    // Declared before the dialog, so it is constructed first and destroyed last: the scripted
    // modal host is in place for as long as the dialog exists.
    TModalScript script;
    Tfrm_dict_retrieval_general dlg;
};

TEST_F(LookupDialog, TypingNarrowsTheListInCapitals)
{
    QTest::keyClicks(dlg.edt_js, "gm");
    EXPECT_EQ(dlg.edt_js->text(), "GM");
    EXPECT_EQ(shownIds(*dlg.fdqry_dict_diagnose), (QStringList{"id1", "id3", "id4", "id6"}));
    // Two keystrokes empty the two typed letters, and the list must then grow back from four rows
    // to all six.
    QTest::keyClick(dlg.edt_js, Qt::Key_Backspace);
    QTest::keyClick(dlg.edt_js, Qt::Key_Backspace);
    EXPECT_EQ(dlg.fdqry_dict_diagnose->rowCount(), 6);
}

TEST_F(LookupDialog, EscAfterAClickGivesAnEmptyResult)
{
    // Esc has to work from the filter and from the grid alike. The second pass reopens the same
    // dialog and relies on its rows still being there.
    for (QWidget* target : {static_cast<QWidget*>(dlg.edt_js), static_cast<QWidget*>(dlg.cxgrdbtblvwTasks)}) {
        dlg.show();
        clickRow(1);
        // A single click already fills the result while the dialog stays open. Without this check
        // the empty values after Esc would prove little, as the code and id start out empty.
        expectChoice("A01", "阿莫西林胶囊", "id2");
        EXPECT_TRUE(dlg.isVisible());
        QTest::keyClick(target, Qt::Key_Escape);
        expectChoice("", "", "");
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), mrCancel);
    }
}

TEST_F(LookupDialog, CloseGlyphKeepsTheLastRowTakenOrThePreset)
{
    dlg.btn_close->click();
    expectChoice("", "预设", "");   // no row taken: callers see no choice
    EXPECT_FALSE(dlg.isVisible());

    dlg.show();
    // Each click overwrites the one before, so the third row wins over the first. Unlike Esc, the
    // close button leaves that result in place.
    clickRow(0);
    clickRow(2);
    dlg.btn_close->click();
    expectChoice("X9", "葛明片", "id3");   // trimmed
    EXPECT_EQ(dlg.FieldValue("specification").toString(), "100片");
}

TEST_F(LookupDialog, DoubleClickAndEnterTakeTheRowAndClose)
{
    clickRow(3);   // the first click of the double click
    QTest::mouseDClick(dlg.cxgrdbtblvwTasks->viewport(), Qt::LeftButton, {}, rowRect(3).center());
    expectChoice("Q1", "青霉素", "id4");
    EXPECT_FALSE(dlg.isVisible());

    // The same dialog is opened again for the keyboard path. AMX leaves only id2, so the first row
    // of the list is known, and Enter has to be pressed twice: once to leave the filter and once
    // in the grid to take the row.
    dlg.show();
    QTest::keyClicks(dlg.edt_js, "AMX");
    QTest::keyClick(dlg.edt_js, Qt::Key_Return);   // to the list, on its first row
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.focusWidget(), dlg.cxgrdbtblvwTasks);
    QTest::keyClick(dlg.cxgrdbtblvwTasks, Qt::Key_Return);
    expectChoice("A01", "阿莫西林胶囊", "id2");
    EXPECT_FALSE(dlg.isVisible());
}

// With no row to take, Enter still closes the dialog and also wipes the preset name, where the
// close button would have kept it. Key_Enter is the keypad key; the test above uses Key_Return.
TEST_F(LookupDialog, EnterOnAnEmptyListReturnsEmptyValues)
{
    QTest::keyClicks(dlg.edt_js, "ZZZ");
    QTest::keyClick(dlg.edt_js, Qt::Key_Down);
    QTest::keyClick(dlg.cxgrdbtblvwTasks, Qt::Key_Enter);
    expectChoice("", "", "");
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(LookupDialog, WheelTakesTheFocusedRowAndStaysOpen)
{
    // The current row is id5 while the pointer will be over row 0, so the result shows that the
    // wheel takes the current row and not the one under the pointer.
    dlg.cxgrdbtblvwTasks->setCurrentIndex(dlg.fdqry_dict_diagnose->index(4, 0));
    const QPointF at = rowRect(0).center();
    // An angle delta of -120 is one notch of a common wheel, turned towards the user. The pixel
    // delta stays empty, as it does for a plain mouse wheel.
    QWheelEvent wheel(at, dlg.cxgrdbtblvwTasks->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(dlg.cxgrdbtblvwTasks->viewport(), &wheel);
    expectChoice("G", "感", "id5");
    EXPECT_TRUE(dlg.isVisible());
}

// A column appears only when its switch is on and both its caption and its field name are filled.
// The dialog widens by 120 for the third column and 240 for the fourth, so both together give 360,
// and a column that stays hidden adds nothing.
TEST(LookupColumns, ThirdAndFourthColumnsNeedSwitchHeaderAndField)
{
    const struct {
        bool on3;
        const char *cap3, *field3;
        bool on4;
        int grow;
        bool shown3, shown4;
    } cases[] = {
        {true, "规格", "specification", true, 360, true, true},
        {true, "规格", "specification", false, 120, true, false},
        {false, "规格", "specification", true, 240, false, true},
        {true, "", "specification", false, 0, false, false},
        {true, "规格", "", false, 0, false, false},
    };
    // Each case needs a fresh dialog, because the growth is measured from the width before the
    // first show.
    for (const auto& c : cases) {
        TModalScript script;
        Tfrm_dict_retrieval_general dlg;
        const int width0 = dlg.width();
        dlg.ts3_visble = c.on3;
        dlg.ts3_caption = c.cap3;
        dlg.ts3_FieldName = c.field3;
        dlg.ts4_visble = c.on4;
        dlg.ts4_caption = "药品厂商";
        // This field is not in kFields, so the fourth column's visibility must follow from its
        // settings and not from the data loaded.
        dlg.ts4_FieldName = "drug_manufacture";
        dlg.show();
        dlg.fdqry_dict_diagnose->SetRows(kFields, sampleRows());
        EXPECT_EQ(dlg.width() - width0, c.grow) << c.cap3 << c.field3;
        EXPECT_EQ(!dlg.cxgrdbtblvwTasks->isColumnHidden(2), c.shown3);
        EXPECT_EQ(!dlg.cxgrdbtblvwTasks->isColumnHidden(3), c.shown4);
        if (c.shown3) {
            EXPECT_EQ(dlg.fdqry_dict_diagnose->headerData(2, Qt::Horizontal).toString(), "规格");
            // Row 0 is id1, and the cell must hold the value of the field named in ts3_FieldName.
            // The column's width equals the growth expected for it above.
            EXPECT_EQ(dlg.fdqry_dict_diagnose->data(dlg.fdqry_dict_diagnose->index(0, 2)).toString(), "10g*9袋");
            EXPECT_EQ(dlg.cxgrdbtblvwTasks->columnWidth(2), 120);
        }
    }
}

// The dialog on a statement of the clinic database.
class LookupOnDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_MYSQL();
        db = std::make_unique<testenv::ClinicDataVisit>();
        ASSERT_TRUE(db->ok()) << db->error();
        // Row i6 would match GM by code but is not usable, so it must be kept out by the
        // statement. The cost name of i5 passes two levels of escaping: four backslashes here
        // become two in the SQL text and one in the table, which gives O'Brien\x.
        ASSERT_TRUE(db->database().runScript(
            "CREATE TABLE lookup_items (item_id varchar(64) NOT NULL PRIMARY KEY, item_code varchar(32), "
            "item_name varchar(64), py_code varchar(32), wb_code varchar(32), item_unit varchar(16), "
            "cost_name varchar(64), is_usable int) DEFAULT CHARSET=utf8mb4;\n"
            "INSERT INTO lookup_items VALUES "
            "('i1','GM01','感冒清热颗粒','GMQRKL','DJIRO','袋','药费',1),"
            "('i2','X02','血常规','XCG','TIF','次','检验费',1),"
            "('i3','Y03','葛根汤','GGT','AST','剂','药费',1),"
            "('i4','Z04','针灸','ZJ','QQ','次','治疗费',1),"
            "('i5','Q05','清洁','QJ','IGM','次','O''Brien\\\\x',1),"
            "('i6','GM06','停用项目','TYXM','WEAA','次','药费',0);\n"));
    }
    std::unique_ptr<testenv::ClinicDataVisit> db;
    TModalScript script;
    // The aliases give the columns the names the dialog searches and returns. The other two
    // columns keep their own names and are reached through FieldValue or Value. The text ends
    // inside the where clause, so a test can append a further condition.
    const QString sql = "select item_id as js_id, item_code as js_code, item_name as js_name, py_code as py, "
                        "wb_code as wb, item_unit, cost_name from lookup_items where is_usable = 1";
};

// Here opening the dialog runs the statement and loads the five usable rows. GM then leaves i1, by
// code and pinyin, and i5, whose Wubi code IGM contains it.
TEST_F(LookupOnDatabase, TypingGMNarrowsTheStatementsRows)
{
    Tfrm_dict_retrieval_general dlg;
    dlg.lbl_title->setText("收费项目查询");
    dlg.dict_sqlstr = sql;
    dlg.show();
    EXPECT_EQ(dlg.lbl_title->text(), "收费项目查询");
    EXPECT_EQ(dlg.fdqry_dict_diagnose->rowCount(), 5);
    EXPECT_EQ(dlg.focusWidget(), dlg.edt_js);
    QTest::keyClicks(dlg.edt_js, "gm");
    EXPECT_EQ(shownIds(*dlg.fdqry_dict_diagnose), (QStringList{"i1", "i5"}));
    // The first Down only moves from the filter to the first row of the grid; the second one
    // reaches i5.
    QTest::keyClick(dlg.edt_js, Qt::Key_Down);
    QTest::keyClick(dlg.cxgrdbtblvwTasks, Qt::Key_Down);
    QTest::keyClick(dlg.cxgrdbtblvwTasks, Qt::Key_Return);
    EXPECT_EQ(dlg.js_code, "Q05");
    EXPECT_EQ(dlg.js_id, "i5");
    EXPECT_EQ(dlg.FieldValue("item_unit").toString(), "次");   // further columns of the chosen row
}

TEST_F(LookupOnDatabase, BoundValueWithQuoteAndBackslashFindsItsRow)
{
    Tfrm_dict_retrieval_general dlg;
    dlg.dict_sqlstr = sql + " and cost_name = ?";
    // The C++ literal holds one backslash, the same text as stored for i5. The value is bound to
    // the question mark, so neither the quote nor the backslash needs SQL escaping.
    dlg.dict_params = {QString("O'Brien\\x")};
    dlg.show();
    ASSERT_EQ(shownIds(*dlg.fdqry_dict_diagnose), QStringList{"i5"});
    EXPECT_EQ(dlg.fdqry_dict_diagnose->Value(0, "cost_name").toString(), "O'Brien\\x");
}

TEST_F(LookupOnDatabase, AFailingStatementShowsAnEmptyListAndIsLogged)
{
    // The logger has to exist before the dialog is shown, because the statement runs, fails and is
    // logged during show.
    testenv::CaptureLogger log;
    Tfrm_dict_retrieval_general dlg;
    dlg.dict_sqlstr = "select js_id from no_such_table";
    dlg.show();
    EXPECT_EQ(dlg.fdqry_dict_diagnose->rowCount(), 0);
    EXPECT_EQ(log.count("Tfrm_dict_retrieval_general FormShow "), 1);
    // The first Return moves to the empty grid and the second one confirms there; neither may
    // produce a code.
    QTest::keyClick(dlg.edt_js, Qt::Key_Return);
    QTest::keyClick(dlg.cxgrdbtblvwTasks, Qt::Key_Return);
    EXPECT_TRUE(dlg.js_code.isEmpty());
}

} // namespace
