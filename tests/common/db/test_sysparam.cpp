// The settings table and the document numbers.
#include "DbFixture.h"

#include <QSet>
#include <QThread>

using SysParam = DbTest;

TEST_F(SysParam, ReadWriteAndCount)
{
    EXPECT_EQ(GetParamValue(QStringLiteral("MQ_HostName")), QString());
    EXPECT_EQ(ParamExists(QStringLiteral("MQ_HostName")), 0);

    SetParamClock([] { return QDateTime(QDate(2021, 3, 5), QTime(10, 15, 42)); });
    ASSERT_TRUE(SetParamValue(QStringLiteral("MQ_HostName"), QStringLiteral("10.0.0.5")));
    EXPECT_EQ(GetParamValue(QStringLiteral("MQ_HostName")), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(ParamExists(QStringLiteral("MQ_HostName")), 1);
    QSqlQuery q(admin());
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
    RunConfig.InstitutionId = QStringLiteral("INST2");
    ASSERT_TRUE(SetParamValue(QStringLiteral("MQ_HostName"), QStringLiteral("it's 新")));
    EXPECT_EQ(GetParamValue(QStringLiteral("MQ_HostName")), QStringLiteral("it's 新"));
    EXPECT_EQ(ParamExists(QStringLiteral("MQ_HostName")), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(institution_id ORDER BY param_id) FROM tb_sys_param")).toString(),
              QStringLiteral("INST2,OTHER"));
    const QStringList j = journal();
    ASSERT_EQ(j.size(), 2);
    EXPECT_TRUE(j[0].startsWith(QStringLiteral("REPLACE INTO tb_sys_param")));
    EXPECT_TRUE(j[1].contains(QStringLiteral("param_value = 'it\\'s 新'")));
}

TEST_F(SysParam, SerialNumbersCountPerDayAndRestart)
{
    adminExec(QStringLiteral("INSERT INTO tb_sys_param (param_code, param_name, param_value) VALUES ('MZ', 'MZ', '0')"));
    QDateTime now(QDate(2021, 3, 5), QTime(10, 15, 42, 317));
    SetParamClock([&] { return now; });
    EXPECT_EQ(GetSerialNo(QStringLiteral("MZ")), QStringLiteral("MZ210305317000001"));
    now = now.addSecs(3600);
    EXPECT_EQ(GetSerialNo(QStringLiteral("MZ")), QStringLiteral("MZ210305317000002"));
    now = QDateTime(QDate(2021, 3, 6), QTime(0, 0, 1, 5));
    EXPECT_EQ(GetSerialNo(QStringLiteral("MZ")), QStringLiteral("MZ210306005000001"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT param_value FROM tb_sys_param WHERE param_code = 'MZ'")).toString(),
              QStringLiteral("1"));
    // Each draw is journaled with the plain values drawn.
    EXPECT_EQ(journal().value(2),
              QStringLiteral("UPDATE tb_sys_param SET param_value = '1', update_time = '2021-03-06 00:00:01' WHERE param_code = 'MZ'"));

    adminExec(QStringLiteral("UPDATE tb_sys_param SET param_value = '999999' WHERE param_code = 'MZ'"));
    EXPECT_EQ(GetSerialNo(QStringLiteral("MZ")), QStringLiteral("MZ2103060051000000"));
}

TEST_F(SysParam, MissingCounterIsCreated)
{
    SetParamClock([] { return QDateTime(QDate(2024, 1, 2), QTime(9, 0, 0, 42)); });
    EXPECT_EQ(GetSerialNo(QStringLiteral("CF")), QStringLiteral("CF240102042000001"));
    EXPECT_EQ(GetSerialNo(QStringLiteral("CF")), QStringLiteral("CF240102042000002"));
    EXPECT_EQ(ParamExists(QStringLiteral("CF")), 1);
    EXPECT_EQ(journal().size(), 2);
    // Inside a transaction the row is created with it, and undone with it.
    {
        TDbTransaction tr;
        EXPECT_EQ(GetSerialNo(QStringLiteral("BA")), QStringLiteral("BA240102042000001"));
    }
    EXPECT_EQ(ParamExists(QStringLiteral("BA")), 0);
}

TEST_F(SysParam, ConcurrentDrawsNeverRepeat)
{
    adminExec(QStringLiteral("INSERT INTO tb_sys_param (param_code, param_name, param_value) VALUES ('SFD', 'SFD', '0')"));
    SetParamClock([] { return QDateTime(QDate(2024, 1, 2), QTime(9, 0, 0, 1)); });
    constexpr int kThreads = 8;
    constexpr int kDraws = 200;
    QList<QStringList> drawn(kThreads);
    QList<QThread*> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Half of them draw a counter that does not exist yet.
        threads << QThread::create([t, &drawn] {
            for (int i = 0; i < kDraws; ++i)
                drawn[t] << GetSerialNo(t % 2 ? QStringLiteral("SFD") : QStringLiteral("FP"));
        });
        threads.last()->start();
    }
    for (QThread* th : threads) {
        ASSERT_TRUE(th->wait(120000));
        delete th;
    }
    QSet<QString> all;
    for (const QStringList& l : drawn)
        for (const QString& s : l) {
            ASSERT_FALSE(s.isEmpty()) << log->lines(LOG_ERROR).join(u'\n').toStdString();
            all.insert(s);
        }
    EXPECT_EQ(all.size(), kThreads * kDraws);
    EXPECT_TRUE(all.contains(QStringLiteral("SFD240102001000800")));
    EXPECT_TRUE(all.contains(QStringLiteral("FP240102001000800")));
    EXPECT_EQ(ParamExists(QStringLiteral("FP")), 1);
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), kThreads * kDraws);
}
