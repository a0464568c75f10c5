/*
 * Downloads a release, checks and unpacks it on a worker thread, and installs it in a separate
 * call. run streams the reply into a ".part" file while THashPipe hashes the same pieces, then
 * CheckAndExtract passes the digest to the release check and extracts only what passed.
 * InstallRelease is not part of run; it works in its caller's thread with the file list that the
 * check filled. Progress reaches 80 with the download, climbs during the installation and becomes
 * 100 only on success. FLock guards the progress value and text, which both threads use.
 */
#include "uThreadDownLoad.h"

#include "Processes.h"
#include "uExecSqlFile.h"
#include "uILogger.h"
#include "uReleaseInstall.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <cmath>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// The digest of the download computed on a thread of its own while the
// download goes on, so that hashing and receiving overlap. At most
// kMaxQueued bytes wait to be hashed (the download waits beyond that).
class THashPipe {
public:
    THashPipe() : m_thread([this] { run(); }) {}
    // Joins on early exits too; destroying a std::thread that is still joinable would end the
    // program.
    ~THashPipe() { finish(); }

    void push(const QByteArray& piece)
    {
        std::unique_lock<std::mutex> l(m_lock);
        // The test comes before the piece is added, so the queue may pass the limit by one piece:
        // with pieces of up to 1 MiB it stays below 9 MiB.
        m_room.wait(l, [&] { return m_queued < kMaxQueued; });
        m_queue.push_back(piece);
        m_queued += size_t(piece.size());
        m_ready.notify_one();
    }

    // Lower-case hexadecimal of everything pushed.
    QByteArray finish()
    {
        // Only the first call joins and reads the hash, which is spent afterwards; later calls,
        // such as the destructor's, return the stored result.
        if (m_thread.joinable()) {
            {
                // Set under the lock, so the worker cannot miss it between testing its condition
                // and going to sleep.
                std::lock_guard<std::mutex> l(m_lock);
                m_done = true;
            }
            m_ready.notify_one();
            m_thread.join();
            // Safe to touch the hash only after the join, since until then it belongs to the
            // worker.
            m_result = m_hash.hexResult();
        }
        return m_result;
    }

private:
    static constexpr size_t kMaxQueued = 8u << 20;

    void run()
    {
        for (;;) {
            QByteArray piece;
            {
                std::unique_lock<std::mutex> l(m_lock);
                m_ready.wait(l, [&] { return m_done || !m_queue.empty(); });
                // Leaves only on an empty queue, so pieces still waiting when finish is called are
                // hashed first.
                if (m_queue.empty())
                    return;
                piece = m_queue.front();
                m_queue.pop_front();
                m_queued -= size_t(piece.size());
            }
            m_room.notify_one();
            // Hashing runs outside the lock, so the download can queue its next piece meanwhile.
            m_hash.add(piece);
        }
    }

    updater::TSha256 m_hash;
    std::mutex m_lock;
    std::condition_variable m_ready, m_room;
    std::deque<QByteArray> m_queue;
    size_t m_queued = 0;
    bool m_done = false;
    QByteArray m_result;
    // Declared last because the thread starts in the constructor and uses the members above at
    // once.
    std::thread m_thread;
};

} // namespace

TThreadDownLoad::TThreadDownLoad(const QString& url, const QString& savePath, const QString& programDir,
                                 const updater::TReleaseInfo& info, QObject* parent)
    : QThread(parent), FURL(url), FSavePath(savePath), FProgramDir(programDir), FInfo(info)
{
}

TThreadDownLoad::~TThreadDownLoad()
{
    // The download polls this request and aborts; CheckAndExtract does not look at it, so once
    // begun it is waited for to its end.
    requestInterruption();
    wait();
}

QString TThreadDownLoad::NowProgresInfo() const
{
    QMutexLocker l(&FLock);
    return FNowProgresInfo;
}

int TThreadDownLoad::NowProgres() const
{
    QMutexLocker l(&FLock);
    return FNowProgres;
}

