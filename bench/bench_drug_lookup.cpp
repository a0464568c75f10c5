// The drug lookup of the prescription editor, one statement per keystroke,
// over 100 000 synthetic drugs and 300 000 stock rows: the dialog's
// keystroke (statement with the typed prefix, rows into the list, stock text
// of column 5, repaint) on the plain drug table and on the available-stock
// statement, each against the bare statement of the same text read into a
// plain query. The keystroke is timed until the rows are in the list; set
// BENCH_REPAINT=1 to include the repaint of the list. Targets: p95 of a
// keystroke at most 10 ms (counter p95_ms)
// and at most 1.5x its bare statement. The plans of the stock statement, as
// the lookup runs it and with the grouped stock driving, are printed first;
// BENCH_PER_KEY=1 also prints each typed text's bare statements (median and
// worst of 15), to see which texts the time goes to.
//
//   scripts/bench --benchmark_filter=DrugLookup
#include "BenchDb.h"
#include "uDataVisit.h"
#include "uDrugDosing.h"
#include "ufrm_dict_retrieval_drug.h"
#include "ufrm_dict_retrieval_general.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlRecord>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kDrugs = 100000;
constexpr int kStockRows = 300000;
const QString kAdmin = QStringLiteral("bench_admin");

// What a doctor types and takes back while looking for a drug.
const char* const kKeystrokes[] = {"A", "AM", "AMX", "AM", "A", "", "G", "GM", "GML", "GM", "G", "",
                                   "B", "BL", "BLF", "BL", "B", "", "XY", "XY0", "XY00", "XY0", "XY", ""};

QString g_schema;
std::unique_ptr<TDataVisit> g_dv;

bool exec(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (q.exec(sql)) return true;
    std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
    return false;
}

void printPlan(QSqlDatabase& db, const QString& title, const QString& sql)
{
    QSqlQuery q(db);
    std::printf("%s\n", qPrintable(title));
    if (!q.exec(QStringLiteral("EXPLAIN ") + sql)) {
        std::printf("  %s\n", qPrintable(q.lastError().text()));
        return;
    }
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << q.record().fieldName(i) + u'=' + q.value(i).toString();
        std::printf("  %s\n", qPrintable(cells.join(QStringLiteral(" | "))));
    }
}

// 100 000 drugs (types 1, 2 and some herbs), three stock rows each (boxes,
// loose pieces, an expired batch).
bool setUp()
{
    bench::ScratchServer s;
    if (!bench::ScratchServerFromEnv(&s) || !bench::CreateClinicSchema(s, QStringLiteral(CLINIC_DB_SCRIPT), kAdmin, &g_schema))
        return false;
    QSqlDatabase db = QSqlDatabase::database(kAdmin, false);
    const std::vector<bench::GeneratedName> names = bench::GeneratedNames(kDrugs);
    QStringList drugs, stock;
    for (int i = 0; i < kDrugs; ++i) {
        const bench::GeneratedName& g = names[size_t(i)];
        drugs << QStringLiteral("('D%1','XY%2','%3','%4','%5','%6','%7','盒','片',10,1,12.5,1.3)")
                     .arg(i)
                     .arg(i, 6, 10, QChar(u'0'))
                     .arg(g.name, g.py, g.wb)
                     .arg(i % 20 == 0 ? 3 : 1 + i % 2)
                     .arg(i % 3 == 0 ? 0 : 1);
        stock << QStringLiteral("('S%1a','D%1','XY%1',%2,'盒','盒','片',CURDATE() + INTERVAL 200 DAY)").arg(i).arg(i % 7)
              << QStringLiteral("('S%1b','D%1','XY%1',%2,'片','盒','片',CURDATE() + INTERVAL 30 DAY)").arg(i).arg(i % 11)
              << QStringLiteral("('S%1c','D%1','XY%1',5,'盒','盒','片',CURDATE() - INTERVAL 3 DAY)").arg(i);
        if (drugs.size() == 1000 || i == kDrugs - 1) {
            if (!exec(db, QStringLiteral("INSERT INTO tb_dict_drug (drug_id, drug_code, drug_name, py_code, wb_code, "
                                         "type_code, is_prescription, pack_name, preparation_unit_name, "
                                         "preparation_num, is_piece, retail_price, retail_sell_price) VALUES ") +
                              drugs.join(u',')) ||
                !exec(db, QStringLiteral("INSERT INTO tb_pss_inventory (inventory_id, item_id, item_no, item_num, "
                                         "item_unit, item_pack_unit, item_preparation_unit, item_indate) VALUES ") +
                              stock.join(u',')))
                return false;
            drugs.clear();
            stock.clear();
        }
    }
    exec(db, QStringLiteral("ANALYZE TABLE tb_dict_drug, tb_pss_inventory"));
    TSqlParams p;
    const QString cond = Tfrm_dict_retrieval_drug::Condition(QString(), QStringLiteral("AMX"), &p);
    const QString literal = cond;
    QString withText = literal;
    for (int i = 0; i < p.size(); ++i) withText.replace(withText.indexOf(u'?'), 1, QStringLiteral("'AMX%'"));
    printPlan(db, QStringLiteral("Plan of the stock statement as the lookup runs it (the drug table drives):"),
              AvailableStockSql() + withText);
    QString grouped = AvailableStockSql();
    grouped.replace(QStringLiteral("FROM tb_dict_drug d INNER JOIN ("), QStringLiteral("FROM ("));
    grouped.replace(QStringLiteral(") s ON s.item_id = d.drug_id"), QStringLiteral(") s LEFT JOIN tb_dict_drug d ON s.item_id = d.drug_id"));
    printPlan(db, QStringLiteral("Plan with the grouped stock driving (LEFT JOIN tb_dict_drug):"), grouped + withText);
    g_dv = std::make_unique<TDataVisit>(QStringLiteral("MySQL"), s.host, s.port, g_schema, s.user, s.password,
                                        QStringLiteral("MySQL_Pooled"));
    SetDataVisit(g_dv.get());
    return true;
}

