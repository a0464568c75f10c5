// The change journal: every journaled change, replayed from its row, gives
// the same data.
#include "DbFixture.h"

#include "uDecimal.h"

#include <QDateTime>

#include <limits>

namespace {

// Created twice with the same text, once in the clinic schema and once in the twin, so that rows
// written by the program and rows rebuilt from the journal can be compared column by column.
const char* kTable =
    "CREATE TABLE t_case (id int NOT NULL PRIMARY KEY, txt text NULL, name varchar(64) NULL, amount decimal(18,4) NULL, "
    "ratio double NULL, seen datetime NULL) DEFAULT CHARSET=utf8mb4";

// Turns the whole table into one string, a line for each row in id order, so two servers can be
// compared with a single equality check. The text columns are read as HEX, which makes a NUL byte,
// a control character or a line break visible as digits. An absent value becomes <null>, so it
// can't pass for an empty text.
QString rowsOf(QSqlDatabase db)
{
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT id, HEX(txt), HEX(name), amount, ratio, seen FROM t_case ORDER BY id")));
    QStringList rows;
    while (q.next()) {
        QStringList cols;
        for (int i = 0; i < 6; ++i) cols << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
        rows << cols.join(u'|');
    }
    return rows.join(u'\n');
}

} // namespace

using Journal = DbTest;

// Writes texts that are hard to quote through bound values, then runs the decoded journal on an
// empty twin schema. If a literal in the journal were escaped wrongly, the replay would fail or
// rowsOf would differ between the two sides.
TEST_F(Journal, ReplayedStatementsGiveIdenticalRows)
{
    adminExec(QString::fromLatin1(kTable));
    const QString texts[] = {
        QStringLiteral("it's"), QStringLiteral("back\\slash"), QStringLiteral("trailing\\"),
        QStringLiteral("say \"hi\""), QString(QStringLiteral("nul")) + QChar(0) + QStringLiteral("byte"),
        QStringLiteral("line\r\nbreak\n"), QStringLiteral("患者主诉：头痛三天，伴发热。"),
        QString::fromUtf8("emoji \xF0\x9F\x98\x80 end"), QStringLiteral("100% _sure_"),
        QStringLiteral("insert into t_case values (1); INSERT INTO x"), QString(QChar(26)) + QStringLiteral("ctrl-z"),
        QStringLiteral("\\'\\\"\\\\"),
    };
    int id = 1;
    for (const QString& t : texts) {
        // The id drives the other columns. The raw amount counts ten-thousandths, so id 1 gives
        // -37655, stored as -3.7655, and id 5 gives 11725, stored as 1.1725; both signs are
        // covered. The twelve ids also stay valid as a day of March and as a second.
        const int n = db->dv()->ExecuteSQL(
            QStringLiteral("INSERT INTO t_case (id, txt, name, amount, ratio, seen) VALUES (?, ?, ?, ?, ?, ?)"), true,
            true,
            {id, t, t.left(10), QVariant::fromValue(TDecimal::fromRaw(id * 12345 - 50000)), 0.1 * id,
             QDateTime(QDate(2021, 3, id), QTime(10, 15, id))});
        ASSERT_EQ(n, 1) << log->lines().join(u'\n').toStdString();
        ++id;
    }
    // Absent values, numbers at their edges, and a change by UPDATE.
    ASSERT_EQ(db->dv()->ExecuteSQL(QStringLiteral("INSERT INTO t_case (id, txt, name, amount, ratio, seen) VALUES (?, ?, ?, ?, ?, ?)"),
                                   true, true, {100, QVariant(), QString(), QVariant(), 1e-7, QVariant()}),
              1);
    // Row 3 holds the text that ends in a backslash, and a value that begins with a quote is
    // appended to it. The result depends on the replayed INSERT having stored that backslash,
    // because the journal carries the CONCAT and not the finished text.
    ASSERT_EQ(db->dv()->ExecuteSQL(QStringLiteral("UPDATE t_case SET txt = CONCAT(txt, ?), ratio = ? WHERE id = ?"), true,
                                   true, {QStringLiteral("'又'"), 123456789.125, 3}),
              1);

    const QStringList stmts = journal();
    // Twelve texts, the row of absent values and the UPDATE make 14 journal rows.
    ASSERT_EQ(stmts.size(), int(std::size(texts)) + 2);
    // The bound takes in the twelve texts and the row with id 100, all written as INSERT. The
    // UPDATE comes last and keeps its verb, so it is left out.
    for (int i = 0; i < int(std::size(texts)) + 1; ++i)
        EXPECT_TRUE(stmts[i].startsWith(QStringLiteral("REPLACE INTO t_case"))) << stmts[i].toStdString();
    // Index 9 is the tenth text, which itself begins with an insert. Only the verb of the
    // statement may be rewritten, so the words inside the literal must come through unchanged.
    EXPECT_TRUE(stmts[9].contains(QStringLiteral("'insert into t_case values (1); INSERT INTO x'")));

    testenv::ScratchDatabase twin;
    // The connection name is built from the name of the scratch schema, which keeps it apart from
    // the other connections registered in the process.
    const QString twinConn = QStringLiteral("twin_") + twin.name();
    {
        QSqlDatabase t = testenv::openMySql(twinConn, twin.name());
        ASSERT_TRUE(t.isOpen());
        QSqlQuery q(t);
        ASSERT_TRUE(q.exec(QString::fromLatin1(kTable)));
        for (const QString& s : stmts) ASSERT_TRUE(q.exec(s)) << q.lastError().text().toStdString() << s.toStdString();
        EXPECT_EQ(rowsOf(t), rowsOf(admin()));
        // Two empty strings would also be equal, so this makes sure that the comparison above
        // looked at real rows.
        EXPECT_FALSE(rowsOf(t).isEmpty());
    }
    // Qt wants no QSqlDatabase or QSqlQuery object of a connection left when it is removed. The
    // inner block exists to end t and q before this call.
    QSqlDatabase::removeDatabase(twinConn);
}

