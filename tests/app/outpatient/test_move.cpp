// Moving a visit between the current and the history tables: whole, in one
// transaction on a connection of its own, journaled step by step, undone as
// a whole on any failure, and replayable.
#include "VisitFixture.h"

#include "uDbConnection.h"
#include "uMoveVisitData.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <thread>

using namespace visittest;

namespace {

// Exercises moving a visit between its seven temp_ tables and their tb_ counterparts. AddVisit
// fills a visit with known row counts, kPairs lists those counts, and expectAllIn multiplies them
// by the visits expected on a side, so a partly moved visit shows as a wrong count. The journal is
// emptied before a move wherever its rows are counted afterwards. Failures are provoked from
// outside by triggers, a killed connection, a renamed table or a missing connection, and each must
// leave both sides and the journal as before.
struct TPairCount {
    const char* pair;
    int rows; // rows of one visit written by AddVisit
};
// Names without their prefix, so the same list serves both directions. The order is not the step
// order: the collect and detail rows of a prescription travel in one step.
const TPairCount kPairs[] = {
    {"clinic_case_history", 1}, {"clinic_case_history_diagnose", 2}, {"clinic_reg", 1},
    {"clinic_recipe_collect", 2}, {"clinic_recipe_detail", 6},       {"clinic_cost_detail", 7},
    {"clinic_basic_info", 1},
};

// The journal row heads of one move in step order (nPrescriptions texts for
// the prescriptions).
QStringList stepHeads(const QString& target, int nPrescriptions)
{
    // The " (" at the end matters: without it the head of clinic_case_history would also match
    // clinic_case_history_diagnose.
    QStringList heads = {target + QStringLiteral("clinic_case_history ("),
                         target + QStringLiteral("clinic_case_history_diagnose ("),
                         target + QStringLiteral("clinic_reg (")};
    // One entry per prescription, opening with its detail rows. The collect row has no head of its
    // own because it is a later statement in the same entry. Two prescriptions give 3 + 2 + 2 = 7
    // heads.
    for (int i = 0; i < nPrescriptions; ++i) heads << target + QStringLiteral("clinic_recipe_detail (");
    heads << target + QStringLiteral("clinic_cost_detail (") << target + QStringLiteral("clinic_basic_info (");
    for (QString& h : heads) h.prepend(QStringLiteral("REPLACE INTO "));
    return heads;
}

} // namespace

// Adds the counts and snapshots that compare the two sides of a move.
class Move : public VisitDbTest {
protected:
    // Rows of the visit tables of one institution.
    int rowsOf(const QString& table, const QString& inst = QStringLiteral("INST1"))
    {
        return count(table, QStringLiteral("WHERE institution_id = '%1'").arg(inst));
    }
    void expectAllIn(const QString& prefix, int visits, const QString& inst = QStringLiteral("INST1"))
    {
        // Zero visits asserts that the tables hold nothing of that institution. For 20 visits the
        // detail table must hold 6 * 20 = 120 rows.
        for (const TPairCount& p : kPairs)
            EXPECT_EQ(rowsOf(prefix + QLatin1String(p.pair), inst), p.rows * visits) << prefix.toStdString() << p.pair;
    }
    void clearJournal() { adminExec(QStringLiteral("DELETE FROM tb_data_sync")); }
    // Joins the rows of all seven tables into one text, over every institution, so a single
    // comparison covers every table.
    QString snapshot(const QString& prefix)
    {
        QStringList out;
        for (const TPairCount& p : kPairs) out << Rows(admin(), prefix + QLatin1String(p.pair));
        return out.join(QStringLiteral("\n--\n"));
    }
};

