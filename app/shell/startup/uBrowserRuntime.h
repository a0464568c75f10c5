#pragma once
// The embedded browser of the program (Qt WebEngine): one profile with its
// storage under the folder "cef/" of the program folder, the GPU off, the
// language zh-CN. Camera and microphone are granted to no page unasked: only
// pages of the consultation page's configured origin get them. Certificate
// errors are never overridden.
// The engine's code is in the browser module (uBrowserModule.h), loaded
// when a page first needs the browser: the program itself does not link the
// engine, so a start that shows no browser page never maps its libraries.
#include <QString>
#include <QUrl>

class QWebEnginePage;
class QWebEngineProfile;

// Before the application object exists: switches the GPU off (the browser
// draws in software, no OpenGL driver is loaded) and lets the browser share
// its rendering contexts.
void PrepareBrowserEnvironment();

// Prepares the process-wide browser for the program folder (and installs the
// module's views for the browser forms, uBrowserView.h); false without a
// browser in this build. The browser engine itself (and its helper
// processes) starts only when a page first asks for the profile: a start that
// shows no browser page, or only hands over to a running instance, never
// starts it.
bool CreateGlobalCEFApp(const QString& programDir);
void DestroyGlobalCEFApp();
// The profile (storage, cache and language), created at the first call after
// CreateGlobalCEFApp; nullptr before that or without a browser.
QWebEngineProfile* BrowserProfile();
// True once the engine was started by BrowserProfile.
bool BrowserStarted();
// The browser module's file; by default BrowserModuleFileName in the
// program's folder (tests name the build's). While no module is loaded, the
// next page tries the file named last.
void SetBrowserModuleFile(const QString& file);
// True once the browser module (and with it the engine's libraries) is loaded.
bool BrowserModuleLoaded();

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
// answered by MediaCaptureAllowed. nullptr without a browser (none in this
// build, or the module could not be loaded: logged).
QWebEnginePage* NewBrowserPage(QObject* parent = nullptr);
