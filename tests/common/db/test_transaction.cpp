// Transactions: RAII, nesting as savepoints, and a change always committed
// together with its journal row.
#include "DbFixture.h"

#include <QSqlDriver>
#include <QThread>

#include <mysql.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

using Transactions = DbTest;

namespace {
const QString kInsert = QStringLiteral("INSERT INTO tb_sys_param (param_code) VALUES (?)");
}

TEST_F(Transactions, InnerRollbackKeepsOuterWork)
{
    {
        TDbTransaction outer;
        ASSERT_TRUE(outer.Active());
        ASSERT_EQ(db->dv()->ExecuteSQL(kInsert, false, true, {QStringLiteral("A")}), 1);
        {
            TDbTransaction inner;
            ASSERT_TRUE(inner.Active());
            EXPECT_EQ(DbTransactionDepth(outer.Connection()), 2);
            ASSERT_EQ(db->dv()->ExecuteSQL(kInsert, true, true, {QStringLiteral("B")}), 1);
        } // rolled back to its savepoint
        // An operation with its own transaction joins as a savepoint and
        // leaves the outer transaction open.
        ASSERT_EQ(db->dv()->ExecuteSQL(kInsert, true, true, {QStringLiteral("C")}), 1);
        EXPECT_EQ(DbTransactionDepth(outer.Connection()), 1);
        // A failing journaled change inside undoes only itself.
        EXPECT_EQ(db->dv()->ExecuteSQL(QStringLiteral("INSERT INTO tb_sys_param (param_code) VALUES (?); INSERT INTO nowhere VALUES (1)"),
                                       false, true, {QStringLiteral("D")}),
                  -1);
        EXPECT_EQ(count(QStringLiteral("tb_sys_param")), 0); // nothing visible outside yet
        ASSERT_TRUE(outer.Commit());
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(param_code ORDER BY param_code) FROM tb_sys_param")).toString(),
              QStringLiteral("A,C"));
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 2);
    EXPECT_EQ(DbTransactionDepth(db->dv()->GetFnConnection()), 0);
}

TEST_F(Transactions, OuterRollbackRemovesEverything)
{
    {
        TDbTransaction outer;
        ASSERT_EQ(db->dv()->ExecuteSQL(kInsert, false, true, {QStringLiteral("A")}), 1);
        TDbTransaction inner;
        ASSERT_EQ(db->dv()->ExecuteSQL(kInsert, false, true, {QStringLiteral("B")}), 1);
        ASSERT_TRUE(inner.Commit());
        ASSERT_EQ(db->dv()->InsertTb_data_sync(QStringLiteral("DELETE FROM x"), false), 1);
    }
    EXPECT_EQ(count(QStringLiteral("tb_sys_param")), 0);
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 0);
}

TEST_F(Transactions, ChangeAndJournalRowCommitTogether)
{
    // The journal insert fails (a trigger raises): the change is undone too,
    // with and without UseTrans.
    adminExec(QStringLiteral("CREATE TRIGGER trg_fail BEFORE INSERT ON tb_data_sync FOR EACH ROW "
                             "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'journal refused'"));
    for (bool useTrans : {true, false}) {
        log->clear();
        EXPECT_EQ(db->dv()->ExecuteSQL(kInsert, useTrans, true, {QStringLiteral("A")}), -1);
        EXPECT_EQ(count(QStringLiteral("tb_sys_param")), 0);
        const QStringList errors = log->lines(LOG_ERROR);
        ASSERT_EQ(errors.size(), 2);
        EXPECT_TRUE(errors[1].startsWith(QStringLiteral("执行SQL语句时发生异常(tb_data_sync)，SQL语句=INSERT INTO tb_data_sync")));
        EXPECT_TRUE(errors[1].contains(QStringLiteral("journal refused")));
        TQuery q;
        EXPECT_FALSE(db->dv()->ExecQuery(&q, kInsert, useTrans, {QStringLiteral("B")}));
        EXPECT_EQ(count(QStringLiteral("tb_sys_param")), 0);
    }
    // Without the journal the change goes through.
    EXPECT_EQ(db->dv()->ExecuteSQL(kInsert, false, false, {QStringLiteral("C")}), 1);
}

