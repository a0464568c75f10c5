// The browser module: the program's profile and pages on Qt WebEngine.
// Loaded by the program (uBrowserRuntime) after the application object
// exists; PrepareBrowserEnvironment has set what the engine needs before.
#include "uBrowserModule.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace {

QWebEngineProfile* CreateProfile(const QString& name, const QString& storagePath, const QString& cachePath,
                                 const QString& acceptLanguage)
{
    auto* profile = new QWebEngineProfile(name);
    profile->setPersistentStoragePath(storagePath);
    profile->setCachePath(cachePath);
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    profile->setHttpAcceptLanguage(acceptLanguage);
    return profile;
}

void DestroyProfile(QWebEngineProfile* profile)
{
    delete profile;
}

QWebEnginePage* NewPage(QWebEngineProfile* profile, QObject* parent, bool (*allowCapture)(const QUrl& origin))
{
    auto* page = new QWebEnginePage(profile ? profile : QWebEngineProfile::defaultProfile(), parent);
    QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                     [page, allowCapture](const QUrl& origin, QWebEnginePage::Feature feature) {
                         const bool media = feature == QWebEnginePage::MediaAudioCapture ||
                                            feature == QWebEnginePage::MediaVideoCapture ||
                                            feature == QWebEnginePage::MediaAudioVideoCapture;
                         if (!media)
                             return; // not ours to decide: left to the page that asked
                         const bool grant = allowCapture && allowCapture(origin);
                         page->setFeaturePermission(origin, feature,
                                                    grant ? QWebEnginePage::PermissionGrantedByUser
                                                          : QWebEnginePage::PermissionDeniedByUser);
                     });
    return page;
}

} // namespace

extern "C" Q_DECL_EXPORT const TBrowserModule* HalvoraBrowserModule()
{
    static const TBrowserModule module{BrowserModuleVersion, CreateProfile, DestroyProfile, NewPage};
    return &module;
}
