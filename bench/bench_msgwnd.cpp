// The unread count that the main window's ShowMsgWnd runs for every order
// event and notice (the mail badge), over 100 000 messages of 200 doctors,
// against a primary-key point select of tb_messages in the same run. Prints
// the ratio (target: at most 2).
//
//   scripts/bench --benchmark_filter=Msg
#include "BenchDb.h"
#include "commfun.h"
#include "uDataVisit.h"
#include "uMainLifecycle.h"
#include "uRunConfigEntity.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kMessages = 100000;
constexpr int kDoctors = 200;

QString g_schema;
std::unique_ptr<TDataVisit> g_dv;

QString Doctor(int i) { return QStringLiteral("doctor%1").arg(i % kDoctors, 3, 10, QChar(u'0')); }
// Doctor i has i % 15 unread messages among their 500.
int Unread(int i) { return (i % kDoctors) % 15; }
QString Badge(int unread) { return unread <= 0 ? QString() : unread >= 10 ? QStringLiteral("9+") : QString::number(unread); }

bool setUp()
{
    bench::ScratchServer server;
    if (!bench::ScratchServerFromEnv(&server)
        || !bench::CreateClinicSchema(server, QStringLiteral(CLINIC_DB_SCRIPT), QStringLiteral("bench_admin"), &g_schema))
        return false;
    {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("bench_admin"), false));
        // Message n is doctor n % 200's, the k-th of their 500 (k = (n - 1) div
        // 200); the first Unread(doctor) of each doctor's are unread. Their
        // institution is the clinic's or '0' (a platform notice).
        const QString fill = QStringLiteral(
            "INSERT INTO tb_messages (msg_id, msg_type, msg_title, msg_content, msg_time, msg_state, "
            "institution_code, institution_id, msg_from, msg_order_no, msg_doctor) "
            "SELECT CONCAT('M', seq), '在线问诊', '有1条新订单，快去处理！', "
            "'有一条来自“张**”的在线问诊订单', NOW() - INTERVAL seq SECOND, "
            "IF(FLOOR((seq - 1) / %1) < (seq % %1) % 15, 0, 1), IF(seq % 3 = 0, '0', 'JG01'), 'I1', '张**', "
            "CONCAT('N', seq), CONCAT('doctor', LPAD(seq % %1, 3, '0')) FROM seq_1_to_%2")
                                 .arg(kDoctors)
                                 .arg(kMessages);
        if (!q.exec(fill)) {
            std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
            return false;
        }
        q.exec(QStringLiteral("ANALYZE TABLE tb_messages"));
    }
    RunConfig.InstitutionId = QStringLiteral("I1");
    RunConfig.InstitutionCode = QStringLiteral("JG01");
    RunConfig.DBServerId = NewGUIDStr();
    RunConfig.DBVersion = QStringLiteral("1");
    RunConfig.appVersion = QStringLiteral("1.0.0.0");
    // The notice window is open: ShowMsgWnd sets the badge and stops there.
    RunConfig.TakeOrderWndIsOpen = true;
    g_dv = std::make_unique<TDataVisit>(QStringLiteral("MySQL"), server.host, server.port, g_schema, server.user,
                                        server.password, QStringLiteral("MySQL_Pooled"));
    SetDataVisit(g_dv.get());
    return g_dv->CheckConnectionStatus();
}

void tearDown()
{
    SetDataVisit(nullptr);
    g_dv.reset();
    bench::DropSchema(g_schema, QStringLiteral("bench_admin"));
}

// The window as ShowMsgWnd sees it: only the badge.
class BadgeView : public IMainLifeView {
public:
    void ShowMailBadge(const QString& Text) override { badge = Text; }
    void CloseWindow() override {}
    QString badge;
};

void BM_MsgPointSelect(benchmark::State& state)
{
    const QString sql = QStringLiteral("SELECT msg_state FROM tb_messages WHERE msg_id = ?");
    int n = 1;
    for (auto _ : state) {
        auto q = DataVisit()->OpenQuery(sql, 0, {QStringLiteral("M%1").arg(n)});
        if (!q || !q->next()) {
            state.SkipWithError("point select failed");
            return;
        }
        DataVisit()->CloseDataSet(q.get());
        n = (n - 1 + 7919) % kMessages + 1;
    }
}

void BM_MsgShowMsgWndUnreadCount(benchmark::State& state)
{
    BadgeView view;
    TMainLife life(&view, 0);
    int i = 0;
    for (auto _ : state) {
        RunConfig.NowDoctor_loginName = Doctor(i);
        view.badge = QStringLiteral("?");
        life.ShowMsgWnd();
        if (view.badge != Badge(Unread(i))) {
            state.SkipWithError("wrong badge");
            return;
        }
        i = (i + 37) % kDoctors;
    }
}

// The count statement alone, as ShowMsgWnd sends it.
void BM_MsgUnreadCountStatement(benchmark::State& state)
{
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM tb_messages WHERE institution_code IN ('0', ?) "
                                       "AND msg_state = 0 AND msg_doctor = ?");
    int i = 0;
    for (auto _ : state) {
        auto q = DataVisit()->OpenQuery(sql, 0, {QStringLiteral("JG01"), Doctor(i)});
        if (!q || !q->next() || q->value(0).toInt() != Unread(i)) {
            state.SkipWithError("wrong count");
            return;
        }
        DataVisit()->CloseDataSet(q.get());
        i = (i + 37) % kDoctors;
    }
}

BENCHMARK(BM_MsgPointSelect)->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MsgUnreadCountStatement)->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MsgShowMsgWndUnreadCount)->Iterations(3000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!setUp()) {
        std::fprintf(stderr, "set-up failed\n");
        tearDown();
        return 1;
    }
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    if (t.count("BM_MsgShowMsgWndUnreadCount") && t.count("BM_MsgPointSelect") && t.at("BM_MsgPointSelect") > 0)
        std::printf("ShowMsgWnd's unread count / primary-key point select = %.2f (target: at most 2.00)\n",
                    t.at("BM_MsgShowMsgWndUnreadCount") / t.at("BM_MsgPointSelect"));
    tearDown();
    return 0;
}
