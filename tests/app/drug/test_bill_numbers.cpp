// Stock-bill and stock-take numbers: prefix, the server's year and a counter
// that never restarts, drawn atomically; a taken number is skipped; a
// counter that cannot be drawn gives nothing and writes nothing. The bill
// type names and codes.
#include "DrugFixture.h"

#include "PssCommFun.h"

#include <QSet>
#include <QThread>

using namespace drugtest;



// Rows seeded through these helpers go in over the admin connection and leave no trace in
// tb_data_sync, so the tests can count journal rows and know that they come from the draws alone.
class BillNumbersTest : public DrugDbTest {
protected:
    // The value is stored as text, which lets a test seed a counter that is not a number, such as
    // 'abc'. It stands for the last number drawn: 12 makes the next draw 13.
    void counter(const QString& code, const QString& value)
    {
        adminExec(QStringLiteral("INSERT INTO tb_sys_param (param_code, param_name, param_value, create_time) "
                                 "VALUES ('%1', '%1', '%2', '2020-01-01 00:00:00')").arg(code, value));
    }
    QString value(const QString& code) { return stored("tb_sys_param", "param_value", "param_code", code); }
    // Asks the database, not the test machine, because the numbers carry the server's year and the
    // two clocks may differ.
    QString serverYear() { return scalar(QStringLiteral("SELECT YEAR(NOW())")).toString(); }
    // Moves the clock of the work connection's session.
    void setServerTime(const QString& t)
    {
        // SET timestamp changes NOW() for this one session and holds it at that moment, so it must
        // run on the connection the draws use. The admin connection keeps the real time.
        QSqlQuery q(DataVisit()->GetFnConnection());
        ASSERT_TRUE(q.exec(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('%1')").arg(t))) << q.lastError().text().toStdString();
    }
    void addBill(const QString& no)
    {
        adminExec(QStringLiteral("INSERT INTO tb_pss_bills (bills_id, bills_no) VALUES (UUID(), '%1')").arg(no));
    }
};

TEST_F(BillNumbersTest, CounterYearAndPadding)
{
    counter(QStringLiteral("CGRK"), QStringLiteral("0"));
    // Four digits are a minimum width, not a limit: the draw after 9999 gives 10000 and does not
    // wrap or get cut.
    counter(QStringLiteral("XSCK"), QStringLiteral("9999"));
    counter(QStringLiteral("PD"), QStringLiteral("12"));
    const QString y = serverYear();
    EXPECT_EQ(GetBillsNo(QStringLiteral("CGRK")), (QStringLiteral("CGRK") + y + QStringLiteral("0001")));
    EXPECT_EQ(value(QStringLiteral("CGRK")), "1");
    EXPECT_EQ(GetBillsNo(QStringLiteral("CGRK")), (QStringLiteral("CGRK") + y + QStringLiteral("0002")));
    EXPECT_EQ(GetBillsNo(QStringLiteral("XSCK")), (QStringLiteral("XSCK") + y + QStringLiteral("10000")));
    EXPECT_EQ(GetCheckBillsNo(QStringLiteral("PD")), (QStringLiteral("PD") + y + QStringLiteral("0013")));
    // Each draw is one journal row that sets the value.
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 4);
    // The journal holds the resulting value, 13, and not an increment, so a replay ends on the
    // same counter. The text is compared only up to update_time, whose value changes from run to
    // run.
    EXPECT_TRUE(lastJournal().startsWith(QStringLiteral("UPDATE tb_sys_param SET param_value = '13', update_time = '")))
        << lastJournal().toStdString();
    // Replayed into a schema holding the counters as they were.
    expectReplayIdentical(QStringList{QStringLiteral("tb_sys_param")}, [](QSqlQuery& q) {
        // The journal contains only the updates, so the replay schema needs the three counters at
        // their starting values first; without these rows the updates would match nothing.
        ASSERT_TRUE(q.exec(QStringLiteral(
            "INSERT INTO tb_sys_param (param_code, param_name, param_value, create_time) VALUES "
            "('CGRK', 'CGRK', '0', '2020-01-01 00:00:00'), ('XSCK', 'XSCK', '9999', '2020-01-01 00:00:00'), "
            "('PD', 'PD', '12', '2020-01-01 00:00:00')")))
            << q.lastError().text().toStdString();
    });
}

// The counter runs 41, 42, 43 while the year moves from 2025 to 2026 to 2031: a new year changes
// the middle part of the number and never resets the count.
TEST_F(BillNumbersTest, TheYearIsTheServersAcrossNewYear)
{
    counter(QStringLiteral("QTRK"), QStringLiteral("40"));
    setServerTime(QStringLiteral("2025-12-31 23:59:59"));
    EXPECT_EQ(GetBillsNo(QStringLiteral("QTRK")), "QTRK20250041");
    setServerTime(QStringLiteral("2026-01-01 00:00:01"));
    EXPECT_EQ(GetBillsNo(QStringLiteral("QTRK")), "QTRK20260042");
    // The stamp of the draw follows the session's shifted clock too, so it is taken from the
    // server like the year.
    EXPECT_EQ(stored("tb_sys_param", "update_time", "param_code", "QTRK"), "2026-01-01 00:00:01");
    setServerTime(QStringLiteral("2031-07-01 12:00:00"));
    EXPECT_EQ(GetBillsNo(QStringLiteral("QTRK")), "QTRK20310043");
}

TEST_F(BillNumbersTest, TakenNumbersAreSkipped)
{
    counter(QStringLiteral("CGRK"), QStringLiteral("12"));
    counter(QStringLiteral("PD"), QStringLiteral("0"));
    const QString y = serverYear();
    addBill((QStringLiteral("CGRK") + y + QStringLiteral("0013")));
    addBill((QStringLiteral("CGRK") + y + QStringLiteral("0014")));
    EXPECT_EQ(GetBillsNo(QStringLiteral("CGRK")), (QStringLiteral("CGRK") + y + QStringLiteral("0015")));
    // Skipped numbers are used up: from 12 the draw passes 13 and 14 and leaves the counter at 15,
    // so a later call does not try them again.
    EXPECT_EQ(value(QStringLiteral("CGRK")), "15");
    // Stock-takes look at their own table only.
    addBill((QStringLiteral("PD") + y + QStringLiteral("0001")));
    adminExec(QStringLiteral("INSERT INTO tb_pss_checkbills (checkbills_id, checkbills_no) VALUES ('C', 'PD%1')").arg(y + QStringLiteral("0002")));
    // 0001 is taken only among the stock bills, so a stock-take may still have it; 0002 is taken
    // among the stock-takes, and the following draw goes on to 0003.
    EXPECT_EQ(GetCheckBillsNo(QStringLiteral("PD")), (QStringLiteral("PD") + y + QStringLiteral("0001")));
    EXPECT_EQ(GetCheckBillsNo(QStringLiteral("PD")), (QStringLiteral("PD") + y + QStringLiteral("0003")));

    // A hundred taken in a row: no number, after a hundred draws.
    counter(QStringLiteral("THCK"), QStringLiteral("0"));
    QStringList values;
    // The inner arg pads i to four digits in base 10, so the taken numbers run from 0001 to 0100,
    // exactly as many as one call tries.
    for (int i = 1; i <= 100; ++i) values << QStringLiteral("(UUID(), 'THCK%1%2')").arg(y, QStringLiteral("%1").arg(i, 4, 10, QChar(u'0')));
    adminExec(QStringLiteral("INSERT INTO tb_pss_bills (bills_id, bills_no) VALUES ") + values.join(u','));
    log->clear();
    EXPECT_EQ(GetBillsNo(QStringLiteral("THCK")), "");
    // Giving up does not roll the counter back. It stays at 100, which is why the next call finds
    // 0101 at once instead of running into the same hundred again.
    EXPECT_EQ(value(QStringLiteral("THCK")), "100");
    EXPECT_EQ(log->lines(LOG_ERROR).size(), 1);
    EXPECT_EQ(GetBillsNo(QStringLiteral("THCK")), (QStringLiteral("THCK") + y + QStringLiteral("0101")));
}

TEST_F(BillNumbersTest, ACounterThatCannotBeDrawnGivesNothingAndWritesNothing)
{
    counter(QStringLiteral("PKCK"), QStringLiteral("abc"));
    log->clear();
    EXPECT_EQ(GetBillsNo(QStringLiteral("QTCK")), "");   // no row
    EXPECT_EQ(GetBillsNo(QStringLiteral("PKCK")), "");   // not a number
    EXPECT_EQ(GetCheckBillsNo(QStringLiteral("")), "");
    EXPECT_EQ(value(QStringLiteral("PKCK")), "abc");
    // A missing counter is reported, not created on the fly.
    EXPECT_EQ(count(QStringLiteral("tb_sys_param"), QStringLiteral("WHERE param_code = 'QTCK'")), 0);
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 0);
    EXPECT_EQ(log->lines(LOG_ERROR).size() >= 3, true);
}

