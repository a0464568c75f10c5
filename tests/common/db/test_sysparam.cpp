// The settings table and the document numbers.
#include "DbFixture.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

using SysParam = DbTest;

TEST_F(SysParam, ReadWriteAndCount)
{
    // A code without a row reads as an empty string, not as an error. ParamExists returns the
    // number of rows with the code, so it is 0 here and 2 once a duplicate is added below.
    EXPECT_EQ(GetParamValue(QStringLiteral("MQ_HostName")), QString());
    EXPECT_EQ(ParamExists(QStringLiteral("MQ_HostName")), 0);

    // The pinned clock lets create_time and update_time be compared exactly. It has no
    // milliseconds, so nothing is lost if the columns keep whole seconds.
    SetParamClock([] { return QDateTime(QDate(2021, 3, 5), QTime(10, 15, 42)); });
    ASSERT_TRUE(SetParamValue(QStringLiteral("MQ_HostName"), QStringLiteral("10.0.0.5")));
    EXPECT_EQ(GetParamValue(QStringLiteral("MQ_HostName")), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(ParamExists(QStringLiteral("MQ_HostName")), 1);
    QSqlQuery q(admin());
    // Only a code and a value were passed in; name and remark must both be filled with the code,
    // and the row must be usable at once.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT param_name, param_ramark, is_usable, Institution_Code, institution_id, "
                                      "create_time, update_time FROM tb_sys_param WHERE param_code = 'MQ_HostName'")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("MQ_HostName"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("MQ_HostName"));
    EXPECT_EQ(q.value(2).toInt(), 1);
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("C001"));
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("INST1"));
    EXPECT_EQ(q.value(5).toDateTime(), QDateTime(QDate(2021, 3, 5), QTime(10, 15, 42)));
    EXPECT_EQ(q.value(6).toDateTime(), QDateTime(QDate(2021, 3, 5), QTime(10, 15, 42)));

    // An existing code: the first row changes and moves to the current institution.
    adminExec(QStringLiteral("INSERT INTO tb_sys_param (param_code, param_value, institution_id) VALUES ('MQ_HostName', 'second', 'OTHER')"));
    // Switching the institution between the two writes shows which row is touched: the first goes
    // from INST1 to INST2, the added one keeps OTHER.
    RunConfig.InstitutionId = QStringLiteral("INST2");
    // The quote tests the escaping in the journal text, the Chinese character the encoding on the
    // way to the table and back.
    ASSERT_TRUE(SetParamValue(QStringLiteral("MQ_HostName"), QStringLiteral("it's 新")));
    EXPECT_EQ(GetParamValue(QStringLiteral("MQ_HostName")), QStringLiteral("it's 新"));
    EXPECT_EQ(ParamExists(QStringLiteral("MQ_HostName")), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(institution_id ORDER BY param_id) FROM tb_sys_param")).toString(),
              QStringLiteral("INST2,OTHER"));
    const QStringList j = journal();
    // Rows written through adminExec leave no journal entry, so three changes to the table give
    // two entries.
    ASSERT_EQ(j.size(), 2);
    EXPECT_TRUE(j[0].startsWith(QStringLiteral("REPLACE INTO tb_sys_param")));
    EXPECT_TRUE(j[1].contains(QStringLiteral("param_value = 'it\\'s 新'")));
}

namespace {

// A document number's parts: prefix, the server's day (yyMMdd), the
// milliseconds, the counter.
struct Serial {
    QString prefix, day, ms;
    // -1 marks a text that did not parse; it can match no expected count, as these start at 1.
    qlonglong counter = -1;
};

// Splits a number by fixed widths: "MZ210305042000001" gives MZ, 210305, 042 and counter 1. A text
// that does not fit, the empty one included, gives a default Serial.
Serial parseSerial(const QString& s)
{
    // The prefix takes letters only, so the first digit begins the day. The counter has at least
    // six digits but may grow beyond them.
    static const QRegularExpression re(QStringLiteral("^([A-Za-z]*)(\\d{6})(\\d{3})(\\d{6,})$"));
    const auto m = re.match(s);
    if (!m.hasMatch()) return {};
    return {m.captured(1), m.captured(2), m.captured(3), m.captured(4).toLongLong()};
}

} // namespace

