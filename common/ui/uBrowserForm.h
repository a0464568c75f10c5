#pragma once
// Windows that show a page of the web in the embedded browser. The browser
// itself (Qt WebEngine) is built by the browser module, which the program
// loads when a page first needs it; here only its interface is known, so
// that forms of any library can show web pages without linking the engine.
//
// TBrowserForm is the house browser window: title bar (pnl_title, lbl_title,
// btn_close), the browser area cfwndwprnt1 with the browser chrm1, the
// hidden button btn2 ("GO") that loads the form's address. The browser of a
// form has a profile of its own that lives in memory only (no cache, no
// cookies or storage on disk); certificate errors are never ignored; a page
// that asks for a new window gets none. The first close request asks the
// browser to close, later ones do not; the form closes at once. When it is
// destroyed the form posts USER_RESET_CAN_CLOSE ($8101) to the main window.
// Each form class has at most one open instance (OpenBrowserForm), and the
// main window closes the open ones when the program ends
// (CloseOpenBrowserForms).
//
// The window messages and the engine's creation retry of older browser
// runtimes have no counterpart here: the engine creates its view at once
// and moves with its window by itself.
#include "uBrowserView.h"
#include "uFormBase.h"

#include <QPointer>
#include <QUrl>

class QPushButton;
class QVBoxLayout;

class TBrowserForm : public TBorderlessDialog {
    Q_OBJECT
public:
    TBrowserForm(const QString& title, QWidget* parent = nullptr);
    ~TBrowserForm() override;

    QFrame* pnl_title;
    QLabel* lbl_title;
    QToolButton* btn_close;
    QWidget* cfwndwprnt1;
    IBrowserView* chrm1 = nullptr;
    QPushButton* btn2; // hidden "GO": loads Address()

    bool FCanClose = false;
    bool FClosing = false;

    // The address the form shows.
    virtual QString Address() const = 0;
    // Loads Address() into the browser.
    void btn2Click();

    void done(int r) override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // After the browser exists, at each showing (before the first load).
    virtual void FormShow() {}
    // The form hides itself before it closes (record viewers).
    virtual bool HideOnClose() const { return false; }
    // Size of the browser window (client area) and whether its height is
    // the screen's work area.
    void SetClientSize(int width, int height, bool workAreaHeight);

private:
    void CreateBrowser();
    void BrowserCreated();
    void CloseQuery();
    int m_width = 0;
    int m_height = 0;
    bool m_workAreaHeight = false;
};

// The open instance of a form class, nullptr when none.
TBrowserForm* OpenBrowserFormOf(const char* className);
// Registers the form as the open instance of its class; an instance of the
// class still held is closed and freed first.
void RegisterBrowserForm(TBrowserForm* form);
// Closes every open browser form (the main window at the program's end).
void CloseOpenBrowserForms();