TEST_F(Move, MovesTheWholeVisitOneJournalRowPerStep)
{
    // The same number in two institutions: only the visit of INST1 may move.
    ASSERT_TRUE(AddVisit(QStringLiteral("MZ1"), QStringLiteral("INST1")));
    ASSERT_TRUE(AddVisit(QStringLiteral("MZ1"), QStringLiteral("INST2")));
    const QString before = snapshot(QStringLiteral("temp_"));
    clearJournal();

    ASSERT_TRUE(MoveDataToHistory(QStringLiteral("MZ1"))) << log->lines().join(u'\n').toStdString();
    expectAllIn(QStringLiteral("tb_"), 1);
    expectAllIn(QStringLiteral("temp_"), 0);
    // Another institution's rows of the same number stay where they were.
    expectAllIn(QStringLiteral("temp_"), 1, QStringLiteral("INST2"));
    expectAllIn(QStringLiteral("tb_"), 0, QStringLiteral("INST2"));

    const QStringList j = journal();
    const QStringList heads = stepHeads(QStringLiteral("tb_"), 2);
    ASSERT_EQ(j.size(), heads.size());
    // The heads are compared by position, so the order of the steps is checked along with their
    // number.
    for (int i = 0; i < j.size(); ++i) EXPECT_TRUE(j[i].startsWith(heads[i])) << i << ": " << j[i].left(80).toStdString();
    // Three steps come before the prescriptions, so entries 3 and 4 belong to the first and the
    // second one.
    EXPECT_TRUE(j[3].contains(QStringLiteral("'MZ1-CF1'")));
    EXPECT_TRUE(j[4].contains(QStringLiteral("'MZ1-CF2'")));
    // The collect row goes in the same entry as the details of its prescription.
    EXPECT_TRUE(j[4].contains(QStringLiteral("REPLACE INTO tb_clinic_recipe_collect (")));
    // The entry selects by institution as well as number, so a replay leaves the equal number of
    // INST2 alone.
    EXPECT_TRUE(j[0].contains(QStringLiteral("institution_id = 'INST1' AND outpatient_no = 'MZ1'")));

    // Back again: the current tables hold what they held.
    ASSERT_TRUE(MoveDataToTemp(QStringLiteral("MZ1")));
    EXPECT_EQ(snapshot(QStringLiteral("temp_")).toStdString(), before.toStdString());
    expectAllIn(QStringLiteral("tb_"), 0);
    // Entries 0 to 6 came from the first move, so 7 is the first of the way back. value() gives an
    // empty string if it is absent, which fails the check without leaving the list's range.
    EXPECT_TRUE(journal().value(7).startsWith(QStringLiteral("REPLACE INTO temp_clinic_case_history (")));
}

// A number without rows is not a failure: the statements run, match nothing and commit. With no
// prescriptions there are 3 + 2 = 5 entries.
TEST_F(Move, AnUnknownNumberCommitsWithItsJournalRows)
{
    ASSERT_TRUE(AddVisit(QStringLiteral("MZ1"), QStringLiteral("INST1")));
    clearJournal();
    EXPECT_TRUE(MoveDataToHistory(QStringLiteral("MZ9")));
    const QStringList j = journal();
    const QStringList heads = stepHeads(QStringLiteral("tb_"), 0);
    ASSERT_EQ(j.size(), heads.size());
    for (int i = 0; i < j.size(); ++i) EXPECT_TRUE(j[i].startsWith(heads[i]));
    expectAllIn(QStringLiteral("temp_"), 1);
}

TEST_F(Move, AFailingStepLeavesNothingMovedAndNoJournalRow)
{
    ASSERT_TRUE(AddVisit(QStringLiteral("MZ1"), QStringLiteral("INST1")));
    clearJournal();
    // The cost details come after the case history, the registration and the prescriptions, so by
    // the time this fires there are finished steps to undo.
    adminExec(QStringLiteral("CREATE TRIGGER trg_fail BEFORE INSERT ON tb_clinic_cost_detail FOR EACH ROW "
                             "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by test'"));
    EXPECT_FALSE(MoveDataToHistory(QStringLiteral("MZ1")));
    expectAllIn(QStringLiteral("temp_"), 1);
    expectAllIn(QStringLiteral("tb_"), 0);
    // The entries of the steps already done vanish too, so the journal is undone together with the
    // data.
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 0);
    EXPECT_GE(log->count(QStringLiteral("refused by test")), 1);
}

