/*
 * Drives an update from the window's side. FormCreate undoes an interrupted update, runs the
 * version check and decides whether the window is shown at all. A click on the update button
 * removes the sync service and starts the worker thread, whose signals come back to
 * OnProgressInfo, OnUpdateProgress and OnChecked; OnChecked then runs the installation on this
 * thread. FBusy spans the time from the worker's start to the end of that work and blocks closing,
 * while VersionInfo, filled outside this class, carries the release data between the steps.
 */
#include "ufrmAutoUpdate.h"

#include "CommUiStyle.h"
#include "Processes.h"
#include "ServicesControl.h"
#include "Services.h"
#include "commfun.h"
#include "uFormBase.h"
#include "uGlobalVar.h"
#include "uILogger.h"
#include "uModalHost.h"
#include "uReleaseInstall.h"
#include "uRunConfigEntity.h"
#include "uThreadDownLoad.h"
#include "ufrmVersionDepict.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

TfrmAutoUpdate::TfrmAutoUpdate(const QString& programDir, QWidget* parent) : QWidget(parent)
{
    const QString d = QDir::cleanPath(QDir(programDir).absolutePath());
    // cleanPath drops a trailing slash except on a root, so "/opt/app/" becomes "/opt/app" and
    // gets one back, while "/" stays as it is. Paths below are built by plain appending and rely
    // on exactly one separator.
    FProgramDir = d.endsWith(QLatin1Char('/')) ? d : d + QLatin1Char('/');
    setObjectName(QStringLiteral("frmAutoUpdate"));
    setWindowFlag(Qt::FramelessWindowHint, true);
    setWindowTitle(QString::fromUtf8(Caption));
    setAttribute(Qt::WA_StyledBackground, true);
    SetHouseRole(this, "form");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(10);
    auto* title = new TTitleBar(QStringLiteral("pnl_title"), this);
    lbl_title = title->Title();
    lbl_title->setText(QStringLiteral("系统升级"));
    btn_close = title->CloseButton();
    layout->addWidget(title);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 8, 24, 16);
    body->setSpacing(12);
    lbl_question = new QLabel(QStringLiteral("检测到新版本，是否更新？"), this);
    lbl_question->setObjectName(QStringLiteral("lbl_question"));
    lbl_status = new QLabel(this);
    lbl_status->setObjectName(QStringLiteral("lbl_status"));
    lbl_status->setWordWrap(true);
    pb_progress = new QProgressBar(this);
    pb_progress->setObjectName(QStringLiteral("pb_progress"));
    // Matches the worker's scale, where 100 is the end of an installation; OnUpdateProgress tests
    // for that value.
    pb_progress->setRange(0, 100);
    pb_progress->setValue(0);
    body->addWidget(lbl_question);
    body->addWidget(pb_progress);
    body->addWidget(lbl_status);
    auto* buttons = new QHBoxLayout;
    btn_update = new QPushButton(QStringLiteral("立即更新"), this);
    btn_update->setObjectName(QStringLiteral("btn_update"));
    btn_ignore = new QPushButton(QStringLiteral("忽略"), this);
    btn_ignore->setObjectName(QStringLiteral("btn_ignore"));
    btn_reg = new QPushButton(QStringLiteral("版本说明"), this);
    btn_reg->setObjectName(QStringLiteral("btn_reg"));
    for (QPushButton* b : {btn_update, btn_ignore, btn_reg}) {
        b->setMinimumHeight(32);
        SetHouseRole(b, "button");
        buttons->addWidget(b);
    }
    body->addLayout(buttons);
    layout->addLayout(body, 1);
    resize(460, 230);

    connect(btn_update, &QPushButton::clicked, this, &TfrmAutoUpdate::btn_updateClick);
    connect(btn_ignore, &QPushButton::clicked, this, &TfrmAutoUpdate::btn_ignoreClick);
    connect(btn_reg, &QPushButton::clicked, this, &TfrmAutoUpdate::btn_regClick);
    connect(btn_close, &QToolButton::clicked, this, &TfrmAutoUpdate::btn_closeClick);

    // A second start of the updater brings this window back.
    FRegistration.reset(this, [this](const platform::WindowMessage& m) -> qintptr {
        if (m.msg == WM_SYSCOMMAND && m.wParam == SC_RESTORE) {
            Logger()->Debug(QStringLiteral("MSG=SC_RESTORE"));
            showNormal();
            raise();
            activateWindow();
        }
        return 0;
    });
}

TfrmAutoUpdate::~TfrmAutoUpdate()
{
    // The handler captures this, so the registration is given up before the teardown below can
    // block on the worker.
    FRegistration.release();
    FreeThread();
}

// Interruption is only a request, so wait() blocks until run() has returned; deleting a running
// QThread would abort the program. The null pointer afterwards is what lets btn_updateClick create
// a new worker.
void TfrmAutoUpdate::FreeThread()
{
    if (!FThreadDownLoad)
        return;
    FThreadDownLoad->requestInterruption();
    FThreadDownLoad->wait();
    delete FThreadDownLoad;
    FThreadDownLoad = nullptr;
}

