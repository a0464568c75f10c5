#pragma once
// Shared by the tests of the request layer: one simulator of this test
// program's own, a logger that keeps every line in memory, and the secrets
// the tests seeded (none of them may ever reach the log).
#include "PlatformSim.h"
#include "uILogger.h"

#include <QMutex>
#include <QStringList>
#include <atomic>
#include <gtest/gtest.h>

class TMemLogger : public ILogger {
public:
    struct Line { int level; QString text; };
    void Debug(const QString& s) override { add(LOG_DEBUG, s); }
    void DebugFmt(const QString& s, const QVariantList& p) override { add(LOG_DEBUG, FormatLogText(s, p)); }
    void Error(const QString& s) override { add(LOG_ERROR, s); }
    void ErrorFmt(const QString& s, const QVariantList& p) override { add(LOG_ERROR, FormatLogText(s, p)); }
    void Fatal(const QString& s) override { add(LOG_FATAL, s); }
    void FatalFmt(const QString& s, const QVariantList& p) override { add(LOG_FATAL, FormatLogText(s, p)); }
    void Info(const QString& s) override { add(LOG_INFO, s); }
    void InfoFmt(const QString& s, const QVariantList& p) override { add(LOG_INFO, FormatLogText(s, p)); }
    void Warn(const QString& s) override { add(LOG_WARN, s); }
    void WarnFmt(const QString& s, const QVariantList& p) override { add(LOG_WARN, FormatLogText(s, p)); }
    bool GetEnabled() const override { return true; }
    TWindowHandle GetFormHandle() const override { return 0; }
    QString GetLogFileDir() const override { return {}; }
    int GetLogerLevel() const override { return LOG_DEBUG; }
    TWindowHandle GetLogShowerHandle() const override { return 0; }
    void SetEnabled(bool) override {}
    void SetFormHandle(TWindowHandle) override {}
    void SetLogFileDir(const QString&) override {}
    void SetLogerLevel(int) override {}
    void SetLogShowerHandle(TWindowHandle) override {}

    void clear() { QMutexLocker l(&m_lock); m_lines.clear(); }
    QList<Line> lines() const { QMutexLocker l(&m_lock); return m_lines; }
    QList<Line> all() const { QMutexLocker l(&m_lock); return m_all; }
    // Lines of a level whose text contains the part.
    int count(int level, const QString& part = {}) const;

private:
    void add(int level, const QString& s) { QMutexLocker l(&m_lock); m_lines.append({level, s}); m_all.append({level, s}); }
    mutable QMutex m_lock;
    QList<Line> m_lines; // since the last clear()
    QList<Line> m_all;   // of the whole program
};

namespace nettest {

TPlatformSim& sim();
TMemLogger& log();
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

// A scratch database with the two account tables ReLogin and AccountExists
// read, installed as the process-wide database access. Skips without
// MariaDB.
class AccountDb {
public:
    AccountDb();
    ~AccountDb();
    bool ok() const { return m_ok; }
    void addOperator(const QString& userId, const QString& login, const QString& phone, const QString& digest);
private:
    struct Impl;
    Impl* d;
    bool m_ok = false;
};

} // namespace nettest
