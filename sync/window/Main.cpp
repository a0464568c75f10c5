/*
 * A fixed-size frameless window that drives two separate things: the service entry, through the
 * service control functions, and a worker thread in this process. Install and uninstall do their
 * steps in the click handler, then query the service state again and report what they find. A stop
 * asks the worker to terminate, runs a nested event loop until the thread has finished, and lets
 * FreeWorker delete it. As such waits process events, the window can be deleted during them, so
 * the handlers hold a QPointer and leave when it is null.
 */
#include "Main.h"

#include "CommUiStyle.h"
#include "ServicesControl.h"
#include "Services.h"
#include "uDataSyncController.h"
#include "uFormBase.h"
#include "uILogger.h"
#include "uMainSrv.h"
#include "uRunConfigEntity.h"
#include "uThreadDataSync.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>

#include <exception>

namespace Main {

namespace {

QFont WindowFont()
{
    QFont f = HouseFont();
    f.setPixelSize(15);
    return f;
}

// The buttons share one size, so a caller gives only the corner: with a width of 130, columns at
// 172 and 332 leave a gap of 30.
QPushButton* NewButton(QWidget* parent, const char* name, const QString& text, bool filled, int left, int top)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(left, top, 130, 33);
    b->setFont(WindowFont());
    b->setCursor(Qt::PointingHandCursor);
    SetHouseRole(b, filled ? "button" : "secondaryButton");
    return b;
}

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent)
{
    InstallHouseStyle();
    setObjectName(QStringLiteral("frmMain"));
    setWindowFlag(Qt::FramelessWindowHint, true);
    setWindowTitle(QString::fromUtf8(Caption));
    // Without this attribute a QWidget subclass does not paint the background its style sheet
    // gives it.
    setAttribute(Qt::WA_StyledBackground, true);
    SetHouseRole(this, "form");
    setFont(WindowFont());
    setFixedSize(651, 289);

    auto* title = new TTitleBar(QStringLiteral("pnlrzpnl2"), this);
    title->setGeometry(0, 0, 651, 33);
    title->setFixedHeight(33);
    pnlrzpnl2 = title;
    lbl_title = title->Title();
    lbl_title->setText(QStringLiteral("Qirun健康-智慧云诊所 数据同步服务"));
    lbl_title->setFont(WindowFont());
    // The label and the panel are both watched, because eventFilter accepts the release that ends
    // a title press from either.
    lbl_title->installEventFilter(this);
    pnlrzpnl2->installEventFilter(this);
    btn_close = title->CloseButton();
    btn_close->setFixedSize(33, 33);

    mmo_msg = new QTextEdit(this);
    mmo_msg->setObjectName(QStringLiteral("mmo_msg"));
    mmo_msg->setGeometry(137, 63, 361, 73);
    mmo_msg->setReadOnly(true);
    mmo_msg->setEnabled(false);
    mmo_msg->setFrameShape(QFrame::NoFrame);
    mmo_msg->setFont(WindowFont());
    mmo_msg->setStyleSheet(QStringLiteral("QTextEdit#mmo_msg { background: transparent; color: #424242; }"));
    ShowResult(QStringLiteral("欢迎使用 Qirun健康-智慧云诊所 数据同步服务"));

    btn_install = NewButton(this, "btn_install", QStringLiteral("安装服务"), true, 172, 142);
    btn_uninstallsvc = NewButton(this, "btn_uninstallsvc", QStringLiteral("卸载服务"), false, 332, 142);
    btn_start = NewButton(this, "btn_start", QStringLiteral("开始同步"), true, 172, 206);
    btn_stop = NewButton(this, "btn_stop", QStringLiteral("停止同步"), false, 332, 206);

    connect(btn_install, &QPushButton::clicked, this, &TfrmMain::btn_installClick);
    connect(btn_uninstallsvc, &QPushButton::clicked, this, &TfrmMain::btn_uninstallsvcClick);
    connect(btn_start, &QPushButton::clicked, this, &TfrmMain::btn_startClick);
    connect(btn_stop, &QPushButton::clicked, this, &TfrmMain::btn_stopClick);
    connect(btn_close, &QToolButton::clicked, this, &TfrmMain::btn_closeClick);

    FormCreate();
}

TfrmMain::~TfrmMain()
{
    FreeWorker();
}

// Runs at the end of the constructor, so the institution is in RunConfig before a button can start
// a worker. The id is stored empty if GetInstitutionId leaves the string untouched.
void TfrmMain::FormCreate()
{
    FDataSyncController = std::make_unique<TDataSyncController>();
    QString institution;
    FDataSyncController->GetInstitutionId(institution);
    RunConfig.InstitutionId = institution;
}

// Alignment belongs to each paragraph, so the whole text is selected before centring; otherwise
// the second line of an uninstall result would stay left-aligned. The selection is then cleared so
// that it does not show.
void TfrmMain::ShowResult(const QString& text)
{
    mmo_msg->setPlainText(text);
    mmo_msg->selectAll();
    mmo_msg->setAlignment(Qt::AlignCenter);
    QTextCursor c = mmo_msg->textCursor();
    c.clearSelection();
    mmo_msg->setTextCursor(c);
}