void TThreadDownLoad::ShowProgressInfo(const QString& text)
{
    {
        QMutexLocker l(&FLock);
        FNowProgresInfo = text;
    }
    // Emitted after the lock is released, so a directly connected slot can call NowProgresInfo
    // without waiting for a lock its own thread holds.
    emit ProgressInfo(text);
}

void TThreadDownLoad::SetProgres(int value)
{
    {
        QMutexLocker l(&FLock);
        FNowProgres = value;
    }
    emit UpdateProgress(value);
}

void TThreadDownLoad::run()
{
    DownloadRelease();
    if (FDownloaded && !isInterruptionRequested())
        CheckAndExtract();
    // Emitted after a failure or an interruption as well: it means that the work has ended, not
    // that the release passed.
    emit Checked();
}

void TThreadDownLoad::HttpWorkBegin(qint64 expected)
{
    // A missing length header arrives as 0, which turns off both the progress steps and the size
    // comparison after the download.
    FWorkSize = expected > 0 ? expected : 0;
}

void TThreadDownLoad::HttpWork(qint64 transferred)
{
    if (FWorkSize == 0)
        return;
    // Rounded up onto the download's share of 80: 25 of 100 bytes give 20, 26 give 20.8 and so 21.
    // Unchanged values send no signal.
    const int value = int(std::ceil(double(transferred) / double(FWorkSize) * 80.0));
    if (value != NowProgres())
        SetProgres(qBound(0, value, 80));
}

void TThreadDownLoad::DownloadRelease()
{
    ShowProgressInfo(QStringLiteral("升级文件正在下载中，请稍候......"));
    FDownloaded = false;
    QString error;
    {
        QNetworkAccessManager http;
        QNetworkRequest request{QUrl(FURL)};
        // Redirects are followed, but not from https to http.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        // A transfer that stays silent this long fails.
        request.setTransferTimeout(30000);
        // Written under a temporary name and renamed when whole. Not forced to
        // the disk: a package lost to a power cut is simply fetched again.
        const QString partPath = FSavePath + QStringLiteral(".part");
        QFile file(partPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            Logger()->Error(QStringLiteral("下载文件时发生错误，错误原因：") + file.errorString());
            return;
        }
        THashPipe digest;
        QNetworkReply* reply = http.get(request);
        // The reply holds at most this much unread: memory stays flat in the size.
        reply->setReadBufferSize(8 << 20);
        QEventLoop loop;
        bool began = false;
        bool writeFailed = false;
        auto drain = [&] {
            // The length is taken once, as soon as the response has a status.
            if (!began && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
                began = true;
                HttpWorkBegin(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
            }
            for (;;) {
                const QByteArray piece = reply->read(1 << 20);
                const qint64 n = piece.size();
                if (n <= 0)
                    break;
                digest.push(piece);
                if (file.write(piece) != n) {
                    writeFailed = true;
                    // abort makes the reply finish, which ends the event loop below.
                    reply->abort();
                    return;
                }
            }
        };
        connect(reply, &QNetworkReply::readyRead, &loop, drain);
        connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) { HttpWork(received); });
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer stop;
        // The thread sits in the event loop, so an interruption request is noticed only by this
        // poll, ten times a second.
        connect(&stop, &QTimer::timeout, &loop, [&] {
            if (isInterruptionRequested())
                reply->abort();
        });
        stop.start(100);
        // If the reply had already finished, its quit would have come before exec and the loop
        // would not end.
        if (!reply->isFinished())
            loop.exec();
        // Fetches what was still unread when the reply finished.
        drain();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The write failure is tested first, because the abort it caused sets a network error that
        // would hide the real reason.
        if (writeFailed)
            error = file.errorString();
        else if (reply->error() != QNetworkReply::NoError)
            error = reply->errorString();
        else if (status < 200 || status > 299)
            error = QStringLiteral("HTTP %1").arg(status);
        else if (FWorkSize > 0 && file.size() != FWorkSize)
            error = QStringLiteral("文件不完整：%1/%2 字节").arg(file.size()).arg(FWorkSize);
        delete reply;
        file.close();
        // Closing writes out the buffer, so a full disk may show only here.
        if (error.isEmpty() && file.error() != QFileDevice::NoError)
            error = file.errorString();
        if (error.isEmpty()) {
            // QFile::rename does not overwrite, so an older package has to go first.
            QFile::remove(FSavePath);
            if (!QFile::rename(partPath, FSavePath))
                error = QStringLiteral("无法保存 ") + FSavePath;
        }
        if (error.isEmpty())
            FDigest = digest.finish();
        else
            QFile::remove(partPath);
    }
    if (!error.isEmpty()) {
        Logger()->Error(QStringLiteral("下载文件时发生错误，错误原因：") + error);
        return;
    }
    FDownloaded = true;
    // The download's share is done, announced size or not.
    SetProgres(80);
}

