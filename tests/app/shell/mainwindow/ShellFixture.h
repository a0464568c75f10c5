#pragma once
// A signed-in user on a fresh clinic schema, with chosen rights, a scripted
// modal host and probe pages registered under page class names.
#include "TestDb.h"
#include "commfun.h"
#include "uFormRegistry.h"
#include "uIDataVisit.h"
#include "uModalScript.h"
#include "uRightsCatalogue.h"
#include "uRunConfigEntity.h"
#include "uShellSeams.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

// A page that counts the calls of its "init".
class TProbePage : public QWidget {
    Q_OBJECT
public:
    explicit TProbePage(QWidget* parent = nullptr) : QWidget(parent) {}
    Q_INVOKABLE void Init() { ++inits; }
    int inits = 0;
};

class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_MYSQL();
        db = std::make_unique<testenv::ClinicDataVisit>();
        ASSERT_TRUE(db->ok()) << db->error();
        RunConfig.Clear();
        RunConfig.NowLoginUserID = QStringLiteral("U1");
        RunConfig.NowDoctor_loginName = QStringLiteral("doctor1");
        RunConfig.InstitutionId = QStringLiteral("I1");
        RunConfig.RunMode = 1;
        SetCertification("0", "0");
        RegisterShellForms();
        script = std::make_unique<TModalScript>();
    }
    void TearDown() override
    {
        for (const QString& c : probeClasses)
            UnregisterFormClass(c);
        script.reset();
        db.reset();
        RunConfig.Clear();
    }

    static void SetCertification(const char* inst, const char* doc)
    {
        RunConfig.InstitutionCertificationState = QString::fromLatin1(inst);
        RunConfig.DoctorCertificationState = QString::fromLatin1(doc);
    }

    // Grants exactly these rights to the signed-in user.
    void SetRights(const QStringList& rights)
    {
        ASSERT_GE(DataVisit()->ExecuteSQL(QStringLiteral("DELETE FROM tb_sys_authority"), false, false), 0);
        for (const QString& r : rights)
            ASSERT_GE(DataVisit()->ExecuteSQL(
                          QStringLiteral("INSERT INTO tb_sys_authority (authority_id, user_id, authority_name, "
                                         "institution_id) VALUES (?, ?, ?, ?)"),
                          false, false, {NewGUIDStr(), RunConfig.NowLoginUserID, r, RunConfig.InstitutionId}),
                      0);
        LoadUserAuthority();
    }

    static QStringList AllRightsBut(const QStringList& denied)
    {
        QStringList r = AllRights();
        for (const QString& d : denied)
            r.removeAll(d);
        return r;
    }

    // Registers a probe page under a page class name; returns where the last
    // created one will be.
    TProbePage** RegisterProbe(const QString& className)
    {
        probeClasses << className;
        auto slot = std::make_shared<TProbePage*>(nullptr);
        probeSlots.push_back(slot);
        RegisterFormClass(className, [slot] {
            *slot = new TProbePage;
            return static_cast<QWidget*>(*slot);
        });
        return slot.get();
    }

    // The database goes away for good: the connections to the schema are
    // killed and the schema dropped, so that every query and every new
    // connection of DataVisit fails.
    void KillDatabase()
    {
        const QString admin = QStringLiteral("admin_") + QUuid::createUuid().toString(QUuid::Id128);
        {
            QSqlDatabase a = testenv::openMySql(admin);
            ASSERT_TRUE(a.isOpen()) << a.lastError().text().toStdString();
            QSqlQuery q(a);
            ASSERT_TRUE(q.exec(QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE DB = '%1'")
                                   .arg(db->name())));
            QList<qlonglong> ids;
            while (q.next())
                ids << q.value(0).toLongLong();
            ASSERT_FALSE(ids.isEmpty());
            for (qlonglong id : ids)
                QSqlQuery(a).exec(QStringLiteral("KILL %1").arg(id));
            ASSERT_TRUE(q.exec(QStringLiteral("DROP DATABASE `%1`").arg(db->name())))
                << q.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(admin);
        ASSERT_FALSE(DataVisit()->CheckConnectionStatus());
    }

    // Lets the click guard (100 ms) pass.
    static void AfterClickGuard() { QTest::qWait(120); }

    std::unique_ptr<testenv::ClinicDataVisit> db;
    std::unique_ptr<TModalScript> script;
    QStringList probeClasses;
    std::vector<std::shared_ptr<TProbePage*>> probeSlots;
};
