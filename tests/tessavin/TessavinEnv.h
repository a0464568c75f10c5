#pragma once
// Shared by Tessavin's tests: a program folder of their own holding a copy
// of the built Tessavin (Config.ini and the Synclog beside it, the layer's
// registry below it), a private runtime folder for the single-instance
// locks, the simulator with its cloud store on the scratch server, and a
// fresh clinic database per test whose settings name the simulator.
#include "PlatformSim.h"
#include "TestDb.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tsvtest {

extern const char* const kService; // "DeVuzuViroZavidivi"
extern const char* const kInst;    // the institution of the control row

TPlatformSim& sim();
// The program folder (with a trailing "/") and the copied program in it.
QString programDir();
QString program();
// Every line of the program folder's Synclog (all files, in order).
QStringList synclog();
// Removes the Synclog.
void clearSynclog();

// Writes Config.ini of the program folder for the database (empty: none).
void writeConfigIni(const QString& database, int logLevel = 100);
void removeConfigIni();

// Runs a statement on the store.
bool storeExec(const QString& sql);
QStringList storeColumn(const QString& sql);

QStringList column(QSqlDatabase db, const QString& sql);
int count(QSqlDatabase db, const QString& sql);

// Waits (processing events) until the condition holds; false on timeout.
bool waitFor(const std::function<bool()>& cond, int timeoutMs);

// The requests the simulator recorded on the push path whose sqlList has n
// elements (n < 0: all).
int pushRequests(int n = -1);

// A test with a fresh clinic database whose settings name the simulator,
// a Config.ini for it, no service entry and no Synclog.
class TessavinTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The control row (progress 0, 90 days).
    void controlRow(const QString& flag, int interval, const QString& institution = QString::fromLatin1(kInst));
    // n journal rows of the institution, each writing one settings row;
    // they are due for delivery (status 1).
    void journalRows(int n);
    QSqlDatabase localDb();
    // Starts the program with the arguments (and extra "NAME=value"
    // environment entries); the process object.
    std::unique_ptr<QProcess> startProgram(const QStringList& arguments, const QStringList& env = {});
    std::unique_ptr<testenv::ClinicDataVisit> db;
    QString conn;
};

} // namespace tsvtest
