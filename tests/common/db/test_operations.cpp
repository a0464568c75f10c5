// The operations of DataVisit: results, failure values and log lines.
#include "DbFixture.h"

#include "uDecimal.h"

#include <QThread>

using Operations = DbTest;

// Shows how the same backslash fares on each road. OpenQuery treats it as a plain character, while
// the other operations leave it to MySQL as an escape, so a statement can't be moved between them
// unchanged.
TEST_F(Operations, OpenQueryDoublesBackslashesTheOthersDoNot)
{
    // The C++ literal holds a single backslash. OpenQuery sends it doubled, so the server reads
    // one backslash followed by b.
    auto q = db->dv()->OpenQuery(QStringLiteral("SELECT 'a\\b'"));
    ASSERT_TRUE(q);
    ASSERT_TRUE(q->next());
    EXPECT_EQ(q->value(0).toString(), QStringLiteral("a\\b"));
    // The query is closed but the object still belongs to the caller, so it can be asked for its
    // state afterwards.
    db->dv()->CloseDataSet(q.get());
    EXPECT_FALSE(q->Active());

    TQuery grid;
    ASSERT_TRUE(db->dv()->ShowQuery(&grid, QStringLiteral("SELECT 'a\\b'")));
    ASSERT_TRUE(grid.next());
    EXPECT_EQ(grid.value(0).toString(), QStringLiteral("a\b")); // \b read by the server: a backspace

    adminExec(QStringLiteral("CREATE TABLE t_bs (v varchar(10))"));
    ASSERT_EQ(db->dv()->ExecuteSQL(QStringLiteral("INSERT INTO t_bs VALUES ('x\\ty')"), true, false), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT v FROM t_bs")).toString(), QStringLiteral("x\ty"));
    EXPECT_EQ(db->dv()->ShowRecordCount(QStringLiteral("SELECT v FROM t_bs WHERE v = 'x\\ty'")), 1);
}

TEST_F(Operations, DebugLinesAndFailureValues)
{
    // With 0 as the second argument a successful query leaves no line; with 1 it leaves one debug
    // line that shows the value in place of its marker.
    ASSERT_TRUE(db->dv()->OpenQuery(QStringLiteral("SELECT 1"), 0));
    EXPECT_EQ(log->lines().size(), 0);
    ASSERT_TRUE(db->dv()->OpenQuery(QStringLiteral("SELECT ?"), 1, {QStringLiteral("x")}));
    EXPECT_EQ(log->lines(LOG_DEBUG), QStringList{QStringLiteral("执行SQL语句成功，SQL语句=SELECT 'x'")});

    log->clear();
    // ShowRecordCount writes its debug line even when it is given 0. An empty result is 0, while a
    // failure is -1.
    EXPECT_EQ(db->dv()->ShowRecordCount(QStringLiteral("SELECT * FROM tb_sys_param WHERE param_code = ?"), 0, {QStringLiteral("none")}), 0);
    EXPECT_EQ(log->lines(LOG_DEBUG),
              QStringList{QStringLiteral("执行SQL语句=SELECT * FROM tb_sys_param WHERE param_code = 'none'，记录数=0")});
    EXPECT_EQ(db->dv()->ShowRecordCount(QStringLiteral("SELECT * FROM no_table")), -1);
    EXPECT_EQ(log->count(QStringLiteral("执行SQL查询语句时发生异常，SQL语句=SELECT * FROM no_table, 错误消息=")), 1);

    EXPECT_EQ(db->dv()->OpenQuery(QStringLiteral("SELECT * FROM no_table")), nullptr);
    EXPECT_EQ(db->dv()->OpenQuery(QStringLiteral("SELECT ?, ?"), 0, {1}), nullptr); // markers and values differ
    // Neither a server error nor a wrong number of values is a lost connection, so no retry may be
    // logged.
    EXPECT_EQ(log->count(QStringLiteral("重试")), 0);

    log->clear();
    // A null query object is turned down without a log line, unlike a statement that fails.
    EXPECT_FALSE(db->dv()->ShowQuery(nullptr, QStringLiteral("SELECT 1")));
    EXPECT_FALSE(db->dv()->ExecQuery(nullptr, QStringLiteral("DELETE FROM tb_sys_param"), true));
    db->dv()->CloseDataSet(nullptr);
    EXPECT_EQ(log->lines().size(), 0);

    EXPECT_EQ(db->dv()->ExecuteSQL(QStringLiteral("  ; -- nothing\n"), true, true), -1); // no statement, no journal row

    TQuery q;
    EXPECT_FALSE(db->dv()->ShowQuery(&q, QStringLiteral("SELECT * FROM no_table")));
    EXPECT_FALSE(q.Active());
    EXPECT_FALSE(db->dv()->ExecQuery(&q, QStringLiteral("DELETE FROM no_table"), true));
    // The empty statement and the failed DELETE must leave no journal row.
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 0);
}