TEST_F(BillNumbersTest, AFailedDrawHandsOutNoNumber)
{
    // The counter's write refused, or its journal row: no number is handed
    // out, the counter keeps its value and nothing is journaled; the number
    // the failed draw would have made is the next one given.
    counter(QStringLiteral("CGRK"), QStringLiteral("12"));
    const QString y = serverYear();
    // Each pass breaks one of the two writes of a draw. Whichever is refused, the other must not
    // survive, so the counter and its journal row have to stand or fall together.
    for (const char* table : {"tb_sys_param", "tb_data_sync"}) {
        const char* when = QByteArray(table) == "tb_sys_param" ? "UPDATE" : "INSERT";
        // SIGNAL with SQLSTATE 45000 makes the server reject the statement itself. The trigger has
        // to be dropped at the end of each pass, since the next one creates it under the same
        // name.
        adminExec(QStringLiteral("CREATE TRIGGER refuse_draw BEFORE %1 ON %2 FOR EACH ROW "
                                 "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'")
                      .arg(QLatin1String(when), QLatin1String(table)));
        log->clear();
        EXPECT_EQ(GetBillsNo(QStringLiteral("CGRK")), "") << table;
        EXPECT_EQ(value(QStringLiteral("CGRK")), "12") << table;
        EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 0) << table;
        EXPECT_GE(log->lines(LOG_ERROR).size(), 1) << table;
        adminExec(QStringLiteral("DROP TRIGGER refuse_draw"));
    }
    EXPECT_EQ(GetBillsNo(QStringLiteral("CGRK")), QStringLiteral("CGRK") + y + QStringLiteral("0013"));
    EXPECT_EQ(value(QStringLiteral("CGRK")), "13");
}

