/*
 * Builds the user panel of the title bar and serves as the window side of TMainLife, so the life
 * can run the main window without knowing its widgets. AttachMainLife creates one view object,
 * hands it to a new TMainLife and wires the logout and grab buttons to that life. Calls from the
 * life end in the panel's labels, in widgets of TfrmMain or, for a few requests, back in the life
 * through FForm->Life(). The same object registers itself as the account pages' main window, so a
 * changed name or portrait shows in the same labels.
 */
#include "uMainUserPanel.h"

#include "uAccountMainWindow.h"

#include "commfun.h"
#include "uBrowserForm.h"
#include "uImageFile.h"
#include "uWaiting.h"
#include "uMainLifecycle.h"
#include "uRunConfigEntity.h"
#include "ufrmMain.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QElapsedTimer>
#include <QToolTip>

#include <memory>

namespace {

// Belongs to the window as a QObject child. While it lives it is the registered account main
// window, so constructor and destructor pair SetAccountMainWindow with ResetAccountMainWindow.
class TfrmMainLifeView : public QObject, public IMainLifeView, public IAccountMainWindow {
public:
    // Needs the title bar finished first: pnl_title, its layout and btn_mail are used to place the
    // panel.
    explicit TfrmMainLifeView(TfrmMain* Form) : QObject(Form), FForm(Form)
    {
        SetAccountMainWindow(this);
        auto* panel = new QFrame(Form->pnl_title);
        panel->setObjectName(QStringLiteral("pnl_user"));
        auto* l = new QHBoxLayout(panel);
        l->setContentsMargins(0, 0, 8, 0);
        l->setSpacing(8);
        auto label = [panel, l](const char* name) {
            auto* lbl = new QLabel(panel);
            lbl->setObjectName(QString::fromLatin1(name));
            l->addWidget(lbl);
            return lbl;
        };
        // Each call of label appends to the layout, so the order of the calls is the order on
        // screen.
        img_head = label("img_head");
        img_head->setFixedSize(28, 28);
        img_head->setScaledContents(true);
        lbl_doctor = label("lbl_doctor");
        lbl_InstitutionName = label("lbl_InstitutionName");
        lbl_DBServer = label("lbl_DBServer");
        lbl_DBServer->setCursor(Qt::PointingHandCursor);
        lbl_DBServer->installEventFilter(this);
        img_ConnState = label("img_ConnState");
        img_ConnState->setText(QStringLiteral("●"));
        lbl_ConnState = label("lbl_ConnState");
        lbl_nowtime = label("lbl_nowtime");
        btn_quit = new QToolButton(panel);
        btn_quit->setObjectName(QStringLiteral("btn_quit"));
        btn_quit->setText(QStringLiteral("注销"));
        btn_quit->setAutoRaise(true);
        btn_quit->setCursor(Qt::PointingHandCursor);
        btn_quit->setFixedSize(44, 30);
        l->addWidget(btn_quit);
        // Before the window's own buttons.
        if (auto* title = qobject_cast<QHBoxLayout*>(Form->pnl_title->layout()))
            title->insertWidget(title->indexOf(Form->btn_mail), panel);
    }

