/*
 * Runs a dialog with an embedded web view from its showing to its destruction, and keeps a
 * registry of open forms by class name. The first showing builds the view through the installed
 * factory, and the view's queued created event then loads the address; later showings reuse the
 * view and load directly. A close event and done() both pass through CloseQuery, which sends the
 * view at most one close request per showing. Factory and registry are process-wide and take no
 * lock, so they belong to the GUI thread.
 */
#include "uBrowserForm.h"

#include "CommUiStyle.h"
#include "WindowMessages.h"
#include "uGlobalVar.h"
#include "uILogger.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

TBrowserViewFactory g_factory = nullptr;

// The open instance of each browser form class.
QHash<QByteArray, QPointer<TBrowserForm>>& OpenForms()
{
    static QHash<QByteArray, QPointer<TBrowserForm>> forms;
    return forms;
}

} // namespace

TBrowserViewFactory SetBrowserViewFactory(TBrowserViewFactory factory)
{
    TBrowserViewFactory previous = g_factory;
    g_factory = factory;
    return previous;
}

IBrowserView* NewBrowserView(QWidget* parent, const TBrowserViewEvents& events)
{
    return g_factory ? g_factory(parent, events) : nullptr;
}

TBrowserForm::TBrowserForm(const QString& title, QWidget* parent) : TBorderlessDialog(parent)
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new TTitleBar(QStringLiteral("pnl_title"), this);
    pnl_title = bar;
    lbl_title = bar->Title();
    lbl_title->setText(title);
    btn_close = bar->CloseButton();
    layout->addWidget(bar);
    cfwndwprnt1 = new QWidget(this);
    cfwndwprnt1->setObjectName(QStringLiteral("cfwndwprnt1"));
    auto* area = new QVBoxLayout(cfwndwprnt1);
    area->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cfwndwprnt1, 1);
    btn2 = new QPushButton(QStringLiteral("GO"), this);
    btn2->setObjectName(QStringLiteral("btn2"));
    btn2->hide();
    connect(btn2, &QPushButton::clicked, this, &TBrowserForm::btn2Click);
    connect(btn_close, &QToolButton::clicked, this, [this] { close(); });
}

TBrowserForm::~TBrowserForm()
{
    platform::postMessage(RunConfig.MainWindowHandle, platform::USER_RESET_CAN_CLOSE);
    auto& forms = OpenForms();
    const QByteArray name = metaObject()->className();
    if (forms.value(name).isNull() || forms.value(name) == this)
        forms.remove(name);
    // Deleted here, while cfwndwprnt1 still exists: QWidget's destructor frees the child widgets
    // only after this body has run.
    delete chrm1;
    chrm1 = nullptr;
}

void TBrowserForm::SetClientSize(int width, int height, bool workAreaHeight)
{
    m_width = width;
    m_height = height;
    m_workAreaHeight = workAreaHeight;
    // A height of 600 gives a window of 630. With workAreaHeight the screen's available height
    // replaces that sum and already includes the title bar; without a screen the sum stays.
    int h = height + 30; // the title bar
    if (workAreaHeight) {
        if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
            h = s->availableGeometry().height();
    }
    resize(width, h);
}

void TBrowserForm::CreateBrowser()
{
    if (chrm1)
        return;
    // The callbacks can fire after the form is gone, so they hold a guarded pointer instead of
    // this.
    const QPointer<TBrowserForm> self(this);
    TBrowserViewEvents events;
    // Queued, because a view may report its creation while NewBrowserView is still running;
    // BrowserCreated needs chrm1, which is assigned only on its return.
    events.created = [self] {
        if (self)
            QMetaObject::invokeMethod(self, [self] { if (self) self->BrowserCreated(); }, Qt::QueuedConnection);
    };
    events.closed = [self] {
        if (self)
            self->FCanClose = true;
    };
    events.popupRefused = [](const QUrl& url) {
        Logger()->Info(QStringLiteral("TBrowserForm: a new window refused (asked by the page ") + url.toString() +
                       QLatin1Char(')'));
    };
    events.certificateRefused = [](const QUrl& url, const QString& error) {
        Logger()->Error(QStringLiteral("TBrowserForm: certificate refused for ") + url.host() + QStringLiteral(": ") + error);
    };
    chrm1 = NewBrowserView(cfwndwprnt1, events);
    if (!chrm1) {
        Logger()->Error(QStringLiteral("TBrowserForm: no browser for ") + windowTitle());
        return;
    }
    cfwndwprnt1->layout()->addWidget(chrm1->Widget());
}

void TBrowserForm::BrowserCreated()
{
    // The form may have loaded its address already (a record viewer selects
    // its first item at the show).
    if (chrm1 && chrm1->Url().isEmpty())
        btn2Click();
}

void TBrowserForm::showEvent(QShowEvent* e)
{
    TBorderlessDialog::showEvent(e);
    // Spontaneous shows come from the window system, such as a restore from minimised, and must
    // not reset the close state or reload the page.
    if (e->spontaneous())
        return;
    FCanClose = false;
    FClosing = false;
    const bool fresh = !chrm1;
    CreateBrowser();
    FormShow();
    // A view made before reports its creation once only: load here.
    if (!fresh && chrm1)
        btn2Click();
}

void TBrowserForm::btn2Click()
{
    const QString address = Address();
    if (chrm1 && !address.isEmpty())
        chrm1->Load(QUrl(address));
}

void TBrowserForm::CloseQuery()
{
    if (FClosing)
        return;
    // Set before anything else, since one close can arrive here twice: close() runs closeEvent,
    // whose base calls reject() on a visible dialog, and that ends in done().
    FClosing = true;
    if (HideOnClose())
        hide();
    if (chrm1)
        chrm1->CloseBrowser();
}

void TBrowserForm::closeEvent(QCloseEvent* e)
{
    CloseQuery();
    TBorderlessDialog::closeEvent(e);
}

void TBrowserForm::done(int r)
{
    CloseQuery();
    TBorderlessDialog::done(r);
}

TBrowserForm* OpenBrowserFormOf(const char* className)
{
    return OpenForms().value(QByteArray(className)).data();
}

void RegisterBrowserForm(TBrowserForm* form)
{
    const QByteArray name = form->metaObject()->className();
    QPointer<TBrowserForm> old = OpenForms().value(name);
    if (old && old != form) {
        old->close();
        // The old form goes once the event loop runs again, so its code still on the call stack
        // can finish.
        old->deleteLater();
    }
    OpenForms().insert(name, form);
}

void CloseOpenBrowserForms()
{
    // A copy of the list: closing a form may change the registry during the loop. The guarded
    // pointers turn null if closing one form destroys another.
    const auto forms = OpenForms().values();
    for (const QPointer<TBrowserForm>& f : forms) {
        if (f && f->isVisible())
            f->close();
    }
}
