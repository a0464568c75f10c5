// Registration fees per doctor: the fee dialog's rules, the list page and
// what reaches the database and its journal.
#include "TestDb.h"
#include "commfun.h"
#include "uModalScript.h"
#include "uRunConfigEntity.h"
#include "ufrmClincRegFee.h"
#include "ufrmClincRegFeeModify.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Tests the registration fee of a doctor from the key filter of the input field, through the save
// rules of the dialog, to the stored row and its journal entry. RegFee prepares a database, five
// operators, a log capture and scripted message boxes; RegFeePage adds two fees and a shown list
// page. Tests act through the real widgets and handlers, then read the last message from script
// and the result by SQL. The journal holds Base64 text, which journal() decodes before it is
// compared. A dialog needs its tag and crfId before it is shown.
const QString kTooLong = QStringLiteral("单价输入不正确,不能超过八位数，请重输！");
const QString kBadAmount = QStringLiteral("单价输入不正确，请重输！");
const QString kNoDoctor = QStringLiteral("请选择医生！");
const QString kExists = QStringLiteral("当前医生的挂号费已存在，请检查！");
const QString kSaved = QStringLiteral("保存成功！");

// Holds the environment for both fixtures. Each test starts with operators but no fees, so the
// counts in the tests are absolute.
class RegFee : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_MYSQL();
        db = std::make_unique<testenv::ClinicDataVisit>();
        ASSERT_TRUE(db->ok()) << db->error();
        RunConfig.InstitutionId = QStringLiteral("INST1");
        RunConfig.InstitutionCode = QStringLiteral("C001");
        RunConfig.NowDoctor_UserName = QStringLiteral("管理员");
        // U1 and U2 belong to the configured code C001 and U3 carries the code '0', which the
        // tests treat as shared by all institutions. U4 has is_usable '1' and U5 has another
        // institution's code; both must be refused as doctors.
        exec(QStringLiteral(
            "INSERT INTO tb_dict_operator (user_id, user_name, is_usable, institution_code, institution_status, "
            "doctor_status) VALUES "
            "('U1', '张医生', '0', 'C001', '0', '0'), ('U2', '李医生', '0', 'C001', '0', '0'), "
            "('U3', '王医生', '0', '0', '0', '0'), ('U4', '赵停用', '1', 'C001', '0', '0'), "
            "('U5', '钱外院', '0', 'C999', '0', '0')"));
        log = std::make_unique<testenv::CaptureLogger>();
        script = std::make_unique<TModalScript>();
    }
    void TearDown() override
    {
        // Reverse order of creation: script and log go while the database environment still
        // exists.
        script.reset();
        log.reset();
        db.reset();
    }
    // The ASSERT leaves only this helper, not the calling test; a failed statement is recorded as
    // a fatal failure but the caller runs on.
    void exec(const QString& sql)
    {
        QSqlQuery q(db->dv()->GetFnConnection());
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << " in " << sql.toStdString();
    }
    // First column of the first row. No row gives an invalid QVariant, which toInt() turns into 0
    // and toString() into an empty string.
    QVariant scalar(const QString& sql)
    {
        QSqlQuery q(db->dv()->GetFnConnection());
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        return q.next() ? q.value(0) : QVariant();
    }
    int fees() { return scalar(QStringLiteral("SELECT COUNT(*) FROM tb_clinc_reg_fee")).toInt(); }
    int journalRows() { return scalar(QStringLiteral("SELECT COUNT(*) FROM tb_data_sync")).toInt(); }
    QStringList journal()
    {
        QSqlQuery q(db->dv()->GetFnConnection());
        // The time alone may tie for writes close together, so ds_id settles the order that tests
        // rely on when they index the list.
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT ds_sql FROM tb_data_sync ORDER BY ds_datetime, ds_id")));
        QStringList out;
        while (q.next())
            out << Base64DecodeStr(q.value(0).toString());
        return out;
    }
    // Writes past the dialog and so adds no journal row; tests can set up fees and still expect an
    // empty journal. The amount goes in unquoted as a number.
    void addFee(const char* id, const char* user, const char* amount, int usable, const char* inst = "INST1")
    {
        exec(QStringLiteral("INSERT INTO tb_clinc_reg_fee (crf_id, user_id, amount, is_usable, create_time, "
                            "create_user, institution_id) VALUES ('%1', '%2', %3, %4, '2026-01-02 03:04:05', 'x', '%5')")
                 .arg(QLatin1String(id), QLatin1String(user), QLatin1String(amount)).arg(usable).arg(QLatin1String(inst)));
    }
    // A shown dialog with a doctor and a fee typed in.
    std::unique_ptr<TfrmClincRegFeeModify> dialog(int tag, const QString& doctor, const QString& amount,
                                                  const QString& crf = {})
    {
        auto d = std::make_unique<TfrmClincRegFeeModify>();
        // Tag 0 adds and tag 1 changes the row named by crfId. Both are set before show(), and the
        // doctor and amount after it, so they overwrite whatever showing the dialog filled in.
        d->SetTag(tag);
        d->crfId = crf;
        d->show();
        d->cbb_doctor->setCurrentText(doctor);
        d->edt_amount->setText(amount);
        return d;
    }
    QString lastMessage() const { return script->Messages.isEmpty() ? QString() : script->Messages.last().Msg; }

    std::unique_ptr<testenv::ClinicDataVisit> db;
    std::unique_ptr<testenv::CaptureLogger> log;
    std::unique_ptr<TModalScript> script;
};

