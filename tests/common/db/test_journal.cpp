// The change journal: every journaled change, replayed from its row, gives
// the same data.
#include "DbFixture.h"

#include "uDecimal.h"

#include <QDateTime>

namespace {

const char* kTable =
    "CREATE TABLE t_case (id int NOT NULL PRIMARY KEY, txt text NULL, name varchar(64) NULL, amount decimal(18,4) NULL, "
    "ratio double NULL, seen datetime NULL) DEFAULT CHARSET=utf8mb4";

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
    ASSERT_EQ(db->dv()->ExecuteSQL(QStringLiteral("UPDATE t_case SET txt = CONCAT(txt, ?), ratio = ? WHERE id = ?"), true,
                                   true, {QStringLiteral("'又'"), 123456789.125, 3}),
              1);

    const QStringList stmts = journal();
    ASSERT_EQ(stmts.size(), int(std::size(texts)) + 2);
    for (int i = 0; i < int(std::size(texts)) + 1; ++i)
        EXPECT_TRUE(stmts[i].startsWith(QStringLiteral("REPLACE INTO t_case"))) << stmts[i].toStdString();
    EXPECT_TRUE(stmts[9].contains(QStringLiteral("'insert into t_case values (1); INSERT INTO x'")));

    testenv::ScratchDatabase twin;
    const QString twinConn = QStringLiteral("twin_") + twin.name();
    {
        QSqlDatabase t = testenv::openMySql(twinConn, twin.name());
        ASSERT_TRUE(t.isOpen());
        QSqlQuery q(t);
        ASSERT_TRUE(q.exec(QString::fromLatin1(kTable)));
        for (const QString& s : stmts) ASSERT_TRUE(q.exec(s)) << q.lastError().text().toStdString() << s.toStdString();
        EXPECT_EQ(rowsOf(t), rowsOf(admin()));
        EXPECT_FALSE(rowsOf(t).isEmpty());
    }
    QSqlDatabase::removeDatabase(twinConn);
}

TEST_F(Journal, RowCarriesTheRunConfiguration)
{
    ASSERT_EQ(db->dv()->ExecuteSQL(QStringLiteral("UPDATE tb_sys_param SET param_value = ? WHERE param_code = ?"), true, true,
                                   {QStringLiteral("1"), QStringLiteral("none")}),
              0);
    QSqlQuery q(admin());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT ds_id, ds_institution_id, ds_status, ds_db_ver, db_server_id, institution_id, "
                                      "ds_app_ver, ds_tablename, ds_datetime, ds_sql FROM tb_data_sync")));
    ASSERT_TRUE(q.next());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(q.value(0).toString()).hasMatch());
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("INST1"));
    EXPECT_EQ(q.value(2).toInt(), 1);
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("1.0.3"));
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("SRV1"));
    EXPECT_EQ(q.value(5).toString(), QStringLiteral("INST1"));
    EXPECT_EQ(q.value(6).toString(), QStringLiteral("1.0.0.0"));
    EXPECT_EQ(q.value(7).toString(), QString());
    EXPECT_LT(q.value(8).toDateTime().secsTo(QDateTime::currentDateTime()), 60);
    EXPECT_EQ(q.value(9).toString(),
              Base64EncodeStr(QStringLiteral("UPDATE tb_sys_param SET param_value = '1' WHERE param_code = 'none'")));
}

TEST_F(Journal, OnlyJournaledOperationsWriteRows)
{
    adminExec(QString::fromLatin1(kTable));
    ASSERT_EQ(db->dv()->ExecuteSQL(QStringLiteral("INSERT INTO t_case (id) VALUES (?)"), true, false, {1}), 1);
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 0);

    TQuery q;
    ASSERT_TRUE(db->dv()->ExecQuery(&q, QStringLiteral("INSERT INTO t_case (id, txt) VALUES (?, ?)"), false, {2, QStringLiteral("x")}));
    EXPECT_EQ(q.ConnectionName(), db->dv()->GetFnConnection().connectionName());
    EXPECT_EQ(journal(), QStringList{QStringLiteral("REPLACE INTO t_case (id, txt) VALUES (2, 'x')")});

    // A batch: one row for the whole text, each leading INSERT rewritten.
    ASSERT_EQ(db->dv()->ExecuteSQL(QStringLiteral("insert into t_case (id) values (?); UPDATE t_case SET txt = ? WHERE id = ?"),
                                   true, true, {3, QStringLiteral("insert into"), 3}),
              2);
    EXPECT_EQ(journal().value(1),
              QStringLiteral("replace into t_case (id) values (3); UPDATE t_case SET txt = 'insert into' WHERE id = 3"));
    EXPECT_EQ(count(QStringLiteral("t_case")), 3);
}

TEST_F(Journal, InsertTbDataSyncRecordsTheStatementAsItIs)
{
    const QString stmt = QStringLiteral("UPDATE t SET a = 'it\\'s', b = \"q\" WHERE c = ?");
    ASSERT_EQ(db->dv()->InsertTb_data_sync(stmt, true, {QStringLiteral("张")}), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT ds_sql FROM tb_data_sync")).toString(),
              QStringLiteral("UPDATE t SET a = 'it\\'s', b = \"q\" WHERE c = '张'"));
    EXPECT_EQ(log->count(QStringLiteral("执行SQL语句成功，SQL语句=INSERT INTO tb_data_sync")), 1);
}

TEST_F(Journal, SecretsNeverReachTheLog)
{
    adminExec(QStringLiteral("CREATE TABLE t_user (user_id varchar(64) PRIMARY KEY, user_pass varchar(64), pay_pwd varchar(64))"));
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
        for (const auto& m : b64.globalMatch(line)) line += Base64DecodeStr(m.captured(1));
        EXPECT_FALSE(line.contains(QStringLiteral("SECRET"))) << line.toStdString();
    }
    EXPECT_GE(log->count(QStringLiteral("******")), 3);
    EXPECT_TRUE(journal().join(u' ').contains(QStringLiteral("'SECRETDIGEST1', 'SECRETPAY'")));
}
