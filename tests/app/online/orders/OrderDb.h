#pragma once
// The order tables' fixture: the database layer's fixture with the signed-in
// doctor set, and the replay of the change journal into a second, empty
// clinic schema.
// The database layer's own fixture serves these tests too.
#include "../../../common/db/DbFixture.h"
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

// The database layer's fixture (fresh schema, DataVisit, captured log, admin
// connection) with the signed-in account and doctor of the order flow.
class OrderDbTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        RunConfig.NowLoginUserID = QStringLiteral("ACC1");
        RunConfig.DoctorIdNumber = QStringLiteral("DOC-ID-1");
    }

    int count(const QString& table, const QString& where = {})
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM %1 %2").arg(table, where)).toInt();
    }
    int journalRows() { return count(QStringLiteral("tb_data_sync")); }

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
            for (const QString& s : stmts)
                ASSERT_TRUE(q.exec(s)) << q.lastError().text().toStdString() << "\n" << s.toStdString();
            for (const QString& table : OrderTables())
                EXPECT_EQ(Rows(t, table).toStdString(), Rows(admin(), table).toStdString()) << table.toStdString();
        }
        QSqlDatabase::removeDatabase(conn);
    }
};

} // namespace ordertest
