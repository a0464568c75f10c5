#pragma once
// TDeVuzuViroZavidivi: the service module of Tessavin on the platform
// layer. The layer's service entry "DeVuzuViroZavidivi" starts
// "Tessavin -svc" from the program folder; the layer's stop request
// (SIGTERM) stops it, SIGUSR1 and SIGUSR2 pause and continue it.
//
// The module owns the worker: it starts it, asks it to stop, waits for it
// and deletes it.
#include <QObject>
#include <QString>

class QSocketNotifier;
class TThreadDataSync;

class TDeVuzuViroZavidivi : public QObject {
    Q_OBJECT
public:
    static constexpr const char* Name = "DeVuzuViroZavidivi";
    static constexpr const char* DisplayName = "Qirun健康-智慧云诊所数据同步服务程序";
    static constexpr const char* Description =
        "Qirun云医疗数据同步服务程序，如果禁用此服务，则Qirun云医疗的某些功能无法正常使用。";

    enum class TStatus { Stopped, Running, Paused };

    explicit TDeVuzuViroZavidivi(QObject* parent = nullptr);
    // Stops the worker and waits for it.
    ~TDeVuzuViroZavidivi() override;

    // Creates and starts the worker when there is none; reported started
    // even when that failed (logged).
    void ServiceStart();
    // Asks the worker to stop and ends ServiceExecute; reported stopped.
    void ServiceStop();
    // Holds the worker at its next page boundary or in its sleep.
    void ServicePause();
    void ServiceContinue();
    // Serves the layer's requests (the signals of InstallServiceSignals)
    // until the service is told to stop, then waits for the worker to end
    // and deletes it.
    void ServiceExecute();
    // Writes Description and ImagePath ("<program>" -svc) of the entry.
    void ServiceAfterInstall();
    void ServiceBeforeUninstall();

    // The service framework's install: the entry with the module's settings
    // (automatic start), then ServiceAfterInstall. False when it failed
    // (logged).
    bool Install();

    // The command line of the entry: the program's full path in double
    // quotes followed by " -svc".
    static QString ImagePath();
    // The program the entry names: the running executable unless set (tests
    // that drive the module or the window from a test program).
    static void SetProgramFile(const QString& path);

    TStatus Status() const { return FStatus; }
    TThreadDataSync* Worker() const { return FThDataSync; }

private:
    void OnSignal();
    void FreeWorker();

    TThreadDataSync* FThDataSync = nullptr;
    QSocketNotifier* FNotifier = nullptr;
    TStatus FStatus = TStatus::Stopped;
    bool FTerminated = false;
};
