#pragma once
// The diagnostic log of a program: one UTF-8 file per hour in a folder per
// day. Logging never reports a failure and never throws.
#include <QColor>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <cstdint>

enum TLogLevel : int {
    LOG_DEBUG = 100,
    LOG_INFO = 101,
    LOG_WARN = 102,
    LOG_ERROR = 103,
    LOG_FATAL = 104,
};

// One line for the log-viewer window.
struct TMsgRecord {
    QString ShowMsg;
    QColor ShowColor;
};

using TWindowHandle = quintptr;

class ILogger {
public:
    virtual ~ILogger() = default;

    virtual void Debug(const QString& Log) = 0;
    virtual void DebugFmt(const QString& Log, const QVariantList& Params) = 0;
    virtual void Error(const QString& Log) = 0;
    virtual void ErrorFmt(const QString& Log, const QVariantList& Params) = 0;
    virtual void Fatal(const QString& Log) = 0;
    virtual void FatalFmt(const QString& Log, const QVariantList& Params) = 0;
    virtual void Info(const QString& Log) = 0;
    virtual void InfoFmt(const QString& Log, const QVariantList& Params) = 0;
    virtual void Warn(const QString& Log) = 0;
    virtual void WarnFmt(const QString& Log, const QVariantList& Params) = 0;

    virtual bool GetEnabled() const = 0;
    virtual TWindowHandle GetFormHandle() const = 0;
    virtual QString GetLogFileDir() const = 0;
    virtual int GetLogerLevel() const = 0;
    virtual TWindowHandle GetLogShowerHandle() const = 0;

    virtual void SetEnabled(bool Value) = 0;
    virtual void SetFormHandle(TWindowHandle Value) = 0;
    virtual void SetLogFileDir(const QString& Value) = 0;
    virtual void SetLogerLevel(int Value) = 0;
    virtual void SetLogShowerHandle(TWindowHandle Value) = 0;
};

// Formats a text with "%s" and "%d" placeholders (and "%%") from Params in
// order. Never throws: when the placeholders and the values do not match (too
// few or too many values, a %d value that is no whole number, any other
// "%" sequence), the raw text is returned with the values appended behind a
// marker.
QString FormatLogText(const QString& Log, const QVariantList& Params);

// The process-wide logger. Until a program installs its own (SetLogger), a
// disabled logger that writes nothing stands in, so library code can always
// log.
ILogger* Logger();
void SetLogger(ILogger* logger);
