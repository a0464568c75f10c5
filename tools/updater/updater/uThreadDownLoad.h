#pragma once
// The updater's worker: downloads the release named by the version check
// into "update/" of the program folder (streamed to its file, the digest
// computed as it is written, progress 0-80 from the announced size), checks
// it (digest, signature, archive entries) and extracts it there. The
// replacement itself (InstallRelease) runs on the window's thread when the
// window asks for it. Progress and status reach the window only through
// queued signals. The window creates, starts, joins and deletes the thread.
#include "uReleaseCheck.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

class TThreadDownLoad : public QThread {
    Q_OBJECT
public:
    // url: ServerFileUrl; savePath: <program folder>/update/<ServerFileName>;
    // info: what the version reply says of the release.
    TThreadDownLoad(const QString& url, const QString& savePath, const QString& programDir,
                    const updater::TReleaseInfo& info, QObject* parent = nullptr);
    ~TThreadDownLoad() override;

    // The status text the window shows (FNowProgresInfo).
    QString NowProgresInfo() const;
    int NowProgres() const;

    // After Checked(): the download was complete; the package passed its
    // checks and is extracted.
    bool Downloaded() const { return FDownloaded; }
    bool Verified() const { return FVerified; }

    // On the window's thread, after Checked() with a verified package:
    // ends Halvora, replaces the files, runs the scripts; any failure puts
    // every file back. Emits the progress up to 100 and ends with the
    // status "升级完成！" when it succeeded. False when it failed.
    bool InstallRelease();

    // The status texts of the ends of a run.
    static constexpr const char* FinishedText = "升级完成！";
    static constexpr const char* VerifyFailedText = "升级文件校验失败，未安装任何文件！";
    static constexpr const char* DownloadFailedText = "升级文件下载失败，请稍候再试！";
    static constexpr const char* UndoneText = "升级失败，已恢复原有文件！";
    static constexpr const char* UndoFailedText = "升级失败，原有文件未能全部恢复，请勿启动程序并联系客服！";

signals:
    // WM_UpdateProgress: the new progress value.
    void UpdateProgress(int value);
    // ShowProgressInfo: the window disables its buttons and shows the status.
    void ProgressInfo(const QString& text);
    // The download and the checks are over (see Downloaded, Verified).
    void Checked();

protected:
    void run() override;

private:
    void DownloadRelease();
    void CheckAndExtract();
    void HttpWorkBegin(qint64 expected);
    void HttpWork(qint64 transferred);
    void ShowProgressInfo(const QString& text);
    void SetProgres(int value);

    QString FURL;
    QString FSavePath;
    QString FProgramDir;
    updater::TReleaseInfo FInfo;
    qint64 FWorkSize = 0;
    QByteArray FDigest;
    QStringList FFiles;
    bool FDownloaded = false;
    bool FVerified = false;
    mutable QMutex FLock;
    int FNowProgres = 0;
    QString FNowProgresInfo;
};

// Ends the Halvora processes of this program folder (the program file lies
// in it): twice, then 100 ms for them to go.
void EndHalvora(const QString& programDir);
