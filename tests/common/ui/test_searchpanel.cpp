// The drop-down search panel over real rows: a dictionary of tb_dict_basics
// and the regions of the database script.
#include "TestDb.h"
#include "uDictSearchPanel.h"
#include "ufrm_dict_retrieval_general.h"

#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A form with the controls a panel serves.
class THostForm : public QWidget {
public:
    THostForm()
    {
        resize(400, 600);
        auto* l = new QVBoxLayout(this);
        // The object names matter: a panel is opened with the name of its control and finds the
        // control by it, so a renamed edit could no longer be served.
        for (const char* name : {"edt_nation", "edt_region1", "edt_native_place", "edt_bottom"}) {
            auto* e = new QLineEdit(this);
            e->setObjectName(QString::fromLatin1(name));
            l->addWidget(e);
        }
        l->addStretch(1);
        // This edit has no name and sits below the stretch, at the foot of the form and away from
        // the served controls.
        l->addWidget(new QLineEdit(this));
        // The panel is a child of the form but not part of its layout, so it can be placed freely
        // over the other controls. The form deletes it along with the edits.
        pnl_search = new TDictSearchPanel(this);
    }
    // Returns null when no edit has that name, and the callers use the result unchecked, so a name
    // must be one of those created in the constructor.
    QLineEdit* edit(const char* name) { return findChild<QLineEdit*>(QString::fromLatin1(name)); }
    TDictSearchPanel* pnl_search;
};

// The aliases give region columns the names of a dictionary row, which lets one panel filter and
// return both kinds. The level is bound by the caller.
const QString kProvinces = QStringLiteral(
    "SELECT region_id AS dict_id, region_name AS dict_name, region_code AS dict_code, py_code, wb_code "
    "FROM tb_dict_region WHERE region_level = ? ORDER BY region_code");
// Here the name is the full address with its own pinyin and Wubi columns, so a search can span the
// city and the district at once.
const QString kAllRegions = QStringLiteral(
    "SELECT region_id AS dict_id, region_addr AS dict_name, region_code AS dict_code, addr_pycode AS py_code, "
    "addr_wbcode AS wb_code FROM tb_dict_region");

class SearchPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_MYSQL();
        db = std::make_unique<testenv::ClinicDataVisit>();
        ASSERT_TRUE(db->ok()) << db->error();
        // The rows cover one edge each. 回族 has a higher code than 蒙古族 but a lower sort number, so
        // the order shows which of the two is used. 壮族 would come first by its sort number if
        // unusable rows were listed, and 未婚 belongs to another dictionary. The four backslashes
        // end up as one in the table.
        exec(QStringLiteral(
            "INSERT INTO tb_dict_basics (dict_id, dict_type, dict_code, dict_name, py_code, wb_code, is_usable, sort) VALUES "
            "('n1', 'GB/T3304', '01', '汉族', 'HZ', 'IYT', 1, 1), "
            "('n3', 'GB/T3304', '03', '回族', 'HZ', 'LYT', 1, 2), "
            "('n2', 'GB/T3304', '02', '蒙古族', 'MGZ', 'ADY', 1, 3), "
            "('n4', 'GB/T3304', '10', '其他', 'QT', 'ADW', 1, 4), "
            "('n5', 'GB/T3304', 'A_B', 'O''Brien', 'OB', 'OB', 1, 5), "
            "('n6', 'GB/T3304', '5%', '百分之五', 'BFZW', 'DWPG', 1, 6), "
            "('n7', 'GB/T3304', '99', '反斜\\\\杠', 'FXG', 'RWS', 1, 7), "
            "('n8', 'GB/T3304', '08', '壮族', 'ZZ', 'UYT', 0, 0), "
            "('m1', 'GB/T2261.2', '10', '未婚', 'WH', 'FV', 1, 1)"));
        form = std::make_unique<THostForm>();
        form->show();
        form->activateWindow();
        // Keyboard focus exists only in an active window, so without this wait the hasFocus checks
        // could fail at random.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        panel = form->pnl_search;
    }
    void TearDown() override
    {
        // The form goes first, so the panel and its list are gone before the connection they were
        // loaded through.
        form.reset();
        db.reset();
    }
    // Returns nothing because a fatal GoogleTest assertion can only be used in a void function.
    void exec(const QString& sql)
    {
        QSqlQuery q(db->dv()->GetFnConnection());
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }
    // Goes through the filtered row count, so the result is what the user would see, in the same
    // order.
    QStringList shownNames() const
    {
        QStringList out;
        for (int r = 0; r < panel->fdqry1->rowCount(); ++r)
            out << panel->fdqry1->Value(r, QStringLiteral("dict_name")).toString();
        return out;
    }
    QRect rowRect(int row) { return panel->cxgrdbtblvw2->visualRect(panel->fdqry1->index(row, 0)); }

    std::unique_ptr<testenv::ClinicDataVisit> db;
    std::unique_ptr<THostForm> form;
    TDictSearchPanel* panel = nullptr;
};