TEST_F(Journal, RowCarriesTheRunConfiguration)
{
    // The fixture emptied this table, so the UPDATE matches nothing and returns 0. It is journaled
    // all the same: a row is written for a statement that ran, not for data that changed.
    ASSERT_EQ(db->dv()->ExecuteSQL(QStringLiteral("UPDATE tb_sys_param SET param_value = ? WHERE param_code = ?"), true, true,
                                   {QStringLiteral("1"), QStringLiteral("none")}),
              0);
    QSqlQuery q(admin());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT ds_id, ds_institution_id, ds_status, ds_db_ver, db_server_id, institution_id, "
                                      "ds_app_ver, ds_tablename, ds_datetime, ds_sql FROM tb_data_sync")));
    ASSERT_TRUE(q.next());
    // The key is 32 uppercase hexadecimal digits, without dashes or braces.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(q.value(0).toString()).hasMatch());
    // Both institution columns are expected to hold InstitutionId, not the InstitutionCode C001
    // that the fixture sets as well.
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("INST1"));
    EXPECT_EQ(q.value(2).toInt(), 1);
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("1.0.3"));
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("SRV1"));
    EXPECT_EQ(q.value(5).toString(), QStringLiteral("INST1"));
    EXPECT_EQ(q.value(6).toString(), QStringLiteral("1.0.0.0"));
    EXPECT_EQ(q.value(7).toString(), QStringLiteral("tb_sys_param")); // the table the statement changes
    EXPECT_LT(q.value(8).toDateTime().secsTo(QDateTime::currentDateTime()), 60);
    // The bound values stand in the stored text as literals, since a replay has no parameters to
    // bind.
    EXPECT_EQ(q.value(9).toString(),
              Base64EncodeStr(QStringLiteral("UPDATE tb_sys_param SET param_value = '1' WHERE param_code = 'none'")));
}

