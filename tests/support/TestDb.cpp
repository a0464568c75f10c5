/*
 * Captures log lines in memory and puts a test database behind the process-wide DataVisit(). Both
 * helpers remember what was installed before them and put it back when they end, so nested ones
 * must end in reverse order. A mutex guards the captured lines, so several threads may log while a
 * test reads them.
 */
#include "TestDb.h"

namespace testenv {

CaptureLogger::CaptureLogger() : m_previous(Logger()) { SetLogger(this); }

CaptureLogger::~CaptureLogger()
{
    // A logger that was installed later stays in place.
    if (Logger() == this) SetLogger(m_previous);
}

void CaptureLogger::add(int level, const QString& text)
{
    QMutexLocker l(&m_lock);
    m_lines.append({level, text});
}

static QString levelName(int level)
{
    switch (level) {
    case LOG_DEBUG: return QStringLiteral("DEBUG");
    case LOG_INFO: return QStringLiteral("INFO");
    case LOG_WARN: return QStringLiteral("WARN");
    case LOG_ERROR: return QStringLiteral("ERROR");
    default: return QStringLiteral("FATAL");
    }
}

QStringList CaptureLogger::lines() const
{
    QMutexLocker l(&m_lock);
    QStringList out;
    for (const auto& [level, text] : m_lines) out << levelName(level) + u' ' + text;
    return out;
}

QStringList CaptureLogger::lines(int level) const
{
    QMutexLocker l(&m_lock);
    QStringList out;
    for (const auto& [lv, text] : m_lines)
        if (lv == level) out << text;
    return out;
}

int CaptureLogger::count(const QString& fragment) const
{
    QMutexLocker l(&m_lock);
    int n = 0;
    for (const auto& line : m_lines)
        if (line.second.contains(fragment)) ++n;
    return n;
}

void CaptureLogger::clear()
{
    QMutexLocker l(&m_lock);
    m_lines.clear();
}

std::unique_ptr<TDataVisit> makeDataVisit(const QString& database)
{
    const MySql m = mysql();
    return std::make_unique<TDataVisit>(QStringLiteral("MySQL"), m.host, QString::number(m.port), database, m.user,
                                        m.password, QStringLiteral("MySQL_Pooled"));
}

ClinicDataVisit::ClinicDataVisit()
{
    m_previous = DataVisit();
    // When the script failed, m_dv stays null and the process-wide DataVisit() is left as it was.
    if (m_db.ok()) {
        m_dv = makeDataVisit(m_db.name());
        SetDataVisit(m_dv.get());
    }
}

ClinicDataVisit::~ClinicDataVisit()
{
    if (m_dv && DataVisit() == m_dv.get()) SetDataVisit(m_previous);
    // Ends the visit before the member m_db drops the database it works on.
    m_dv.reset();
}

} // namespace testenv