TEST_F(SearchPanel, TypedTextAgainstTheRowsLeft)
{
    struct Case {
        const char* typed;
        QStringList names;
    };
    const QStringList all{"汉族", "回族", "蒙古族", "其他", "O'Brien", "百分之五", "反斜\\杠"};
    const Case dictCases[] = {
        {"", all},                                   // usable rows by sort; 壮族 is not usable
        {"hz", {"汉族", "回族"}},                     // pinyin initials, typed in lower case
        {" HZ ", {"汉族", "回族"}},                   // trimmed
        {"ad", {"蒙古族", "其他"}},                   // Wubi initials
        {"0", {"汉族", "回族", "蒙古族", "其他"}},      // a code fragment
        {"族", {"汉族", "回族", "蒙古族"}},            // Chinese
        {"%", {"百分之五"}},                          // literal, not "any text"
        {"_", {"O'Brien"}},                          // literal, not "any character"
        {"'", {"O'Brien"}},
        {"\\", {"反斜\\杠"}},
        {"%族", {}},
        {"x' OR '1'='1", {}},
        {"未婚", {}},                                 // another dictionary
    };
    panel->ShowDictPanel(QStringLiteral("edt_nation"), QStringLiteral("GB/T3304"));
    ASSERT_TRUE(panel->isVisible());
    // The panel stays open and only the text changes, so each case filters all loaded rows anew.
    // The first case sets an empty text on an empty edit and thus checks the list as it was
    // opened.
    for (const Case& c : dictCases) {
        panel->edt1->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(shownNames(), c.names) << c.typed;
    }

    const Case regionCases[] = {
        {"bj", {"北京市"}},
        {"44", {"广东省"}},
        {"东", {"山东省", "广东省"}},
        {"%", {}},
        {"'", {}},
    };
    // The value 1 is bound to the region level in kProvinces. The panel is still open on the
    // dictionary when this call replaces its list and clears the last text typed.
    panel->ShowSqlPanel(QStringLiteral("edt_region1"), kProvinces, {1});
    EXPECT_TRUE(panel->edt1->text().isEmpty());   // a new list starts unfiltered
    // LoadedRowCount is the number of rows fetched, whatever the filter leaves of them.
    EXPECT_EQ(panel->fdqry1->LoadedRowCount(), 31);   // the provinces of the package
    for (const Case& c : regionCases) {
        panel->edt1->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(shownNames(), c.names) << c.typed;
    }

    // The same district is found by its code and by the pinyin initials of its whole address,
    // where bjsdc runs from the city's name into the district's.
    panel->ShowSqlPanel(QStringLiteral("edt_native_place"), kAllRegions);
    panel->edt1->setText(QStringLiteral("110101"));
    EXPECT_EQ(shownNames(), QStringList{"北京市东城区"});
    panel->edt1->setText(QStringLiteral("bjsdc"));
    EXPECT_EQ(shownNames(), QStringList{"北京市东城区"});
}

