// The stock balance page: the "剩余数量" text and the two warnings as
// tables, then the page over a real balance (rows, colours, the switches
// kept across a reload) and its print.
#include "DrugFixture.h"

#include "reportPrint.h"
#include "uModalScript.h"
#include "uRunConfigEntity.h"
#include "ufrmInventory.h"

#include <QCheckBox>
#include <QDate>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>

using namespace drugtest;
using namespace inventorybalance;

namespace {

TEST(InventoryBalance, TheRemainingText)
{
    const struct {
        const char *p, *u, *q, *v, *text;
    } cases[] = {
        {"3", "盒", "5", "粒", "3盒5粒"},
        {"10", "盒", "10", "粒", "10盒10粒"},    // same counts, other units: both
        {"4", "片", "4", "片", "4片"},           // a drug counted in one unit: once
        {"3", "盒", "0", "粒", "3盒"},
        {"0", "盒", "5", "粒", "5粒"},
        {" 3 ", " 盒 ", "x", "粒", "3盒"},       // trimmed; not a number counts 0
        {"3.00", "盒", "2.50", "粒", "3盒2.5粒"}, // shortest form
        {"0", "盒", "0", "粒", "0粒"},           // the last rule wins
        {"-2", "盒", "0", "粒", "-2盒"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BalanceText(QString::fromUtf8(c.p), QString::fromUtf8(c.u), QString::fromUtf8(c.q),
                              QString::fromUtf8(c.v)),
                  QString::fromUtf8(c.text))
            << c.p << c.u << c.q << c.v;
}

TEST(InventoryBalance, TheWarnings)
{
    const QVariant none;
    // Days left against warning days: an expired batch always warns, a batch
    // without warning days from its expiry day on.
    const struct {
        QVariant days, warn;
        bool on;
    } indate[] = {{-1, 0, true}, {0, none, true}, {1, none, false}, {30, 30, true}, {31, 30, false}, {-400, 30, true}};
    for (const auto& c : indate) EXPECT_EQ(IndateWarning(c.days, c.warn), c.on) << c.days.toInt() << c.warn.toInt();
    // Packs against the warning quantity, whole numbers.
    const struct {
        QVariant packs, warn;
        bool on;
    } num[] = {{2, 3, true}, {3, 3, false}, {none, 1, true}, {0, none, false}, {2, QStringLiteral("2.4000"), false},
               {2, QStringLiteral("2.5000"), true}};
    for (const auto& c : num) EXPECT_EQ(NumWarning(c.packs, c.warn), c.on) << c.packs.toInt() << c.warn.toString().toStdString();
}

QString pdfText(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class InventoryPageTest : public DrugDbTest {
protected:
    void SetUp() override
    {
        DrugDbTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        RunConfig.appPath = QStringLiteral(CLINIC_SOURCE_DIR "/");
        ASSERT_TRUE(out.isValid());
        report::SetOutputFolder(out.path());
        report::SetInstalledPrinters(QStringList{});
    }
    void TearDown() override
    {
        report::SetOutputFolder(std::nullopt);
        report::SetInstalledPrinters(std::nullopt);
        RunConfig.PrintName.clear();
        RunConfig.IsPreview.clear();
        DrugDbTest::TearDown();
    }

    // A stock row of a batch expiring in `days` days.
    void row(const char* id, const char* warehouse, const char* name, const char* batch, int days, const char* unit,
             const char* num, const char* warnNum, const char* warnDays, const char* prep, const char* pack)
    {
        adminExec(QStringLiteral(
                      "INSERT INTO tb_pss_inventory (inventory_id, warehouse_id, warehouse_name, supplier_id, "
                      "supplier_name, item_no, item_name, item_specification, item_manufacture, item_num, item_price, "
                      "item_unit, item_cost, item_money, item_batchno, item_indate, create_time, item_warning_num, "
                      "item_warning_days, item_preparation_unit, item_pack_unit) VALUES ('%1', '%2', '库房%2', 'S1', "
                      "'供应商甲', '%3', '%3', '10g', '厂家', %6, 1, '%5', 1, 0, '%4', DATE_ADD(CURDATE(), INTERVAL %11 DAY), "
                      "'2026-01-01 00:00:00', %7, %8, '%9', '%10')")
                      .arg(QLatin1String(id), QLatin1String(warehouse), QString::fromUtf8(name), QLatin1String(batch),
                           QString::fromUtf8(unit), QLatin1String(num), QLatin1String(warnNum),
                           QLatin1String(warnDays), QString::fromUtf8(prep), QString::fromUtf8(pack))
                      .arg(days));
    }

    // The shown rows: batch and 剩余数量, sorted.
    static QStringList shown(TfrmInventory& f)
    {
        QStringList out;
        auto* m = f.cxgrdbtblvw_inventory->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 4).data().toString() + u':' + m->index(r, 7).data().toString();
        out.sort();
        return out;
    }

    // The colour in a cell's corner, as drawn.
    static QColor cellColour(TfrmInventory& f, const QString& batch, int column)
    {
        QTableView* v = f.cxgrdbtblvw_inventory;
        for (int r = 0; r < v->model()->rowCount(); ++r)
            if (v->model()->index(r, 4).data().toString() == batch) {
                const QRect cell = v->visualRect(v->model()->index(r, column));
                const QImage img = v->viewport()->grab().toImage();
                return img.pixelColor(cell.right() - 2, cell.top() + 2);
            }
        ADD_FAILURE() << "no row of batch " << batch.toStdString();
        return {};
    }

    QTemporaryDir out;
};

TEST_F(InventoryPageTest, TheBalanceItsWarningsAndTheSwitchesKeptAcrossAReload)
{
    // A: granules, 2 packs and 5 bags, warning 3 packs, expiring in 20 of
    //    its 30 warning days (both warnings: only packs count);
    // B: 10 packs and 10 bags over two warehouses' rows, no warning;
    // C: expired, no warning days;
    // E: a drug counted in one unit;
    // Z: nothing left (absent).
    row("I1", "W1", "感冒颗粒", "A", 20, "盒", "2", "3", "30", "袋", "盒");
    row("I2", "W1", "感冒颗粒", "A", 20, "袋", "5", "3", "30", "袋", "盒");
    row("I3", "W1", "感冒颗粒", "B", 400, "盒", "6", "3", "30", "袋", "盒");
    row("I4", "W1", "感冒颗粒", "B", 400, "盒", "4", "3", "30", "袋", "盒");
    row("I5", "W1", "感冒颗粒", "B", 400, "袋", "10", "3", "30", "袋", "盒");
    row("I6", "W1", "维生素C片", "C", -3, "瓶", "8", "1", "NULL", "片", "瓶");
    row("I7", "W1", "碘伏", "E", 400, "瓶", "4", "1", "10", "瓶", "瓶");
    row("I8", "W1", "碘伏", "Z", 400, "瓶", "0", "1", "10", "瓶", "瓶");

    TfrmInventory f;
    f.resize(1400, 600);
    f.show();   // the first showing loads
    EXPECT_FALSE(f.btn_query->isVisible());
    EXPECT_EQ(shown(f), (QStringList{"A:2盒5袋", "B:10盒10袋", "C:8瓶", "E:4瓶"}));
    const QStringList captions{"名称", "规格", "生产厂家", "供应商", "批号", "有效期", "库存预警量", "剩余数量"};
    for (int c = 0; c < captions.size(); ++c) {
        EXPECT_EQ(f.cxgrdbtblvw_inventory->model()->headerData(c, Qt::Horizontal).toString(), captions[c]);
        EXPECT_FALSE(f.cxgrdbtblvw_inventory->isColumnHidden(c));
    }
    EXPECT_TRUE(f.cxgrdbtblvw_inventory->isColumnHidden(8));

    // Colours as drawn: red where in warning, white elsewhere.
    const QColor red(247, 157, 157), white(Qt::white);
    f.cxgrdbtblvw_inventory->setCurrentIndex({});
    EXPECT_EQ(cellColour(f, "A", 5), red);
    EXPECT_EQ(cellColour(f, "C", 5), red);
    EXPECT_EQ(cellColour(f, "B", 5), white);
    EXPECT_EQ(cellColour(f, "A", 7), red);
    EXPECT_EQ(cellColour(f, "B", 7), white);
    EXPECT_EQ(cellColour(f, "B", 0), white);

    // The four switch combinations, each kept when the page reloads.
    const struct {
        bool indate, num;
        QStringList rows;
    } cases[] = {
        {true, false, {"A:2盒5袋", "C:8瓶"}},
        {false, true, {"A:2盒5袋"}},
        {true, true, {"A:2盒5袋"}},
        {false, false, {"A:2盒5袋", "B:10盒10袋", "C:8瓶", "E:4瓶"}},
    };
    for (const auto& k : cases) {
        f.sw_ItemIndate->setChecked(k.indate);
        f.sw_WarningNum->setChecked(k.num);
        EXPECT_EQ(shown(f), k.rows) << k.indate << k.num;
        row("N1", "W2", "新到药", "N", 400, "盒", "1", "0", "0", "盒", "盒");
        f.init();
        QStringList reloaded = k.rows;
        if (!k.indate && !k.num) reloaded << "N:1盒";
        EXPECT_EQ(shown(f), reloaded) << "after init " << k.indate << k.num;
        adminExec(QStringLiteral("DELETE FROM tb_pss_inventory WHERE inventory_id = 'N1'"));
        f.init();
    }
}

TEST_F(InventoryPageTest, PrintGivesTheFilteredListAsAPdf)
{
    row("I1", "W1", "感冒颗粒", "A", 20, "盒", "2", "3", "30", "袋", "盒");
    row("I2", "W1", "碘伏", "E", 400, "瓶", "4", "1", "10", "瓶", "瓶");
    TfrmInventory f;
    f.show();
    f.sw_ItemIndate->setChecked(true);

    // No preview, the XPS printer: the named PDF of the rows as filtered.
    RunConfig.IsPreview = QStringLiteral("n");
    RunConfig.PrintName = QStringLiteral("Microsoft XPS Document Writer");
    TModalScript script;
    f.btn_print->click();
    ASSERT_TRUE(f.LastPrint.ok) << f.LastPrint.error.toStdString();
    EXPECT_TRUE(f.LastPrint.target.toPdf);
    EXPECT_EQ(QFileInfo(f.LastPrint.target.pdfFile).absolutePath(), QFileInfo(out.path()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(f.LastPrint.target.pdfFile).fileName().contains(QRegularExpression("^\\d{17}\\.pdf$")));
    const QString text = pdfText(f.LastPrint.target.pdfFile);
    ASSERT_FALSE(text.isEmpty()) << "pdftotext gave nothing";
    EXPECT_TRUE(text.contains(QStringLiteral("感冒颗粒"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("2盒"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("碘伏"))) << text.toStdString();
    EXPECT_TRUE(script.Messages.isEmpty()); // XPS: no message

    // With the preview: nothing printed until its 打印; then the file, and
    // for a printer the machine does not have, a message naming it.
    RunConfig.IsPreview = QStringLiteral("y");
    RunConfig.PrintName = QStringLiteral("Canon");
    f.LastPrint = {};
    int previews = 0;
    script.OnDialog(QStringLiteral("*"), [&](QDialog* d) {
        ++previews;
        EXPECT_FALSE(f.LastPrint.ok);
        QThread::msleep(120); // past the click guard
        d->findChild<QPushButton*>(QStringLiteral("btn_print"))->click();
        return 2;
    });
    QThread::msleep(120); // past the click guard
    f.btn_print->click();
    EXPECT_EQ(previews, 1);
    ASSERT_TRUE(f.LastPrint.ok);
    EXPECT_TRUE(QFile::exists(f.LastPrint.target.pdfFile));
    ASSERT_EQ(script.Messages.size(), 1);
    EXPECT_TRUE(script.Messages[0].Msg.startsWith(QStringLiteral("没有找到打印机“Canon”"))) << script.Messages[0].Msg.toStdString();
}

} // namespace