TEST_F(SysParam, SerialNumbersCountPerServerDayAndRestart)
{
    adminExec(QStringLiteral("INSERT INTO tb_sys_param (param_code, param_name, param_value) VALUES ('MZ', 'MZ', '0')"));
    const QString today = scalar(QStringLiteral("SELECT DATE_FORMAT(NOW(), '%y%m%d')")).toString();
    // The workstation's clock plays no part: one a day ahead and one a day
    // behind draw on the server's day and continue the same count.
    QDateTime clock = QDateTime::currentDateTime().addDays(1);
    // The lambda holds a reference, so assigning to clock later moves the time without installing
    // it again.
    SetParamClock([&] { return clock; });
    const Serial a = parseSerial(GetSerialNo(QStringLiteral("MZ")));
    clock = clock.addDays(-2);
    const Serial b = parseSerial(GetSerialNo(QStringLiteral("MZ")));
    EXPECT_EQ(a.prefix, QStringLiteral("MZ"));
    EXPECT_EQ(a.day, today);
    EXPECT_EQ(b.day, today);
    EXPECT_EQ(a.counter, 1);
    EXPECT_EQ(b.counter, 2);

    // Last drawn yesterday by the server's clock: the counter restarts.
    adminExec(QStringLiteral("UPDATE tb_sys_param SET update_time = NOW() - INTERVAL 1 DAY WHERE param_code = 'MZ'"));
    // Two draws left 2 in the row, so without the restart this would be 3.
    EXPECT_EQ(parseSerial(GetSerialNo(QStringLiteral("MZ"))).counter, 1);
    // The row holds the last number drawn, not the next one.
    EXPECT_EQ(scalar(QStringLiteral("SELECT param_value FROM tb_sys_param WHERE param_code = 'MZ'")).toString(),
              QStringLiteral("1"));
    // Each draw is journaled with the plain values the server decided.
    const QString nowStored =
        scalar(QStringLiteral("SELECT DATE_FORMAT(update_time, '%Y-%m-%d %H:%i:%s') FROM tb_sys_param WHERE param_code = 'MZ'"))
            .toString();
    // Index 2 is the third draw, since the adminExec changes are not journaled. The time is a
    // literal, so a replay elsewhere stores this server's time and not the moment of the replay.
    EXPECT_EQ(journal().value(2), QStringLiteral("UPDATE tb_sys_param SET param_value = '1', update_time = '%1' WHERE param_code = 'MZ'")
                                      .arg(nowStored));

    // Six digits are a minimum width, not a limit: 999999 + 1 gives 1000000 uncut. The length is
    // then 2 for the prefix, 9 for day and milliseconds and 7 for the counter, 18 in all.
    adminExec(QStringLiteral("UPDATE tb_sys_param SET param_value = '999999' WHERE param_code = 'MZ'"));
    const QString big = GetSerialNo(QStringLiteral("MZ"));
    EXPECT_TRUE(big.endsWith(QStringLiteral("1000000"))) << big.toStdString();
    EXPECT_EQ(big.size(), 2 + 9 + 7);
}

TEST_F(SysParam, MissingCounterIsCreated)
{
    const QString today = scalar(QStringLiteral("SELECT DATE_FORMAT(NOW(), '%y%m%d')")).toString();
    SetParamClock([] { return QDateTime(QDate(2024, 1, 2), QTime(9, 0, 0, 42)); });
    const Serial first = parseSerial(GetSerialNo(QStringLiteral("CF")));
    EXPECT_EQ(first.prefix, QStringLiteral("CF"));
    EXPECT_EQ(first.day, today);
    EXPECT_EQ(first.counter, 1);
    EXPECT_EQ(parseSerial(GetSerialNo(QStringLiteral("CF"))).counter, 2);
    EXPECT_EQ(ParamExists(QStringLiteral("CF")), 1);
    // Creating the row and drawing 1 from it make a single journal entry; the second draw adds the
    // other.
    EXPECT_EQ(journal().size(), 2);
    // Inside a transaction the row is created with it, and undone with it.
    {
        // Never committed, so leaving the block rolls it back. The draw must join this
        // transaction; if it committed by itself, the BA row would remain.
        TDbTransaction tr;
        EXPECT_EQ(parseSerial(GetSerialNo(QStringLiteral("BA"))).counter, 1);
    }
    EXPECT_EQ(ParamExists(QStringLiteral("BA")), 0);
}