TEST_F(SearchPanel, OpensUnderItsControlWithinTheForm)
{
    QLineEdit* nation = form->edit("edt_nation");
    panel->ShowDictPanel(QStringLiteral("edt_nation"), QStringLiteral("GB/T3304"));
    // The panel starts at the lower edge of its control, takes its width and is 300 high while
    // there is room for it.
    EXPECT_EQ(panel->geometry(), QRect(nation->mapTo(form.get(), QPoint(0, nation->height())),
                                       QSize(nation->width(), 300)));
    EXPECT_EQ(panel->edt2->text(), QStringLiteral("edt_nation"));
    EXPECT_TRUE(panel->edt1->hasFocus());

    // Near the bottom the panel ends 10 pixels above the form's edge.
    QLineEdit* bottom = form->edit("edt_bottom");
    // Leaves about 120 pixels below the control, too few for the full 300, so the panel should
    // shrink to about 110.
    form->resize(400, bottom->mapTo(form.get(), QPoint(0, bottom->height())).y() + 120);
    QCoreApplication::processEvents();
    panel->ShowDictPanel(QStringLiteral("edt_bottom"), QStringLiteral("GB/T3304"));
    // Read again after the resize, because the layout may have moved the control.
    const int top = bottom->mapTo(form.get(), QPoint(0, bottom->height())).y();
    EXPECT_EQ(panel->geometry().top(), top);
    EXPECT_EQ(panel->geometry().height(), form->height() - top - 10);
}

