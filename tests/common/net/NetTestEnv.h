#pragma once
// Shared by the tests of the request layer: one simulator of this test
// program's own, a logger that keeps every line in memory, and the secrets
// the tests seeded (none of them may ever reach the log).
#include "PlatformSim.h"
#include "TestDb.h"
#include "uILogger.h"

#include <QMutex>
#include <QStringList>
#include <atomic>
#include <gtest/gtest.h>

namespace nettest {

TPlatformSim& sim();
testenv::CaptureLogger& log();
// Lines of a level (containing the part) written since the test began or
// since the last markLog().
int logCount(int level, const QString& part = {});
void markLog();
// Counts the offline notices (message 2026) posted to the main window.
int offlineNotices();
// Message boxes shown (texts).
QStringList boxes();
// A secret the log must never hold.
void seedSecret(const QString& s);
// Address of a loopback port where nothing listens.
QString deadUrl();

// A base fixture for every test: fresh simulator state, no switches, an
// empty log, online mode, a main window handle, the platform address.
class NetTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// A fresh clinic database installed as the process-wide database access,
// with one institution, for the account rows ReLogin and AccountExists read.
class AccountDb {
public:
    AccountDb();
    bool ok() const { return m_db.ok() && m_ok; }
    void addOperator(const QString& userId, const QString& login, const QString& phone, const QString& digest);
private:
    testenv::ClinicDataVisit m_db;
    bool m_ok = false;
};

} // namespace nettest
