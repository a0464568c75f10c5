// Pinyin and Wubi initials of 10,000 drug names, the codes a catalogue import
// computes for every row. Baselines in the same run: the bare GBK conversion
// that the pinyin lookup starts from, and the Wubi lookup that reads and
// parses wb.json for every character (measured on 100 names).
#include "commfun.h"
#include "uAnsi.h"
#include "uRunConfigEntity.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

// Picks each part by its own stride, so the same count gives the same names in each run. Index 25
// takes stem 25 % 24 = 1, form 25 / 3 = 8 and spec 25 / 7 = 3, which makes "头孢克肟滴眼液 100ml". The
// combination repeats after 5,880 names, so a list of 10,000 holds duplicates.
QStringList drugNames(int count)
{
    static const char* const stems[] = {
        "阿莫西林", "头孢克肟", "布洛芬", "对乙酰氨基酚", "阿司匹林", "维生素C", "复方甘草", "氯雷他定",
        "奥美拉唑", "甲硝唑", "左氧氟沙星", "蒙脱石", "板蓝根", "连花清瘟", "二甲双胍", "硝苯地平",
        "辛伐他汀", "葡萄糖", "氯化钠", "罗红霉素", "盐酸小檗碱", "藿香正气", "六味地黄", "银黄",
    };
    static const char* const forms[] = {
        "片", "胶囊", "颗粒", "注射液", "口服液", "缓释片", "分散片", "软膏", "滴眼液", "丸",
    };
    static const char* const specs[] = {"0.25g", "10mg", "(儿童)", " 100ml", "Ⅱ号", "①", ""};
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i) {
        const auto n = size_t(i);
        names << QString::fromUtf8(stems[n % std::size(stems)]) + QString::fromUtf8(forms[(n / 3) % std::size(forms)])
                     + QString::fromUtf8(specs[(n / 7) % std::size(specs)]);
    }
    return names;
}

// Built on the first call and then shared by reference, so the benchmarks work on identical input.
const QStringList& names10k()
{
    static const QStringList names = drugNames(10000);
    return names;
}

void useBuildFolder()
{
    RunConfig.appPath = QStringLiteral(CLINIC_BINARY_DIR "/");
}

void BM_AnsiConversionOnly(benchmark::State& state)
{
    for (auto _ : state)
        for (const QString& n : names10k())
            benchmark::DoNotOptimize(ToAnsi(n));
    // Counts names, not passes, so the rates stay comparable with the benchmark that runs on 100
    // names only.
    state.SetItemsProcessed(state.iterations() * names10k().size());
}
BENCHMARK(BM_AnsiConversionOnly)->Unit(benchmark::kMillisecond);

void BM_PinyinCodes(benchmark::State& state)
{
    for (auto _ : state)
        for (const QString& n : names10k())
            benchmark::DoNotOptimize(GetPYCode(n));
    state.SetItemsProcessed(state.iterations() * names10k().size());
}
BENCHMARK(BM_PinyinCodes)->Unit(benchmark::kMillisecond);

void BM_WubiCodes(benchmark::State& state)
{
    // Set before the timed loop, to the folder from which the file-reading baseline takes its
    // wb.json.
    useBuildFolder();
    for (auto _ : state)
        for (const QString& n : names10k())
            benchmark::DoNotOptimize(GetWBCode(n));
    state.SetItemsProcessed(state.iterations() * names10k().size());
}
BENCHMARK(BM_WubiCodes)->Unit(benchmark::kMillisecond);

// The lookup that reads the file for every character, as a plain reading of
// wb.json would do it; 100 names only.
QString wbLetterReadingTheFile(QChar ch)
{
    QFile f(QStringLiteral(CLINIC_BINARY_DIR "/wb.json"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QJsonObject codes = QJsonDocument::fromJson(f.readAll()).object().value(QLatin1String("WBCode")).toObject();
    QString result;
    // Each letter's value is a text of the characters it codes. The loop doesn't stop at a match,
    // so a character listed under several letters gets the last one; one listed nowhere gives an
    // empty string.
    for (char letter = 'A'; letter <= 'Y'; ++letter)
        if (codes.value(QString(QLatin1Char(letter))).toString().contains(ch))
            result = QString(QLatin1Char(letter));
    return result;
}

void BM_WubiCodesReadingTheFileEachTime_100(benchmark::State& state)
{
    const QStringList names = names10k().mid(0, 100);
    for (auto _ : state)
        for (const QString& n : names) {
            QString code;
            // ASCII passes through without touching the file. The first name, "阿莫西林片0.25g", costs
            // five reads and parses for its Chinese characters and none for "0.25g".
            for (QChar c : n)
                code += c.unicode() < 128 ? QString(c) : wbLetterReadingTheFile(c);
            benchmark::DoNotOptimize(code);
        }
    state.SetItemsProcessed(state.iterations() * names.size());
}
// A single pass is enough, since it already reads and parses the file once for every non-ASCII
// character of the 100 names.
BENCHMARK(BM_WubiCodesReadingTheFileEachTime_100)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