TEST_F(Journal, OnlyJournaledOperationsWriteRows)
{
    adminExec(QString::fromLatin1(kTable));
    // The second flag is the journal switch. With it off the row is written, but tb_data_sync
    // stays empty.
    ASSERT_EQ(db->dv()->ExecuteSQL(QStringLiteral("INSERT INTO t_case (id) VALUES (?)"), true, false, {1}), 1);
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 0);

    TQuery q;
    // ExecQuery has no journal switch and records its statement by itself; the flag here is the
    // one for the transaction.
    ASSERT_TRUE(db->dv()->ExecQuery(&q, QStringLiteral("INSERT INTO t_case (id, txt) VALUES (?, ?)"), false, {2, QStringLiteral("x")}));
    EXPECT_EQ(q.ConnectionName(), db->dv()->GetFnConnection().connectionName());
    // The number is written bare and the text in quotes. The list has one entry, which also shows
    // that the unjournaled row 1 was not added later.
    EXPECT_EQ(journal(), QStringList{QStringLiteral("REPLACE INTO t_case (id, txt) VALUES (2, 'x')")});

    // A batch: one row for the whole text, each leading INSERT rewritten.
    ASSERT_EQ(db->dv()->ExecuteSQL(QStringLiteral("insert into t_case (id) values (?); UPDATE t_case SET txt = ? WHERE id = ?"),
                                   true, true, {3, QStringLiteral("insert into"), 3}),
              2);
    // The batch returned 2, one inserted plus one updated row, yet it fills a single journal row.
    // The case of the verb is kept, so insert becomes replace, and the same words inside the value
    // stay as they are.
    EXPECT_EQ(journal().value(1),
              QStringLiteral("replace into t_case (id) values (3); UPDATE t_case SET txt = 'insert into' WHERE id = 3"));
    EXPECT_EQ(count(QStringLiteral("t_case")), 3);
}

TEST_F(Journal, EveryRowHasOneEncodingAndItsTable)
{
    // InsertTb_data_sync records like the other writers: Base64 of the
    // statement with its values as literals (an escape it holds kept once),
    // the leading INSERT as REPLACE, and the table it changes.
    const QString stmt = QStringLiteral("UPDATE t SET a = 'it\\'s', b = \"q\" WHERE c = ?");
    // Table t is never created: this operation only records the text and does not run it. The 1 it
    // returns is the journal row.
    ASSERT_EQ(db->dv()->InsertTb_data_sync(stmt, true, {QStringLiteral("张")}), 1);
    // The table name is recorded without its schema and backticks, so this one has to appear as
    // t2.
    ASSERT_EQ(db->dv()->InsertTb_data_sync(QStringLiteral("insert into `clinic`.`t2` (a) values (?)"), true, {1}), 1);
    ASSERT_EQ(db->dv()->ExecuteSQL(QStringLiteral("DELETE FROM tb_sys_param WHERE param_code = ?"), true, true,
                                   {QStringLiteral("x")}),
              0);
    // A statement that changes no table is journaled too. It returns 0, and its table name is
    // expected to be empty.
    ASSERT_EQ(db->dv()->ExecuteSQL(QStringLiteral("SELECT 1"), true, true), 0);
    QSqlQuery q(admin());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT ds_sql, ds_tablename FROM tb_data_sync ORDER BY ds_datetime, ds_id")));
    // Listed in the order of the four calls above, which is the order the query reads them back
    // in.
    const QList<QPair<QString, QString>> expected = {
        {QStringLiteral("UPDATE t SET a = 'it\\'s', b = \"q\" WHERE c = '张'"), QStringLiteral("t")},
        {QStringLiteral("replace into `clinic`.`t2` (a) values (1)"), QStringLiteral("t2")},
        {QStringLiteral("DELETE FROM tb_sys_param WHERE param_code = 'x'"), QStringLiteral("tb_sys_param")},
        {QStringLiteral("SELECT 1"), QString()},
    };
    for (const auto& [sql, table] : expected) {
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), Base64EncodeStr(sql));
        EXPECT_EQ(Base64DecodeStr(q.value(0).toString()), sql);
        EXPECT_EQ(q.value(1).toString(), table);
    }
    EXPECT_FALSE(q.next());
    // Four journal rows were written, but only two lines report an insert into tb_data_sync as a
    // statement of its own.
    EXPECT_EQ(log->count(QStringLiteral("执行SQL语句成功，SQL语句=INSERT INTO tb_data_sync")), 2);
}