void tearDown()
{
    SetDataVisit(nullptr);
    g_dv.reset();
    bench::DropSchema(g_schema, kAdmin);
}

std::unique_ptr<Tfrm_dict_retrieval_drug> lookup(bool stock)
{
    auto dlg = std::make_unique<Tfrm_dict_retrieval_drug>();
    dlg->dict_sqlstr = stock ? AvailableStockSql() : PlainDrugSql();
    dlg->ts3_caption = QStringLiteral("规格"), dlg->ts3_FieldName = QStringLiteral("specification"), dlg->ts3_visble = true;
    dlg->ts4_caption = QStringLiteral("药品厂商"), dlg->ts4_FieldName = QStringLiteral("drug_manufacture"), dlg->ts4_visble = true;
    if (stock) {
        dlg->ts5_caption = QStringLiteral("库存数量"), dlg->ts5_FieldName = QStringLiteral("itemnum"), dlg->ts5_visble = true;
        dlg->ts6_FieldName = QStringLiteral("pack_num");
        dlg->ts7_FieldName = QStringLiteral("item_pack_unit");
        dlg->ts8_FieldName = QStringLiteral("preparationnum");
        dlg->ts9_FieldName = QStringLiteral("item_preparation_unit");
    }
    return dlg;
}

void keystrokes(benchmark::State& state, bool stock)
{
    auto dlg = lookup(stock);
    dlg->show();
    QCoreApplication::processEvents();
    bench::TimeKeystrokes(state, [&dlg](size_t i) {
        dlg->edt_js->setText(QString::fromLatin1(kKeystrokes[i % std::size(kKeystrokes)]));
        if (qEnvironmentVariableIsSet("BENCH_REPAINT")) dlg->cxgrdbtblvwTasks->viewport()->repaint();
    });
}

// Baseline: the same statement text per keystroke, every value read by a plain query.
void bare(benchmark::State& state, bool stock)
{
    const QString base = stock ? AvailableStockSql() : PlainDrugSql();
    TQuery q(g_dv->GetLongConnection());
    bench::TimeKeystrokes(state, [&](size_t i) {
        TSqlParams p;
        const QString sql = base + Tfrm_dict_retrieval_drug::Condition(
                                       QString(), QString::fromLatin1(kKeystrokes[i % std::size(kKeystrokes)]), &p);
        if (!g_dv->ShowQuery(&q, sql, p)) return;
        const int cols = q.record().count();
        while (q.next())
            for (int c = 0; c < cols; ++c) benchmark::DoNotOptimize(q.value(c));
    });
}

void BM_DrugLookupPlain(benchmark::State& state) { keystrokes(state, false); }
void BM_DrugLookupPlainBare(benchmark::State& state) { bare(state, false); }
void BM_DrugLookupStock(benchmark::State& state) { keystrokes(state, true); }
void BM_DrugLookupStockBare(benchmark::State& state) { bare(state, true); }

BENCHMARK(BM_DrugLookupPlain)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DrugLookupPlainBare)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DrugLookupStock)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DrugLookupStockBare)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!setUp()) {
        if (!g_schema.isEmpty()) bench::DropSchema(g_schema, kAdmin);
        return 1;
    }
    if (qEnvironmentVariableIsSet("BENCH_PER_KEY")) {
        // Where the time goes: the bare statements' median per typed text.
        TQuery q(g_dv->GetLongConnection());
        for (bool stock : {false, true})
            for (const char* key : kKeystrokes) {
                std::vector<double> ms;
                for (int n = 0; n < 15; ++n) {
                    QElapsedTimer t;
                    t.start();
                    TSqlParams p;
                    const QString sql = (stock ? AvailableStockSql() : PlainDrugSql()) +
                                        Tfrm_dict_retrieval_drug::Condition(QString(), QString::fromLatin1(key), &p);
                    if (g_dv->ShowQuery(&q, sql, p))
                        while (q.next()) benchmark::DoNotOptimize(q.value(0));
                    ms.push_back(double(t.nsecsElapsed()) / 1e6);
                }
                std::sort(ms.begin(), ms.end());
                std::printf("%s \"%s\": median %.2f ms, max %.2f ms\n", stock ? "stock" : "plain", key, ms[ms.size() / 2],
                            ms.back());
            }
    }
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    for (const char* k : {"Plain", "Stock"}) {
        const std::string a = std::string("BM_DrugLookup") + k, b = a + "Bare";
        if (t.count(a) && t.count(b) && t.at(b) > 0)
            std::printf("Drug lookup keystroke (%s) / bare statement = %.2f (target: at most 1.50)\n", k,
                        t.at(a) / t.at(b));
    }
    benchmark::Shutdown();
    tearDown();
    return 0;
}
