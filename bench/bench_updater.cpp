// Pellucor's download of a release: a 200 MB package fetched from the
// platform simulator, streamed to its file with its digest computed as it is
// written, then its signature checked (TThreadDownLoad), against a bare
// download of the same file to a file in the same run. The resident memory
// the process grows by is reported for 20 MB and 200 MB: it stays flat in
// the size.
#include "BenchDb.h"
#include "PlatformSim.h"
#include "ReleaseSigner.h"
#include "uThreadDownLoad.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

struct Setup {
    TPlatformSim sim;
    QTemporaryDir dir;
    releasesign::KeyPair key;
    QJsonObject versions[2]; // 20 MB, 200 MB
};
std::unique_ptr<Setup> g;

// In bytes these are 20 × 1,048,576 = 20,971,520 and 200 × 1,048,576 = 209,715,200. The index is
// the benchmark argument and also picks the entry of versions. Both sizes are whole multiples of
// the 1 MB block setUp writes, so the files come out exactly this long.
const qint64 kSizes[2] = {20ll << 20, 200ll << 20};

// Resident memory of the process in kB.
long residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // A line such as "VmRSS:   51200 kB" loses its six-character label, is trimmed to "51200 kB"
    // and gives 51200.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

bool setUp()
{
    // Created before the first step that can fail, so main can reset g whichever step returns
    // false.
    g = std::make_unique<Setup>();
    QString error;
    if (!g->sim.start({}, &error)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
        return false;
    }
    g->key = releasesign::GenerateKeyPair();
    QFile keyFile(g->dir.filePath(QStringLiteral("release-key.pem")));
    if (!keyFile.open(QIODevice::WriteOnly) || keyFile.write(g->key.publicPem) < 0)
        return false;
    keyFile.close();
    // Both benchmarks write their target into this folder, and opening a QFile for writing does
    // not create missing directories.
    QDir().mkpath(g->dir.filePath(QStringLiteral("update")));
    QJsonObject files;
    QByteArray block(1 << 20, Qt::Uninitialized);
    // The fixed seed gives the same package bytes in each run.
    QRandomGenerator gen(33);
    for (int i = 0; i < 2; ++i) {
        const QString name = QStringLiteral("r%1.bin").arg(i);
        const QString path = g->dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        for (qint64 done = 0; done < kSizes[i]; done += block.size()) {
            // fillRange counts 32-bit words, so a block of 1,048,576 bytes takes 262,144 of them.
            gen.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            f.write(block);
        }
        // Closing flushes what is still buffered, so the file is complete before VersionData is
        // given its path.
        f.close();
        files[name] = QJsonObject{{"path", path}};
        g->versions[i] = releasesign::VersionData(path, name, QStringLiteral("1.3"),
                                                  g->sim.url() + QStringLiteral("/files/") + name, g->key.privatePem);
    }
    return g->sim.setState({{"files", files}});
}

void BM_BareDownload(benchmark::State& state)
{
    const int i = int(state.range(0));
    const QString url = g->versions[i].value("fileUrl").toString();
    const QString target = g->dir.filePath(QStringLiteral("update/bare.bin"));
    QNetworkAccessManager http;
    for (auto _ : state) {
        QFile out(target);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QNetworkReply* reply = http.get(QNetworkRequest(QUrl(url)));
        QEventLoop loop;
        // With loop as the context object, the connection ends with the loop at the end of the
        // iteration, before the captured out is gone.
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] { out.write(reply->readAll()); });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // Takes what is still unread when finished arrives; without it the file could end short
        // and fail the size check.
        out.write(reply->readAll());
        if (reply->error() != QNetworkReply::NoError || out.size() != kSizes[i])
            state.SkipWithError("bare download failed");
        // The caller owns the reply. It is deleted here, after the loop has returned, and not from
        // inside one of its own signals.
        delete reply;
    }
    state.SetBytesProcessed(state.iterations() * kSizes[i]);
}
BENCHMARK(BM_BareDownload)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DownloadAndVerify(benchmark::State& state)
{
    const int i = int(state.range(0));
    const QJsonObject v = g->versions[i];
    updater::TReleaseInfo info;
    info.fileName = v.value("fileName").toString();
    info.version = QStringLiteral("1.3.0.0");
    info.sha256 = v.value("fileSha256").toString();
    info.signature = v.value("fileSign").toString();
    // peak starts at the same value, so the reported growth cannot be negative.
    const long before = residentKb();
    long peak = before;
    for (auto _ : state) {
        TThreadDownLoad t(v.value("fileUrl").toString(), g->dir.filePath(QStringLiteral("update/") + info.fileName),
                          g->dir.path(), info);
        QEventLoop loop;
        // Queued, so that a Checked emitted before exec() is entered still ends the loop: the quit
        // waits as an event. Called directly at that moment, quit() would have no effect and
        // exec() would then wait for a signal already gone.
        QObject::connect(&t, &TThreadDownLoad::Checked, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        QObject::connect(&t, &TThreadDownLoad::UpdateProgress, &loop, [&] { peak = std::max(peak, residentKb()); });
        t.start();
        loop.exec();
        // The thread must have ended before its results are read and before t is destroyed at the
        // end of the iteration; destroying a running QThread aborts the program.
        t.wait();
        if (!t.Downloaded() || !t.Verified())
            state.SkipWithError("download or check failed");
    }
    state.SetBytesProcessed(state.iterations() * kSizes[i]);
    state.counters["rss_growth_MB"] = double(peak - before) / 1024.0;
}
BENCHMARK(BM_DownloadAndVerify)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!setUp()) {
        std::fprintf(stderr, "set-up failed\n");
        g.reset();
        return 1;
    }
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    // A benchmark filter can leave either time out. Speed is the inverse of time, so the bare time
    // is on top: 400 ms bare against 500 ms with the check prints 0.80x, which meets the target.
    if (t.count("BM_BareDownload") && t.count("BM_DownloadAndVerify") && t.at("BM_DownloadAndVerify") > 0)
        std::printf("download and check of 200 MB / bare download = %.2fx the speed (target: at least 0.70x)\n",
                    t.at("BM_BareDownload") / t.at("BM_DownloadAndVerify"));
    // Released here because the global would otherwise outlive app, and its simulator and
    // directory should go while Qt is still running.
    g.reset();
    return 0;
}