TEST_F(SearchPanel, KeysMoveBetweenFilterAndGridAndEnterChooses)
{
    QLineEdit* nation = form->edit("edt_nation");
    QStringList chosen;
    // The signal comes before the control is written: the handler already sees the chosen row
    // through CurrentValue, while the edit still holds its old text. A form can thus compare the
    // two or react to the change.
    QObject::connect(panel, &TDictSearchPanel::RowChosen, [&](const QString& control) {
        // The form's own reaction sees the row and the control's previous text.
        chosen << control + QLatin1Char('|') + panel->CurrentValue(QStringLiteral("dict_id")).toString() +
                      QLatin1Char('|') + nation->text();
    });
    nation->setText(QStringLiteral("旧值"));
    panel->ShowDictPanel(QStringLiteral("edt_nation"), QStringLiteral("GB/T3304"));
    QTest::keyClicks(panel->edt1, "hz");
    // hz leaves 汉族 in row 0 and 回族 in row 1. Down enters the grid on row 0 and the next Down
    // reaches row 1. The detour through the filter keeps both the text and that row, so Return
    // finally takes n3.
    QTest::keyClick(panel->edt1, Qt::Key_Down);
    EXPECT_TRUE(panel->cxgrdbtblvw2->hasFocus());
    QTest::keyClick(panel->cxgrdbtblvw2, Qt::Key_Down);
    EXPECT_EQ(panel->cxgrdbtblvw2->currentIndex().row(), 1);
    QTest::keyClick(panel->cxgrdbtblvw2, Qt::Key_A);   // any other key: back to the filter
    EXPECT_TRUE(panel->edt1->hasFocus());
    EXPECT_EQ(panel->edt1->text(), QStringLiteral("hz"));
    QTest::keyClick(panel->edt1, Qt::Key_Up);
    EXPECT_TRUE(panel->cxgrdbtblvw2->hasFocus());
    QTest::keyClick(panel->cxgrdbtblvw2, Qt::Key_Return);

    EXPECT_EQ(chosen, QStringList{"edt_nation|n3|旧值"});
    EXPECT_EQ(panel->dict_code, QStringLiteral("03"));
    EXPECT_EQ(panel->dict_name, QStringLiteral("回族"));
    EXPECT_EQ(nation->text(), QStringLiteral("回族"));
    EXPECT_TRUE(nation->hasFocus());
    EXPECT_FALSE(panel->isVisible());

    // Enter in the filter takes the first row left.
    panel->ShowDictPanel(QStringLiteral("edt_nation"), QStringLiteral("GB/T3304"));
    QTest::keyClicks(panel->edt1, "mgz");
    QTest::keyClick(panel->edt1, Qt::Key_Enter);
    EXPECT_EQ(nation->text(), QStringLiteral("蒙古族"));
    EXPECT_EQ(panel->dict_code, QStringLiteral("02"));
    EXPECT_FALSE(panel->isVisible());

    // With nothing left, Enter takes nothing.
    panel->ShowDictPanel(QStringLiteral("edt_nation"), QStringLiteral("GB/T3304"));
    QTest::keyClicks(panel->edt1, "zzz");
    QTest::keyClick(panel->edt1, Qt::Key_Return);
    EXPECT_EQ(nation->text(), QStringLiteral("蒙古族"));
    // The panel also stays open, so the user can correct the text.
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(SearchPanel, AClickChooses)
{
    QLineEdit* region = form->edit("edt_region1");
    panel->ShowSqlPanel(QStringLiteral("edt_region1"), kProvinces, {1});
    panel->edt1->setText(QStringLiteral("东"));
    // 东 leaves 山东省 and 广东省 in the order of their codes, so row 1 is the second. One click takes
    // the row and closes the panel, whereas the lookup dialog stays open after a single click.
    QTest::mouseClick(panel->cxgrdbtblvw2->viewport(), Qt::LeftButton, {}, rowRect(1).center());
    EXPECT_EQ(region->text(), QStringLiteral("广东省"));
    EXPECT_EQ(panel->dict_code, QStringLiteral("44"));
    EXPECT_TRUE(region->hasFocus());
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(SearchPanel, BackspaceEmptiesAndFocusesTheControl)
{
    QLineEdit* nation = form->edit("edt_nation");
    panel->ShowDictPanel(QStringLiteral("edt_nation"), QStringLiteral("GB/T3304"));
    // Return on the unfiltered list takes its first row. This gives dict_code and dict_name
    // values, so that finding them empty later means something.
    QTest::keyClick(panel->edt1, Qt::Key_Return);
    ASSERT_EQ(nation->text(), QStringLiteral("汉族"));

    // Both keys clear the control and close the panel even though the filter holds a letter; they
    // do not edit the filter. The control is filled again in each pass because the pass before
    // emptied it.
    for (Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete}) {
        nation->setText(QStringLiteral("汉族"));
        panel->ShowDictPanel(QStringLiteral("edt_nation"), QStringLiteral("GB/T3304"));
        QTest::keyClicks(panel->edt1, "h");
        QTest::keyClick(panel->edt1, key);
        EXPECT_TRUE(nation->text().isEmpty()) << key;
        EXPECT_TRUE(panel->dict_code.isEmpty()) << key;
        EXPECT_TRUE(panel->dict_name.isEmpty()) << key;
        EXPECT_TRUE(nation->hasFocus()) << key;
        EXPECT_FALSE(panel->isVisible()) << key;
    }
}

// Moving from the filter to the grid also shifts the focus, so the panel must tell its own
// children from the other controls of the form and hide only for the latter.
TEST_F(SearchPanel, LeavingThePanelHidesIt)
{
    panel->ShowDictPanel(QStringLiteral("edt_nation"), QStringLiteral("GB/T3304"));
    QTest::keyClick(panel->edt1, Qt::Key_Down);
    EXPECT_TRUE(panel->isVisible());   // the grid belongs to the panel
    form->edit("edt_region1")->setFocus();
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(SearchPanel, AFailedStatementLeavesAnEmptyList)
{
    testenv::CaptureLogger log;
    panel->ShowSqlPanel(QStringLiteral("edt_region1"), QStringLiteral("SELECT no_such FROM tb_dict_region"));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->fdqry1->rowCount(), 0);
    // With no row loaded, Return must leave the control as it was, which here is empty.
    QTest::keyClick(panel->edt1, Qt::Key_Return);
    EXPECT_TRUE(form->edit("edt_region1")->text().isEmpty());
}

} // namespace
