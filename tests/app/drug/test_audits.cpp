// The four audits: what each moves (one table of cases), that a failure at
// any statement leaves nothing and a second audit then applies once, that
// two workstations auditing one bill move stock once, that a delete and an
// audit of one bill never both happen, and the deletes' own check.
#include "DrugFixture.h"

#include "PssCommFun.h"
#include "uInventoryMgrController.h"

#include <QThread>

#include <functional>
#include <latch>
#include <mutex>

using namespace drugtest;

namespace {

// Fixture that writes bills, stock-takes and stock rows straight into the tables through the admin
// connection, so that in the tests only the controller's audits and deletes do the work being
// checked. Its readers turn the tables back into plain text, which lets a test compare a whole
// outcome as one string. The builders share fixed values (expiry 2027-06-30, and a price of its
// own for each kind of row), and the expected strings depend on them: changing a default here
// changes what many cases must show.
class AuditTest : public DrugDbTest {
protected:
    void SetUp() override
    {
        // A fatal failure or a skip in the base SetUp ends only that function, so it has to be
        // checked here before any row is written.
        DrugDbTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        // The counters behind the numbers of generated surplus (PYRK) and loss (PKCK) bills start
        // at 0, so the first bill of each kind ends in 0001.
        for (const char* c : {"PYRK", "PKCK"})
            adminExec(QStringLiteral("INSERT INTO tb_sys_param (param_code, param_name, param_value, create_time) "
                                     "VALUES ('%1', '%1', '0', '2020-01-01 00:00:00')").arg(QLatin1String(c)));
        // D1 and D3 have warning thresholds, D2 has none. An audit that writes D2's stock is
        // expected to store 0.0000 and 0 for them, not NULL.
        drug("D1", "感冒颗粒", "袋", "盒", "5", "30");
        drug("D2", "阿莫西林胶囊", "粒", "盒", "", "");
        drug("D3", "维生素C片", "片", "瓶", "2", "60");
    }

public:
    // Public, as are the helpers below, because the setup functions of the case tables reach them
    // through an AuditTest pointer, which protected access would not allow.
    void drug(const char* code, const char* name, const char* prep, const char* pack, const char* warn,
              const char* days)
    {
        // An empty string stands for SQL NULL; anything else is quoted and left to the server to
        // convert to the column's type.
        auto orNull = [](const char* v) { return *v ? QStringLiteral("'%1'").arg(QLatin1String(v)) : QStringLiteral("NULL"); };
        adminExec(QStringLiteral("INSERT INTO tb_dict_drug (drug_id, drug_code, drug_name, preparation_unit_name, "
                                 "pack_name, stock_warn, validity_warn_days, is_usable, institution_id) VALUES "
                                 "('ID-%1', '%1', '%2', '%3', '%4', %5, %6, 1, 'INST1')")
                      .arg(QLatin1String(code), QString::fromUtf8(name), QString::fromUtf8(prep),
                           QString::fromUtf8(pack), orNull(warn), orNull(days)));
    }
    // Status 1 is a saved bill that can still be audited, 2 an audited one. Type 1 is used for
    // stock-ins and type 4 for stock-outs. The number is the id with NO- in front.
    void bill(const QString& id, const char* type, const char* status = "1", const char* warehouse = "W1")
    {
        adminExec(QStringLiteral("INSERT INTO tb_pss_bills (bills_id, bills_no, bills_type, bills_date, "
                                 "bills_check_status, warehouse_id, warehouse_name, create_time) VALUES "
                                 "('%1', 'NO-%1', '%2', '2026-05-01', '%3', '%4', '库房%4', '2026-05-01 08:00:00')")
                      .arg(id, QLatin1String(type), QLatin1String(status), QLatin1String(warehouse)));
    }
    // A bill line; inventory is the stock row a stock-out line takes from.
    void line(const QString& bill, int order, const char* code, const char* batch, const char* unit,
              const char* supplier, const char* num, const char* cost, const QString& inventory = {})
    {
        // The drug name is looked up in the dictionary, so the code must be one added by drug().
        // Numbers go in unquoted as text, which keeps decimals such as 1.2345 exact. The order
        // number needs an arg() call of its own, since the call with several arguments takes
        // strings only; that call then fills %3 to %9.
        adminExec(QStringLiteral(
                      "INSERT INTO tb_pss_bills_detail (bills_detail_id, bills_id, item_orderno, item_no, item_name, "
                      "item_specification, item_num, item_price, item_unit, item_cost, item_batchno, item_indate, "
                      "supplier_id, supplier_name, item_inventory_id, create_time, create_user, item_id) VALUES "
                      "('%1-L%2', '%1', '%2', '%3', (SELECT drug_name FROM tb_dict_drug WHERE drug_code = '%3'), "
                      "'10g', %7, 9.5, '%5', %8, '%4', '2027-06-30', '%6', '供应商%6', '%9', "
                      "'2026-05-01 08:00:00', '录入员', 'ID-%3')")
                      .arg(bill).arg(order)
                      .arg(QLatin1String(code), QLatin1String(batch), QString::fromUtf8(unit), QLatin1String(supplier),
                           QLatin1String(num), QLatin1String(cost), inventory));
    }
    // The row gets price 1, cost 1, the name 'x' and no warnings or unit names. An audit writes
    // the bill line's price of 9.5 or the count's 8.5, so a row still showing 1.0000 and dashes in
    // stock() was not touched. The name 'x' also shows that a shortage message does not take the
    // drug's name from here.
    void stockRow(const QString& id, const char* warehouse, const char* code, const char* batch, const char* unit,
                  const char* supplier, const char* num, const char* money = "0")
    {
        adminExec(QStringLiteral(
                      "INSERT INTO tb_pss_inventory (inventory_id, warehouse_id, warehouse_name, supplier_id, "
                      "supplier_name, item_no, item_name, item_specification, item_num, item_price, item_unit, "
                      "item_cost, item_money, item_batchno, item_indate, create_time, item_id) VALUES "
                      "('%1', '%2', '库房%2', '%6', '供应商%6', '%3', 'x', '10g', %7, 1, '%5', 1, %8, '%4', "
                      "'2027-06-30', '2026-01-01 00:00:00', 'ID-%3')")
                      .arg(id, QLatin1String(warehouse), QLatin1String(code), QLatin1String(batch),
                           QString::fromUtf8(unit), QLatin1String(supplier), QLatin1String(num),
                           QLatin1String(money)));
    }
    // The head of a stock-take in W1, with the same status values as a bill. Its number, PD- and
    // the id, reappears as the remark of the bills the audit generates.
    void checkbill(const QString& id, const char* status = "1")
    {
        adminExec(QStringLiteral("INSERT INTO tb_pss_checkbills (checkbills_id, checkbills_no, checkbills_date, "
                                 "checkbills_check_status, warehouse_id, warehouse_name, create_time) VALUES "
                                 "('%1', 'PD-%1', '2026-05-02', '%2', 'W1', '库房W1', '2026-05-02 08:00:00')")
                      .arg(id, QLatin1String(status)));
    }
    // A counted line: book quantity, variance and its money; price 8.5 and
    // cost 1.5 of the drug's stock.
    void checkline(const QString& take, int order, const char* code, const char* batch, const char* unit,
                   const char* supplier, const char* book, const char* variance, const char* varianceMoney)
    {
        // The counted quantity is derived as book plus variance, so a line cannot contradict
        // itself: book 10 and variance -3 store 7. The variance money is passed in separately and
        // is not computed from the cost.
        adminExec(QStringLiteral(
                      "INSERT INTO tb_pss_checkbills_detail (checkbills_detail_id, checkbills_id, item_orderno, "
                      "item_no, item_specification, item_name, item_num, item_price, item_unit, item_cost, "
                      "item_batchno, item_indate, item_checknum, item_variance_num, item_variance_money, supplier_id, "
                      "supplier_name, create_time, create_user, update_user, item_id) VALUES "
                      "('%1-C%2', '%1', '%2', '%3', '10g', (SELECT drug_name FROM tb_dict_drug WHERE drug_code = '%3'), "
                      "%7, 8.5, '%5', 1.5, '%4', '2027-06-30', %7 + %8, %8, %9, '%6', '供应商%6', "
                      "'2026-05-02 08:00:00', '盘点员', '盘点员', 'ID-%3')")
                      .arg(take).arg(order)
                      .arg(QLatin1String(code), QLatin1String(batch), QString::fromUtf8(unit), QLatin1String(supplier),
                           QLatin1String(book), QLatin1String(variance), QLatin1String(varianceMoney)));
    }

