#pragma once
// Shared by the tests of the sync service: the service's foundation variant
// installed for the whole program, one simulator of this program's own with
// a cloud store on the scratch server, the service's logger writing the
// Synclog at level 100 into a folder of the program's own, and the secrets
// the tests seeded (after every test the Synclog must hold none of them).
#include "PlatformSim.h"
#include "TestDb.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace synctest {

TPlatformSim& sim();
// The program folder of the test program (Synclog and data/ below it).
QString programDir();
// Lines written to the Synclog since the test began (all files).
QStringList synclogLines();
// Offline notices (message 2026) posted since the test began.
int offlineNotices();
void seedSecret(const QString& s);
// Installs the test program's Synclog logger again (after a test ran a
// program start of its own).
void reinstallLogger();

// A connection to the simulator's store (the cloud's copy).
QSqlDatabase storeDb();
// Runs a statement on the store directly (test setup).
bool storeExec(const QString& sql, QString* error = nullptr);
// Every row of the select as one text of hexadecimal values (exact bytes).
QStringList hexRows(QSqlDatabase db, const QString& table, const QStringList& columns, const QString& orderBy);

class SyncTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// A SyncTest with a fresh local clinic database: a DataVisit of the
// service's variant installed as DataVisit().
class SyncDbTest : public SyncTest {
protected:
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<testenv::ClinicDataVisit> local;
};

} // namespace synctest