TEST_F(Move, AKilledConnectionRollsBackAndIsNotContinuedElsewhere)
{
    ASSERT_TRUE(AddVisit(QStringLiteral("MZ1"), QStringLiteral("INST1")));
    clearJournal();
    // Holds the move open in the middle of its transaction. The condition on recipe_no '0' limits
    // the sleep to such rows, so the others pass without waiting.
    adminExec(QStringLiteral("CREATE TRIGGER trg_sleep BEFORE INSERT ON tb_clinic_cost_detail FOR EACH ROW "
                             "BEGIN IF NEW.recipe_no = '0' THEN DO SLEEP(30); END IF; END"));
    // The held connections of DataVisit.
    QStringList held;
    {
        // Notes the server ids of the connections that OpenQuery and ShowQuery use, to show later
        // that the move ran on neither.
        auto q = db->dv()->OpenQuery(QStringLiteral("SELECT CONNECTION_ID()"));
        ASSERT_TRUE(q && q->next());
        held << q->value(0).toString();
        TQuery lq;
        ASSERT_TRUE(db->dv()->ShowQuery(&lq, QStringLiteral("SELECT CONNECTION_ID()")));
        ASSERT_TRUE(lq.next());
        held << lq.value(0).toString();
    }
    // -1 stands for a move that has not returned, apart from 0 for refused and 1 for done.
    std::atomic<int> result{-1};
    std::thread mover([&] { result = MoveDataToHistory(QStringLiteral("MZ1")) ? 1 : 0; });
    QString victim;
    QElapsedTimer t;
    t.start();
    // Polls until the sleep shows up in the process list. The 20 second limit is shorter than the
    // 30 second sleep, so a sleep that began in time is still running when found.
    while (victim.isEmpty() && t.elapsed() < 20000) {
        victim = scalar(QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE DB = DATABASE() "
                                       "AND INFO = 'DO SLEEP(30)' AND STATE = 'User sleep'"))
                     .toString();
        if (victim.isEmpty()) QThread::msleep(20);
    }
    EXPECT_FALSE(victim.isEmpty()) << Rows(admin(), QStringLiteral("information_schema.PROCESSLIST")).toStdString();
    EXPECT_FALSE(held.contains(victim)) << "the move ran on a held connection";
    // Without a victim there is nothing to kill; the thread then ends by itself.
    if (!victim.isEmpty()) adminExec(QStringLiteral("KILL ") + victim);
    // Reached on every path, as the checks since the thread started do not return early:
    // destroying a joinable std::thread would end the program. It also makes the result final
    // before it is read.
    mover.join();
    EXPECT_EQ(result.load(), 0);
    // Had the move reconnected and gone on with its remaining steps, their rows would appear in
    // tb_ without those of the earlier steps.
    expectAllIn(QStringLiteral("temp_"), 1);
    expectAllIn(QStringLiteral("tb_"), 0);
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 0);
}

// Plants old history rows with the identifiers of the visit about to move. The moved row must win,
// and nothing may be doubled.
TEST_F(Move, TheMovedRowReplacesARowWithItsIdentifier)
{
    ASSERT_TRUE(AddVisit(QStringLiteral("MZ1"), QStringLiteral("INST1")));
    adminExec(QStringLiteral("INSERT INTO tb_clinic_recipe_detail (recipe_detail_id, recipe_no, drug_name, institution_id) "
                             "VALUES ('INST1.MZ1.L1.2', 'MZ1-CF1', 'stale', 'INST1')"));
    // This row has another outpatient_no, so only its basic_info_id can link it to the visit;
    // removing rows by number would miss it.
    adminExec(QStringLiteral("INSERT INTO tb_clinic_basic_info (basic_info_id, patient_name, outpatient_no, institution_id) "
                             "VALUES ('INST1.MZ1.B', 'stale', 'OLD', 'INST1')"));
    // Read before the move, since the current row is gone afterwards.
    const QString live = stored("temp_clinic_recipe_detail", "drug_name", "recipe_detail_id", "INST1.MZ1.L1.2");
    ASSERT_TRUE(MoveDataToHistory(QStringLiteral("MZ1")));
    EXPECT_EQ(stored("tb_clinic_recipe_detail", "drug_name", "recipe_detail_id", "INST1.MZ1.L1.2"), live);
    EXPECT_EQ(stored("tb_clinic_basic_info", "patient_name", "basic_info_id", "INST1.MZ1.B"), "v-patient_name");
    EXPECT_EQ(stored("tb_clinic_basic_info", "outpatient_no", "basic_info_id", "INST1.MZ1.B"), "MZ1");
    // The counts equal those of a plain move, so the planted rows were replaced and not joined by
    // a second copy.
    expectAllIn(QStringLiteral("tb_"), 1);
    expectAllIn(QStringLiteral("temp_"), 0);
}

