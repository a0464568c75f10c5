#pragma once
#include "uILogger.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <functional>

// Writes lines to <root>/<yyyy-MM-dd>/[<LogFileDir>/]<hh>.log, opening and
// closing the file for every line so that an abrupt end loses nothing and a
// new hour or day simply starts a new file. One lock serialises writers of
// all threads.
class TLogger : public QObject, public ILogger {
    Q_OBJECT
public:
    // root: the log folder, e.g. <program folder>/log or <program folder>/Synclog.
    explicit TLogger(const QString& root, QObject* parent = nullptr);
    ~TLogger() override;

    void Debug(const QString& Log) override { write(LOG_DEBUG, Log); }
    void DebugFmt(const QString& Log, const QVariantList& Params) override { Debug(FormatLogText(Log, Params)); }
    void Error(const QString& Log) override { write(LOG_ERROR, Log); }
    void ErrorFmt(const QString& Log, const QVariantList& Params) override { Error(FormatLogText(Log, Params)); }
    void Fatal(const QString& Log) override { write(LOG_FATAL, Log); }
    void FatalFmt(const QString& Log, const QVariantList& Params) override { Fatal(FormatLogText(Log, Params)); }
    void Info(const QString& Log) override { write(LOG_INFO, Log); }
    void InfoFmt(const QString& Log, const QVariantList& Params) override { Info(FormatLogText(Log, Params)); }
    void Warn(const QString& Log) override { write(LOG_WARN, Log); }
    void WarnFmt(const QString& Log, const QVariantList& Params) override { Warn(FormatLogText(Log, Params)); }

    bool GetEnabled() const override;
    TWindowHandle GetFormHandle() const override;
    QString GetLogFileDir() const override;
    int GetLogerLevel() const override;
    TWindowHandle GetLogShowerHandle() const override;

    void SetEnabled(bool Value) override;
    void SetFormHandle(TWindowHandle Value) override;
    void SetLogFileDir(const QString& Value) override;
    void SetLogerLevel(int Value) override;
    void SetLogShowerHandle(TWindowHandle Value) override;

    QString root() const { return m_root; }
    // Tests replace the clock to cross hours and days.
    void setClock(std::function<QDateTime()> clock);

    static QString levelPrefix(int level);

signals:
    // Emitted (for a queued connection) for every written line while
    // FormHandle is not 0: the viewer window shows it.
    void viewerLine(TWindowHandle logShowerHandle, TWindowHandle formHandle, const TMsgRecord& record);

private:
    void write(int level, const QString& text);

    QString m_root;
    mutable QMutex m_lock;               // FCSLock
    TWindowHandle m_logShowerHandle = 0; // FLogShowerHandle
    TWindowHandle m_formHandle = 0;      // FFormHandle
    QString m_logName;                   // FLogName
    bool m_enabled = false;              // FEnabled
    QString m_logFileDir;                // FLogFileDir
    QAtomicInt m_level = 0;              // FLogerLevel
    std::function<QDateTime()> m_clock;
};

Q_DECLARE_METATYPE(TMsgRecord)