// Sends doubles and floats at the limits of their types through the journal, then compares the
// source table and the replayed twin with the values held in memory. A literal with too few digits
// would show up as a difference on the twin.
TEST_F(Journal, DoublesReplayToTheSameValue)
{
    adminExec(QStringLiteral("CREATE TABLE t_num (id int PRIMARY KEY, d double NULL, f float NULL)"));
    // The list has the smallest subnormal, the smallest normal and the largest finite double. The
    // last literal can't be held exactly and is already 9007199254740992 in the array, so that is
    // the value expected back.
    const double doubles[] = {0.1, 1e300, -1e-300, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
                              123456789.125, -0.0, 1.0 / 3.0, 9007199254740993.0};
    // One index reads both arrays, so they must keep the same length. As above, 16777217 is not a
    // float and becomes 16777216 before it is written.
    const float floats[] = {0.1f, 3.4028235e38f, 1e-45f, -7.5f, 1.0f / 3.0f, 16777217.0f, 1e-30f, 0.0f, 2.5f, 1e30f};
    for (int i = 0; i < int(std::size(doubles)); ++i)
        ASSERT_EQ(db->dv()->ExecuteSQL(QStringLiteral("INSERT INTO t_num (id, d, f) VALUES (?, ?, ?)"), true, true,
                                       {i, doubles[i], floats[i]}),
                  1)
            << log->lines().join(u'\n').toStdString();
    const QStringList stmts = journal();
    // Index 1 is the row of 1e300, which has to be written with an exponent.
    EXPECT_TRUE(stmts.value(1).contains(QStringLiteral("1e+300"))) << stmts.value(1).toStdString();

    testenv::ScratchDatabase twin;
    const QString twinConn = QStringLiteral("twin_") + twin.name();
    {
        QSqlDatabase t = testenv::openMySql(twinConn, twin.name());
        QSqlQuery q(t);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE t_num (id int PRIMARY KEY, d double NULL, f float NULL)")));
        for (const QString& s : stmts) ASSERT_TRUE(q.exec(s)) << q.lastError().text().toStdString() << s.toStdString();
        // Compared bit for bit, on both servers, with what the program held.
        for (QSqlDatabase side : {admin(), t}) {
            QSqlQuery r(side);
            // MySQL shortens a FLOAT when it prints it. Adding a double zero turns the column into
            // a DOUBLE, which is sent with enough digits to compare.
            ASSERT_TRUE(r.exec(QStringLiteral("SELECT id, d, d, f + 0e0 FROM t_num ORDER BY id")));
            int i = 0;
            while (r.next()) {
                // Stops the test before an extra row could index past the end of the arrays.
                ASSERT_LT(i, int(std::size(doubles)));
                EXPECT_EQ(r.value(2).toDouble(), doubles[i]) << "double #" << i;
                EXPECT_EQ(r.value(3).toDouble(), double(floats[i])) << "float #" << i; // widened exactly by the server
                ++i;
            }
            // Without this check a result with too few rows would pass, because the loop would
            // simply end early.
            EXPECT_EQ(i, int(std::size(doubles)));
        }
    }
    QSqlDatabase::removeDatabase(twinConn);
}

