// A lost connection: one retry when nothing can have taken effect, none
// inside an open transaction, and the exact log lines of each case.
#include "DbFixture.h"

using Retry = DbTest;

namespace {
// The fixture empties this table, so the row counts in these tests come from this statement alone.
const QString kInsert = QStringLiteral("INSERT INTO tb_sys_param (param_code, param_value) VALUES (?, ?)");
}

TEST_F(Retry, KilledBetweenTwoCallsIsRetriedOnce)
{
    ASSERT_EQ(db->dv()->ExecuteSQL(kInsert, true, true, {QStringLiteral("A"), QStringLiteral("1")}), 1);
    // The server drops the connections while the program still takes them for open. It finds out
    // with its next statement.
    killClients();
    log->clear();
    EXPECT_EQ(db->dv()->ExecuteSQL(kInsert, true, true, {QStringLiteral("B"), QStringLiteral("2")}), 1);
    const QString stmt = QStringLiteral("INSERT INTO tb_sys_param (param_code, param_value) VALUES ('B', '2')");
    EXPECT_EQ(log->count(QStringLiteral("执行SQL语句时发生异常，SQL语句=") + stmt + QStringLiteral("，重试 1 ")), 1)
        << log->lines().join(u'\n').toStdString();
    EXPECT_EQ(log->count(QStringLiteral("重试 ")), 1);
    EXPECT_EQ(log->count(QStringLiteral("连接失败=")), 0);
    // A and B are there once each, with one journal row each: the retry did not write B twice.
    EXPECT_EQ(count(QStringLiteral("tb_sys_param")), 2);
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 2);

    // Reads follow the same rule.
    killClients();
    log->clear();
    auto q = db->dv()->OpenQuery(QStringLiteral("SELECT param_code FROM tb_sys_param ORDER BY param_code"));
    ASSERT_TRUE(q);
    EXPECT_EQ(q->RecordCount(), 2);
    EXPECT_EQ(log->count(QStringLiteral("，重试 1 ")), 1);

    // ShowRecordCount does not retry, but the next call finds the connection back.
    killClients();
    log->clear();
    EXPECT_EQ(db->dv()->ShowRecordCount(QStringLiteral("SELECT * FROM tb_sys_param")), -1);
    EXPECT_EQ(log->count(QStringLiteral("重试")), 0);
    EXPECT_EQ(db->dv()->ShowRecordCount(QStringLiteral("SELECT * FROM tb_sys_param")), 2);

    killClients();
    TQuery grid;
    EXPECT_TRUE(db->dv()->ShowQuery(&grid, QStringLiteral("SELECT * FROM tb_sys_param")));
    EXPECT_EQ(grid.RecordCount(), 2);
    // A grid query stays on the long connection after the reconnection too, so it doesn't occupy
    // the one used by ExecuteSQL.
    EXPECT_EQ(grid.ConnectionName(), db->dv()->GetLongConnection().connectionName());
}

TEST_F(Retry, KilledTwiceGivesUp)
{
    // The hook kills the connections again when the call makes its attempts, so the retry is lost
    // like the first try. The admin connection is spared and can still count the rows.
    db->dv()->SetAttemptHook([this] { killClients(); });
    EXPECT_EQ(db->dv()->ExecuteSQL(kInsert, true, true, {QStringLiteral("A"), QStringLiteral("1")}), -1);
    // The hook stays in force until it is replaced, so it is taken off before other calls are
    // made.
    db->dv()->SetAttemptHook({});
    EXPECT_EQ(log->count(QStringLiteral("，重试 1 ")), 1) << log->lines().join(u'\n').toStdString();
    EXPECT_EQ(log->count(QStringLiteral("执行SQL语句时发生异常，SQL语句=INSERT INTO tb_sys_param (param_code, param_value) "
                                        "VALUES ('A', '1')，连接失败=2")),
              1);
    EXPECT_EQ(count(QStringLiteral("tb_sys_param")), 0);
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 0);

    // The journal-only operation names its own table in the lines.
    log->clear();
    db->dv()->SetAttemptHook([this] { killClients(); });
    // The table x doesn't exist and isn't needed, since only the journal row would be written.
    EXPECT_EQ(db->dv()->InsertTb_data_sync(QStringLiteral("DELETE FROM x"), true), -1);
    db->dv()->SetAttemptHook({});
    EXPECT_EQ(log->count(QStringLiteral("执行SQL语句时发生异常(tb_data_sync)，SQL语句=INSERT INTO tb_data_sync")), 4)
        << log->lines().join(u'\n').toStdString();
    EXPECT_EQ(log->count(QStringLiteral("连接失败=2")), 1);
    // And the connection works again afterwards.
    EXPECT_EQ(db->dv()->ExecuteSQL(kInsert, true, true, {QStringLiteral("C"), QStringLiteral("3")}), 1);
}

