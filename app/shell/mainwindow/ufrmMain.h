#pragma once
// The main window: the two-level navigation built from tb_sys_menu (filtered
// by the signed-in user's rights, the run mode and the certification
// states), the certification banner and the page control in which every
// working page is a registered form docked in a tab. Selecting a tab again
// calls the page's parameterless "init".
#include "WindowMessages.h"
#include "utb_sys_menuEntity.h"

#include <QList>
#include <QRecursiveMutex>
#include <QWidget>

#include <memory>
#include <vector>

class QCloseEvent;
class QFrame;
class TMainLife;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QTabWidget;
class QToolButton;

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // "Qirun云医疗 Ver " + the program's version: the caption that marks a
    // running instance.
    static QString MainCaption();

    void LoadSysMenu();
    void RefreshCertificationInfo();
    bool MenuClick(const QString& Caption);
    bool ActiveTabs(const QString& Caption);
    bool ReLoadTabs(const QString& Caption);
    QWidget* CreateAClass(const QString& AClassName);
    bool DeleteTabs(const QString& Caption);
    // Calls the form's parameterless method of that name (the name compared
    // without regard to case) when it has one.
    static void ExecFormMethod(QObject* Form, const QString& MethodName);

    // The navigation table, ordered by menu_order_index.
    const QList<Ttb_sys_menuEntity>& SysMenu() const { return fdmtbl_SysMenu; }
    // The open pages, in opening order.
    QList<const TWndPropertyEntity*> OpenWndList() const;

    // Handlers (public so that pages and tests can drive them as a click does).
    void lst_leftClick();
    void lst_tree1Click();
    // Close request of a tab; true when the tab was closed.
    bool Pctrl_mainClose(int Index);
    void Pctrl_mainChangePage(int Index);
    void Pctrl_mainDblClick();
    void btn_mailClick();
    void btn_configClick();
    void HidePopup();
    // Ctrl+F11: the server-parameter dialog, online and for a user holding
    // 系统设置 or the head of the institution.
    void OpenServerSettings();
    // The title's double click and the maximise button.
    void ToggleMaximised();
    // The first showing: maximised on screens up to 1440 pixels wide.
    void ShowAtStart();
    static bool MaximisedAtStart(int ScreenWidth);

    QFrame* pnl_title;
    QLabel* lbl_title;
    QToolButton* btn_mail;
    QToolButton* btn_config;
    QToolButton* btn_min;
    QToolButton* btn_max;
    QToolButton* btn_close;
    QListWidget* lst_left;
    QFrame* pnl_tree1;
    QLabel* lbl_MenuTitle;
    QListWidget* lst_tree1;
    QFrame* pnl_Certification;
    QLabel* lbl2;
    // The grab panel (hidden at start) and the unread badge of btn_mail.
    QFrame* pnl_roborder;
    QLabel* img3;
    QLabel* lbl_RobOrderInfo;
    QToolButton* btn_RobOrder;
    QLabel* lbl_mailBadge;
    QTabWidget* Pctrl_main;
    QFrame* pnl_waiting;
    QLabel* lbl_wait;

    platform::WindowHandle Handle() const { return FRegistration.handle(); }
    // Timers, run mode, sign-in checks and the ways out of the window.
    TMainLife* Life() const { return FLife; }

protected:
    // Window messages posted to the main window (2027 restores it).
    virtual qintptr WndProc(const platform::WindowMessage& Msg);
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LogPopupFit(const QString& menuId);
    bool AddTabs(const QString& Caption, const QString& AClassName, int ATag, bool ShowCloseBtn);
    void RemoveMenuRows(const QString& MenuId, const QString& ParentId);
    QList<Ttb_sys_menuEntity> ReadMenuRows(const QString& Sql, const QVariantList& Params);
    void SetCurrentTab(int Index);
    void CloseTab(int Index);
    int ListItemHeight() const;

    QList<Ttb_sys_menuEntity> fdmtbl_SysMenu;
    std::vector<std::unique_ptr<TWndPropertyEntity>> FOpenWndList;
    QRecursiveMutex FMenuLock;
    platform::WindowRegistration FRegistration;
    TMainLife* FLife = nullptr;
};

// The one main window while it exists.
extern TfrmMain* frmMain;
