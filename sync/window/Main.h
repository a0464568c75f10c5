#pragma once
// Tessavin's desktop window (unit Main): shown when the program starts
// without a service switch. From it a person at the database server can
// install the service entry, remove it, and run the synchronisation worker
// inside this process instead of the service.
//
// The window owns its worker: "开始同步" starts it, "停止同步" or a click on
// the title asks it to stop and waits for it (the window stays responsive
// meanwhile), closing the window stops it too.
#include <QWidget>

#include <memory>

class QFrame;
class QLabel;
class QPushButton;
class QTextEdit;
class QToolButton;
class TDataSyncController;
class TThreadDataSync;

namespace Main {

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Qirun智慧云诊所数据同步服务";
    static constexpr const char* ServiceName = "DeVuzuViroZavidivi";
    static constexpr const char* ServiceDisplayName = "Qirun云医疗数据同步服务程序";

    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    QFrame* pnlrzpnl2 = nullptr;
    QLabel* lbl_title = nullptr;
    QToolButton* btn_close = nullptr;
    QTextEdit* mmo_msg = nullptr;
    QPushButton* btn_install = nullptr;
    QPushButton* btn_uninstallsvc = nullptr;
    QPushButton* btn_start = nullptr;
    QPushButton* btn_stop = nullptr;

    void btn_installClick();
    void btn_uninstallsvcClick();
    void btn_startClick();
    // Stops the worker: asks it, waits (processing events) and deletes it.
    void lbl_titleClick();
    void btn_stopClick() { lbl_titleClick(); }
    void btn_closeClick();

    TThreadDataSync* Worker() const { return FThDataSync; }
    TDataSyncController* DataSyncController() const { return FDataSyncController.get(); }
    // True while a stop waits for the worker.
    bool Stopping() const { return FStopping; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void ShowResult(const QString& text);
    void FreeWorker();

    std::unique_ptr<TDataSyncController> FDataSyncController;
    TThreadDataSync* FThDataSync = nullptr;
    bool FStopping = false;
    QPoint FPressPos;
    bool FTitlePressed = false;
};

} // namespace Main
