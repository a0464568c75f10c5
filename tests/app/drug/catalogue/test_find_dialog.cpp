// The library's search dialog: when it asks the platform, how it pages,
// what a pick returns, and closing it while a request is awaited.
#include "CatalogueTestEnv.h"

#include "uInputIdleWatch.h"
#include "ufrmFindDrug.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace cattest;

namespace {

// Runs the library search dialog against the simulator with a clock that the tests move by hand.
// The fixture stops the dialog's own input timer, so a search starts when type() or a test calls
// CheckInput, after `now` has moved past the last touch of the box. The tests then compare the
// requests received with the result table, the page dictionary and the id picked. A search awaits
// its reply with the event loop running, which lets a timer close the dialog in the middle of it.
class FindDialog : public CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        dlg = new TFindDrugForm;
        dlg->FIdle->Clock = [this] { return now; };
        // The rest must start on the replaced clock, or CheckInput would compare `now` with a time
        // from another clock.
        dlg->FIdle->Touch();
        dlg->show();
        dlg->tmrCheckInput->stop();   // ticks are driven by the test
    }
    void TearDown() override
    {
        // The pointer is null if a test has already deleted the dialog, and the delete then does
        // nothing. The dialog goes before the base teardown because its destruction still writes
        // to the log.
        delete dlg.data();
        CatalogueTest::TearDown();
    }
    // Types the text and lets the user rest for idleMs.
    void type(const QString& text, int idleMs = 600)
    {
        // A search disables the box for a second of real time, which the tests do not wait for.
        dlg->edt_search->setEnabled(true);
        dlg->edt_search->setText(text);
        dlg->FIdle->Touch();
        now += idleMs;
        dlg->CheckInput();
    }
    // Making the last row current is what asks for the next page.
    void toLastRow() { dlg->cxgrdbtblvw1->setCurrentIndex(dlg->FResult->index(dlg->FResult->rowCount() - 1, 2)); }
    int requests() { return libraryBodies().size(); }

    qint64 now = 100000;
    QPointer<TFindDrugForm> dlg;
};

} // namespace

TEST_F(FindDialog, ASearchNeedsAPauseTwoCharactersAndANewText)
{
    setLibrary(library(20, QStringLiteral("头孢"), 1));
    type("头");
    type("   ");
    type(" 孢");   // two characters, one of them blank: searched
    // Just the third text was sent: one character is too short, and three blanks count as no text
    // despite their length.
    EXPECT_EQ(requests(), 1);
    type("头孢", 500);   // not more than 500 ms of rest
    EXPECT_EQ(requests(), 1);
    // 500 + 1 = 501 ms of rest, the first value over the limit.
    now += 1;
    dlg->CheckInput();
    EXPECT_EQ(requests(), 2);
    // 20 matches in pages of 16: 16 rows now, 4 left for page 2.
    EXPECT_EQ(dlg->FResult->rowCount(), 16);
    EXPECT_EQ(dlg->totalPageCount, 2);
    EXPECT_EQ(dlg->PageDict->size(), 16u);
    EXPECT_EQ(dlg->EmptyText(), "<没有任何数据>");
    EXPECT_FALSE(dlg->edt_search->isEnabled());   // for a second after a search
    EXPECT_EQ(log->count("输入值=头孢"), 1);
    EXPECT_EQ(log->count("搜索值=头孢"), 1);
    // The same text again: nothing sent.
    type("头孢");
    EXPECT_EQ(requests(), 2);
    // One character again empties the table.
    type("头");
    EXPECT_EQ(dlg->FResult->rowCount(), 0);
    EXPECT_EQ(requests(), 2);
    // The specification as shown.
    type("头孢1");
    // The record itself holds a backslash before the slash; the table shows the text without it.
    EXPECT_EQ(dlg->FResult->item(0, 6)->text(), "0.25g/粒");
}

