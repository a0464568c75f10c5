#include "uBrowserRuntime.h"

#include "uILogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>

#include <unistd.h>

#ifdef CLINIC_HAVE_WEBENGINE
#include <QWebEnginePage>
#include <QWebEngineProfile>
#endif

namespace {

QMutex g_lock;
QUrl g_consultationOrigin;
QString g_programDir;   // set by CreateGlobalCEFApp: the browser may start
#ifdef CLINIC_HAVE_WEBENGINE
QWebEngineProfile* g_profile = nullptr;
#endif

QUrl OriginOf(const QUrl& url)
{
    QUrl o;
    o.setScheme(url.scheme().toLower());
    o.setHost(url.host().toLower());
    o.setPort(url.port(url.scheme().toLower() == QLatin1String("https") ? 443 : 80));
    return o;
}

// Answers the page's camera and microphone requests by MediaCaptureAllowed.
void ApplyMediaPolicy(QWebEnginePage* page)
{
#ifdef CLINIC_HAVE_WEBENGINE
    QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                     [page](const QUrl& origin, QWebEnginePage::Feature feature) {
                         const bool media = feature == QWebEnginePage::MediaAudioCapture ||
                                            feature == QWebEnginePage::MediaVideoCapture ||
                                            feature == QWebEnginePage::MediaAudioVideoCapture;
                         if (!media)
                             return; // not ours to decide: left to the page that asked
                         const bool grant = MediaCaptureAllowed(origin);
                         if (!grant)
                             Logger()->Debug(QStringLiteral("browser media capture refused: ") + origin.toString());
                         page->setFeaturePermission(origin, feature,
                                                    grant ? QWebEnginePage::PermissionGrantedByUser
                                                          : QWebEnginePage::PermissionDeniedByUser);
                     });
#else
    Q_UNUSED(page);
#endif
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
    return true;
#else
    Q_UNUSED(programDir);
    return false;
#endif
}

void DestroyGlobalCEFApp()
{
#ifdef CLINIC_HAVE_WEBENGINE
    delete g_profile;
    g_profile = nullptr;
#endif
    g_programDir.clear();
}

QWebEngineProfile* BrowserProfile()
{
#ifdef CLINIC_HAVE_WEBENGINE
    if (!g_profile && !g_programDir.isEmpty()) {
        QDir().mkpath(BrowserStoragePath(g_programDir));
        QDir().mkpath(BrowserCachePath(g_programDir));
        g_profile = new QWebEngineProfile(QStringLiteral("Halvora"));
        g_profile->setPersistentStoragePath(BrowserStoragePath(g_programDir));
        g_profile->setCachePath(BrowserCachePath(g_programDir));
        g_profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
        g_profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
        g_profile->setHttpAcceptLanguage(QStringLiteral("zh-CN"));
    }
    return g_profile;
#else
    return nullptr;
#endif
}

bool BrowserStarted()
{
#ifdef CLINIC_HAVE_WEBENGINE
    return g_profile != nullptr;
#else
    return false;
#endif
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
#ifdef CLINIC_HAVE_WEBENGINE
    QWebEngineProfile* profile = BrowserProfile() ? BrowserProfile() : QWebEngineProfile::defaultProfile();
    auto* page = new QWebEnginePage(profile, parent);
    ApplyMediaPolicy(page);
    return page;
#else
    Q_UNUSED(parent);
    return nullptr;
#endif
}
