#pragma once
// A fresh clinic schema with DataVisit installed on it, the log captured,
// and an admin connection to the same schema (to look behind DataVisit's
// back and to kill its connections).
#include "TestDb.h"
#include "commfun.h"
#include "uRunConfigEntity.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <gtest/gtest.h>

class DbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_MYSQL();
        db = std::make_unique<testenv::ClinicDataVisit>();
        ASSERT_TRUE(db->ok()) << db->error();
        adminName = QStringLiteral("admin_") + QUuid::createUuid().toString(QUuid::Id128);
        QSqlDatabase a = testenv::openMySql(adminName, db->name());
        ASSERT_TRUE(a.isOpen()) << a.lastError().text().toStdString();
        // The tests use the settings table as a scratch table: it starts
        // without the rows the database script ships.
        ASSERT_TRUE(QSqlQuery(a).exec(QStringLiteral("DELETE FROM tb_sys_param")));
        RunConfig.InstitutionId = QStringLiteral("INST1");
        RunConfig.InstitutionCode = QStringLiteral("C001");
        RunConfig.DBVersion = QStringLiteral("1.0.3");
        RunConfig.DBServerId = QStringLiteral("SRV1");
        RunConfig.appVersion = QStringLiteral("1.0.0.0");
        log = std::make_unique<testenv::CaptureLogger>();
    }

    void TearDown() override
    {
        SetParamClock({});
        log.reset();
        if (!adminName.isEmpty()) QSqlDatabase::removeDatabase(adminName);
        db.reset();
    }

    QSqlDatabase admin() { return QSqlDatabase::database(adminName, false); }

    // Runs a statement on the admin connection and returns the first column
    // of the first row.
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
    int count(const QString& table) { return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(); }

    // Kills every connection to the schema except the admin's.
    void killClients()
    {
        QSqlQuery q(admin());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE DB = '%1' AND ID <> CONNECTION_ID()")
                               .arg(db->name())));
        QList<qlonglong> ids;
        while (q.next()) ids << q.value(0).toLongLong();
        for (qlonglong id : ids) {
            QSqlQuery k(admin());
            k.exec(QStringLiteral("KILL %1").arg(id));
        }
    }

    // The journal statements, oldest first, decoded.
    QStringList journal()
    {
        QSqlQuery q(admin());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT ds_sql FROM tb_data_sync ORDER BY ds_datetime, ds_id")));
        QStringList out;
        while (q.next()) out << Base64DecodeStr(q.value(0).toString());
        return out;
    }

    std::unique_ptr<testenv::ClinicDataVisit> db;
    std::unique_ptr<testenv::CaptureLogger> log;
    QString adminName;
};