    // The stock rows: warehouse, drug, batch, unit, supplier, quantity,
    // money, price, cost, warnings, units and drug id; one line each.
    QString stock()
    {
        // CONCAT_WS drops NULL arguments without leaving a gap, so the columns that may be NULL
        // are turned into '-' to keep each value in its place. The ordering makes the text
        // independent of the order of insertion, with create_time deciding between rows of the
        // same key.
        QSqlQuery q(admin());
        EXPECT_TRUE(q.exec(QStringLiteral(
            "SELECT CONCAT_WS('|', warehouse_id, item_no, item_batchno, item_unit, supplier_id, item_num, item_money, "
            "item_price, item_cost, IFNULL(item_warning_num, '-'), IFNULL(item_warning_days, '-'), "
            "IFNULL(item_preparation_unit, '-'), IFNULL(item_pack_unit, '-'), IFNULL(item_id, '-')) FROM "
            "tb_pss_inventory ORDER BY warehouse_id, item_no, item_batchno, item_unit, supplier_id, create_time")));
        QStringList out;
        while (q.next()) out << q.value(0).toString();
        return out.join(u'\n');
    }
    // Quantity of one stock row.
    QString num(const QString& id) { return stored("tb_pss_inventory", "item_num", "inventory_id", id); }
    QString billStatus(const QString& id) { return stored("tb_pss_bills", "bills_check_status", "bills_id", id); }
    QString takeStatus(const QString& id)
    {
        return stored("tb_pss_checkbills", "checkbills_check_status", "checkbills_id", id);
    }
    // Every stock table, the counters and the journal.
    QString snapshot()
    {
        // The counters and the journal are included so that a failed audit which used up a bill
        // number or left a journal entry behind differs from the state before it, even when the
        // stock itself is right.
        QString all;
        for (const QString& t : DrugTables() + QStringList{"tb_sys_param", "tb_data_sync"}) all += Rows(admin(), t);
        return all;
    }
    // The generated bills: type, number, status, remark, money, institution;
    // and their lines: drug, quantity, book quantity, money.
    QString generated()
    {
        // Only types 2 (surplus) and 5 (loss) are read, the ones a stock-take generates. Bill
        // numbers contain the current year, which is replaced by Y so that the expected text holds
        // in any year. Sorting by number puts PKCK before PYRK.
        QSqlQuery q(admin());
        EXPECT_TRUE(q.exec(QStringLiteral(
            "SELECT CONCAT_WS('|', b.bills_type, b.bills_no, b.bills_check_status, b.bills_remark, b.bills_money, "
            "b.institution_id, d.supplier_id, d.item_no, d.item_num, d.item_inventory_num, d.item_money, "
            "d.create_user) FROM tb_pss_bills b JOIN tb_pss_bills_detail d ON d.bills_id = b.bills_id "
            "WHERE b.bills_type IN ('2', '5') ORDER BY b.bills_no, d.item_orderno")));
        QStringList out;
        while (q.next()) out << q.value(0).toString().replace(QString::number(QDate::currentDate().year()), "Y");
        return out.join(u'\n');
    }
    // Printed with a failed expectation, since a return value of -1 alone does not tell what went
    // wrong.
    QString errors() { return log->lines(LOG_ERROR).join(u'\n'); }
};

// One audit case: rows laid out, the audit run, what it returns, the stock
// afterwards and the head's status.
struct TAuditCase {
    // Shown through SCOPED_TRACE, so a failure inside the shared loop names its case.
    const char* name;
    std::function<void(AuditTest*)> setup;
    char kind; // 'i' stock-in, 'o' stock-out, 't' stock-take of "B"
    int result;
    // The full text of stock() after the audit; an empty string means that no stock row may exist.
    const char* stock;
    const char* status; // of bill or stock-take "B"
    // Compared for stock-outs only, the one audit that hands back a message. The empty default
    // therefore also demands that a successful stock-out clears the caller's text.
    const char* err = "";
};


} // namespace

