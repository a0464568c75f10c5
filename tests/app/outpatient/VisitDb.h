#pragma once
// A fresh clinic schema with DataVisit installed, the log captured, an
// admin connection behind DataVisit's back, entities filled with a value in
// every column, and the replay of the change journal into a second, empty
// clinic schema.
#include "TestDb.h"
#include "commfun.h"
#include "uRunConfigEntity.h"
#include "uVisitRow.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <gtest/gtest.h>

#include <functional>

namespace visittest {

// The statement a journal row records. The journal's rule (uDataVisit.cpp):
// ds_sql is the standard Base64 of the UTF-8 bytes of the statement text.
inline QString JournalStatement(const QString& ds_sql)
{
    return Base64DecodeStr(ds_sql);
}

// Text columns that hold a time, a date or money in the database.
inline bool isTimeText(const QString& c) { return c.endsWith(QLatin1String("_time")); }
inline bool isMoneyText(const QString& c)
{
    static const QStringList money = {"grand_total_amount", "discounts_amount", "last_time_amount", "amount",
                                      "pay_amount", "receivable_money", "actual_money", "discount_money", "dose_number"};
    return money.contains(c);
}

// Every property of the entity set: texts "<seed>-<column>" (times, dates
// and money in their forms), date-times, money and integers from the seed.
template <class E>
E Filled(const QString& seed, int n = 1)
{
    E e;
    for (const auto& f : E::Fields()) {
        const QString c = QString::fromLatin1(f.name);
        std::visit(
            [&](auto m) {
                using T = std::remove_cvref_t<decltype(e.*m)>;
                if constexpr (std::is_same_v<T, QString>) {
                    if (isTimeText(c)) e.*m = QStringLiteral("2024-03-%1 08:09:10").arg(n + 1, 2, 10, QChar(u'0'));
                    else if (c == QLatin1String("birthday")) e.*m = QStringLiteral("1990-01-02");
                    else if (isMoneyText(c)) e.*m = QStringLiteral("%1.2500").arg(n);
                    else e.*m = seed + u'-' + c;
                } else if constexpr (std::is_same_v<T, QDateTime>) {
                    e.*m = QDateTime(QDate(2024, 4, n + 1), QTime(9, 10, 11));
                } else if constexpr (std::is_same_v<T, TDecimal>) {
                    e.*m = TDecimal::fromRaw(12345 * n);
                } else {
                    e.*m = T(1);
                }
            },
            f.member);
    }
    return e;
}

// One case of a value rule: the entity's text and the stored value
// ("<null>" for NULL).
struct TRuleCase {
    const char* column;
    QString value;
    QString expected;
};

// Sets a text property by column name.
template <class E>
void SetText(E& e, const char* column, const QString& value)
{
    for (const auto& f : E::Fields())
        if (qstrcmp(f.name, column) == 0) {
            e.*std::get<QString E::*>(f.member) = value;
            return;
        }
    ADD_FAILURE() << "no text column " << column;
}

// The rows of a table as text, ordered by its first column: one line per
// row, NULL shown as <null>.
inline QString Rows(QSqlDatabase db, const QString& table, const QString& where = {})
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT * FROM %1 %2 ORDER BY 1").arg(table, where))) {
        ADD_FAILURE() << q.lastError().text().toStdString();
        return {};
    }
    QStringList rows;
    while (q.next()) {
        QStringList cols;
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i)
            cols << r.fieldName(i) + u'=' +
                        (q.value(i).isNull() ? QStringLiteral("<null>") : visitrow::ColumnText(q.value(i)));
        rows << cols.join(u'|');
    }
    return rows.join(u'\n');
}

inline const QStringList& AllVisitTables()
{
    static const QStringList t = {
        "temp_clinic_basic_info", "tb_clinic_basic_info", "temp_clinic_reg", "tb_clinic_reg",
        "temp_clinic_case_history", "tb_clinic_case_history", "temp_clinic_case_history_diagnose",
        "tb_clinic_case_history_diagnose", "temp_clinic_recipe_collect", "tb_clinic_recipe_collect",
        "temp_clinic_recipe_detail", "tb_clinic_recipe_detail", "temp_clinic_cost_detail", "tb_clinic_cost_detail"};
    return t;
}

class VisitDbTest : public ::testing::Test {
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
        RunConfig.NowDoctor_loginName = QStringLiteral("doc1");
        RunConfig.NowDoctor_UserName = QStringLiteral("王医生");
        RunConfig.DBVersion = QStringLiteral("1.0.3");
        RunConfig.DBServerId = QStringLiteral("SRV1");
        RunConfig.appVersion = QStringLiteral("1.0.0.0");
        log = std::make_unique<testenv::CaptureLogger>();
    }

    void TearDown() override
    {
        log.reset();
        if (!adminName.isEmpty()) QSqlDatabase::removeDatabase(adminName);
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
    // The stored value of a column as the server's text (decimals with
    // their four places), "<null>" for NULL, "<none>" without a row.
    QString stored(const QString& table, const QString& column, const QString& keyColumn, const QString& key)
    {
        QSqlQuery q(admin());
        q.prepare(QStringLiteral("SELECT CAST(%1 AS CHAR) FROM %2 WHERE %3 = ?").arg(column, table, keyColumn));
        q.addBindValue(key);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        if (!q.next()) return QStringLiteral("<none>");
        return q.value(0).isNull() ? QStringLiteral("<null>") : visitrow::ColumnText(q.value(0));
    }

    // The journal statements, oldest first.
    QStringList journal()
    {
        QSqlQuery q(admin());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT ds_sql FROM tb_data_sync ORDER BY ds_datetime, ds_id")));
        QStringList out;
        while (q.next()) out << JournalStatement(q.value(0).toString());
        return out;
    }

    // Replays the journal into an empty clinic schema (its session set up by
    // prepare) and compares every visit table with the original.
    void expectReplayIdentical(const std::function<void(QSqlQuery&)>& prepare = {})
    {
        expectReplayIdentical(AllVisitTables(), prepare);
    }

    // The same for the given tables.
    void expectReplayIdentical(const QStringList& tables, const std::function<void(QSqlQuery&)>& prepare = {})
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
            ASSERT_TRUE(q.exec(QStringLiteral("SET NAMES utf8mb4"))) << q.lastError().text().toStdString();
            if (prepare) prepare(q);
            for (const QString& s : stmts)
                ASSERT_TRUE(q.exec(s)) << q.lastError().text().toStdString() << "\n" << s.toStdString();
            int rows = 0;
            for (const QString& table : tables) {
                const QString original = Rows(admin(), table);
                EXPECT_EQ(Rows(t, table).toStdString(), original.toStdString()) << table.toStdString();
                rows += original.isEmpty() ? 0 : int(original.count(u'\n')) + 1;
            }
            EXPECT_GT(rows, 0);
        }
        QSqlDatabase::removeDatabase(conn);
    }

    std::unique_ptr<testenv::ClinicDataVisit> db;
    std::unique_ptr<testenv::CaptureLogger> log;
    QString adminName;
};

} // namespace visittest