// Types key by key and compares what the field kept. Refused keys are dropped one at a time, not
// the whole input: in "12.3.4" the second point is lost but the 4 still arrives, giving 12.34.
TEST_F(RegFee, TheKeyFilterOfTheFee)
{
    TfrmClincRegFeeModify d;
    d.show();
    // Keyboard focus and the focus changes below need an active window, so the test stops here if
    // the window does not become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"12.345", "12.34"},       // a third decimal is refused
        {"12345678", "1234567"},   // an eighth digit before the point is refused
        {"1..2", "1.2"},
        {"12.3.4", "12.34"},
        {"a1-b2 ", "12"},          // only digits and the point
        {"0.05", "0.05"},
    };
    for (const auto& c : cases) {
        d.edt_amount->clear();
        d.edt_amount->setFocus();
        // keyClicks sends real key events, which the filter sees. setText would bypass it, as the
        // save test below does on purpose.
        QTest::keyClicks(d.edt_amount, QString::fromUtf8(c.typed));
        EXPECT_EQ(d.edt_amount->text(), QString::fromUtf8(c.shown)) << c.typed;
    }
    // With the whole text selected, what is typed replaces it.
    d.edt_amount->setText(QStringLiteral("1234567"));
    // The field already holds the seven digits allowed, so the 9 gets in only if the filter takes
    // the selected text as replaced.
    d.edt_amount->selectAll();
    QTest::keyClicks(d.edt_amount, "9");
    EXPECT_EQ(d.edt_amount->text(), QStringLiteral("9"));
    d.edt_amount->setText(QStringLiteral("1.5"));
    // The same for the point: the one in "1.5" is selected and must not count against the new one.
    d.edt_amount->selectAll();
    QTest::keyClicks(d.edt_amount, ".");
    EXPECT_EQ(d.edt_amount->text(), QStringLiteral("."));
    // Leaving the field drops a trailing point.
    d.edt_amount->setText(QStringLiteral("12."));
    // The field must own the focus first, otherwise moving to the doctor box would cause no
    // focus-out and the point would stay.
    d.edt_amount->setFocus();
    d.cbb_doctor->setFocus();
    EXPECT_EQ(d.edt_amount->text(), QStringLiteral("12"));
}