// Runs each case on emptied tables and compares the return value, the whole stock and the head's
// status. Comparing the whole stock also catches rows that an audit should not have created.
TEST_F(AuditTest, CasesOfEachAudit)
{
    const TAuditCase cases[] = {
        {"stock-in without lines changes nothing",
         [](AuditTest* t) { t->bill("B", "1"); }, 'i', 0, "", "1"},
        {"a repeated batch key inserts, then adds; money half-even",
         [](AuditTest* t) {
             t->bill("B", "1");
             // 0.61725 and 3.08625: halves to even.
             t->line("B", 1, "D1", "A1", "盒", "S1", "0.5", "1.2345");
             // The first line creates the row, the second finds it by the same key and adds to it.
             // Each line's money is rounded by itself: 0.6172 + 3.0862 = 3.7034. Rounding halves
             // up would give 3.7036, and 3 × 1.2345 in one go 3.7035.
             t->line("B", 2, "D1", "A1", "盒", "S1", "2.5", "1.2345");
         },
         'i', 0, "W1|D1|A1|盒|S1|3.0000|3.7034|9.5000|1.2345|5.0000|30|袋|盒|ID-D1", "2"},
        {"the batch of another warehouse receives the line and keeps its warehouse",
         [](AuditTest* t) {
             // The bill belongs to W1 but the only matching batch lies in W2, so the warehouse is
             // not part of the key by which a stock-in finds its row.
             t->stockRow("R2", "W2", "D2", "A1", "盒", "S1", "4", "4");
             t->bill("B", "1");
             // 4 + 6 = 10 packs and 4 + 6 × 1.5 = 13 money. Price, cost and warnings are
             // overwritten on the existing row, while the unit names stay unset: those are filled
             // only when an audit inserts the row.
             t->line("B", 1, "D2", "A1", "盒", "S1", "6", "1.5");
         },
         'i', 0, "W2|D2|A1|盒|S1|10.0000|13.0000|9.5000|1.5000|0.0000|0|-|-|ID-D2", "2"},
        {"stock-out equal to the stock leaves 0; a blank reference passes",
         [](AuditTest* t) {
             // Taking exactly what is there is allowed, and the row stays in the table with
             // quantity and money 0 instead of being removed.
             t->stockRow("R1", "W1", "D1", "A1", "盒", "S1", "3", "3");
             t->bill("B", "4");
             t->line("B", 1, "D1", "A1", "盒", "S1", "3", "1", "R1");
             // Without a stock row to take from, the line is passed over: no shortage is reported
             // for its 7 packs and no row for D2 appears, yet the bill counts as audited.
             t->line("B", 2, "D2", "A1", "盒", "S1", "7", "1", "");
         },
         'o', 0, "W1|D1|A1|盒|S1|0.0000|0.0000|9.5000|1.0000|5.0000|30|-|-|ID-D1", "2"},
        {"a short third line is named and nothing stays",
         [](AuditTest* t) {
             t->stockRow("R1", "W1", "D1", "A1", "盒", "S1", "3", "3");
             t->stockRow("R2", "W1", "D2", "A1", "盒", "S1", "3", "3");
             t->stockRow("R3", "W1", "D3", "A1", "瓶", "S1", "2", "2");
             t->bill("B", "4");
             t->line("B", 1, "D1", "A1", "盒", "S1", "1", "1", "R1");
             t->line("B", 2, "D2", "A1", "盒", "S1", "2", "1", "R2");
             // Short by the smallest step of a four-decimal quantity, 2.0001 against 2. The first
             // two lines can be met, so their unchanged rows show that the whole bill is undone
             // and not just the line that failed.
             t->line("B", 3, "D3", "A1", "瓶", "S1", "2.0001", "1", "R3");
         },
         'o', -1,
         "W1|D1|A1|盒|S1|3.0000|3.0000|1.0000|1.0000|-|-|-|-|ID-D1\n"
         "W1|D2|A1|盒|S1|3.0000|3.0000|1.0000|1.0000|-|-|-|-|ID-D2\n"
         "W1|D3|A1|瓶|S1|2.0000|2.0000|1.0000|1.0000|-|-|-|-|ID-D3",
         "1", "“维生素C片”库存不足"},
        {"an audited stock-out moves nothing and says so",
         [](AuditTest* t) {
             t->stockRow("R1", "W1", "D1", "A1", "盒", "S1", "3", "3");
             // The stock would cover the line, so only the status can be the reason for the
             // refusal.
             t->bill("B", "4", "2");
             t->line("B", 1, "D1", "A1", "盒", "S1", "1", "1", "R1");
         },
         'o', TInventoryMgrController::AlreadyAudited, "W1|D1|A1|盒|S1|3.0000|3.0000|1.0000|1.0000|-|-|-|-|ID-D1",
         "2", "此单据已审核！"},
        {"an audited stock-in moves nothing",
         [](AuditTest* t) {
             t->bill("B", "1", "2");
             t->line("B", 1, "D1", "A1", "盒", "S1", "2", "1");
         },
         'i', TInventoryMgrController::AlreadyAudited, "", "2"},
        {"stock-take without lines changes nothing",
         [](AuditTest* t) { t->checkbill("B"); }, 't', 0, "", "1"},
        {"stock-take: a surplus of a new batch keeps its drug, price and cost; a loss is taken",
         [](AuditTest* t) {
             t->stockRow("R1", "W1", "D2", "A1", "盒", "S2", "10", "10");
             t->checkbill("B");
             // A surplus of a batch not in stock inserts a row with the variance as its quantity,
             // the count's price 8.5 and cost 1.5, and the warnings and unit names of the drug.
             t->checkline("B", 1, "D1", "N1", "盒", "S1", "0", "2", "3");
             // 10 - 3 = 7 packs and 10 - 4.5 = 5.5 money: the variance and its money are applied
             // to the row as they stand.
             t->checkline("B", 2, "D2", "A1", "盒", "S2", "10", "-3", "-4.5");
             // A line without variance still creates the missing row, at 0 and not at its book
             // quantity of 5, because only the variance is ever added.
             t->checkline("B", 3, "D3", "A1", "瓶", "S2", "5", "0", "0");
         },
         't', 0,
         "W1|D1|N1|盒|S1|2.0000|3.0000|8.5000|1.5000|5.0000|30|袋|盒|ID-D1\n"
         "W1|D2|A1|盒|S2|7.0000|5.5000|8.5000|1.5000|0.0000|0|-|-|ID-D2\n"
         "W1|D3|A1|瓶|S2|0.0000|0.0000|8.5000|1.5000|2.0000|60|片|瓶|ID-D3",
         "2"},
        {"an audited stock-take moves nothing",
         [](AuditTest* t) {
             t->checkbill("B", "2");
             t->checkline("B", 1, "D1", "N1", "盒", "S1", "0", "2", "3");
         },
         't', TInventoryMgrController::AlreadyAudited, "", "2"},
    };
    for (const TAuditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases reuse the id B and the same batches, so rows left by one case would collide
        // with the next or be counted in its stock.
        for (const char* t : {"tb_pss_inventory", "tb_pss_bills", "tb_pss_bills_detail", "tb_pss_checkbills",
                              "tb_pss_checkbills_detail"})
            adminExec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        c.setup(this);
        TInventoryMgrController ctl;
        // A leftover text from the caller: a stock-out that succeeds has to replace it with an
        // empty one, or the comparison below fails.
        QString err = QStringLiteral("old");
        const int r = c.kind == 'i'   ? ctl.CheckInbills(QStringLiteral("B"))
                      : c.kind == 'o' ? ctl.CheckOutbills(QStringLiteral("B"), err)
                                      : ctl.Checkbills(QStringLiteral("B"));
        EXPECT_EQ(r, c.result) << errors().toStdString();
        EXPECT_EQ(stock(), QString::fromUtf8(c.stock));
        EXPECT_EQ(c.kind == 't' ? takeStatus("B") : billStatus("B"), QLatin1String(c.status));
        if (c.kind == 'o') {
            EXPECT_EQ(err, QString::fromUtf8(c.err));
        }
    }
}

