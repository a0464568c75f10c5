// The lookup panel of the partition editors over real dictionary rows: what
// a typed text leaves, where the panel sits, and how a row is picked.
#include "FeeFixture.h"
#include "uDictSearchPanel.h"
#include "ufrmFeeItemModify.h"
#include "ufrm_dict_retrieval_general.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QToolButton>

using feetest::FeeDbTest;
using FeeItemLookup = FeeDbTest;

namespace {

QStringList shownNames(TDictSearchPanel* p)
{
    QStringList out;
    for (int r = 0; r < p->fdqry1->rowCount(); ++r)
        out << p->fdqry1->Value(r, QStringLiteral("dict_name")).toString();
    return out;
}

} // namespace

TEST_F(FeeItemLookup, TypedTextsAgainstTheRowsLeft)
{
    TfrmAccessoryExaminationModify d;
    showActive(&d);
    TDictSearchPanel* p = d.pnl_search;
    QTest::mouseClick(d.edt_inspection_area, Qt::LeftButton);
    ASSERT_TRUE(p->isVisible());
    EXPECT_TRUE(p->edt1->hasFocus());
    const struct {
        const char* typed;
        QStringList names;
    } cases[] = {
        // The usable areas of the platform and the institution, by sort;
        // another institution's 足部 is not offered.
        {"", {"头部", "胸部", "腹部", "百分比部位", "O'Neil区"}},
        {"0", {"头部", "胸部", "腹部", "O'Neil区"}},   // a code fragment
        {"xb", {"胸部"}},                               // pinyin initials, typed in lower case
        {"eu", {"胸部", "腹部"}},                       // Wubi initials
        {"部", {"头部", "胸部", "腹部", "百分比部位"}},   // Chinese
        {"%", {"百分比部位"}},                           // taken literally
        {"'", {"O'Neil区"}},
        {"' OR '1'='1", {}},
    };
    for (const auto& c : cases) {
        p->edt1->clear();
        const QString typed = QString::fromUtf8(c.typed);
        bool ascii = true;
        for (QChar ch : typed)
            ascii = ascii && ch.unicode() < 128;
        if (ascii)
            QTest::keyClicks(p->edt1, typed);
        else
            p->edt1->setText(typed);   // keys of the test library type Latin-1 only
        EXPECT_EQ(p->edt1->text(), typed.toUpper()) << c.typed;   // the search line is upper case
        EXPECT_EQ(shownNames(p), c.names) << c.typed;
    }
    EXPECT_EQ(p->edt1->maxLength(), 32);

    // The unit's panel: the platform's and the institution's usable units.
    QTest::mouseClick(d.edt_unit, Qt::LeftButton);
    EXPECT_EQ(shownNames(p), (QStringList{"次", "项"}));
    EXPECT_TRUE(p->edt1->text().isEmpty());
}

TEST_F(FeeItemLookup, ThePanelSitsOverItsEditAndPicks)
{
    TfrmOtherExpensesModify d;
    showActive(&d);
    TDictSearchPanel* p = d.pnl_search;

    // Over the edit, as wide as it, down to 10 pixels above the dialog's bottom.
    d.btn_costname->click();
    ASSERT_TRUE(p->isVisible());
    const QPoint at = d.edt_costname->mapTo(&d, QPoint(0, 0));
    EXPECT_EQ(p->geometry(), QRect(at, QSize(d.edt_costname->width(), d.height() - at.y() - 10)));
    EXPECT_EQ(p->cxgrdbtblvw2->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("字典名称"));
    // The other fees' cost types: none of the drug, lab or examination ones.
    EXPECT_EQ(shownNames(p), (QStringList{"治疗费", "材料费", "无"}));

    // A click picks.
    p->edt1->setText(QStringLiteral("CLF"));
    QTest::mouseClick(p->cxgrdbtblvw2->viewport(), Qt::LeftButton, {},
                      p->cxgrdbtblvw2->visualRect(p->fdqry1->index(0, 0)).center());
    EXPECT_FALSE(p->isVisible());
    EXPECT_EQ(d.edt_costname->text(), QStringLiteral("材料费"));
    EXPECT_EQ(d.dict_code, QStringLiteral("07"));
    EXPECT_EQ(d.dict_name, QStringLiteral("材料费"));
    EXPECT_EQ(QApplication::focusWidget(), d.edt_costname);

    // Enter in the grid picks; other keys go back to the search line, which
    // Backspace only edits.
    QTest::mouseClick(d.edt_unit, Qt::LeftButton);
    ASSERT_TRUE(p->isVisible());
    EXPECT_EQ(p->geometry().topLeft(), d.edt_unit->mapTo(&d, QPoint(0, 0)));
    QTest::keyClicks(p->edt1, "xy");
    QTest::keyClick(p->edt1, Qt::Key_Backspace);
    EXPECT_EQ(p->edt1->text(), QStringLiteral("X"));
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(shownNames(p), QStringList{"项"});
    p->edt1->clear();
    QTest::keyClick(p->edt1, Qt::Key_Down);
    ASSERT_TRUE(p->cxgrdbtblvw2->hasFocus());
    QTest::keyClick(p->cxgrdbtblvw2, Qt::Key_Down);
    QTest::keyClick(p->cxgrdbtblvw2, Qt::Key_A);
    EXPECT_TRUE(p->edt1->hasFocus());
    QTest::keyClick(p->edt1, Qt::Key_Down);
    QTest::keyClick(p->cxgrdbtblvw2, Qt::Key_Down);
    QTest::keyClick(p->cxgrdbtblvw2, Qt::Key_Return);
    EXPECT_FALSE(p->isVisible());
    EXPECT_EQ(d.edt_unit->text(), QStringLiteral("项"));
    EXPECT_EQ(d.dict_code, QStringLiteral("02"));

    // A click on the dialog's background hides it.
    QTest::mouseClick(d.edt_unit, Qt::LeftButton);
    ASSERT_TRUE(p->isVisible());
    QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(5, d.height() - 5));
    EXPECT_FALSE(p->isVisible());
    EXPECT_EQ(d.edt_unit->text(), QStringLiteral("项"));

    // The examination editor's cost type is fixed: a click opens nothing.
    TfrmAccessoryExaminationModify exam;
    showActive(&exam);
    QTest::mouseClick(exam.edt_costname, Qt::LeftButton);
    EXPECT_FALSE(exam.pnl_search->isVisible());
}