// Checks the rules applied at the save itself. The amounts are set by setText, so the key filter
// plays no part and texts that could not be typed reach the check: eight digits, a leading point
// or three decimals.
TEST_F(RegFee, AmountRulesOfTheSave)
{
    const struct {
        const char* amount;
        const char* message;
        const char* stored;   // nullptr: nothing written
    } cases[] = {
        {"12345678", "单价输入不正确,不能超过八位数，请重输！", nullptr},
        {"1234567", "保存成功！", "1234567.0000"},
        {"", "请输入单价！", nullptr},
        {"12.", "单价输入不正确，请重输！", nullptr},   // saved before leaving the field
        {".5", "单价输入不正确，请重输！", nullptr},
        {"1.2", "保存成功！", "1.2000"},
        {"0", "保存成功！", "0.0000"},
        {"12.345", "保存成功！", "12.3450"},   // passes the pattern; only the key filter keeps it out
    };
    for (const auto& c : cases) {
        // Each doctor may have one fee, so without this the second accepted amount for 张医生 would
        // be refused as a duplicate.
        exec(QStringLiteral("DELETE FROM tb_clinc_reg_fee"));
        auto d = dialog(0, QStringLiteral("张医生"), QString::fromUtf8(c.amount));
        d->btn_saveClick();
        EXPECT_EQ(lastMessage(), QString::fromUtf8(c.message)) << c.amount;
        if (c.stored) {
            // Comparing the column as text shows its four decimals exactly: "1.2" must come back
            // as 1.2000, with no rounding through a double.
            EXPECT_EQ(scalar(QStringLiteral("SELECT CAST(amount AS CHAR) FROM tb_clinc_reg_fee WHERE user_id = 'U1'")).toString(),
                      QString::fromLatin1(c.stored))
                << c.amount;
            EXPECT_TRUE(d->isVisible()) << "adding stays open for the next doctor";
            // The amount is emptied after an accepted add, so the next doctor does not inherit it.
            EXPECT_TRUE(d->edt_amount->text().isEmpty()) << c.amount;
        } else {
            EXPECT_EQ(fees(), 0) << c.amount;
            // After a refusal the focus returns to the amount. A widget has focus only in an
            // active window, so the second half lets the check pass where the window was not
            // activated.
            EXPECT_TRUE(d->edt_amount->hasFocus() || !d->isActiveWindow()) << c.amount;
        }
    }
}

// One doctor may have one fee row in the whole table, whatever the row's institution or usable
// flag. A change compares against the other rows only, so a row can be saved again under its own
// doctor.
TEST_F(RegFee, OneFeePerDoctorAcrossInstitutions)
{
    addFee("F1", "U1", "10", 1, "OTHER");   // another institution's row counts too
    addFee("F2", "U2", "20", 0);            // disabled counts too
    const struct {
        int tag;
        const char* doctor;
        const char* crf;
        const char* message;
    } cases[] = {
        {0, "张医生", "", "当前医生的挂号费已存在，请检查！"},
        {0, "李医生", "", "当前医生的挂号费已存在，请检查！"},
        {1, "李医生", "F1", "当前医生的挂号费已存在，请检查！"},   // F1 to a doctor who has one
        {1, "张医生", "F1", "保存成功！"},                       // its own row is left out
        {0, "王医生", "", "保存成功！"},                         // an operator shared by all institutions
    };
    for (const auto& c : cases) {
        // The cases share one table and build on each other: the first three are refused and
        // change nothing, the fourth rewrites F1, and the fifth adds a row for U3.
        auto d = dialog(c.tag, QString::fromUtf8(c.doctor), QStringLiteral("15"), QString::fromLatin1(c.crf));
        d->btn_saveClick();
        EXPECT_EQ(lastMessage(), QString::fromUtf8(c.message)) << c.doctor << " tag " << c.tag;
    }
    // Two rows at the start plus the one for 王医生; the accepted change of F1 adds none.
    EXPECT_EQ(fees(), 3);
    EXPECT_EQ(scalar(QStringLiteral("SELECT CAST(amount AS CHAR) FROM tb_clinc_reg_fee WHERE crf_id = 'F1'")).toString(),
              QStringLiteral("15.0000"));
    // Neither the refused add nor the refused move of F1 to 李医生 gave U2 a second row.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tb_clinc_reg_fee WHERE user_id = 'U2'")).toInt(), 1);
}

