/*
 * Keeps one process-wide logger pointer and implements the logger that writes to files. A caller
 * takes the current logger from Logger(); the Fmt methods turn pattern and values into text with
 * FormatLogText, and all levels end in write, which filters, informs the viewer and appends to the
 * file. A new TLogger is disabled, so SetEnabled(true) must come before any line appears, and
 * SetLogger before Logger() returns it. The settings that write uses are guarded by one mutex,
 * except the level, which is atomic.
 */
#include "uLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>

namespace {

// Stands in until a program installs its logger: writes nothing.
class TNullLogger final : public ILogger {
public:
    void Debug(const QString&) override {}
    void DebugFmt(const QString&, const QVariantList&) override {}
    void Error(const QString&) override {}
    void ErrorFmt(const QString&, const QVariantList&) override {}
    void Fatal(const QString&) override {}
    void FatalFmt(const QString&, const QVariantList&) override {}
    void Info(const QString&) override {}
    void InfoFmt(const QString&, const QVariantList&) override {}
    void Warn(const QString&) override {}
    void WarnFmt(const QString&, const QVariantList&) override {}
    bool GetEnabled() const override { return false; }
    TWindowHandle GetFormHandle() const override { return 0; }
    QString GetLogFileDir() const override { return {}; }
    int GetLogerLevel() const override { return 0; }
    TWindowHandle GetLogShowerHandle() const override { return 0; }
    void SetEnabled(bool) override {}
    void SetFormHandle(TWindowHandle) override {}
    void SetLogFileDir(const QString&) override {}
    void SetLogerLevel(int) override {}
    void SetLogShowerHandle(TWindowHandle) override {}
};

// Log lines carry statements with patients' names and identity numbers: every
// folder and file the logger creates is its owner's only, whatever the umask.
const QFileDevice::Permissions kOwnerDir = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
const QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Creates the missing folders of path, each owner-only.
bool MakeOwnerOnlyPath(const QString& path)
{
    // Drops a trailing slash: for "a/b/" the parent would come out as "a/b", and the same folder
    // would be listed twice.
    const QString clean = QDir::cleanPath(path);
    QStringList missing;
    QString p = clean;
    // Climbs to the nearest existing folder and prepends on the way, so parents precede children.
    // With /x/log present, /x/log/d/e yields [/x/log/d, /x/log/d/e]. Folders that already exist
    // are not listed and keep their permissions.
    while (!p.isEmpty() && !QFileInfo(p).isDir()) {
        missing.prepend(p);
        const QString parent = QFileInfo(p).path();
        // The root is its own parent; without this stop an absent drive would loop forever.
        if (parent == p) break;
        p = parent;
    }
    for (const QString& dir : missing) {
        // mkdir also fails when another process has just created the folder, so a folder that is
        // there now counts as success.
        if (!QDir().mkdir(dir, kOwnerDir) && !QFileInfo(dir).isDir()) return false;
        QFile::setPermissions(dir, kOwnerDir);
    }
    return QFileInfo(clean).isDir();
}

TNullLogger g_nullLogger;
std::atomic<ILogger*> g_logger{&g_nullLogger};

} // namespace

ILogger* Logger() { return g_logger.load(std::memory_order_acquire); }

void SetLogger(ILogger* logger)
{
    // The release store pairs with the acquire load in Logger(): a thread that sees the new
    // pointer also sees the logger fully constructed.
    g_logger.store(logger ? logger : &g_nullLogger, std::memory_order_release);
}

// Scans once and gives each %s or %d the next value; the result counts only if all values are used
// and no placeholder is wrong. "%s: %d" with "a" and 3 gives "a: 3". "50% done" without values
// stops at "% " and returns "50% done [format mismatch: ]".
QString FormatLogText(const QString& Log, const QVariantList& Params)
{
    QString out;
    out.reserve(Log.size() + 16 * Params.size());
    int next = 0;
    bool bad = false;
    for (qsizetype i = 0; i < Log.size(); ++i) {
        const QChar c = Log.at(i);
        if (c != QLatin1Char('%')) {
            out.append(c);
            continue;
        }
        if (i + 1 >= Log.size()) { // a lone "%" at the end
            bad = true;
            break;
        }
        const QChar f = Log.at(i + 1);
        if (f == QLatin1Char('%')) {
            out.append(QLatin1Char('%'));
            // Steps over the second sign, so "%%d" prints "%d" and takes no value.
            ++i;
        } else if (f == QLatin1Char('s') || f == QLatin1Char('d')) {
            if (next >= Params.size()) {
                bad = true;
                break;
            }
            const QVariant& v = Params.at(next++);
            if (f == QLatin1Char('d')) {
                bool ok = false;
                const qlonglong n = v.toLongLong(&ok);
                // A fraction would be rounded silently: treat it as a mismatch.
                const int type = v.metaType().id();
                // 2.0 equals its whole number and prints as 2; 2.5 differs from any whole number
                // and ends as a mismatch.
                if ((type == QMetaType::Double || type == QMetaType::Float) && v.toDouble() != double(n))
                    ok = false;
                if (!ok) {
                    bad = true;
                    break;
                }
                out.append(QString::number(n));
            } else {
                out.append(v.toString());
            }
            ++i;
        } else {
            // Only %s, %d and %% are placeholders.
            bad = true;
            break;
        }
    }
    if (!bad && next == Params.size()) return out;
    // Placeholders and values do not match: keep everything the caller gave.
    QStringList values;
    for (const QVariant& v : Params) values << v.toString();
    return Log + QStringLiteral(" [format mismatch: ") + values.join(QStringLiteral(", ")) + QLatin1Char(']');
}

