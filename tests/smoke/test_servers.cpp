// The scratch servers are reachable the way the programs reach them: MariaDB
// through Qt's QMYSQL driver, ActiveMQ over STOMP on a plain TCP socket.
#include "TestEnv.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>

TEST(ScratchServers, MariaDbAnswersThroughQMysql)
{
    REQUIRE_MYSQL();
    {
        QSqlDatabase db = testenv::openMySql(QStringLiteral("smoke"));
        ASSERT_TRUE(db.isOpen()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT @@lower_case_table_names, @@character_set_server, 40 + 2")));
        ASSERT_TRUE(q.next());
        // With 1 the server keeps table names in lower case and compares them without regard to
        // case.
        EXPECT_EQ(q.value(0).toInt(), 1);
        EXPECT_EQ(q.value(1).toString(), QStringLiteral("utf8mb4"));
        EXPECT_EQ(q.value(2).toInt(), 42);
    }
    // The handle and the query ended with the inner block; Qt warns that a connection is still in
    // use when it is removed before them.
    QSqlDatabase::removeDatabase(QStringLiteral("smoke"));
}

TEST(ScratchServers, ActiveMqAnswersStompConnect)
{
    REQUIRE_STOMP();
    QTcpSocket s;
    s.connectToHost(testenv::stompHost(), quint16(testenv::stompPort()));
    ASSERT_TRUE(s.waitForConnected(5000));
    // The blank line ends the headers and a NUL ends the frame. The NUL is its own array because a
    // string literal is read only up to its first NUL.
    s.write(QByteArray("CONNECT\naccept-version:1.1\nhost:localhost\nheart-beat:0,0\n\n") + QByteArray(1, '\0'));
    // The reply may come in pieces, so reading goes on until the closing NUL or 5 s without data.
    QByteArray reply;
    while (!reply.contains('\0') && s.waitForReadyRead(5000)) reply += s.readAll();
    EXPECT_TRUE(reply.startsWith("CONNECTED\n")) << reply.toStdString();
    EXPECT_TRUE(reply.contains("version:1.1")) << reply.toStdString();
}