// Checks the bills that a stock-take writes next to the stock changes: surpluses of one supplier
// go on one bill of type 2, losses on one of type 5, each with the money of its lines summed up.
TEST_F(AuditTest, StockTakeRecordsOverflowAndLossBillsPerSupplier)
{
    stockRow("R1", "W1", "D2", "A1", "盒", "S2", "10", "10");
    stockRow("R2", "W1", "D3", "A1", "瓶", "S2", "10", "10");
    checkbill("B");
    checkline("B", 1, "D1", "N1", "盒", "S1", "0", "2", "3");
    checkline("B", 2, "D1", "N2", "袋", "S1", "0", "1.0001", "1.5002");
    checkline("B", 3, "D2", "A1", "盒", "S2", "10", "-3", "-4.5");
    checkline("B", 4, "D3", "A1", "瓶", "S2", "10", "-1", "-1.5");
    // The only line of S3 has no variance, so S3 must not appear on any generated bill.
    checkline("B", 5, "D3", "A1", "瓶", "S3", "10", "0", "0");
    TInventoryMgrController ctl;
    // The loss bill totals 4.5 + 1.5 = 6 and the surplus bill 3 + 1.5002 = 4.5002; loss lines
    // carry positive amounts. Both bills are stored with status 2, so they cannot be audited again
    // and move the same stock twice. Loss lines keep the create_user of the count line, surplus
    // lines do not.
    ASSERT_EQ(ctl.Checkbills(QStringLiteral("B")), 0) << errors().toStdString();
    // 1.0001 × 1.5 = 1.50015: half to even gives 1.5002.
    EXPECT_EQ(generated(),
              "5|PKCKY0001|2|PD-B|6.0000|INST1|S2|D2|3.0000|10.0000|4.5000|盘点员\n"
              "5|PKCKY0001|2|PD-B|6.0000|INST1|S2|D3|1.0000|10.0000|1.5000|盘点员\n"
              "2|PYRKY0001|2|PD-B|4.5002|INST1|S1|D1|2.0000|0.0000|3.0000|王医生\n"
              "2|PYRKY0001|2|PD-B|4.5002|INST1|S1|D1|1.0001|0.0000|1.5002|王医生");
    EXPECT_EQ(takeStatus("B"), "2");
}

