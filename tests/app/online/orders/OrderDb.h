#pragma once
// A fresh clinic schema with DataVisit installed, the log captured, the
// signed-in doctor set, an admin connection behind DataVisit's back and the
// replay of the change journal into a second, empty clinic schema.
#include "TestDb.h"
#include "commfun.h"
#include "uRunConfigEntity.h"
#include "uVisitsOrderEntity.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <gtest/gtest.h>

namespace ordertest {

inline const QStringList& OrderTables()
{
    static const QStringList t = {"temp_visits_order", "tb_visits_order", "tb_messages"};
    return t;
}

// The rows of a table as text, ordered by every column: NULL is <null>.
inline QString Rows(QSqlDatabase db, const QString& table)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(table))) {
        ADD_FAILURE() << q.lastError().text().toStdString();
        return {};
    }
    QStringList rows;
    while (q.next()) {
        QStringList cols;
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i)
            cols << r.fieldName(i) + u'=' + (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
        rows << cols.join(u'|');
    }
    return rows.join(u'\n');
}

// An order with a value in every field that the tables keep.
inline TVisitsOrderEntity FilledOrder(const QString& orderNo, int n = 1)
{
    TVisitsOrderEntity o;
    o.visits_order_id = QStringLiteral("VO-") + orderNo;
    o.order_no = orderNo;
    o.outpatient_no = orderNo;
    o.illness_description = QStringLiteral("头痛三天，伴发热；'引号' \"双引号\" \\反斜杠\n换行");
    o.medical_history = QStringLiteral("高血压%1年").arg(n);
    o.is_anonymous = 1;
    o.order_auto_cancel_cause = 3;
    o.order_amount = TDecimal::fromRaw(125000 + n);
    o.amount_doctor_obtain = TDecimal::fromRaw(99999);
    o.valid_duration = 30;
    o.item_type = 2;
    o.item_method = 3;
    o.expert_level = 4;
    o.status = 1;
    o.is_usable = 1;
    o.dapp_user_id = QStringLiteral("U-%1").arg(n);
    o.visits_record_id = QStringLiteral("R-%1").arg(n);
    o.record_no = QStringLiteral("RN-%1").arg(n);
    o.interrogation_access_duration = 15;
    o.patient_age = QStringLiteral("35岁");
    o.patient_sex = QStringLiteral("女");
    o.visits_start_time = QStringLiteral("2024-05-06 07:08:09");
    o.grab_msg = QStringLiteral("{\"accountId\":\"A1\",\"orderNo\":\"%1\"}").arg(orderNo);
    o.patient_id_number2 = QStringLiteral("110101199003071234");
    o.patient_real_name2 = QStringLiteral("张三丰");
    o.integralPay = 1;
    return o;
}

class OrderDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_MYSQL();
        db = std::make_unique<testenv::ClinicDataVisit>();
        ASSERT_TRUE(db->ok()) << db->error();
        adminName = QStringLiteral("admin_") + QUuid::createUuid().toString(QUuid::Id128);
        QSqlDatabase a = testenv::openMySql(adminName, db->name());
        ASSERT_TRUE(a.isOpen()) << a.lastError().text().toStdString();
        RunConfig.InstitutionId = QStringLiteral("INST1");
        RunConfig.InstitutionCode = QStringLiteral("C001");
        RunConfig.NowLoginUserID = QStringLiteral("ACC1");
        RunConfig.DoctorIdNumber = QStringLiteral("DOC-ID-1");
        RunConfig.DBVersion = QStringLiteral("1.0.3");
        RunConfig.DBServerId = QStringLiteral("SRV1");
        RunConfig.appVersion = QStringLiteral("1.0.0.0");
        log = std::make_unique<testenv::CaptureLogger>();
    }

    void TearDown() override
    {
        log.reset();
        if (!adminName.isEmpty())
            QSqlDatabase::removeDatabase(adminName);
        db.reset();
    }

    QSqlDatabase admin() { return QSqlDatabase::database(adminName, false); }

    QVariant scalar(const QString& sql)
    {
        QSqlQuery q(admin());
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << " in " << sql.toStdString();
        return q.next() ? q.value(0) : QVariant();
    }
    void adminExec(const QString& sql)
    {
        QSqlQuery q(admin());
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << " in " << sql.toStdString();
    }
    int count(const QString& table, const QString& where = {})
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM %1 %2").arg(table, where)).toInt();
    }
    int journalRows() { return count(QStringLiteral("tb_data_sync")); }

    QStringList journal()
    {
        QSqlQuery q(admin());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT ds_sql FROM tb_data_sync ORDER BY ds_datetime, ds_id")));
        QStringList out;
        while (q.next())
            out << Base64DecodeStr(q.value(0).toString());
        return out;
    }

    // Replays the journal into an empty clinic schema and compares the
    // order tables and the notices with the original.
    void expectReplayIdentical()
    {
        const QStringList stmts = journal();
        ASSERT_FALSE(stmts.isEmpty());
        testenv::ClinicDatabase twin;
        ASSERT_TRUE(twin.ok()) << twin.error().toStdString();
        const QString conn = QStringLiteral("twin_") + twin.name();
        {
            QSqlDatabase t = testenv::openMySql(conn, twin.name());
            ASSERT_TRUE(t.isOpen());
            QSqlQuery q(t);
            ASSERT_TRUE(q.exec(QStringLiteral("SET NAMES utf8mb4")));
            for (const QString& s : replayPrelude)
                ASSERT_TRUE(q.exec(s)) << q.lastError().text().toStdString();
            for (const QString& s : stmts)
                ASSERT_TRUE(q.exec(s)) << q.lastError().text().toStdString() << "\n" << s.toStdString();
            for (const QString& table : OrderTables())
                EXPECT_EQ(Rows(t, table).toStdString(), Rows(admin(), table).toStdString()) << table.toStdString();
        }
        QSqlDatabase::removeDatabase(conn);
    }

    QStringList replayPrelude; // statements run in the twin before the journal
    std::unique_ptr<testenv::ClinicDataVisit> db;
    std::unique_ptr<testenv::CaptureLogger> log;
    QString adminName;
};

} // namespace ordertest