    void ShowNowTime(const QString& Text) override { lbl_nowtime->setText(Text); }
    void ShowConnState(const QString& Text, bool Connected) override
    {
        lbl_ConnState->setText(Text);
        lbl_ConnState->setStyleSheet(Connected ? QStringLiteral("color:#666666;") : QStringLiteral("color:#FF0000;"));
        img_ConnState->setStyleSheet(Connected ? QStringLiteral("color:#006400;") : QStringLiteral("color:#FF0000;"));
    }
    void ShowSignedInUser(const QString& DoctorName, const QString& InstitutionName, const QString& ServerText) override
    {
        lbl_doctor->setText(DoctorName);
        lbl_doctor->setToolTip(DoctorName);
        lbl_InstitutionName->setText(InstitutionName);
        // The tip takes the name from RunConfig, not from the argument, so label and tip can
        // differ.
        lbl_InstitutionName->setToolTip(RunConfig.InstitutionName);
        lbl_DBServer->setText(ServerText);
    }
    void ShowPortrait(const QString& FileName) override { LoadImageFile(FileName, img_head); }
    void LoadSysMenu() override { FForm->LoadSysMenu(); }
    void RestoreApplication() override
    {
        // Only a minimised or hidden window is shown normal; one that is visible and maximised
        // keeps its size.
        if (FForm->isMinimized() || !FForm->isVisible())
            FForm->showNormal();
        FForm->raise();
        FForm->activateWindow();
    }
    void HideWindow() override { FForm->hide(); }
    void HideGrabPanel() override { FForm->pnl_roborder->hide(); }
    void ShowGrabPanel() override { FForm->pnl_roborder->show(); }
    // isHidden asks about the panel's own state. isVisible would also be false while the whole
    // window is hidden by HideWindow.
    bool GrabPanelVisible() const override { return !FForm->pnl_roborder->isHidden(); }
    void ShowGrabOrder(const QString& Text) override
    {
        FForm->lbl_RobOrderInfo->setText(Text);
        // Painted at once rather than on the next pass of the event loop.
        FForm->lbl_RobOrderInfo->repaint();
    }
    void EnableGrabButton(bool Enabled) override { FForm->btn_RobOrder->setEnabled(Enabled); }
    // The leading :: reaches the global function; without it this method would call itself without
    // end.
    void ShowWaiting(const QString& Text, bool Show) override { ::ShowWaiting(Text, Show); }
    void ShowMailBadge(const QString& Text) override
    {
        FForm->lbl_mailBadge->setText(Text);
        FForm->lbl_mailBadge->setVisible(!Text.isEmpty());
    }
    void Repaint() override { FForm->update(); }
    // Switches the grab button between its images 1 and 2; other images stay.
    void BlinkGrabButton() override
    {
        QToolButton* b = FForm->btn_RobOrder;
        const int index = b->property("ImageIndex").toInt();
        if (index != 1 && index != 2)
            return;
        // The property is the state and the style follows it: 1 is blue, 2 is orange, so index 1
        // becomes 2 and the button turns orange.
        b->setProperty("ImageIndex", index == 1 ? 2 : 1);
        b->setStyleSheet(index == 1 ? QStringLiteral("QToolButton#btn_RobOrder{background:#FF8A00;color:white;font-size:20px;border-radius:6px;}")
                                    : QStringLiteral("QToolButton#btn_RobOrder{background:#3A9CF6;color:white;font-size:20px;border-radius:6px;}"));
    }
    bool MsgWndOpen() const override { return RunConfig.TakeOrderWndIsOpen; }
    void ShowMsgWnd() override { FForm->Life()->ShowMsgWnd(); }
    void AcceptOrder(const QString& OrderNo) override { FForm->Life()->AcceptOrder(OrderNo); }
    // Goes through TfrmMain::closeEvent, where the life can still refuse the close.
    void CloseWindow() override { FForm->close(); }
    // The record and picture viewers still open.
    void FreeSubForms() override { CloseOpenBrowserForms(); }

    ~TfrmMainLifeView() override { ResetAccountMainWindow(this); }
    // The account pages' side.
    void RefreshCertificationInfo() override { FForm->RefreshCertificationInfo(); }
    void SetDoctorName(const QString& Name) override
    {
        lbl_doctor->setText(Name);
        lbl_doctor->setToolTip(Name);
    }
    void SetInstitutionName(const QString& Name) override
    {
        lbl_InstitutionName->setText(Name);
        lbl_InstitutionName->setToolTip(Name);
    }
    void SetPortrait(const QString& FileName) override { ShowPortrait(FileName); }

    QToolButton* btn_quit;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == lbl_DBServer && event->type() == QEvent::MouseButtonPress) {
            // Built on each press, so the tip shows the addresses and port as they are now.
            lbl_DBServer->setToolTip(QStringLiteral("本机IP：") + GetLocalIPs() + QLatin1Char('\n')
                                     + QStringLiteral("连接端口：") + RunConfig.DBServerPort);
            QToolTip::showText(lbl_DBServer->mapToGlobal(QPoint(0, lbl_DBServer->height())), lbl_DBServer->toolTip(),
                               lbl_DBServer);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TfrmMain* FForm;
    QLabel* img_head;
    QLabel* lbl_doctor;
    QLabel* lbl_InstitutionName;
    QLabel* lbl_DBServer;
    QLabel* img_ConnState;
    QLabel* lbl_ConnState;
    QLabel* lbl_nowtime;
};

} // namespace

// The view comes first because the life is constructed with it. Both are children of the window.
TMainLife* AttachMainLife(TfrmMain* Form)
{
    auto* view = new TfrmMainLifeView(Form);
    auto* life = new TMainLife(view, Form->Handle(), Form);
    QObject::connect(view->btn_quit, &QToolButton::clicked, life, &TMainLife::btn_quitClick);
    // Repeat clicks within 1000 ms are the button's own to ignore.
    auto guard = std::make_shared<QElapsedTimer>();
    QObject::connect(Form->btn_RobOrder, &QToolButton::clicked, life, [life, guard] {
        // The first click finds the timer not yet valid and passes. Only accepted clicks restart
        // it: of clicks at 0, 600 and 1100 ms the second is dropped and the third is taken.
        if (guard->isValid() && guard->elapsed() < 1000)
            return;
        guard->start();
        life->btn_RobOrderClick();
    });
    return life;
}
