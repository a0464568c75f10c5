#pragma once
// The interface of a browser view. Views are built by the browser module
// (Qt WebEngine), which the program loads when a page first needs the
// browser; code outside the module knows only this interface.
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// One browser view, built by the browser module.
class IBrowserView {
public:
    virtual ~IBrowserView() = default;
    virtual QWidget* Widget() = 0;
    virtual void Load(const QUrl& url) = 0;
    virtual QUrl Url() const = 0;
    // Asks the browser to close (no unload handlers are asked); the closed
    // event follows. Counted, for the close bookkeeping of the forms.
    virtual void CloseBrowser() = 0;
    virtual int CloseRequests() const = 0;
    // Runs the script in the main frame of the page.
    virtual void RunScript(const QString& script) = 0;
    // Calls back with the text of the page's body (tests and checks).
    virtual void BodyText(std::function<void(const QString&)> done) = 0;
};

// What a view reports to its form.
struct TBrowserViewEvents {
    std::function<void()> created;                  // the view exists
    std::function<void()> closed;                   // the browser closed
    std::function<void(bool ok)> loaded;            // a load ended
    std::function<void(const QUrl&)> popupRefused;  // a new window was asked for and refused
    std::function<void(const QUrl&, const QString&)> certificateRefused; // address, error
};

// The function that builds views; installed by the program when it prepares
// the browser (none: no view can be built).
using TBrowserViewFactory = IBrowserView* (*)(QWidget* parent, const TBrowserViewEvents& events);
TBrowserViewFactory SetBrowserViewFactory(TBrowserViewFactory factory);
// A new view owned by parent (its widget is a child of parent), or nullptr.
IBrowserView* NewBrowserView(QWidget* parent, const TBrowserViewEvents& events);