TEST_F(Move, TwoThreadsMoveVisitsAtOnce)
{
    // Neighbouring visits in the same indexes: concurrent moves contend for
    // the same gaps and now and then deadlock, which the loser survives by
    // starting again.
    constexpr int kEach = 10;
    // Numbers are padded to two digits, MZ01 to MZ20, which keeps consecutive visits next to each
    // other in the text indexes.
    for (int i = 1; i <= 2 * kEach; ++i)
        ASSERT_TRUE(AddVisit(QStringLiteral("MZ%1").arg(i, 2, 10, QChar(u'0')), QStringLiteral("INST1")));
    clearJournal();
    std::atomic<int> moved{0};
    // Started with 1 it takes the odd numbers and with 2 the even ones, so the threads share no
    // visit but keep working on neighbours.
    auto mover = [&](int first) {
        for (int i = first; i <= 2 * kEach; i += 2)
            if (MoveDataToHistory(QStringLiteral("MZ%1").arg(i, 2, 10, QChar(u'0')))) ++moved;
    };
    std::thread ta(mover, 1);
    std::thread tb(mover, 2);
    ta.join();
    tb.join();
    EXPECT_EQ(moved.load(), 2 * kEach) << log->lines(LOG_ERROR).join(u'\n').left(2000).toStdString();
    expectAllIn(QStringLiteral("tb_"), 2 * kEach);
    expectAllIn(QStringLiteral("temp_"), 0);
    // Seven entries for each of 20 visits make 140. An attempt undone by a deadlock must leave
    // none, or the count would be higher.
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 7 * 2 * kEach);
}

// The state after the first move to history is the reference; a column lost in either direction
// would show after the round trip.
TEST_F(Move, HistoryToCurrentToHistoryRestoresEveryColumn)
{
    ASSERT_TRUE(AddVisit(QStringLiteral("MZ1"), QStringLiteral("INST1")));
    ASSERT_TRUE(MoveDataToHistory(QStringLiteral("MZ1")));
    const QString history = snapshot(QStringLiteral("tb_"));
    // Every column holds a value (the move carries the Chinese-medicine
    // texts and the line's selection, requirement and notes too).
    for (const char* c : {"treat_opinion", "tcm_diagnosis", "tcm_diagnosis4"})
        EXPECT_EQ(stored("tb_clinic_case_history", c, "case_history_id", "INST1.MZ1.H"), QStringLiteral("v-") + c);
    // Checking for real values first gives the comparison its worth: a column dropped by the first
    // move would be empty in both snapshots and go unnoticed.
    for (const char* c : {"taking_requirement", "special_notes"})
        EXPECT_EQ(stored("tb_clinic_recipe_detail", c, "recipe_detail_id", "INST1.MZ1.L2.3"), QStringLiteral("v-") + c);
    EXPECT_EQ(stored("tb_clinic_recipe_detail", "in_select", "recipe_detail_id", "INST1.MZ1.L2.3"), "否");
    for (const char* c : {"doctor_sign_img_file", "prescription_type"})
        EXPECT_EQ(stored("tb_clinic_recipe_collect", c, "recipe_collect_id", "INST1.MZ1.C2"), QStringLiteral("v-") + c);

    ASSERT_TRUE(MoveDataToTemp(QStringLiteral("MZ1")));
    expectAllIn(QStringLiteral("tb_"), 0);
    ASSERT_TRUE(MoveDataToHistory(QStringLiteral("MZ1")));
    EXPECT_EQ(snapshot(QStringLiteral("tb_")).toStdString(), history.toStdString());
}

