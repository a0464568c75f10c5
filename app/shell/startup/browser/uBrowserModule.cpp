// The browser module: the program's profile, pages and views on Qt
// WebEngine. Loaded by the program (uBrowserRuntime) after the application
// object exists; PrepareBrowserEnvironment has set what the engine needs before.
#include "uBrowserModule.h"
#include "uBrowserView.h"

#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

QWebEngineProfile* CreateProfile(const QString& name, const QString& storagePath, const QString& cachePath,
                                 const QString& acceptLanguage)
{
    // The storage name makes this a profile that can persist to disk, unlike the nameless one of
    // TModuleBrowserView. It gets no parent, so it lives until it is handed back to
    // DestroyProfile.
    auto* profile = new QWebEngineProfile(name);
    profile->setPersistentStoragePath(storagePath);
    profile->setCachePath(cachePath);
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    profile->setHttpAcceptLanguage(acceptLanguage);
    return profile;
}

// Pages on the profile must be gone before this call, since Qt WebEngine requires a profile to
// outlive its pages.
void DestroyProfile(QWebEngineProfile* profile)
{
    delete profile;
}

// Camera and microphone requests are answered by allowCapture; other
// permission requests stay with the page that asked.
void AnswerCapture(QWebEnginePage* page, bool (*allowCapture)(const QUrl& origin))
{
    // The page is also the context object, so the connection ends with it and the captured pointer
    // is not used after its deletion.
    QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                     [page, allowCapture](const QUrl& origin, QWebEnginePage::Feature feature) {
                         const bool media = feature == QWebEnginePage::MediaAudioCapture ||
                                            feature == QWebEnginePage::MediaVideoCapture ||
                                            feature == QWebEnginePage::MediaAudioVideoCapture;
                         if (!media)
                             return; // not ours to decide: left to the page that asked
                         // Without a callback the request is denied. An audio-and-video request
                         // gets one answer for both devices.
                         const bool grant = allowCapture && allowCapture(origin);
                         page->setFeaturePermission(origin, feature,
                                                    grant ? QWebEnginePage::PermissionGrantedByUser
                                                          : QWebEnginePage::PermissionDeniedByUser);
                     });
}

QWebEnginePage* NewPage(QWebEngineProfile* profile, QObject* parent, bool (*allowCapture)(const QUrl& origin))
{
    // A null profile falls back to the engine's default one; the page is owned by parent.
    auto* page = new QWebEnginePage(profile ? profile : QWebEngineProfile::defaultProfile(), parent);
    AnswerCapture(page, allowCapture);
    return page;
}

// The page of a view: no new windows.
class TViewPage : public QWebEnginePage {
public:
    TViewPage(QWebEngineProfile* profile, QObject* parent, std::function<void(const QUrl&)> refused)
        : QWebEnginePage(profile, parent), m_refused(std::move(refused))
    {
    }

protected:
    QWebEnginePage* createWindow(WebWindowType) override
    {
        // The callback is optional; the null result alone is what makes the engine drop the new
        // window.
        if (m_refused)
            m_refused(requestedUrl());
        return nullptr;
    }

private:
    std::function<void(const QUrl&)> m_refused;
};

// A widget and an IBrowserView in one object. The view is parent to both its profile and its page,
// and engine signals are passed on through its own copy of the event callbacks, each of which may
// be empty.
class TModuleBrowserView : public QWebEngineView, public IBrowserView {
public:
    TModuleBrowserView(QWidget* parent, const TBrowserViewEvents& events, bool (*allowCapture)(const QUrl& origin))
        : QWebEngineView(parent), m_events(events)
    {
        // No storage name: the profile keeps everything in memory.
        m_profile = new QWebEngineProfile(this);
        m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        m_profile->setHttpAcceptLanguage(QStringLiteral("zh-CN"));
        m_page = new TViewPage(m_profile, this, events.popupRefused);
        AnswerCapture(m_page, allowCapture);
        QObject::connect(m_page, &QWebEnginePage::certificateError, m_page,
                         [this](const QWebEngineCertificateError& error) {
                             // Not deferred and not accepted: the load is refused.
                             if (m_events.certificateRefused)
                                 m_events.certificateRefused(error.url(), error.description());
                         });
        QObject::connect(m_page, &QWebEnginePage::loadFinished, m_page, [this](bool ok) {
            if (m_events.loaded)
                m_events.loaded(ok);
        });
        setPage(m_page);
        // Posted to the event loop rather than called here, so that the constructor has finished
        // before created runs. With the view as context, the call is dropped if the view is
        // destroyed first.
        if (m_events.created)
            QTimer::singleShot(0, this, [this] {
                if (m_events.created)
                    m_events.created();
            });
    }
    ~TModuleBrowserView() override
    {
        // The page goes before its profile.
        delete m_page;
        m_page = nullptr;
    }

    QWidget* Widget() override { return this; }
    void Load(const QUrl& url) override
    {
        // Once CloseBrowser has run, further loads are silently ignored.
        if (!m_closed)
            m_page->load(url);
    }
    QUrl Url() const override { return m_page->url(); }
    void CloseBrowser() override
    {
        // Each call is counted and posts its own closed event: two calls give a count of 2 and two
        // notices. The widget itself is not deleted here, and a notice still pending when the view
        // is destroyed is never delivered.
        ++m_closeRequests;
        m_closed = true;
        m_page->triggerAction(QWebEnginePage::Stop);
        QTimer::singleShot(0, this, [this] {
            if (m_events.closed)
                m_events.closed();
        });
    }
    int CloseRequests() const override { return m_closeRequests; }
    void RunScript(const QString& script) override
    {
        m_page->runJavaScript(script);
    }
    void BodyText(std::function<void(const QString&)> done) override
    {
        // The text arrives asynchronously, after this method has returned. Unlike the event
        // callbacks, done is called without a check, so it must not be empty.
        m_page->toPlainText([done](const QString& text) { done(text); });
    }

private:
    TBrowserViewEvents m_events;
    QWebEngineProfile* m_profile = nullptr;
    TViewPage* m_page = nullptr;
    int m_closeRequests = 0;
    bool m_closed = false;
};

IBrowserView* NewView(QWidget* parent, const TBrowserViewEvents& events, bool (*allowCapture)(const QUrl& origin))
{
    // The Qt parent owns the view; with a null parent the caller has to delete it.
    return new TModuleBrowserView(parent, events, allowCapture);
}

} // namespace

// C linkage keeps the exported name unmangled, so the program can resolve it by
// BrowserModuleEntryName.
extern "C" Q_DECL_EXPORT const TBrowserModule* HalvoraBrowserModule()
{
    // The values are matched to the fields by position, so their order must follow TBrowserModule.
    // Static storage keeps the returned pointer valid after the call.
    static const TBrowserModule module{BrowserModuleVersion, CreateProfile, DestroyProfile, NewPage, NewView};
    return &module;
}