TEST_F(FindDialog, PagingStopsAtTheLastPageAndAnEmptyPageKeepsTheCount)
{
    setLibrary(library(20, QStringLiteral("头孢"), 1));
    type("头孢");
    toLastRow();
    EXPECT_EQ(requests(), 2);
    EXPECT_EQ(dlg->pageCount, 2);
    EXPECT_EQ(dlg->FResult->rowCount(), 20);
    EXPECT_EQ(dlg->PageDict->size(), 20u);
    EXPECT_TRUE(libraryBodies().last().endsWith(R"("page":2})"));
    EXPECT_TRUE(dlg->cxgrdbtblvw1->isEnabled());
    toLastRow();
    // Page 2 of 2 is loaded, so a direct call must send nothing either.
    dlg->FetchNextPage();
    EXPECT_EQ(requests(), 2);

    // A platform that announces more pages than it has.
    setLibrary(library(16, QStringLiteral("青霉素"), 100));
    // The first request still gets the library's 16 records; the reply without rows meets the one
    // after it.
    ASSERT_TRUE(sim().setSwitch("/sys/drug/list", QJsonObject{{"skip", 1},
        {"reply", QJsonObject{{"code", "0"}, {"data", QJsonObject{{"totalPage", 5}, {"list", QJsonArray()}}}}}}));
    type("青霉素");
    ASSERT_EQ(dlg->FResult->rowCount(), 16);
    ASSERT_EQ(dlg->totalPageCount, 1);
    // 16 records fill one page, so the count is raised by hand to let the dialog ask for page 2.
    dlg->totalPageCount = 5;
    toLastRow();
    EXPECT_EQ(requests(), 4);
    // The page number moves on with rows received, not with the request.
    EXPECT_EQ(dlg->pageCount, 1);
    EXPECT_EQ(dlg->FResult->rowCount(), 16);
    EXPECT_EQ(dlg->cxgrdbtblvw1->currentIndex().row(), 15);
}

TEST_F(FindDialog, KeysPickOrLeave)
{
    // The fraction of an id is dropped: 13.9 is picked as "13" and stored under key 13.
    setLibrary(QJsonArray{libraryDrug(12.0, "头孢甲"), libraryDrug(13.9, "头孢乙")});
    type("头孢");
    ASSERT_EQ(dlg->FResult->rowCount(), 2);
    // The search has just disabled the box, and a disabled widget takes no keys.
    dlg->edt_search->setEnabled(true);
    QTest::keyClick(dlg->edt_search, Qt::Key_Down);
    EXPECT_EQ(dlg->cxgrdbtblvw1->currentIndex().row(), 0);
    QTest::keyClick(dlg->cxgrdbtblvw1, Qt::Key_Return);
    EXPECT_EQ(dlg->drugId, "12");
    EXPECT_EQ(dlg->result(), QDialog::Accepted);

    dlg->show();
    dlg->cxgrdbtblvw1->setCurrentIndex(dlg->FResult->index(1, 2));
    QTest::keyClick(dlg->cxgrdbtblvw1, Qt::Key_Return);
    EXPECT_EQ(dlg->drugId, "13");
    ASSERT_TRUE(dlg->PageDict->count(13));

    for (QWidget* w : {static_cast<QWidget*>(dlg->edt_search), static_cast<QWidget*>(dlg->cxgrdbtblvw1)}) {
        dlg->show();
        dlg->edt_search->setEnabled(true);
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_EQ(dlg->drugId, "");
        EXPECT_FALSE(dlg->isVisible());
    }
}

TEST_F(FindDialog, ClosingDuringARequestEndsIt)
{
    setLibrary(library(3, QStringLiteral("头孢"), 1));
    ASSERT_TRUE(sim().setSwitch("/sys/drug/list", QJsonObject{{"delayMs", 5000}}));
    // This fires while type() below is still waiting for the reply, which is held back for 5 s.
    QTimer::singleShot(300, dlg, [this] { dlg->CloseForm(); });
    QElapsedTimer t;
    t.start();
    type("头孢");
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(dlg->PageDict);
    EXPECT_EQ(dlg->FResult->rowCount(), 0);
    EXPECT_EQ(dlg->drugId, "");
    // Nothing wakes the closed dialog later.
    QTest::qWait(1200);
    EXPECT_FALSE(dlg->tmrCheckInput->isActive());
    // Deleted here so that the log line of the destruction can be counted.
    delete dlg.data();
    EXPECT_EQ(log->count("TFindDrugForm.FormDestroy FreeAndNil(FDrugController)"), 1);
}