TEST_F(Transactions, ExplicitConnectionAndCommitFailure)
{
    auto own = db->dv()->SetConnection();
    ASSERT_TRUE(own);
    {
        TDbTransaction tr(own->db());
        TQuery q(own->db());
        ASSERT_TRUE(db->dv()->ExecQuery(&q, kInsert, false, {QStringLiteral("A")}));
        EXPECT_EQ(DbTransactionDepth(db->dv()->GetFnConnection()), 0);
        EXPECT_EQ(count(QStringLiteral("tb_sys_param")), 0);
        ASSERT_TRUE(tr.Commit());
        EXPECT_FALSE(tr.Commit()); // only once
    }
    EXPECT_EQ(count(QStringLiteral("tb_sys_param")), 1);
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 1);
}

TEST_F(Transactions, KilledBeforeCommitIsAFailureAndTheNextTransactionWorks)
{
    // The server kills the session between the work and the commit.
    {
        TDbTransaction tr;
        ASSERT_TRUE(tr.Active());
        ASSERT_EQ(db->dv()->ExecuteSQL(kInsert, false, true, {QStringLiteral("A")}), 1);
        killClients();
        EXPECT_FALSE(tr.Commit());
    }
    EXPECT_EQ(count(QStringLiteral("tb_sys_param")), 0);
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 0);
    // The same when the client library already knows the session is gone
    // (a statement of its own failed on it).
    {
        TDbTransaction tr;
        ASSERT_TRUE(tr.Active()) << tr.ErrorText().toStdString();
        ASSERT_EQ(db->dv()->ExecuteSQL(kInsert, false, true, {QStringLiteral("B")}), 1);
        killClients();
        QSqlQuery raw(db->dv()->GetFnConnection());
        EXPECT_FALSE(raw.exec(QStringLiteral("SELECT 1")));
        EXPECT_FALSE(tr.Commit());
    }
    EXPECT_EQ(count(QStringLiteral("tb_sys_param")), 0);
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 0);
    // A transaction that begins on the lost session reconnects first, and
    // what it does is stored.
    for (const QString& code : {QStringLiteral("C"), QStringLiteral("D")}) {
        TDbTransaction tr;
        ASSERT_TRUE(tr.Active()) << tr.ErrorText().toStdString();
        ASSERT_EQ(db->dv()->ExecuteSQL(kInsert, false, true, {code}), 1);
        ASSERT_TRUE(tr.Commit()) << tr.ErrorText().toStdString();
        killClients();
        QSqlQuery raw(db->dv()->GetFnConnection());
        EXPECT_FALSE(raw.exec(QStringLiteral("SELECT 1")));
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(param_code ORDER BY param_code) FROM tb_sys_param")).toString(),
              QStringLiteral("C,D"));
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 2);
}

TEST_F(Transactions, ALostCommitIsNeverRetried)
{
    // The connection is cut after the server committed the write and before
    // its answer is read: the caller hears -1, nothing is run twice.
    bool armed = true;
    SetDbBatchHook([&](QSqlDatabase& conn) {
        if (!armed) return;
        armed = false;
        for (int i = 0; i < 500 && count(QStringLiteral("tb_data_sync")) == 0; ++i) QThread::msleep(10);
        MYSQL* m = *static_cast<MYSQL* const*>(conn.driver()->handle().constData());
        const int fd = mysql_get_socket(m);
        const int other = ::socket(AF_INET, SOCK_STREAM, 0);
        ::dup2(other, fd); // the session's socket is gone
        ::close(other);
    });
    log->clear();
    EXPECT_EQ(db->dv()->ExecuteSQL(kInsert, true, true, {QStringLiteral("A")}), -1);
    SetDbBatchHook({});
    EXPECT_FALSE(armed);
    EXPECT_EQ(count(QStringLiteral("tb_sys_param")), 1);
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 1);
    EXPECT_EQ(log->count(QStringLiteral("重试")), 0) << log->lines().join(u'\n').toStdString();
    // The next write finds a new session.
    EXPECT_EQ(db->dv()->ExecuteSQL(kInsert, true, true, {QStringLiteral("B")}), 1);
    EXPECT_EQ(count(QStringLiteral("tb_sys_param")), 2);
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 2);
}
