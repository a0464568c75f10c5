#pragma once
// The browser module (libHalvoraBrowser.so beside the program): the code that
// touches the browser engine (Qt WebEngine) lives there, so that a start maps
// none of the engine's libraries (some 150 MB of code with half a million
// relocations). The program loads the module with QLibrary when a page first
// asks for the browser (uBrowserRuntime); pages that show web content are
// built in the module as well.
#include <QString>

class IBrowserView;
class QObject;
class QUrl;
class QWidget;
struct TBrowserViewEvents;
class QWebEnginePage;
class QWebEngineProfile;

struct TBrowserModule {
    // BrowserModuleVersion of the module; a module of another version is refused.
    int version;
    // The program's profile: persistent storage and disk cache in the given
    // folders, persistent cookies, the given Accept-Language.
    QWebEngineProfile* (*createProfile)(const QString& name, const QString& storagePath, const QString& cachePath,
                                        const QString& acceptLanguage);
    void (*destroyProfile)(QWebEngineProfile* profile);
    // A page on the profile (the engine's default profile when null) whose
    // camera and microphone requests are granted exactly when allowCapture
    // says so for the asking origin; other permission requests stay with the
    // page that asked.
    QWebEnginePage* (*newPage)(QWebEngineProfile* profile, QObject* parent, bool (*allowCapture)(const QUrl& origin));
    // A browser view (uBrowserView.h) owned by parent, on a profile of its
    // own kept in memory only; capture requests as for newPage; a page's
    // request for a new window is refused, a certificate error refuses the
    // load.
    IBrowserView* (*newView)(QWidget* parent, const TBrowserViewEvents& events, bool (*allowCapture)(const QUrl& origin));
};

// Changed whenever TBrowserModule changes.
inline constexpr int BrowserModuleVersion = 2;
// The module's file in the program folder and its one exported function.
inline constexpr const char* BrowserModuleFileName = "libHalvoraBrowser.so";
inline constexpr const char* BrowserModuleEntryName = "HalvoraBrowserModule";
using TBrowserModuleEntry = const TBrowserModule* (*)();
