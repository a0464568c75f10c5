#pragma once
// A fresh clinic schema (the full database script loaded) with a DataVisit
// on it, installed as the process-wide DataVisit() while the object lives.
//
//   void SetUp() override { REQUIRE_MYSQL(); db = std::make_unique<testenv::ClinicDataVisit>();
//                           ASSERT_TRUE(db->ok()) << db->error(); }
#include "TestEnv.h"
#include "uDataVisit.h"

#include "uILogger.h"

#include <QMutex>
#include <QStringList>

#include <memory>

namespace testenv {

// Collects every log line (all levels) while installed as the process-wide
// logger; the previous logger comes back when it is destroyed.
class CaptureLogger final : public ILogger {
public:
    CaptureLogger();
    ~CaptureLogger() override;
    // "LEVEL text" lines, LEVEL being DEBUG, INFO, WARN, ERROR or FATAL.
    QStringList lines() const;
    QStringList lines(int level) const;
    int count(const QString& fragment) const;
    void clear();

    void Debug(const QString& Log) override { add(LOG_DEBUG, Log); }
    void DebugFmt(const QString& Log, const QVariantList& Params) override { add(LOG_DEBUG, FormatLogText(Log, Params)); }
    void Error(const QString& Log) override { add(LOG_ERROR, Log); }
    void ErrorFmt(const QString& Log, const QVariantList& Params) override { add(LOG_ERROR, FormatLogText(Log, Params)); }
    void Fatal(const QString& Log) override { add(LOG_FATAL, Log); }
    void FatalFmt(const QString& Log, const QVariantList& Params) override { add(LOG_FATAL, FormatLogText(Log, Params)); }
    void Info(const QString& Log) override { add(LOG_INFO, Log); }
    void InfoFmt(const QString& Log, const QVariantList& Params) override { add(LOG_INFO, FormatLogText(Log, Params)); }
    void Warn(const QString& Log) override { add(LOG_WARN, Log); }
    void WarnFmt(const QString& Log, const QVariantList& Params) override { add(LOG_WARN, FormatLogText(Log, Params)); }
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

private:
    void add(int level, const QString& text);
    mutable QMutex m_lock;
    QList<QPair<int, QString>> m_lines;
    ILogger* m_previous = nullptr;
};

// A DataVisit on the scratch server and the given database (pool "MySQL_Pooled").
std::unique_ptr<TDataVisit> makeDataVisit(const QString& database);

class ClinicDataVisit {
public:
    ClinicDataVisit();
    ~ClinicDataVisit();
    ClinicDataVisit(const ClinicDataVisit&) = delete;
    ClinicDataVisit& operator=(const ClinicDataVisit&) = delete;

    bool ok() const { return m_db.ok() && m_dv && m_dv->CheckConnectionStatus(); }
    std::string error() const { return m_db.error().toStdString(); }
    const QString& name() const { return m_db.name(); }
    TDataVisit* dv() const { return m_dv.get(); }
    ClinicDatabase& database() { return m_db; }

private:
    ClinicDatabase m_db;
    std::unique_ptr<TDataVisit> m_dv;
    IDataVisit* m_previous = nullptr;
};

} // namespace testenv