// Infinity and NaN have no MySQL literal, so a statement that carries one could be neither stored
// nor replayed. Each operation has to answer with its own failure value and leave both tables
// empty.
TEST_F(Journal, NonFiniteNumbersAreRefused)
{
    adminExec(QStringLiteral("CREATE TABLE t_num (id int PRIMARY KEY, d double NULL, f float NULL)"));
    const QVariant bad[] = {
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), QVariant(std::numeric_limits<float>::infinity()),
        QVariant(-std::numeric_limits<float>::infinity()), QVariant(std::numeric_limits<float>::quiet_NaN()),
    };
    int id = 0;
    for (const QVariant& v : bad) {
        // Cleared for each value, so that the count of refusals below belongs to this value alone.
        log->clear();
        // The refusal must not depend on the journal switch, so both settings are tried.
        for (bool journaled : {true, false})
            EXPECT_EQ(db->dv()->ExecuteSQL(QStringLiteral("INSERT INTO t_num (id, d) VALUES (?, ?)"), true, journaled, {++id, v}),
                      -1)
                << v.typeName();
        EXPECT_EQ(db->dv()->InsertTb_data_sync(QStringLiteral("UPDATE t_num SET f = ?"), true, {v}), -1);
        TQuery q;
        EXPECT_FALSE(db->dv()->ExecQuery(&q, QStringLiteral("UPDATE t_num SET f = ?"), true, {v}));
        EXPECT_EQ(db->dv()->ShowRecordCount(QStringLiteral("SELECT * FROM t_num WHERE d = ?"), 0, {v}), -1);
        // Two ExecuteSQL calls, InsertTb_data_sync, ExecQuery and ShowRecordCount make five
        // refusals, each with at least one line.
        EXPECT_GE(log->count(QStringLiteral("不是有限数值")), 5) << log->lines().join(u'\n').toStdString();
        // JournalText has no error code; an empty text is its sign of failure.
        EXPECT_TRUE(TDataVisit::JournalText(QStringLiteral("UPDATE t_num SET d = ?"), {v}).isEmpty());
    }
    EXPECT_EQ(count(QStringLiteral("t_num")), 0);
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 0);
}

// The journal turns a leading INSERT into REPLACE, and MySQL has no REPLACE with an ON DUPLICATE
// KEY UPDATE clause. Such a statement could not be replayed, so every journaled road refuses it
// and the data change must not happen either.
TEST_F(Journal, OnDuplicateKeyUpdateIsNotJournaled)
{
    adminExec(QString::fromLatin1(kTable));
    const QString upsert = QStringLiteral("INSERT INTO t_case (id, txt) VALUES (?, ?) ON DUPLICATE KEY UPDATE txt = VALUES(txt)");
    EXPECT_EQ(db->dv()->ExecuteSQL(upsert, true, true, {1, QStringLiteral("a")}), -1);
    EXPECT_EQ(log->count(QStringLiteral("ON DUPLICATE KEY UPDATE 语句不能记入同步日志")), 2)
        << log->lines().join(u'\n').toStdString();
    TQuery q;
    EXPECT_FALSE(db->dv()->ExecQuery(&q, upsert, true, {1, QStringLiteral("a")}));
    EXPECT_EQ(db->dv()->InsertTb_data_sync(upsert, true, {1, QStringLiteral("a")}), -1);
    EXPECT_EQ(count(QStringLiteral("t_case")), 0);
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 0);
    // The words inside a value are only text; unjournaled the statement runs.
    EXPECT_EQ(db->dv()->ExecuteSQL(QStringLiteral("INSERT INTO t_case (id, txt) VALUES (?, ?)"), true, true,
                                   {2, QStringLiteral("on duplicate key update")}),
              1);
    // Id 1 is still free after the refusals, so the upsert inserts and counts 1.
    EXPECT_EQ(db->dv()->ExecuteSQL(upsert, true, false, {1, QStringLiteral("b")}), 1);
}