// Compares the column lists of the move with the tables as they exist in the database, so a column
// added to a table but not to the move fails here.
TEST_F(Move, EveryColumnOfTheCurrentTableIsCarried)
{
    for (const TPairCount& p : kPairs) {
        QSqlQuery q(admin());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = "
                                          "DATABASE() AND table_name = 'temp_%1'")
                               .arg(QLatin1String(p.pair))));
        QStringList current;
        while (q.next()) current << q.value(0).toString();
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = "
                                          "DATABASE() AND table_name = 'tb_%1'")
                               .arg(QLatin1String(p.pair))));
        QStringList history;
        while (q.next()) history << q.value(0).toString();
        QStringList carried = MovedColumns(QLatin1String(p.pair));
        current.sort();
        // Both lists are sorted because only their content matters here, not the order in which
        // either side names the columns.
        carried.sort();
        EXPECT_EQ(carried, current) << p.pair;
        // The one difference allowed between the pairs: upload_flag exists only in the history
        // table, so the move does not carry it.
        if (QLatin1String(p.pair) == QLatin1String("clinic_reg")) history.removeOne(QStringLiteral("upload_flag"));
        history.sort();
        EXPECT_EQ(history, current) << p.pair;
    }
    // An unknown table name gives an empty list.
    EXPECT_TRUE(MovedColumns(QStringLiteral("clinic_other")).isEmpty());
}

TEST_F(Move, OddTextsMoveAndReplayIdentically)
{
    // Numbers that are hard to quote: a quote, a backslash inside and at the end, where it would
    // swallow the closing quote if left bare, Chinese text, a four-byte character, and a text that
    // looks like a statement.
    const QString numbers[] = {QStringLiteral("MZ'1"), QStringLiteral("MZ\\2"), QStringLiteral("MZ3\\"),
                               QStringLiteral("门诊4"), QString::fromUtf8("MZ5\xF0\x9F\x98\x80"),
                               QStringLiteral("insert into t values ('6');")};
    const QString texts[] = {QStringLiteral("it's \"q\""), QStringLiteral("back\\slash"), QStringLiteral("trailing\\"),
                             QStringLiteral("头痛三天"), QString::fromUtf8("emoji \xF0\x9F\x98\x80"),
                             QStringLiteral("insert into tb_clinic_reg values (1)")};
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(AddVisit(numbers[i], QStringLiteral("INST1"), texts[i], {1, 2})) << i;
    for (const QString& no : numbers) ASSERT_TRUE(MoveDataToHistory(no)) << no.toStdString();
    ASSERT_TRUE(MoveDataToTemp(numbers[0]));
    ASSERT_TRUE(MoveDataToTemp(numbers[2]));
    EXPECT_EQ(count(QStringLiteral("temp_clinic_basic_info")), 2);
    // Four of the six visits remain in history with two detail rows each.
    EXPECT_EQ(count(QStringLiteral("tb_clinic_recipe_detail")), 8);
    EXPECT_EQ(stored("temp_clinic_reg", "outpatient_no", "register_id", "INST1.MZ3\\.R"), "MZ3\\");
    expectReplayIdentical();
}