TEST_F(SysParam, ConcurrentDrawsNeverRepeat)
{
    adminExec(QStringLiteral("INSERT INTO tb_sys_param (param_code, param_name, param_value) VALUES ('SFD', 'SFD', '0')"));
    constexpr int kThreads = 8;
    constexpr int kDraws = 200;
    // One list per thread, sized before the first thread starts, so no two threads append to the
    // same list.
    QList<QStringList> drawn(kThreads);
    QList<QThread*> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Half of them draw a counter that does not exist yet.
        threads << QThread::create([t, &drawn] {
            // Odd threads draw SFD and even ones FP: 4 threads with 200 draws each make 800
            // numbers per code.
            for (int i = 0; i < kDraws; ++i)
                drawn[t] << GetSerialNo(t % 2 ? QStringLiteral("SFD") : QStringLiteral("FP"));
        });
        threads.last()->start();
    }
    for (QThread* th : threads) {
        // The thread must have ended before the delete, because Qt aborts the program when a
        // running QThread is destroyed. Waiting for all of them also makes the lists complete
        // before they are read.
        ASSERT_TRUE(th->wait(120000));
        delete th;
    }
    QMap<QString, QSet<qlonglong>> counters;
    for (const QStringList& l : drawn)
        for (const QString& s : l) {
            // An empty number is a failed draw; the logged errors are printed to show why.
            ASSERT_FALSE(s.isEmpty()) << log->lines(LOG_ERROR).join(u'\n').toStdString();
            const Serial n = parseSerial(s);
            counters[n.prefix].insert(n.counter);
        }
    // Every counter from 1 to 800 once per code.
    for (const QString code : {QStringLiteral("SFD"), QStringLiteral("FP")}) {
        // A set keeps a repeated counter once, so any repeat would leave fewer than 800 entries.
        EXPECT_EQ(counters[code].size(), kThreads / 2 * kDraws) << code.toStdString();
        EXPECT_TRUE(counters[code].contains(1) && counters[code].contains(kThreads / 2 * kDraws));
    }
    // Four threads race to create the FP row, and exactly one row may come of it.
    EXPECT_EQ(ParamExists(QStringLiteral("FP")), 1);
    // One journal row for each draw, 8 * 200 = 1600, whichever thread made it.
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), kThreads * kDraws);
}

TEST_F(SysParam, SetParamValueReplaysOnAnotherServer)
{
    // Locally the row of the code has another param_id than on the cloud
    // copy: the journaled update must find it there by its code.
    adminExec(QStringLiteral("INSERT INTO tb_sys_param (param_code, param_value, institution_id) VALUES "
                             "('Zq', '1', 'INST1'), ('OLClinic', 'old', 'INST1'), ('OLClinic', 'theirs', 'OTHER')"));
    ASSERT_TRUE(SetParamValue(QStringLiteral("OLClinic"), QStringLiteral("http://new")));
    const QStringList stmts = journal();
    ASSERT_EQ(stmts.size(), 1);
    EXPECT_FALSE(stmts[0].contains(QStringLiteral("param_id"))) << stmts[0].toStdString();

    testenv::ScratchDatabase twin;
    const QString twinConn = QStringLiteral("twin_") + twin.name();
    {
        // The connection and its query live only in this block: Qt requires both to be gone before
        // removeDatabase is called for their name.
        QSqlDatabase t = testenv::openMySql(twinConn, twin.name());
        ASSERT_TRUE(t.isOpen());
        QSqlQuery q(t);
        // LIKE copies the columns and indexes but no rows, so the copy starts empty.
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE tb_sys_param LIKE %1.tb_sys_param").arg(db->name())));
        // The rows go in in reverse order. An update that simply took the first row of the code
        // would hit OTHER's here.
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO tb_sys_param (param_code, param_value, institution_id) VALUES "
                                          "('OLClinic', 'theirs', 'OTHER'), ('OLClinic', 'old', 'INST1'), ('Zq', '1', 'INST1')")));
        // Runs the journal text as it stands, with nothing bound, so it has to carry its values
        // itself.
        ASSERT_TRUE(q.exec(stmts[0])) << q.lastError().text().toStdString();
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(institution_id, '=', param_value) ORDER BY institution_id) "
                                          "FROM tb_sys_param WHERE param_code = 'OLClinic'")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("INST1=http://new,OTHER=theirs"));
    }
    QSqlDatabase::removeDatabase(twinConn);
    // The local table must end in the same state as the copy, with the other institution's row
    // untouched.
    EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(institution_id, '=', param_value) ORDER BY institution_id) "
                                    "FROM tb_sys_param WHERE param_code = 'OLClinic'"))
                  .toString(),
              QStringLiteral("INST1=http://new,OTHER=theirs"));
}