TLogger::TLogger(const QString& root, QObject* parent)
    : QObject(parent), m_root(root)
{
    // A queued viewerLine copies its arguments by registered type name; without these
    // registrations it could not be delivered.
    qRegisterMetaType<TMsgRecord>("TMsgRecord");
    qRegisterMetaType<TWindowHandle>("TWindowHandle");
}

TLogger::~TLogger()
{
    // Uninstalls itself only while it is the current logger, so one installed later stays in
    // place. Pointers already fetched are not tracked: threads that log through them must have
    // stopped by now.
    if (Logger() == this) SetLogger(nullptr);
}

QString TLogger::levelPrefix(int level)
{
    switch (level) {
    case LOG_DEBUG: return QStringLiteral("[DEBUG] ");
    case LOG_INFO: return QStringLiteral("[INFO] ");
    case LOG_WARN: return QStringLiteral("[WARN] ");
    case LOG_ERROR: return QStringLiteral("[ERROR] ");
    case LOG_FATAL: return QStringLiteral("[FATAL] ");
    default: return QString();
    }
}

void TLogger::setClock(std::function<QDateTime()> clock)
{
    // write calls the clock while holding this lock, which is not recursive, so a clock that logs
    // here would deadlock. An empty function brings back the system time.
    QMutexLocker l(&m_lock);
    m_clock = std::move(clock);
}

void TLogger::write(int level, const QString& text)
{
    // Checked before locking, so filtered lines don't wait for other writers. A level equal to the
    // threshold passes.
    if (m_level.loadRelaxed() > level) return;
    QMutexLocker l(&m_lock);
    if (!m_enabled) return;
    try {
        // Read once for folder, file name and line: a line stamped 13:59:59.999 goes to 13.log
        // even if the hour turns during the write.
        const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
        if (m_formHandle != 0) {
            TMsgRecord rec;
            rec.ShowMsg = now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) + QLatin1Char(' ') + text;
            if (level <= LOG_INFO) rec.ShowColor = QColor(0, 128, 0);
            else if (level == LOG_WARN) rec.ShowColor = QColor(0, 0, 255);
            else rec.ShowColor = QColor(255, 0, 0);
            // Sent before the file is touched, so the viewer gets the line even when the folder
            // cannot be made. The lock is still held: a directly connected slot that reads a
            // locked setting would deadlock. The text has no level prefix; the colour tells the
            // level.
            emit viewerLine(m_logShowerHandle, m_formHandle, rec);
        }
        QString dir = m_root + QLatin1Char('/') + now.date().toString(QStringLiteral("yyyy-MM-dd"));
        if (!m_logFileDir.isEmpty()) dir += QLatin1Char('/') + m_logFileDir;
        // Runs for each line, so a folder deleted while the program runs is created again by the
        // next one.
        if (!MakeOwnerOnlyPath(dir)) return; // 日志路径错误，日志类对象不能被创建
        m_logName = now.time().toString(QStringLiteral("hh")) + QStringLiteral(".log");
        QFile f(dir + QLatin1Char('/') + m_logName);
        // Must be asked before open, which creates the file. The umask can narrow the mode given
        // to open, so a new file gets its permissions set again; an existing file keeps its own.
        const bool created = !f.exists();
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append, kOwnerFile)) return;
        if (created) f.setPermissions(kOwnerFile);
        const QString line = now.time().toString(QStringLiteral("hh:mm:ss.zzz")) + QLatin1Char(' ')
            + levelPrefix(level) + text + QStringLiteral("\r\n");
        f.write(line.toUtf8());
        f.close();
    } catch (...) {
        // A lost line is never the caller's problem.
    }
}

bool TLogger::GetEnabled() const { QMutexLocker l(&m_lock); return m_enabled; }
TWindowHandle TLogger::GetFormHandle() const { QMutexLocker l(&m_lock); return m_formHandle; }
QString TLogger::GetLogFileDir() const { QMutexLocker l(&m_lock); return m_logFileDir; }
// The level is atomic and needs no lock, here and in its setter; the other settings are locked so
// that write never meets a half-changed value.
int TLogger::GetLogerLevel() const { return m_level.loadRelaxed(); }
TWindowHandle TLogger::GetLogShowerHandle() const { QMutexLocker l(&m_lock); return m_logShowerHandle; }
void TLogger::SetEnabled(bool Value) { QMutexLocker l(&m_lock); m_enabled = Value; }
void TLogger::SetFormHandle(TWindowHandle Value) { QMutexLocker l(&m_lock); m_formHandle = Value; }
void TLogger::SetLogFileDir(const QString& Value) { QMutexLocker l(&m_lock); m_logFileDir = Value; }
void TLogger::SetLogerLevel(int Value) { m_level.storeRelaxed(Value); }
void TLogger::SetLogShowerHandle(TWindowHandle Value) { QMutexLocker l(&m_lock); m_logShowerHandle = Value; }