void TThreadDownLoad::CheckAndExtract()
{
    FVerified = false;
    QString why;
    const QString keyFile = QDir(FProgramDir).filePath(QString::fromLatin1(updater::ReleaseKeyFileName));
    // The digest comes from the bytes as received, which spares reading the whole package again.
    // Nothing is extracted before this passes.
    if (!updater::CheckRelease(FSavePath, FDigest, FInfo, keyFile, &FFiles, &why)) {
        Logger()->Error(QStringLiteral("升级文件校验失败：") + why + QStringLiteral("，文件=") + FSavePath);
        return;
    }
    // An empty list stands for a package that is no archive; it has nothing to unpack and passes
    // as it is.
    if (!FFiles.isEmpty()) {
        ShowProgressInfo(QStringLiteral("正在解压中，请稍候......"));
        if (!updater::ExtractArchive(FSavePath, QFileInfo(FSavePath).absolutePath(), &why)) {
            Logger()->Error(QStringLiteral("解压时发生错误，错误原因：") + why);
            return;
        }
    }
    FVerified = true;
}

bool TThreadDownLoad::InstallRelease()
{
    updater::TInstallSteps steps;
    steps.status = [this](const QString& text) {
        ShowProgressInfo(text);
        // The installation blocks the calling thread, so pending events are handled here to let
        // the new status appear.
        QCoreApplication::processEvents();
    };
    steps.progress = [this](int, int value) { SetProgres(value); };
    steps.endHalvora = [this] { EndHalvora(FProgramDir); };
    steps.runScript = [this](const QString& script, QString* output) {
        return updater::ExecSqlFile(FProgramDir, script, output);
    };
    QString why;
    // The current value, 80 after a completed download, is where the installation's steps begin.
    const updater::TInstallResult r =
        updater::InstallExtracted(FProgramDir, QFileInfo(FSavePath).fileName(), FFiles, NowProgres(), steps, &why);
    if (r == updater::TInstallResult::Installed) {
        {
            QMutexLocker l(&FLock);
            FNowProgresInfo = QString::fromUtf8(FinishedText);
        }
        // The window's progress handler finishes the run when it sees 100
        // with this status.
        SetProgres(100);
        return true;
    }
    ShowProgressInfo(QString::fromUtf8(r == updater::TInstallResult::Undone ? UndoneText : UndoFailedText));
    return false;
}

void EndHalvora(const QString& programDir)
{
    const QString folder = QDir::cleanPath(QDir(programDir).absolutePath()) + QLatin1Char('/');
    // The second round catches a process that started while the first was under way.
    for (int round = 0; round < 2; ++round) {
        for (const platform::ProcessInfo& p : platform::listProcesses()) {
            // Only processes run from this program folder are ended. The trailing slash matters:
            // "/opt/app/" does not match "/opt/app2/Halvora".
            if (platform::processNameKey(p.name).toUpper() != QLatin1String("HALVORA") || !p.exe.startsWith(folder)
                || p.pid == QCoreApplication::applicationPid())
                continue;
            ::kill(pid_t(p.pid), SIGKILL);
        }
    }
    // kill only sends the signal; the pause gives the processes time to disappear before files are
    // replaced.
    platform::delay(100);
    Logger()->Debug(QStringLiteral("杀掉进程：Halvora.exe"));
}
