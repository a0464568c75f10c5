#pragma once
// The embedded browser of the program (Qt WebEngine): one profile with its
// storage under the folder "cef/" of the program folder, the GPU off, the
// language zh-CN. Camera and microphone are granted to no page unasked: only
// pages of the consultation page's configured origin get them. Certificate
// errors are never overridden.
#include <QString>
#include <QUrl>

class QWebEnginePage;
class QWebEngineProfile;

// Before the application object exists: switches the GPU off and lets the
// browser share its rendering contexts.
void PrepareBrowserEnvironment();

// Creates the process-wide browser profile (storage, cache and language) for
// the program folder; a second call does nothing. False without a browser.
bool CreateGlobalCEFApp(const QString& programDir);
void DestroyGlobalCEFApp();
// The profile, or nullptr before CreateGlobalCEFApp.
QWebEngineProfile* BrowserProfile();

// The folders the profile uses below the program folder.
QString BrowserStoragePath(const QString& programDir); // "cef/User Data"
QString BrowserCachePath(const QString& programDir);   // "cef/cache"

// The origin of the consultation page (scheme, host and port), the only one
// whose pages may use camera and microphone.
void SetConsultationOrigin(const QUrl& url);
QUrl ConsultationOrigin();
// True when a page of that origin may capture audio or video.
bool MediaCaptureAllowed(const QUrl& securityOrigin);
// Every page of the program is created here: on the program's profile (the
// default one before CreateGlobalCEFApp), its camera and microphone requests
// answered by MediaCaptureAllowed. nullptr without a browser.
QWebEnginePage* NewBrowserPage(QObject* parent = nullptr);