TEST_F(BillNumbersTest, TwoConnectionsNeverDrawTheSameNumber)
{
    counter(QStringLiteral("XSCK"), QStringLiteral("0"));
    constexpr int kDraws = 1000;
    QStringList drawn[2];
    QThread* threads[2];
    for (int t = 0; t < 2; ++t) {
        // t is captured by value because the loop changes it while the thread runs. Each thread
        // appends only to its own list, so the lists need no lock.
        threads[t] = QThread::create([t, &drawn] {
            for (int i = 0; i < kDraws; ++i) drawn[t] << GetBillsNo(QStringLiteral("XSCK"));
        });
        threads[t]->start();
    }
    for (QThread* th : threads) {
        // The lists may be read only after both threads have ended; the wait is limited to five
        // minutes so that a deadlock fails the test instead of hanging it.
        ASSERT_TRUE(th->wait(300000));
        delete th;
    }
    QSet<QString> all;
    for (const QStringList& l : drawn)
        for (const QString& s : l) {
            ASSERT_FALSE(s.isEmpty()) << log->lines(LOG_ERROR).join(u'\n').toStdString();
            all.insert(s);
        }
    // 2000 distinct numbers rule out a duplicate, and a counter at exactly 2000 rules out a lost
    // or an extra draw.
    EXPECT_EQ(all.size(), 2 * kDraws);
    EXPECT_EQ(value(QStringLiteral("XSCK")), QString::number(2 * kDraws));
    const QString y = serverYear();
    EXPECT_TRUE(all.contains((QStringLiteral("XSCK") + y + QStringLiteral("0001"))));
    EXPECT_TRUE(all.contains((QStringLiteral("XSCK") + y + QStringLiteral("2000"))));
}

TEST(BillTypes, NamesAndCodes)
{
    const char* names[] = {"采购入库", "盘盈入库", "其他入库", "退货出库", "盘亏出库", "其他出库", "销售出库"};
    for (int i = 1; i <= 7; ++i) {
        EXPECT_EQ(GetBillsTypeName(QString::number(i)), QString::fromUtf8(names[i - 1]));
        EXPECT_EQ(GetBillsTypeCode(QString::fromUtf8(names[i - 1])), i);
    }
    EXPECT_EQ(GetBillsTypeName(QStringLiteral(" 3 ")), "其他入库");
    EXPECT_EQ(GetBillsTypeCode(QStringLiteral(" 销售出库 ")), 7);
    // The code is compared as text after trimming: " 3 " is found, while "03" and "3.0" are not,
    // although they equal 3 as numbers.
    for (const char* other : {"8", "0", "", "03", "3.0"}) EXPECT_EQ(GetBillsTypeName(QLatin1String(other)), "") << other;
    for (const char* other : {"全部", "", "采购"}) EXPECT_EQ(GetBillsTypeCode(QString::fromUtf8(other)), 0) << other;
}