// When the connection is lost, the server rolls back what the transaction had written so far. A
// retry on a new connection would store B without A, so the call has to fail and the whole
// transaction with it.
TEST_F(Retry, KilledInsideAnOpenTransactionIsNotRetried)
{
    {
        TDbTransaction tr;
        ASSERT_TRUE(tr.Active());
        // The first flag is false because tr already holds the transaction that this statement
        // joins.
        ASSERT_EQ(db->dv()->ExecuteSQL(kInsert, false, true, {QStringLiteral("A"), QStringLiteral("1")}), 1);
        killClients();
        log->clear();
        EXPECT_EQ(db->dv()->ExecuteSQL(kInsert, false, true, {QStringLiteral("B"), QStringLiteral("2")}), -1);
        EXPECT_EQ(log->count(QStringLiteral("重试 ")), 0);
        // Statements after the loss do not slip out in autocommit.
        EXPECT_EQ(db->dv()->ExecuteSQL(kInsert, false, false, {QStringLiteral("C"), QStringLiteral("3")}), -1);
        // The commit must report failure, or the caller would believe that A had been stored.
        EXPECT_FALSE(tr.Commit());
    }
    EXPECT_EQ(count(QStringLiteral("tb_sys_param")), 0);
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 0);
    // Outside the transaction the connection is re-established as usual.
    EXPECT_EQ(db->dv()->ExecuteSQL(kInsert, false, true, {QStringLiteral("D"), QStringLiteral("4")}), 1);
    EXPECT_EQ(count(QStringLiteral("tb_sys_param")), 1);
}

TEST_F(Retry, ASyntaxErrorFailsAtOnce)
{
    EXPECT_EQ(db->dv()->ExecuteSQL(QStringLiteral("INSERTT INTO tb_sys_param (param_code) VALUES (?)"), true, true,
                                   {QStringLiteral("A")}),
              -1);
    const QStringList errors = log->lines(LOG_ERROR);
    // One failed call gives two error lines, one for the data statement and one for the journal,
    // whose SQL text is empty because it was never built. Neither speaks of a retry.
    ASSERT_EQ(errors.size(), 2) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral(
        "执行SQL语句时发生异常，SQL语句=INSERTT INTO tb_sys_param (param_code) VALUES ('A'), 错误消息=")));
    EXPECT_TRUE(errors[1].startsWith(QStringLiteral("执行SQL语句时发生异常(tb_data_sync)，SQL语句=, 错误消息=")));
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 0);
}

TEST_F(Retry, UnreachableServer)
{
    const testenv::MySql m = testenv::mysql();
    log->clear();
    // The server itself is running; the unknown schema and the wrong password make the login fail.
    // This object has its own settings, so the DataVisit of the fixture is not touched.
    TDataVisit dv(QStringLiteral("MySQL"), m.host, QString::number(m.port), QStringLiteral("no_such_db"), m.user,
                  QStringLiteral("wrong"), QStringLiteral("MySQL_Pooled"));
    EXPECT_FALSE(dv.CheckConnectionStatus());
    EXPECT_FALSE(dv.GetFnConnection().isValid());
    EXPECT_EQ(dv.ExecuteSQL(QStringLiteral("SELECT 1"), true, true), -1);
    EXPECT_EQ(dv.OpenQuery(QStringLiteral("SELECT 1")), nullptr);
    EXPECT_EQ(dv.ShowRecordCount(QStringLiteral("SELECT 1")), -1);
    // Several calls fail here, but the advice to check the server is given only once.
    EXPECT_EQ(log->count(QStringLiteral("连接失败，请检查数据库是否启动或连接参数是否正确！")), 1);
    EXPECT_GE(log->count(QStringLiteral("获取数据库连接时发生异常，错误消息=")), 2);
    // The password must not reach the log, not even through a connection error.
    for (const QString& line : log->lines()) EXPECT_FALSE(line.contains(QStringLiteral("wrong"))) << line.toStdString();
}

TEST_F(Retry, ServerBackAfterAFailedReconnection)
{
    // The server goes away and is still away when the retry reconnects: the
    // call fails, and the held connection is left closed.
    QSqlDatabase fn = db->dv()->GetFnConnection();
    const QString host = fn.hostName();
    const int port = fn.port();
    killClients();
    fn.setHostName(QStringLiteral("127.0.0.1"));
    // New settings take effect at the next open. Together with the kill above, the reconnection
    // goes to a port where no MySQL server is expected.
    fn.setPort(1);
    EXPECT_EQ(db->dv()->ExecuteSQL(kInsert, true, true, {QStringLiteral("A"), QStringLiteral("1")}), -1);
    EXPECT_FALSE(fn.isOpen());
    // Once it is back, the next calls reconnect instead of failing for good.
    fn.setHostName(host);
    fn.setPort(port);
    // ShowRecordCount does not repeat itself: the first call fails but brings the connection back,
    // and the second one works. Its 0 also shows that A was never stored.
    EXPECT_EQ(db->dv()->ShowRecordCount(QStringLiteral("SELECT * FROM tb_sys_param")), -1);
    EXPECT_EQ(db->dv()->ShowRecordCount(QStringLiteral("SELECT * FROM tb_sys_param")), 0);
    // Closed by the client this time, so the next operation starts on a connection that is not
    // open and has to open it first.
    fn.close();
    EXPECT_EQ(db->dv()->ExecuteSQL(kInsert, true, true, {QStringLiteral("B"), QStringLiteral("2")}), 1)
        << log->lines().join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("tb_sys_param")), 1);
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 1);
    fn.close();
    {
        TDbTransaction tr;
        // Starting a transaction must reopen the connection as well. Nothing is written in it, so
        // ending it without a commit loses nothing.
        EXPECT_TRUE(tr.Active()) << tr.ErrorText().toStdString();
    }
    fn.close();
    auto q = db->dv()->OpenQuery(QStringLiteral("SELECT param_code FROM tb_sys_param"));
    ASSERT_TRUE(q);
    EXPECT_EQ(q->RecordCount(), 1);
}