// A trigger on the journal fails the n-th change of the audit, for n = 1, 2,
// ... until the audit gets through: every failed try leaves every table as
// it was and the head saved; the try that gets through applies once.
TEST_F(AuditTest, FailureAtAnyStatementLeavesNothing)
{
    adminExec(QStringLiteral("CREATE TABLE fault_at (n INT NOT NULL, at INT NOT NULL)"));
    // The table needs exactly this one row: the trigger only updates it, and its condition reads
    // it as a single value.
    adminExec(QStringLiteral("INSERT INTO fault_at VALUES (0, 0)"));
    // Each journal entry raises n, and the one that reaches the chosen number raises an error,
    // which fails the change that caused it. With at = 0 the trigger never fires, since n is at
    // least 1 by the time it is compared.
    adminExec(QStringLiteral(
        "CREATE TRIGGER fail_nth BEFORE INSERT ON tb_data_sync FOR EACH ROW BEGIN "
        "UPDATE fault_at SET n = n + 1; "
        "IF (SELECT n = at FROM fault_at) THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'injected'; END IF; END"));
    struct Kind {
        const char* name;
        std::function<void(AuditTest*)> setup;
        std::function<int(TInventoryMgrController&)> run;
        const char* stock;
        // The audit must write at least this many journal entries. It guards the test itself: an
        // audit that ignored a failed change and returned 0 would end the loop too early.
        int minStatements;
    };
    const Kind kinds[] = {
        {"stock-in",
         [](AuditTest* t) {
             // One line adds to this row and the other inserts a new one, so failures hit both
             // ways of booking: 1 + 2 = 3 for D1 and a new row of 3 for D2.
             t->stockRow("R1", "W1", "D1", "A1", "盒", "S1", "1", "1");
             t->bill("IN", "1");
             t->line("IN", 1, "D1", "A1", "盒", "S1", "2", "1");
             t->line("IN", 2, "D2", "A1", "盒", "S1", "3", "1");
         },
         [](TInventoryMgrController& c) { return c.CheckInbills(QStringLiteral("IN")); },
         "W1|D1|A1|盒|S1|3.0000|3.0000|9.5000|1.0000|5.0000|30|-|-|ID-D1\n"
         "W1|D2|A1|盒|S1|3.0000|3.0000|9.5000|1.0000|0.0000|0|粒|盒|ID-D2",
         3},
        {"stock-out",
         [](AuditTest* t) {
             // Both lines can be met (5 - 2 = 3 and 5 - 3 = 2), so the only failures in this run
             // are the injected ones.
             t->stockRow("R1", "W1", "D1", "A1", "盒", "S1", "5", "5");
             t->stockRow("R2", "W1", "D2", "A1", "盒", "S1", "5", "5");
             t->bill("OUT", "4");
             t->line("OUT", 1, "D1", "A1", "盒", "S1", "2", "1", "R1");
             t->line("OUT", 2, "D2", "A1", "盒", "S1", "3", "1", "R2");
         },
         [](TInventoryMgrController& c) {
             QString err;
             return c.CheckOutbills(QStringLiteral("OUT"), err);
         },
         "W1|D1|A1|盒|S1|3.0000|3.0000|9.5000|1.0000|5.0000|30|-|-|ID-D1\n"
         "W1|D2|A1|盒|S1|2.0000|2.0000|9.5000|1.0000|0.0000|0|-|-|ID-D2",
         3},
        {"stock-take",
         [](AuditTest* t) {
             t->stockRow("R1", "W1", "D2", "A1", "盒", "S2", "10", "10");
             t->checkbill("TK");
             // One surplus and one loss, so that the audit has to write both kinds of generated
             // bill and a failure can fall between them.
             t->checkline("TK", 1, "D1", "N1", "盒", "S1", "0", "2", "3");
             t->checkline("TK", 2, "D2", "A1", "盒", "S2", "10", "-3", "-4.5");
         },
         [](TInventoryMgrController& c) { return c.Checkbills(QStringLiteral("TK")); },
         "W1|D1|A1|盒|S1|0.0000|0.0000|1.0000|1.0000|-|-|-|-|ID-D1",
         9},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        for (const char* t : {"tb_pss_inventory", "tb_pss_bills", "tb_pss_bills_detail", "tb_pss_checkbills",
                              "tb_pss_checkbills_detail"})
            adminExec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        k.setup(this);
        // Taken after the setup, because the setup may itself change the tables; every failed try
        // has to lead back to exactly this state.
        const QString before = snapshot();
        TInventoryMgrController ctl;
        // Declared outside the loop because its final value is checked afterwards: the audit gets
        // through at one more than the number of its journal entries.
        int n = 1;
        for (;; ++n) {
            // Keeps the loop from running forever if the audit fails for a reason other than the
            // injected one.
            ASSERT_LT(n, 60);
            // Counting starts again for each try, so at = n always means the n-th change of this
            // very run.
            adminExec(QStringLiteral("UPDATE fault_at SET n = 0, at = %1").arg(n));
            const int r = k.run(ctl);
            if (r == 0) break;
            ASSERT_EQ(r, -1) << n;
            ASSERT_EQ(snapshot(), before) << "failure at change " << n;
        }
        // For the stock-in, n must reach at least 4: changes 1, 2 and 3 each failed the audit
        // before a try went through.
        EXPECT_GT(n, k.minStatements) << "the audit got through while a change failed";
        if (QByteArray(k.name) != "stock-take") {
            EXPECT_EQ(stock(), QString::fromUtf8(k.stock));
        } else {
            // 10 - 3 = 7 on the existing row. The counts below expect one surplus and one loss
            // bill with one line each, so nothing from the failed tries was left to add to them.
            EXPECT_EQ(num("R1"), "7.0000");
            EXPECT_EQ(takeStatus("TK"), "2");
            EXPECT_EQ(count("tb_pss_bills", "WHERE bills_type IN ('2', '5') AND bills_check_status = '2'"), 2);
            EXPECT_EQ(count("tb_pss_bills_detail"), 2);
        }
        // Once more: already audited, nothing moves.
        const QString after = snapshot();
        // Switches the trigger off, so that the refusal is the audit's own answer and the setup of
        // the next kind is not disturbed.
        adminExec(QStringLiteral("UPDATE fault_at SET n = 0, at = 0"));
        EXPECT_EQ(k.run(ctl), TInventoryMgrController::AlreadyAudited);
        EXPECT_EQ(snapshot(), after);
    }
}