// The result of ExecuteSQL tells whether the WHERE clause found anything. All three rows already
// hold '1', and MySQL would by default report 0 changed rows here, so the connection has to count
// found rows instead.
TEST_F(Operations, ExecuteSqlCountsMatchedRows)
{
    for (const char* code : {"A", "B", "C"})
        ASSERT_EQ(db->dv()->ExecuteSQL(QStringLiteral("INSERT INTO tb_sys_param (param_code, param_value) VALUES (?, '1')"), true,
                                       false, {QString::fromLatin1(code)}),
                  1);
    // A matched row counts even when nothing changes.
    EXPECT_EQ(db->dv()->ExecuteSQL(QStringLiteral("UPDATE tb_sys_param SET param_value = ?"), true, false, {QStringLiteral("1")}), 3);
    EXPECT_EQ(db->dv()->ExecuteSQL(QStringLiteral("DELETE FROM tb_sys_param WHERE param_code = ?"), true, false, {QStringLiteral("Z")}), 0);
    // A colon, an ampersand and a brace have no special meaning.
    EXPECT_EQ(db->dv()->ExecuteSQL(QStringLiteral("UPDATE tb_sys_param SET param_name = ':name &x {fn}' WHERE param_code = ?"), true,
                                   false, {QStringLiteral("A")}),
              1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT param_name FROM tb_sys_param WHERE param_code = 'A'")).toString(),
              QStringLiteral(":name &x {fn}"));
}

// The main thread holds two separate connections, one for functions and one for long-lived
// queries. A worker thread gets a single connection for both, which lasts as long as the thread.
TEST_F(Operations, HeldConnectionsAndConnectionsOfOtherThreads)
{
    IDataVisit* dv = db->dv();
    const QString fn = dv->GetFnConnection().connectionName();
    const QString lng = dv->GetLongConnection().connectionName();
    EXPECT_NE(fn, lng);
    dv->SetLongConnection(); // present: nothing changes
    EXPECT_EQ(dv->GetLongConnection().connectionName(), lng);
    {
        auto own = dv->SetConnection();
        ASSERT_TRUE(own);
        EXPECT_TRUE(own->db().isOpen());
        EXPECT_NE(own->db().connectionName(), fn);
    }
    EXPECT_TRUE(dv->CheckConnectionStatus());

    QString workerFn, workerLong;
    // Neither a row count nor the failure value -1, so a worker that never reached the call can be
    // told apart.
    int workerResult = -2;
    QThread* t = QThread::create([&] {
        workerFn = dv->GetFnConnection().connectionName();
        workerLong = dv->GetLongConnection().connectionName();
        workerResult = dv->ExecuteSQL(QStringLiteral("INSERT INTO tb_sys_param (param_code) VALUES (?)"), true, true,
                                      {QStringLiteral("W")});
    });
    t->start();
    // The lambda writes to locals of this test by reference, so they may be read only after the
    // thread has finished.
    ASSERT_TRUE(t->wait(30000));
    delete t;
    EXPECT_EQ(workerResult, 1);
    EXPECT_FALSE(workerFn.isEmpty());
    EXPECT_NE(workerFn, fn);
    EXPECT_EQ(workerFn, workerLong);
    EXPECT_FALSE(QSqlDatabase::contains(workerFn)); // closed when the thread ended
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 1);
}

// Money has up to 18 digits, more than a double can hold, so a read that went through a double
// would change the last ones.
TEST_F(Operations, DecimalsAreReadExactly)
{
    adminExec(QStringLiteral("CREATE TABLE t_money (id int PRIMARY KEY, amount decimal(18,4))"));
    adminExec(QStringLiteral("INSERT INTO t_money VALUES (1, 12345678901234.5678), (2, -99999999999999.9999), (3, 0.0001)"));
    // Raw values count ten-thousandths: 12345678901234.5678 is 123456789012345678 and 0.0001 is 1.
    const std::int64_t expected[] = {123456789012345678LL, -999999999999999999LL, 1};
    // Through every road a read takes: a query of its own, a grid query, a
    // prepared statement with a value.
    auto own = db->dv()->OpenQuery(QStringLiteral("SELECT amount FROM t_money ORDER BY id"));
    ASSERT_TRUE(own);
    TQuery grid;
    ASSERT_TRUE(db->dv()->ShowQuery(&grid, QStringLiteral("SELECT amount FROM t_money ORDER BY id")));
    auto bound = db->dv()->OpenQuery(QStringLiteral("SELECT amount FROM t_money WHERE id >= ? ORDER BY id"), 0, {1});
    ASSERT_TRUE(bound);
    for (TQuery* q : {own.get(), &grid, bound.get()}) {
        for (std::int64_t raw : expected) {
            ASSERT_TRUE(q->next());
            // Starts as false so that fromVariant has to report success itself.
            bool ok = false;
            EXPECT_EQ(TDecimal::fromVariant(q->value(0), &ok).raw(), raw) << q->value(0).toString().toStdString();
            EXPECT_TRUE(ok);
        }
    }
}
