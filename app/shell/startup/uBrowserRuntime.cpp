#include "uBrowserRuntime.h"

#include "uBrowserModule.h"
#include "uBrowserView.h"
#include "uILogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QMutex>

#include <unistd.h>

namespace {

QMutex g_lock;
QUrl g_consultationOrigin;
QString g_programDir;   // set by CreateGlobalCEFApp: the browser may start
QString g_moduleFile;   // empty: the module in the program's folder
QWebEngineProfile* g_profile = nullptr;
const TBrowserModule* g_module = nullptr;
bool g_moduleTried = false;

QUrl OriginOf(const QUrl& url)
{
    QUrl o;
    o.setScheme(url.scheme().toLower());
    o.setHost(url.host().toLower());
    o.setPort(url.port(url.scheme().toLower() == QLatin1String("https") ? 443 : 80));
    return o;
}

// A page's camera or microphone request: MediaCaptureAllowed decides.
bool AllowCapture(const QUrl& origin)
{
    const bool grant = MediaCaptureAllowed(origin);
    if (!grant)
        Logger()->Debug(QStringLiteral("browser media capture refused: ") + origin.toString());
    return grant;
}

// The browser module, loaded at the first call (on the window thread); the
// engine's libraries come with it. It stays loaded until the process ends:
// the engine cannot be unloaded. nullptr when this build has no browser or
// the module cannot be loaded (logged once).
const TBrowserModule* BrowserModule()
{
#ifdef CLINIC_HAVE_WEBENGINE
    if (g_moduleTried)
        return g_module;
    g_moduleTried = true;
    const QString file = !g_moduleFile.isEmpty()
                             ? g_moduleFile
                             : QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(BrowserModuleFileName));
    // Destroying the QLibrary object leaves the library loaded.
    QLibrary lib(file);
    lib.setLoadHints(QLibrary::PreventUnloadHint);
    if (!lib.load()) {
        Logger()->Error(QStringLiteral("BrowserModule: ") + lib.errorString());
        return nullptr;
    }
    const auto entry = reinterpret_cast<TBrowserModuleEntry>(lib.resolve(BrowserModuleEntryName));
    const TBrowserModule* module = entry ? entry() : nullptr;
    if (!module || module->version != BrowserModuleVersion) {
        Logger()->Error(QStringLiteral("BrowserModule: ") + file + QStringLiteral(" is not a browser module of this program"));
        return nullptr;
    }
    g_module = module;
    return g_module;
#else
    return nullptr;
#endif
}

// The views of the browser forms, built by the module.
IBrowserView* ModuleBrowserView(QWidget* parent, const TBrowserViewEvents& events)
{
    const TBrowserModule* module = BrowserModule();
    if (!module)
        return nullptr;
    return module->newView(parent, events, AllowCapture);
}

} // namespace

void PrepareBrowserEnvironment()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    QList<QByteArray> wanted{"--disable-gpu", "--disable-gpu-compositing"};
    // The browser's sandbox refuses to run for the superuser; only then it is left out.
    if (::geteuid() == 0)
        wanted << "--no-sandbox";
    for (const QByteArray& f : wanted) {
        if (!flags.contains(f))
            flags += (flags.isEmpty() ? "" : " ") + f;
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // With the GPU off the browser draws in software: the program loads no
    // OpenGL driver (under a software renderer some 50 MB resident, at every
    // start, even when no page ever uses the browser). An environment that
    // chose otherwise keeps its choice.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
}

QString BrowserStoragePath(const QString& programDir)
{
    return QDir(programDir).filePath(QStringLiteral("cef/User Data"));
}

QString BrowserCachePath(const QString& programDir)
{
    return QDir(programDir).filePath(QStringLiteral("cef/cache"));
}

bool CreateGlobalCEFApp(const QString& programDir)
{
#ifdef CLINIC_HAVE_WEBENGINE
    g_programDir = programDir;
    SetBrowserViewFactory(ModuleBrowserView);
    return true;
#else
    Q_UNUSED(programDir);
    return false;
#endif
}

void DestroyGlobalCEFApp()
{
    if (g_profile && g_module)
        g_module->destroyProfile(g_profile);
    g_profile = nullptr;
    g_programDir.clear();
    SetBrowserViewFactory(nullptr);
}

QWebEngineProfile* BrowserProfile()
{
    if (!g_profile && !g_programDir.isEmpty()) {
        const TBrowserModule* module = BrowserModule();
        if (!module)
            return nullptr;
        QDir().mkpath(BrowserStoragePath(g_programDir));
        QDir().mkpath(BrowserCachePath(g_programDir));
        g_profile = module->createProfile(QStringLiteral("Halvora"), BrowserStoragePath(g_programDir),
                                          BrowserCachePath(g_programDir), QStringLiteral("zh-CN"));
    }
    return g_profile;
}

bool BrowserStarted()
{
    return g_profile != nullptr;
}

void SetBrowserModuleFile(const QString& file)
{
    g_moduleFile = file;
    // A module already loaded stays; otherwise the next page tries this file.
    if (!g_module)
        g_moduleTried = false;
}

bool BrowserModuleLoaded()
{
    return g_module != nullptr;
}

void SetConsultationOrigin(const QUrl& url)
{
    QMutexLocker l(&g_lock);
    g_consultationOrigin = url.isValid() && !url.host().isEmpty() ? OriginOf(url) : QUrl();
}

QUrl ConsultationOrigin()
{
    QMutexLocker l(&g_lock);
    return g_consultationOrigin;
}

bool MediaCaptureAllowed(const QUrl& securityOrigin)
{
    const QUrl allowed = ConsultationOrigin();
    if (allowed.isEmpty() || !securityOrigin.isValid() || securityOrigin.host().isEmpty())
        return false;
    return OriginOf(securityOrigin) == allowed;
}

QWebEnginePage* NewBrowserPage(QObject* parent)
{
    const TBrowserModule* module = BrowserModule();
    if (!module)
        return nullptr;
    return module->newPage(BrowserProfile(), parent, AllowCapture);
}