namespace {

// Runs a and b at once on two threads (connections of their own).
void atOnce(const std::function<void()>& a, const std::function<void()>& b)
{
    // Neither thread goes on until both have arrived, which makes the two calls overlap far more
    // often than just starting the threads one after the other.
    std::latch start(2);
    QThread* t[2] = {QThread::create([&] { start.arrive_and_wait(); a(); }),
                     QThread::create([&] { start.arrive_and_wait(); b(); })};
    for (QThread* th : t) th->start();
    for (QThread* th : t) {
        // The threads use the latch and both functions by reference, so they must have ended
        // before this function returns; a QThread may not be deleted while it runs either.
        th->wait();
        delete th;
    }
}

} // namespace

// In each round the same bill is audited by two threads at once, for a stock-in, a stock-out and a
// stock-take in turn. Exactly one of the two must succeed and the other must be told that the bill
// is already audited.
TEST_F(AuditTest, TwoWorkstationsAuditingOneBillMoveStockOnce)
{
    constexpr int kRounds = 20;
    stockRow("R1", "W1", "D1", "A1", "盒", "S1", "1000", "1000");
    int audited[3] = {0, 0, 0};
    int refused[3] = {0, 0, 0};
    // Any other result, such as -1 for a failed audit, is counted on neither side, so the totals
    // below fall short of kRounds and the test fails.
    auto tally = [&](int kind, int r) {
        if (r == 0) ++audited[kind];
        else if (r == TInventoryMgrController::AlreadyAudited) ++refused[kind];
    };
    std::mutex m;
    for (int i = 0; i < kRounds; ++i) {
        const QString in = QStringLiteral("IN%1").arg(i), out = QStringLiteral("OUT%1").arg(i),
                      tk = QStringLiteral("TK%1").arg(i);
        bill(in, "1");
        line(in, 1, "D1", "A1", "盒", "S1", "5", "1");
        bill(out, "4");
        line(out, 1, "D1", "A1", "盒", "S1", "2", "1", "R1");
        checkbill(tk);
        // The book quantity stays at 1000 while the row grows with every round. The final stock
        // comes out right only if the audit adds the variance of 1 to the current quantity and
        // does not write the counted 1001.
        checkline(tk, 1, "D1", "A1", "盒", "S1", "1000", "1", "1.5");
        for (int kind = 0; kind < 3; ++kind) {
            // Captures the loop's variables by reference, which works because atOnce returns only
            // after both threads have ended. Each thread builds its own controller and error text;
            // the tallies are shared and need the mutex.
            auto run = [&] {
                TInventoryMgrController c;
                QString err;
                const int r = kind == 0 ? c.CheckInbills(in) : kind == 1 ? c.CheckOutbills(out, err) : c.Checkbills(tk);
                std::lock_guard<std::mutex> g(m);
                tally(kind, r);
            };
            atOnce(run, run);
        }
    }
    for (int kind = 0; kind < 3; ++kind) {
        EXPECT_EQ(audited[kind], kRounds) << kind << "\n" << errors().toStdString();
        EXPECT_EQ(refused[kind], kRounds) << kind;
    }
    // 1000 + 20 × (5 − 2 + 1)
    EXPECT_EQ(num("R1"), "1080.0000");
    // Every stock-in and surplus found the existing batch row. The bill count below likewise
    // allows one surplus bill per stock-take, although each was audited from two sides.
    EXPECT_EQ(count("tb_pss_inventory"), 1);
    EXPECT_EQ(count("tb_pss_bills", "WHERE bills_type = '2'"), kRounds);
}

