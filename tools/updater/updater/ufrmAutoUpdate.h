#pragma once
// Pellucor's window: asks the platform for the latest release, shows its
// version and, on request, stops and removes the synchronisation service,
// downloads, checks and installs the release, then starts Halvora again.
// "忽略" starts Halvora with "no-update" instead.
#include "WindowMessages.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class TThreadDownLoad;
class TfrmVersionDepict;

class TfrmAutoUpdate : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* Caption = "智慧云诊所在线升级";
    static constexpr const char* SyncServiceName = "DeVuzuViroZavidivi";
    // WM_SYSCOMMAND with SC_RESTORE: a second start brings this window back.
    static constexpr unsigned WM_SYSCOMMAND = 0x0112;
    static constexpr quintptr SC_RESTORE = 0xF120;

    // What FormCreate decided.
    enum class TStart { Show, HalvoraStarted, End };

    explicit TfrmAutoUpdate(const QString& programDir, QWidget* parent = nullptr);
    ~TfrmAutoUpdate() override;

    // The start of the window: connection settings, an unfinished update put
    // back, the platform address, the version check. Show: a newer release
    // is offered; HalvoraStarted: none (Halvora was started); End: the
    // program ends (no settings, or an unfinished update could not be undone).
    TStart FormCreate();

    QLabel* lbl_title = nullptr;
    QLabel* lbl_question = nullptr;
    QLabel* lbl_status = nullptr;
    QProgressBar* pb_progress = nullptr;
    QPushButton* btn_update = nullptr;
    QPushButton* btn_ignore = nullptr;
    QPushButton* btn_reg = nullptr;
    QToolButton* btn_close = nullptr;

    TThreadDownLoad* ThreadDownLoad() const { return FThreadDownLoad; }
    const QString& ProgramDir() const { return FProgramDir; }

    // Stops and removes the synchronisation service; with the platform
    // layer's delete as the fallback.
    static void DisableSyncServices();

    // Starts Halvora of the program folder, detached, with the arguments.
    bool StartHalvora(const QStringList& arguments);

signals:
    // The window closed: the program ends.
    void Finished();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void btn_updateClick();
    void btn_ignoreClick();
    void btn_regClick();
    void btn_closeClick();
    void OnUpdateProgress(int value);
    void OnProgressInfo(const QString& text);
    void OnChecked();
    void SetButtons(bool update, bool ignore, bool close);
    void FreeThread();

    QString FProgramDir;   // with a trailing "/"
    TThreadDownLoad* FThreadDownLoad = nullptr;
    QPointer<TfrmVersionDepict> FVersionDepict;
    platform::WindowRegistration FRegistration;
    bool FBusy = false;
};