// The steps depend on their order: settings first, then the undoing of an unfinished update, so
// that neither the version comparison nor a start of Halvora meets a half-replaced folder.
TfrmAutoUpdate::TStart TfrmAutoUpdate::FormCreate()
{
    SetDateTimeFormats();
    // InitDBConnectionPool: Config.ini's connection ("MyConn") and the log.
    TGlobalVarOptions options;
    options.programDir = FProgramDir;
    if (!LoadGlobalVar(options)) {
        ShowMsgBox(QStringLiteral("连接服务器时发生错误，请检查网络设置！"), QStringLiteral("操作提示"), mbOk, miError);
        return TStart::End;
    }
    // An update that was cut off is undone before anything else.
    QString why;
    if (!updater::TReplacement::RestoreUnfinished(FProgramDir, &why)) {
        ShowMsgBox(QStringLiteral("上次升级未完成，恢复原有文件失败，请联系客服！"), QStringLiteral("操作提示"), mbOk,
                   miError);
        return TStart::End;
    }
    RunConfig.appPath = FProgramDir;
    RunConfig.Platform_server = GetParamValue(QStringLiteral("Platform_Server"));
    // A failed check counts as no new release: with ServerVer at 0 the comparison below does not
    // offer an update, and Halvora starts as usual.
    if (!CheckNewVersion())
        VersionInfo.ServerVer = 0;
    lbl_title->setText(QStringLiteral("版本提醒 V") + VersionInfo.ServerVerStr);
    // A forced release (isForced of 1) takes away the way to skip it; the failure paths in
    // OnChecked give the button back.
    btn_ignore->setEnabled(VersionInfo.isForced != 1);
    // Strictly greater: server 12 against local 11 shows the window, 11 against 11 starts Halvora.
    if (VersionInfo.ServerVer > VersionInfo.LocalVer)
        return TStart::Show;
    StartHalvora({});
    return TStart::HalvoraStarted;
}

bool TfrmAutoUpdate::StartHalvora(const QStringList& arguments)
{
    const QString program = platform::resolveProgram(FProgramDir + QStringLiteral("Halvora.exe"));
    QString error;
    // A result of 0 means that nothing was started; the reason is then in error and goes to the
    // log with the program path.
    if (platform::startDetached(program, arguments, FProgramDir, &error) == 0) {
        Logger()->Error(QStringLiteral("TfrmAutoUpdate.StartHalvora: ") + program + QLatin1Char(' ') + error);
        return false;
    }
    return true;
}

void TfrmAutoUpdate::DisableSyncServices()
{
    const QString name = QString::fromUtf8(SyncServiceName);
    // The stop waits for the service's process to end, so that no process
    // is left running without its entry.
    if (StopService(name, true) && UninstallService(name))
        return;
    Logger()->Debug(QStringLiteral("sc delete ") + name);
    QString output;
    // On success the output is replaced by a fixed line; otherwise the log gets whatever the call
    // left in it. The caller is not told, so an update goes on either way.
    if (platform::deleteService(name, &output))
        output = QStringLiteral("[SC] DeleteService 成功");
    Logger()->Debug(output);
}

void TfrmAutoUpdate::SetButtons(bool update, bool ignore, bool close)
{
    btn_update->setEnabled(update);
    btn_ignore->setEnabled(ignore);
    btn_close->setEnabled(close);
}

void TfrmAutoUpdate::btn_updateClick()
{
    if (IsRepeatClick())
        return;
    btn_ignore->setEnabled(false);
    QDir().mkpath(FProgramDir + QString::fromLatin1(updater::UpdateFolderName));
    if (VersionInfo.ServerVer <= VersionInfo.LocalVer)
        return;
    DisableSyncServices();
    // One worker at a time. After a failed download OnChecked has freed the old one, so a retry
    // gets past this point.
    if (FThreadDownLoad)
        return;
    updater::TReleaseInfo info;
    info.fileName = VersionInfo.ServerFileName;
    info.version = VersionInfo.ServerVerStr;
    info.sha256 = VersionInfo.ServerFileSha256;
    info.signature = VersionInfo.ServerFileSign;
    if (!updater::IsPlainFileName(info.fileName)) {
        // Nothing is fetched under a name that reaches outside update/.
        Logger()->Error(QStringLiteral("升级文件校验失败：升级文件名不是单纯的文件名：") + info.fileName);
        lbl_status->setText(QString::fromUtf8(TThreadDownLoad::VerifyFailedText));
        SetButtons(false, true, true);
        return;
    }
    FThreadDownLoad = new TThreadDownLoad(VersionInfo.ServerFileUrl,
                                          FProgramDir + QString::fromLatin1(updater::UpdateFolderName) + QLatin1Char('/')
                                              + info.fileName,
                                          FProgramDir, info);
    // WM_UpdateProgress: posted, from whichever thread.
    connect(FThreadDownLoad, &TThreadDownLoad::UpdateProgress, this, &TfrmAutoUpdate::OnUpdateProgress,
            Qt::QueuedConnection);
    // The default connection type serves both phases: queued while the worker emits from run(),
    // direct when InstallRelease emits on this thread, so the status appears at once.
    connect(FThreadDownLoad, &TThreadDownLoad::ProgressInfo, this, &TfrmAutoUpdate::OnProgressInfo);
    connect(FThreadDownLoad, &TThreadDownLoad::Checked, this, &TfrmAutoUpdate::OnChecked, Qt::QueuedConnection);
    // Set before the start, so that closeEvent already refuses to close when the first signal
    // arrives.
    FBusy = true;
    FThreadDownLoad->start();
}