TEST_F(AuditTest, TwoStockOutsOfTheLastUnitNeverOverdraw)
{
    // The shortage is decided under the stock row's lock: of two bills
    // taking the last unit at once, one gets it and the other is short.
    constexpr int kRounds = 20;
    int audited = 0, short_ = 0;
    std::mutex m;
    for (int i = 0; i < kRounds; ++i) {
        const QString row = QStringLiteral("R%1").arg(i);
        // A batch of its own per round keeps the rows apart. The temporary byte array lives until
        // the call has returned, so the pointer into it stays valid.
        stockRow(row, "W1", "D1", QStringLiteral("A%1").arg(i).toLatin1().constData(), "盒", "S1", "1", "1");
        const QString a = QStringLiteral("X%1").arg(i), b = QStringLiteral("Y%1").arg(i);
        for (const QString& id : {a, b}) {
            bill(id, "4");
            line(id, 1, "D1", "A1", "盒", "S1", "1", "1", row);
        }
        // Builds the thread function for one bill. The id is copied into it, so it does not depend
        // on the parameter of a call that has already returned; the counters and the mutex are
        // shared by reference.
        auto run = [&](const QString& id) {
            return [&, id] {
                TInventoryMgrController c;
                QString err;
                const int r = c.CheckOutbills(id, err);
                std::lock_guard<std::mutex> g(m);
                if (r == 0) ++audited;
                else if (err == QStringLiteral("“感冒颗粒”库存不足")) ++short_;
            };
        };
        atOnce(run(a), run(b));
        // -1 here would mean that both bills took the unit, 1 that neither did.
        EXPECT_EQ(num(row), "0.0000") << i;
    }
    EXPECT_EQ(audited, kRounds) << errors().toStdString();
    EXPECT_EQ(short_, kRounds);
}

// Which side wins a round is left open, but the two results must fit together: either the audit
// succeeds and the delete is refused, or the delete succeeds and the audit finds no bill.
TEST_F(AuditTest, DeleteAgainstAuditEndsOneWayNeverBoth)
{
    constexpr int kRounds = 20;
    int audited = 0, deleted = 0;
    std::mutex m;
    for (int i = 0; i < kRounds; ++i) {
        const QString id = QStringLiteral("B%1").arg(i);
        bill(id, "1");
        line(id, 1, "D1", "A1", "盒", "S1", "1", "1");
        line(id, 2, "D1", "A1", "盒", "S1", "1", "1");
        int ra = 0, rd = 0;
        atOnce(
            [&] {
                TInventoryMgrController c;
                ra = c.CheckInbills(id);
            },
            [&] {
                TInventoryMgrController c;
                rd = c.DeleteBybills_id(id);
            });
        std::lock_guard<std::mutex> g(m);
        if (ra == 0) {
            ++audited;
            // The delete lost, so the head must be audited and both of its lines still there.
            EXPECT_EQ(rd, TInventoryMgrController::AlreadyAudited) << i;
            EXPECT_EQ(billStatus(id), "2");
            EXPECT_EQ(count("tb_pss_bills_detail", QStringLiteral("WHERE bills_id = '%1'").arg(id)), 2);
        } else {
            ++deleted;
            // A successful delete returns the number of rows removed: the head and its two lines.
            // The audit that comes too late fails with -1 and not with AlreadyAudited, since there
            // is no head left to read a status from.
            EXPECT_EQ(rd, 3) << i;
            EXPECT_EQ(ra, -1) << i;
            EXPECT_EQ(billStatus(id), "<none>");
            EXPECT_EQ(count("tb_pss_bills_detail", QStringLiteral("WHERE bills_id = '%1'").arg(id)), 0);
        }
    }
    EXPECT_EQ(audited + deleted, kRounds);
    // Each audited bill adds two lines of 1 to the same batch, so 12 audited bills give 24.0000.
    // If the delete won every round, no stock row exists and SUM over nothing is NULL.
    EXPECT_EQ(stored("tb_pss_inventory", "SUM(item_num)", "item_no", "D1"),
              audited ? QStringLiteral("%1.0000").arg(2 * audited) : QStringLiteral("<null>"));
}