TEST_F(RegFee, ADoctorWithoutAUsableOperatorRowIsRefused)
{
    // In order: an unknown name, a disabled operator, one of another institution, an empty and a
    // blank text, and a text with quotes that must be matched as a literal name. All end in the
    // same message.
    for (const char* name : {"不存在的医生", "赵停用", "钱外院", "", "  ", "张医生' OR '1'='1"}) {
        auto d = dialog(0, QString::fromUtf8(name), QStringLiteral("12"));
        d->btn_saveClick();
        EXPECT_EQ(lastMessage(), kNoDoctor) << name;
    }
    EXPECT_EQ(fees(), 0);
    // Refused saves stop before the journal as well as before the fee table.
    EXPECT_EQ(journalRows(), 0);
    // And a change of an existing row to such a name leaves the row alone.
    addFee("F1", "U1", "10", 1);
    auto d = dialog(1, QStringLiteral("不存在的医生"), QStringLiteral("99"), QStringLiteral("F1"));
    d->btn_saveClick();
    EXPECT_EQ(lastMessage(), kNoDoctor);
    // The amount 99 was valid, so the doctor alone stops the change and the row keeps its old
    // user.
    EXPECT_EQ(scalar(QStringLiteral("SELECT user_id FROM tb_clinc_reg_fee WHERE crf_id = 'F1'")).toString(),
              QStringLiteral("U1"));
    // Still zero, because addFee wrote its row without a journal entry.
    EXPECT_EQ(journalRows(), 0);
}

// Follows one fee through an add and a change, checking the columns each of them fills and the
// journal entry it leaves.
TEST_F(RegFee, WritesAreStoredAndJournaled)
{
    auto add = dialog(0, QStringLiteral("张医生"), QStringLiteral("12.5"));
    add->cbb_is_usable->setCurrentText(QStringLiteral("否"));
    add->btn_saveClick();
    ASSERT_EQ(lastMessage(), kSaved);
    const QString id = scalar(QStringLiteral("SELECT crf_id FROM tb_clinc_reg_fee")).toString();
    // The key is generated by the save and has 32 characters; the change below finds the row by
    // it.
    EXPECT_EQ(id.size(), 32);
    QSqlQuery q(db->dv()->GetFnConnection());
    // The next() inside the assertion places the query on the row, so the value() calls below have
    // something to read.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT user_id, CAST(amount AS CHAR), is_usable, create_user, institution_id, create_time, "
                                      "update_time, update_user FROM tb_clinc_reg_fee")) && q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("U1"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("12.5000"));
    // 否 is stored as 0; the change to 是 further down stores 1.
    EXPECT_EQ(q.value(2).toInt(), 0);
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("管理员"));
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("INST1"));
    EXPECT_TRUE(q.value(5).toDateTime().isValid());
    EXPECT_TRUE(q.value(6).isNull());   // a new row has no change yet
    EXPECT_TRUE(q.value(7).isNull());

    // The change shows the stored row, then rewrites it.
    RunConfig.NowDoctor_UserName = QStringLiteral("改者");
    // Built by hand and not through dialog(), which would overwrite the doctor and amount the
    // dialog loads from the row.
    auto change = std::make_unique<TfrmClincRegFeeModify>();
    change->SetTag(1);
    change->crfId = id;
    change->show();
    EXPECT_EQ(change->lbl_title->text(), QStringLiteral("修改挂号费"));
    EXPECT_EQ(change->cbb_doctor->currentText(), QStringLiteral("张医生"));
    // Stored as 12.5000 but shown without the trailing zeros, as the field takes at most two
    // decimals from the keyboard.
    EXPECT_EQ(change->edt_amount->text(), QStringLiteral("12.5"));
    EXPECT_EQ(change->cbb_is_usable->currentText(), QStringLiteral("否"));
    EXPECT_EQ(change->edt_costName->text(), QStringLiteral("挂号费"));
    EXPECT_FALSE(change->edt_costName->isEnabled());
    change->cbb_is_usable->setCurrentText(QStringLiteral("是"));
    change->edt_amount->setText(QStringLiteral("8"));
    change->btn_saveClick();
    EXPECT_EQ(lastMessage(), kSaved);
    EXPECT_FALSE(change->isVisible());   // a change closes the dialog
    // One string covers four columns. A NULL among them would make CONCAT return NULL, so this
    // also proves update_user is filled, while create_user keeps the first user.
    EXPECT_EQ(scalar(QStringLiteral("SELECT CONCAT(amount, '|', is_usable, '|', update_user, '|', create_user) "
                                    "FROM tb_clinc_reg_fee"))
                  .toString(),
              QStringLiteral("8.0000|1|改者|管理员"));

    const QStringList j = journal();
    // One entry for the add and one for the change; loading the row and the queries of this test
    // leave none.
    ASSERT_EQ(j.size(), 2);
    EXPECT_TRUE(j[0].startsWith(QStringLiteral("REPLACE INTO tb_clinc_reg_fee"))) << j[0].toStdString();
    // The entry carries the generated key and the amount in its stored form, so replaying it
    // yields the same row and not a new key.
    EXPECT_TRUE(j[0].contains(id) && j[0].contains(QStringLiteral("'U1'")) && j[0].contains(QStringLiteral("12.5000")));
    EXPECT_TRUE(j[1].startsWith(QStringLiteral("UPDATE tb_clinc_reg_fee"))) << j[1].toStdString();
    EXPECT_TRUE(j[1].contains(QStringLiteral("8.0000")) && j[1].contains(id));
}