void TfrmMain::btn_installClick()
{
    QPointer<TfrmMain> self(this);
    ShowResult(QStringLiteral("准备就绪！"));
    const QString name = QString::fromLatin1(ServiceName);
    const QString status = GetServiceStatusText(name);
    // Stays true when an entry already exists, so a service that is installed but stopped is just
    // started.
    bool ok = true;
    if (status == QStringLiteral("未安装"))
        ok = InstallService(name, QString::fromUtf8(ServiceDisplayName), TDeVuzuViroZavidivi::ImagePath());
    if (!self)
        return;
    // The start waits (processing events) until the service runs or ended.
    if (ok && GetServiceState(name) == platform::SERVICE_STOPPED)
        StartServiceByName(name, true);
    if (!self)
        return;
    // The verdict comes from the state and not from ok: a service that was already running also
    // counts as a success.
    const QString text = GetServiceState(name) == platform::SERVICE_RUNNING
                             ? QStringLiteral("Qirun云医疗数据同步服务安装成功！")
                             : QStringLiteral("Qirun云医疗数据同步服务安装失败！");
    ShowResult(text);
    Logger()->Debug(text);
}

void TfrmMain::btn_uninstallsvcClick()
{
    QPointer<TfrmMain> self(this);
    ShowResult(QStringLiteral("准备就绪！"));
    const QString name = QString::fromLatin1(ServiceName);
    bool ok = StopService(name, true);
    if (ok)
        ok = UninstallService(name);
    if (!self)
        return;
    // Whatever happened: the entry is deleted by the layer, and what that
    // said goes to the memo.
    Logger()->Debug(QStringLiteral("sc delete ") + name);
    QString output;
    if (platform::deleteService(name, &output))
        output = QStringLiteral("[SC] DeleteService 成功");
    else
        output = QStringLiteral("[SC] DeleteService 失败：") + output;
    Logger()->Debug(output);
    // Judged by the state again, so the memo can show a failed delete above a successful removal,
    // as when UninstallService had already taken the entry away.
    const QString text = GetServiceState(name) == platform::SERVICE_NOT_INSTALLED
                             ? QStringLiteral("Qirun云医疗数据同步服务卸载成功！")
                             : QStringLiteral("Qirun云医疗数据同步服务卸载失败！");
    ShowResult(output + QLatin1Char('\n') + text);
    Logger()->Debug(text);
}

void TfrmMain::btn_startClick()
{
    try {
        if (!FThDataSync)
            FThDataSync = new TThreadDataSync(true);
        // A worker that has finished is not started again; it stays until a stop frees it, and the
        // next start then creates a new one.
        if (!FThDataSync->isRunning() && !FThDataSync->isFinished())
            FThDataSync->start();
    } catch (const std::exception& e) {
        Logger()->Error(QStringLiteral("ServiceStart error:") + QString::fromUtf8(e.what()));
    }
}

void TfrmMain::lbl_titleClick()
{
    if (!FThDataSync || FStopping)
        return;
    try {
        QPointer<TfrmMain> self(this);
        // Set before the loop below, which can deliver another click on the title or the stop
        // button; that call then returns at the top.
        FStopping = true;
        TThreadDataSync* worker = FThDataSync;
        worker->Terminate();
        if (!worker->isFinished()) {
            // The run ends at its next page boundary, a sleep at once; the
            // window keeps answering meanwhile.
            QEventLoop loop;
            connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
            // Checked again after connecting: if the thread finished in between, its signal was
            // missed and the loop would not be ended by it. A later finish is queued to the loop
            // and ends it.
            if (!worker->isFinished())
                loop.exec();
        }
        if (!self)
            return;
        // If the window was closed during the wait, closeEvent has already freed the worker and
        // this call finds a null pointer.
        FreeWorker();
        FStopping = false;
    } catch (const std::exception& e) {
        // Left true, it would make each later stop return without doing anything.
        FStopping = false;
        Logger()->Error(QStringLiteral("ServiceStop error:") + QString::fromUtf8(e.what()));
    }
}

// Blocks the calling thread without processing events until the worker has ended. The wait must
// come before the delete, as destroying a running QThread aborts the program. Calling it again is
// harmless because the pointer is cleared.
void TfrmMain::FreeWorker()
{
    if (!FThDataSync)
        return;
    FThDataSync->Terminate();
    FThDataSync->wait();
    delete FThDataSync;
    FThDataSync = nullptr;
}

void TfrmMain::btn_closeClick()
{
    close();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    FreeWorker();
    QWidget::closeEvent(event);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    // The title panel moves the window (its dragger); a press and release on
    // the title text without a move is a click on it.
    if (watched == lbl_title && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        FTitlePressed = true;
        FPressPos = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    } else if ((watched == lbl_title || watched == pnlrzpnl2) && event->type() == QEvent::MouseButtonRelease) {
        auto* m = static_cast<QMouseEvent*>(event);
        // Press and release may differ by 3 pixels in all: a move of 2 across and 1 down is a
        // click, 2 and 2 is not. The click is queued so that its nested event loop starts after
        // this release has been handled.
        if (FTitlePressed && m->button() == Qt::LeftButton
            && (m->globalPosition().toPoint() - FPressPos).manhattanLength() < 4)
            QMetaObject::invokeMethod(this, &TfrmMain::lbl_titleClick, Qt::QueuedConnection);
        FTitlePressed = false;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace Main