TEST_F(AuditTest, DeletesRefuseAuditedHeadsAndTakeTheirLines)
{
    bill("A", "1", "2");
    line("A", 1, "D1", "A1", "盒", "S1", "1", "1");
    checkbill("TA", "2");
    checkline("TA", 1, "D1", "A1", "盒", "S1", "1", "1", "1");
    checkbill("TB");
    checkline("TB", 1, "D1", "A1", "盒", "S1", "1", "1", "1");
    checkline("TB", 2, "D2", "A1", "盒", "S1", "1", "1", "1");
    TInventoryMgrController c;
    EXPECT_EQ(c.DeleteBybills_id("A"), TInventoryMgrController::AlreadyAudited);
    EXPECT_EQ(c.DeleteByCheckbills_id("TA"), TInventoryMgrController::AlreadyAudited);
    EXPECT_EQ(TInventoryMgrController::DeleteAuditedText(), "已审核单据不能删除！");
    // Counted before the delete that is allowed: the refused ones must have left the bill and all
    // three count lines, one of TA and two of TB, in place.
    EXPECT_EQ(count("tb_pss_bills"), 1);
    EXPECT_EQ(count("tb_pss_checkbills_detail"), 3);
    // The head and its two lines. What remains afterwards is TA with its single line, so the
    // delete kept to its own stock-take.
    EXPECT_EQ(c.DeleteByCheckbills_id("TB"), 3);
    EXPECT_EQ(count("tb_pss_checkbills"), 1);
    EXPECT_EQ(count("tb_pss_checkbills_detail"), 1);
}

TEST_F(AuditTest, ListsBindTheirValuesAndRefuseOtherTypes)
{
    bill("B1", "1");
    bill("B4", "4");
    // Lies within the dates asked for but is not among the types, so it must be missing from the
    // first result.
    bill("B7", "7");
    TInventoryMgrController c;
    TQuery q;
    // The types come as one text of quoted values separated by commas. Both ends of the date range
    // count, since the same day is given as start and end.
    ASSERT_EQ(c.QueryBillsList("2026-05-01", "2026-05-01", "'1','4'", &q), 0);
    QStringList ids;
    while (q.next()) ids << q.value("bills_id").toString();
    // The order of the list is not what is tested here, so it is made fixed before comparing.
    ids.sort();
    EXPECT_EQ(ids, QStringList({"B1", "B4"}));
    // Refused as a whole with -1: text that reaches beyond the quoted values, a type that is not
    // known, an empty list, and a known type with a blank inside its quotes.
    for (const char* bad : {"'1') OR ('1'='1", "'8'", "", "'1',' 2'"})
        EXPECT_EQ(c.QueryBillsList("2026-05-01", "2026-05-01", QString::fromUtf8(bad), &q), -1) << bad;
    // All three types are accepted, so the empty result comes from the dates alone; finding
    // nothing is a success and returns 0.
    ASSERT_EQ(c.QueryBillsList("2026-05-02", "2026-05-09", "'1','4','7'", &q), 0);
    EXPECT_FALSE(q.next());
    checkbill("T1");
    ASSERT_EQ(c.QueryCheckBillsList("2026-05-02", "2026-05-02", &q), 0);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value("checkbills_id").toString(), "T1");
}

TEST_F(AuditTest, BalanceShowsPacksAndPreparationUnitsOfEachBatch)
{
    // Units as the audits write them: the drug's names on every row.
    auto row = [this](const char* id, const char* wh, const char* code, const char* batch, const char* unit,
                      const char* num) {
        stockRow(QString::fromLatin1(id), wh, code, batch, unit, "S1", num);
        // stockRow leaves the unit names NULL, so they are copied from the dictionary, for D1 盒 as
        // the pack and 袋 as the preparation unit. A code missing there would leave the row
        // unchanged.
        adminExec(QStringLiteral("UPDATE tb_pss_inventory i JOIN tb_dict_drug d ON d.drug_code = i.item_no SET "
                                 "i.item_pack_unit = d.pack_name, i.item_preparation_unit = d.preparation_unit_name, "
                                 "i.item_warning_days = '30' WHERE i.inventory_id = '%1'").arg(QLatin1String(id)));
    };
    row("R1", "W1", "D1", "A", "盒", "2");
    row("R2", "W1", "D1", "A", "袋", "0");
    row("R3", "W1", "D2", "B", "盒", "10");
    row("R4", "W1", "D2", "B", "粒", "10");
    // 10 - 10 leaves no packs while the 10 粒 remain, so the balance must read 10粒 without a part
    // for the packs.
    row("R5", "W1", "D2", "B", "盒", "-10"); // the same batch: packs 0 in all
    // A batch with nothing left in W1 is not listed, while the same drug and batch in W2 is, so
    // balances are kept per warehouse.
    row("R6", "W1", "D3", "C", "瓶", "0");
    row("R7", "W2", "D3", "C", "瓶", "1");
    TInventoryMgrController c;
    TQuery q;
    ASSERT_EQ(c.QueryInventoryList(false, false, &q), 0) << errors().toStdString();
    QStringList rows;
    // The days to expiry depend on the day of the run, so the row holds only whether they match
    // the date computed here, as 1 or 0.
    while (q.next())
        rows << QStringList{q.value("warehouse_id").toString(), q.value("item_no").toString(),
                            q.value("pack_num").toString(), q.value("preparation_num").toString(),
                            q.value("item_balance").toString(), q.value("item_warning_days").toString(),
                            QString::number(q.value("indate_days").toInt() ==
                                            QDate::currentDate().daysTo(QDate(2027, 6, 30)))}
                    .join(u'|');
    rows.sort();
    EXPECT_EQ(rows, QStringList({"W1|D1|2|0|2盒|30|1", "W1|D2|0|10|10粒|30|1", "W2|D3|1|0|1瓶|30|1"}));
}