TEST_F(Move, InsideTheCallersTransactionAsASavepoint)
{
    ASSERT_TRUE(AddVisit(QStringLiteral("MZ1"), QStringLiteral("INST1")));
    clearJournal();
    // Without an open transaction it is refused.
    EXPECT_FALSE(MoveDataToHistoryInTransaction(QStringLiteral("MZ1")));
    // The refusal is logged once, under the name MoveDataToHistory although the InTransaction
    // variant was called.
    EXPECT_EQ(log->count(QStringLiteral("MoveDataToHistory 调用方没有打开的事务")), 1);
    expectAllIn(QStringLiteral("temp_"), 1);

    {   // The caller rolls back: nothing moved, no journal row.
        // The scope ends the outer transaction before the checks that follow it.
        TDbTransaction outer;
        ASSERT_TRUE(outer.Active());
        ASSERT_TRUE(MoveDataToHistoryInTransaction(QStringLiteral("MZ1")));
        // The move had reported success, yet its rows and journal entries still hang on the
        // caller's transaction.
        outer.Rollback();
    }
    expectAllIn(QStringLiteral("temp_"), 1);
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 0);

    {   // A failing move undoes only itself: the caller's own write commits.
        // The basic info is the last step, so the whole move has been done when it fails and all
        // of it has to be undone.
        adminExec(QStringLiteral("CREATE TRIGGER trg_fail BEFORE INSERT ON tb_clinic_basic_info FOR EACH ROW "
                                 "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by test'"));
        TDbTransaction outer;
        // The caller's own write comes before the move, so undoing too much would lose it.
        ASSERT_EQ(db->dv()->ExecuteSQL(QStringLiteral("UPDATE temp_clinic_reg SET clinic_state = 1 WHERE outpatient_no = ?"),
                                       false, true, {QStringLiteral("MZ1")}),
                  1);
        EXPECT_FALSE(MoveDataToHistoryInTransaction(QStringLiteral("MZ1")));
        ASSERT_TRUE(outer.Commit());
        adminExec(QStringLiteral("DROP TRIGGER trg_fail"));
    }
    expectAllIn(QStringLiteral("temp_"), 1);
    EXPECT_EQ(stored("temp_clinic_reg", "clinic_state", "register_id", "INST1.MZ1.R"), "1");
    // This single entry is the caller's update; those of the failed move went with it.
    EXPECT_EQ(journal().size(), 1);
    clearJournal();

    {   // The caller commits: moved, with the rows a move of its own writes.
        TDbTransaction outer;
        ASSERT_TRUE(MoveDataToHistoryInTransaction(QStringLiteral("MZ1")));
        ASSERT_TRUE(outer.Commit());
    }
    expectAllIn(QStringLiteral("tb_"), 1);
    // Kept to compare with a move that opens its own transaction.
    const QStringList joined = journal();
    ASSERT_TRUE(MoveDataToTempInTransaction(QStringLiteral("MZ1")) == false); // no transaction open
    // Brings the visit back so the same move can run again from the same start.
    ASSERT_TRUE(MoveDataToTemp(QStringLiteral("MZ1")));
    clearJournal();
    ASSERT_TRUE(MoveDataToHistory(QStringLiteral("MZ1")));
    // Entry for entry the same text, so the journal does not show which way the move was started.
    EXPECT_EQ(journal(), joined);
    EXPECT_EQ(joined.size(), 7);
}

TEST_F(Move, FailuresBeforeAndAmongTheStepsAreLoggedAndUndone)
{
    ASSERT_TRUE(AddVisit(QStringLiteral("MZ1"), QStringLiteral("INST1")));
    clearJournal();
    // The prescription numbers cannot be read: the three steps before are
    // undone, and both lines of the failure are logged.
    adminExec(QStringLiteral("RENAME TABLE temp_clinic_recipe_collect TO hidden_collect"));
    EXPECT_FALSE(MoveDataToHistory(QStringLiteral("MZ1")));
    // Restored before the checks, as expectAllIn counts the rows of this table too.
    adminExec(QStringLiteral("RENAME TABLE hidden_collect TO temp_clinic_recipe_collect"));
    expectAllIn(QStringLiteral("temp_"), 1);
    expectAllIn(QStringLiteral("tb_"), 0);
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 0);
    EXPECT_EQ(log->count(QStringLiteral("MoveDataToHistory 处理数据时生发错误，错误原因：")), 1);
    // The statement named is the third step's, the last one run before the prescription numbers
    // were to be read.
    EXPECT_EQ(log->count(QStringLiteral("执行SQL语句时发生异常，SQL语句=REPLACE INTO tb_clinic_reg (")), 1);

    // No connection to be had: refused and logged, nothing touched.
    log->clear();
    TDataVisit none;
    SetDataVisit(&none);
    // The result is kept, and the real DataVisit put back before anything is checked: none is
    // local to this test, and later database work needs the real one.
    const bool moved = MoveDataToTemp(QStringLiteral("MZ1"));
    SetDataVisit(db->dv());
    EXPECT_FALSE(moved);
    EXPECT_EQ(log->count(QStringLiteral("MoveDataToTemp 获取数据库连接失败")), 1);
    expectAllIn(QStringLiteral("temp_"), 1);
}