// The data and the journal must agree: if the server rejects a value, neither table may gain a
// row. This relies on the server raising an error, whereas a lenient SQL mode would cut or clamp
// such values and only warn.
TEST_F(Journal, AValueThatDoesNotFitFailsTheWriteAndItsJournalRow)
{
    adminExec(QStringLiteral("CREATE TABLE t_fit (id int PRIMARY KEY, name varchar(4) NULL, n int NULL, "
                             "amount decimal(18,4) NULL, seen datetime NULL)"));
    struct Case {
        const char* column;
        QVariant value;
    };
    // Each value is just too much for its column: five characters for varchar(4), a number above
    // 2147483647, and fifteen digits before the point where DECIMAL(18,4) has room for fourteen.
    const Case cases[] = {
        {"name", QStringLiteral("张三丰先生")},               // longer than the column
        {"n", QStringLiteral("12abc")},                      // not a number
        {"n", QStringLiteral("99999999999")},                // out of the column's range
        {"amount", QStringLiteral("123456789012345.5")},     // money beyond DECIMAL(18,4)
        {"amount", 1e20},
        {"seen", QStringLiteral("2021-02-30 00:00:00")},     // no such day
    };
    int id = 0;
    for (const Case& c : cases) {
        // Without a transaction of its own the call must still leave no journal row behind.
        for (bool useTrans : {true, false}) {
            log->clear();
            const QString sql = QStringLiteral("INSERT INTO t_fit (id, %1) VALUES (?, ?)").arg(QLatin1String(c.column));
            // A new id for each attempt rules out a duplicate key as the cause of the failure.
            EXPECT_EQ(db->dv()->ExecuteSQL(sql, useTrans, true, {++id, c.value}), -1) << c.column;
            // A single error line means that a rejected value is not tried a second time.
            EXPECT_EQ(log->count(QStringLiteral("执行SQL语句时发生异常，SQL语句=INSERT INTO t_fit")), 1) << c.column;
            TQuery q;
            EXPECT_FALSE(db->dv()->ExecQuery(&q, sql, useTrans, {++id, c.value})) << c.column;
        }
    }
    EXPECT_EQ(count(QStringLiteral("t_fit")), 0);
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 0);
    // The system's "no date" and a zero date are still accepted.
    EXPECT_EQ(db->dv()->ExecuteSQL(QStringLiteral("INSERT INTO t_fit (id, seen) VALUES (?, ?), (?, ?)"), true, true,
                                   {100, QStringLiteral("1899-12-30 00:00:00"), 101, QStringLiteral("0000-00-00 00:00:00")}),
              2);
}

TEST_F(Journal, SecretsNeverReachTheLog)
{
    adminExec(QStringLiteral("CREATE TABLE t_user (user_id varchar(64) PRIMARY KEY, user_pass varchar(64), pay_pwd varchar(64))"));
    // The two secrets are passed differently: user_pass as a plain string, pay_pwd wrapped in
    // SecretParam. Neither may be readable in the log.
    ASSERT_EQ(db->dv()->ExecuteSQL(QStringLiteral("INSERT INTO t_user (user_id, user_pass, pay_pwd) VALUES (?, ?, ?)"), true, true,
                                   {QStringLiteral("U1"), QStringLiteral("SECRETDIGEST1"), SecretParam(QStringLiteral("SECRETPAY"))}),
              1);
    // A failing one logs the journal statement too.
    ASSERT_EQ(db->dv()->ExecuteSQL(QStringLiteral("INSERT INTO t_user (user_id, user_pass, pay_pwd) VALUES (?, ?, ?)"), true, true,
                                   {QStringLiteral("U1"), QStringLiteral("SECRETDIGEST2"), SecretParam(QStringLiteral("SECRETPAY"))}),
              -1);
    ASSERT_EQ(db->dv()->InsertTb_data_sync(QStringLiteral("UPDATE t_user SET user_pass = ?"), true, {QStringLiteral("SECRETDIGEST3")}), 1);
    const QStringList lines = log->lines();
    ASSERT_FALSE(lines.isEmpty());
    for (QString line : lines) {
        // Base64 in a logged journal statement is decoded before looking.
        static const QRegularExpression b64(QStringLiteral("'([A-Za-z0-9+/]{16,}={0,2})'"));
        // The iterator works on the line as it was when globalMatch was called, so text appended
        // here is searched for SECRET below but not scanned for more Base64.
        for (const auto& m : b64.globalMatch(line)) line += Base64DecodeStr(m.captured(1));
        EXPECT_FALSE(line.contains(QStringLiteral("SECRET"))) << line.toStdString();
    }
    int masked = 0;
    for (QString line : lines) {
        static const QRegularExpression b64(QStringLiteral("'([A-Za-z0-9+/]{16,}={0,2})'"));
        for (const auto& m : b64.globalMatch(line)) line += Base64DecodeStr(m.captured(1));
        masked += int(line.count(QStringLiteral("******")));
    }
    // The absence of secrets would also hold for a log that left the values out, so the mask
    // itself has to be seen.
    EXPECT_GE(masked, 3);
    // The journal itself must keep the real values, or a replay would write asterisks into the
    // user table.
    EXPECT_TRUE(journal().join(u' ').contains(QStringLiteral("'SECRETDIGEST1', 'SECRETPAY'")));
}