TEST_F(RegFee, AFailedWriteIsNoSuccess)
{
    // The trigger makes the server refuse every insert, so the input passes all checks of the
    // dialog and only the write fails.
    exec(QStringLiteral("CREATE TRIGGER refuse_fee BEFORE INSERT ON tb_clinc_reg_fee FOR EACH ROW "
                        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"));
    auto d = dialog(0, QStringLiteral("张医生"), QStringLiteral("12"));
    d->btn_saveClick();
    EXPECT_EQ(lastMessage(), QStringLiteral("保存失败！"));
    EXPECT_EQ(script->Messages.last().Icon, 1);
    // The refused insert leaves no entry, so the journal does not announce a row that does not
    // exist.
    EXPECT_EQ(journalRows(), 0);
    // A change of a row that is gone writes nothing either.
    auto gone = dialog(1, QStringLiteral("张医生"), QStringLiteral("12"), QStringLiteral("NOSUCHROW"));
    // The UPDATE itself raises no error here, as the trigger covers inserts only; it just matches
    // no row, and that must be reported as a failure too.
    gone->btn_saveClick();
    EXPECT_EQ(lastMessage(), QStringLiteral("保存失败！"));
}

// Adds the list page over two fees: F1 usable and never changed, F2 disabled and changed once.
// Together they cover both wordings of the state and both empty and filled change columns.
class RegFeePage : public RegFee {
protected:
    void SetUp() override
    {
        RegFee::SetUp();
        // A skip or a failed ASSERT in the base SetUp returns only from that function, so it has
        // to be checked here before the database is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        addFee("F1", "U1", "12", 1);
        addFee("F2", "U2", "30.5", 0);
        exec(QStringLiteral("UPDATE tb_clinc_reg_fee SET update_time = '2026-02-03 04:05:06', update_user = 'y' "
                            "WHERE crf_id = 'F2'"));
        page = std::make_unique<TfrmClincRegFee>();
        page->resize(900, 500);
        page->show();
        // Lets the layout settle, so visualRect gives real cell positions for the mouse clicks.
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The page goes first, while the database and script it works with are still there.
        page.reset();
        RegFee::TearDown();
    }
    // The row's crf_id sits in the UserRole data of the first cell, behind the doctor's name.
    // Returns -1 when the fee is not listed.
    int rowOf(const char* crf)
    {
        for (int r = 0; r < page->fdqry_list_view->rowCount(); ++r)
            if (page->fdqry_list_view->item(r, 0)->data(Qt::UserRole).toString() == QLatin1String(crf))
                return r;
        return -1;
    }
    QStringList rowTexts(int r)
    {
        QStringList out;
        for (int c = 0; c < page->fdqry_list_view->columnCount(); ++c)
            out << page->fdqry_list_view->item(r, c)->text();
        return out;
    }
    void click(int r)
    {
        // visualRect is in viewport coordinates, so the click has to go to the viewport and not to
        // the view.
        const QRect rect = page->cxgrdbtblvwList->visualRect(page->fdqry_list_view->index(r, 0));
        QTest::mouseClick(page->cxgrdbtblvwList->viewport(), Qt::LeftButton, {}, rect.center());
    }
    std::unique_ptr<TfrmClincRegFee> page;
};

TEST_F(RegFeePage, ListsEveryFeeWithItsDoctor)
{
    ASSERT_EQ(page->fdqry_list_view->rowCount(), 2);
    EXPECT_EQ(rowTexts(rowOf("F1")),
              (QStringList{"张医生", "12.00", "启用", "2026-01-02 03:04:05", "x", "", ""}));
    // The list shows two decimals, 30.5 as 30.50, and leaves the two change columns empty for a
    // row such as F1 where they are NULL.
    EXPECT_EQ(rowTexts(rowOf("F2")),
              (QStringList{"李医生", "30.50", "禁用", "2026-01-02 03:04:05", "x", "2026-02-03 04:05:06", "y"}));
}

// Runs through the outcomes of a delete in turn: nothing selected, declined, refused by the
// server, done, and repeated on a row already gone.
TEST_F(RegFeePage, DeleteAsksAndReportsARefusal)
{
    page->btn_deleteClick();
    EXPECT_EQ(lastMessage(), QStringLiteral("请选择要删除的项目记录！"));
    page->btn_editClick();
    EXPECT_EQ(lastMessage(), QStringLiteral("请选择要修改的项目记录！"));

    click(rowOf("F2"));
    EXPECT_EQ(page->select_id, QStringLiteral("F2"));
    // The answer is queued before the handler runs, because the question is asked and answered
    // inside btn_deleteClick.
    script->Answer(mrNo);
    page->btn_deleteClick();
    EXPECT_EQ(script->Messages.last().Msg, QStringLiteral("确定要删除该项目？"));
    EXPECT_EQ(script->Messages.last().Buttons, 2);
    EXPECT_EQ(fees(), 2);

    // With the question answered yes, the server is now what stops the delete; the row and the
    // journal must both stay as they were.
    exec(QStringLiteral("CREATE TRIGGER refuse_delete BEFORE DELETE ON tb_clinc_reg_fee FOR EACH ROW "
                        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"));
    script->Answer(mrYes);
    page->btn_deleteClick();
    EXPECT_EQ(lastMessage(), QStringLiteral("删除失败！"));
    EXPECT_EQ(fees(), 2);
    EXPECT_EQ(journalRows(), 0);

    // The trigger has to go before the delete that is meant to succeed.
    exec(QStringLiteral("DROP TRIGGER refuse_delete"));
    script->Answer(mrYes);
    page->btn_deleteClick();
    EXPECT_EQ(fees(), 1);
    EXPECT_EQ(page->fdqry_list_view->rowCount(), 1);   // reloaded
    // Only the delete that succeeded left an entry; the declined and the refused one did not.
    ASSERT_EQ(journal().size(), 1);
    EXPECT_TRUE(journal()[0].startsWith(QStringLiteral("DELETE FROM tb_clinc_reg_fee")));
    EXPECT_TRUE(journal()[0].contains(QStringLiteral("'F2'")));

    // The row is gone: a second delete of it is no success.
    script->Answer(mrYes);
    // No other row was clicked since. The statement matches nothing, and that counts as a failure
    // just as a server error does.
    page->btn_deleteClick();
    EXPECT_EQ(lastMessage(), QStringLiteral("删除失败！"));
}

TEST_F(RegFeePage, AddAndChangeOpenTheDialogInTheirModeAndReload)
{
    QList<QPair<int, QString>> opened;
    script->OnDialog(QStringLiteral("TfrmClincRegFeeModify"), [&](QDialog* dlg) {
        auto* d = static_cast<TfrmClincRegFeeModify*>(dlg);
        // Records the mode and key the page set before it ran the dialog.
        opened.append({d->Tag(), d->crfId});
        if (d->Tag() == 0) {
            d->cbb_doctor->setCurrentText(QStringLiteral("王医生"));
            d->edt_amount->setText(QStringLiteral("5"));
            d->btn_saveClick();
        }
        // Reports a cancel even after the save, yet the list must show the new row: the reload
        // does not depend on the dialog's result.
        return int(mrCancel);
    });
    page->btn_addClick();
    EXPECT_EQ(page->fdqry_list_view->rowCount(), 3);   // reloaded after the dialog
    // The row is looked up again, since the reload may have moved it.
    click(rowOf("F1"));
    QTest::mouseDClick(page->cxgrdbtblvwList->viewport(), Qt::LeftButton, {},
                       page->cxgrdbtblvwList->visualRect(page->fdqry_list_view->index(rowOf("F1"), 0)).center());
    ASSERT_EQ(opened.size(), 2);
    // An add passes an empty key, and the double click below it passes the key of the row it hit.
    EXPECT_EQ(opened[0], qMakePair(0, QString()));
    EXPECT_EQ(opened[1], qMakePair(1, QStringLiteral("F1")));
}

} // namespace