void TfrmAutoUpdate::OnProgressInfo(const QString& text)
{
    // ShowProgressInfo: no way out while the release is fetched or installed.
    SetButtons(false, false, false);
    lbl_status->setText(text);
    // Paints immediately, because InstallRelease occupies this thread and an ordinary update would
    // wait for the event loop.
    lbl_status->repaint();
}

void TfrmAutoUpdate::OnChecked()
{
    if (!FThreadDownLoad)
        return;
    // Joins the worker first, so the flags read below are final and InstallRelease does not
    // overlap with run().
    FThreadDownLoad->wait();
    if (!FThreadDownLoad->Downloaded()) {
        FBusy = false;
        lbl_status->setText(QString::fromUtf8(TThreadDownLoad::DownloadFailedText));
        // Frees the worker so that the update button, enabled again below, can start a fresh
        // download.
        FreeThread();
        // Another try, or leave.
        SetButtons(true, false, true);
        return;
    }
    if (!FThreadDownLoad->Verified()) {
        FBusy = false;
        lbl_status->setText(QString::fromUtf8(TThreadDownLoad::VerifyFailedText));
        // Even a forced release that cannot be trusted may be left.
        SetButtons(false, true, true);
        return;
    }
    // The window may be destroyed while the installation runs; the guard then turns null and no
    // member is touched afterwards.
    QPointer<TfrmAutoUpdate> guard(this);
    const bool ok = FThreadDownLoad->InstallRelease();
    if (!guard)
        return;
    FBusy = false;
    // Only failure sets the buttons here. After success the queued progress value of 100 reaches
    // OnUpdateProgress, which enables them and changes the caption.
    if (!ok)
        SetButtons(false, true, true);
}

void TfrmAutoUpdate::OnUpdateProgress(int value)
{
    pb_progress->setValue(value);
    // Reads the bar rather than the parameter, since QProgressBar ignores values outside its
    // range.
    if (pb_progress->value() == 100 && FThreadDownLoad) {
        lbl_status->setText(FThreadDownLoad->NowProgresInfo());
        lbl_status->repaint();
        // Reaching 100 is not enough; the status text must also be the one for success.
        if (lbl_status->text() == QString::fromUtf8(TThreadDownLoad::FinishedText)) {
            FThreadDownLoad->requestInterruption();
            FThreadDownLoad->wait();
            // The caption doubles as state: btn_ignoreClick compares it to choose how Halvora is
            // started.
            btn_ignore->setText(QStringLiteral("启动"));
            SetButtons(false, true, true);
        }
    }
}

void TfrmAutoUpdate::btn_ignoreClick()
{
    if (IsRepeatClick())
        return;
    const bool start = btn_ignore->text() == QStringLiteral("启动");
    close();
    StartHalvora(start ? QStringList() : QStringList{QStringLiteral("no-update")});
}

void TfrmAutoUpdate::btn_regClick()
{
    if (IsRepeatClick())
        return;
    if (!FVersionDepict)
        FVersionDepict = new TfrmVersionDepict(this);
    // The reply's line breaks come as "#13" and "#10" (GetJsonValue).
    QString depict = VersionInfo.versionDepict;
    // The pair must go first: "a#13#10b" becomes "a", one line break, "b", whereas replacing the
    // single codes first would give two breaks.
    depict.replace(QLatin1String("#13#10"), QLatin1String("\n"))
        .replace(QLatin1String("#10"), QLatin1String("\n"))
        .replace(QLatin1String("#13"), QLatin1String("\n"));
    FVersionDepict->mmo_depict->setPlainText(depict);
    ExecModal(FVersionDepict);
    // FVersionDepict is a QPointer, so it turns null here and the next click builds a new dialog.
    delete FVersionDepict;
}

void TfrmAutoUpdate::btn_closeClick()
{
    close();
}

void TfrmAutoUpdate::closeEvent(QCloseEvent* e)
{
    // A release half-installed is never left by closing the window.
    if (FBusy) {
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
    // Emitted only for an accepted close, whichever way it was requested.
    emit Finished();
}
