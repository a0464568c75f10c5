// The server-parameter dialog and the clinic settings page on a fresh
// clinic schema.
#include "CommUiStyle.h"
#include "ReadableText.h"
#include "TestDb.h"
#include "commfun.h"
#include "uAppControl.h"
#include "uGlobalVar.h"
#include "uModalScript.h"
#include "uRunConfigEntity.h"
#include "ufrmClinicConfig.h"
#include "ufrmConfigParam.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Works the parameter dialog and the clinic settings page against a MySQL schema and checks both
// the widgets and the rows they leave behind. SetUp builds the database fixture and swaps the
// program's end and restart actions for hooks that only count or record, so a test can observe
// them and go on. The dialog tests pass through runDialog, whose handler works the dialog while it
// is open and hands back its result. Message boxes are answered from the same script, so an answer
// is queued before the click that raises the question. TearDown puts the earlier hooks back.
class SettingsForms : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_MYSQL();
        db = std::make_unique<testenv::ClinicDataVisit>();
        ASSERT_TRUE(db->ok()) << db->error();
        // Setting a hook returns the one it replaces, which is kept for TearDown. Both lambdas
        // capture this, so they must not stay installed once the fixture is gone.
        previousEnd = SetEndProgramHook([this]() { ++ends; });
        previousRestart = SetRestartProgramHook([this](const QString& who) { restarts << who; });
        QThread::msleep(110);   // clear of the click guard of an earlier test
    }
    void TearDown() override
    {
        SetEndProgramHook(previousEnd);
        SetRestartProgramHook(previousRestart);
        ResetProgramEnd();
    }
    // Passes on the result of ParamExists as a number: the tests expect 0 for a code that is not
    // stored and 1 for one that is.
    int rowsOf(const QString& code)
    {
        return ParamExists(code);
    }
    // Shows the dialog through the modal host, lets `drive` work on it and
    // returns the modal result.
    int runDialog(int tag, std::function<void(TfrmConfigParam*)> drive)
    {
        // The handler refers to the local drive, so it is good only until runDialog returns. Each
        // call therefore registers its own handler before opening the dialog.
        script.OnDialog("TfrmConfigParam", [&](QDialog* d) {
            drive(static_cast<TfrmConfigParam*>(d));
            return d->result();
        });
        return OpenConfigParamDialog(tag);
    }

    // Created in SetUp rather than as a plain member, so that REQUIRE_MYSQL comes before the
    // fixture's constructor.
    std::unique_ptr<testenv::ClinicDataVisit> db;
    TModalScript script;
    int ends = 0;
    QStringList restarts;
    std::function<void()> previousEnd;
    std::function<void(const QString&)> previousRestart;
};

// Compared as a whole, so the run of spaces and the carriage return count too.
const char* const kAnswerText = "参数设置保存成功，重新启动本程序后新设置将生效        \r您现在就重新启动吗？";

// MZ and CF are stored beforehand as 15 and 7, so the save has to leave them alone while it adds
// the other five counters at 0. Platform_Server is stored as well, which shows that a setting,
// unlike a counter, is overwritten in its one row.
TEST_F(SettingsForms, SaveCreatesOnlyMissingCountersAndStoresTheSevenValues)
{
    ASSERT_TRUE(SetParamValue("MZ", "15"));
    ASSERT_TRUE(SetParamValue("CF", "7"));
    ASSERT_TRUE(SetParamValue("Platform_Server", "http://old"));
    script.Answer(mrCancel);   // 否: no restart
    // In the order of TfrmConfigParam::Fields, whose index picks the edit here and the parameter
    // code in the check below. The quotes in the third value show that such text is stored
    // unchanged.
    const QStringList values{"http://p/", "https://rx", "http://emr?a='1'", "im", "mq.local", "61613", "http://sync"};
    bool filled = false;
    const int r = runDialog(0, [&](TfrmConfigParam* dlg) {
        filled = dlg->edt5->text() == "http://old";   // filled on show
        for (int i = 0; i < 7; ++i)
            dlg->findChild<QLineEdit*>(TfrmConfigParam::Fields[i].Edit)->setText(values[i]);
        dlg->btn_save->click();
    });
    EXPECT_TRUE(filled);
    // A save without a restart also leaves mrCancel, so the result alone does not tell a save from
    // a cancel.
    EXPECT_EQ(r, mrCancel);
    EXPECT_EQ(GetParamValue("MZ"), "15");
    EXPECT_EQ(GetParamValue("CF"), "7");
    for (const char* c : {"Zq", "BA", "FP", "SFD", "BR"}) {
        EXPECT_EQ(rowsOf(c), 1) << c;
        EXPECT_EQ(GetParamValue(c), "0") << c;
    }
    EXPECT_EQ(rowsOf("CK"), 0);   // only the seven counters of the dialog
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(GetParamValue(TfrmConfigParam::Fields[i].Code), values[i]) << TfrmConfigParam::Fields[i].Code;
    EXPECT_EQ(rowsOf("Platform_Server"), 1);
    ASSERT_EQ(script.Messages.size(), 1);
    EXPECT_EQ(script.Messages[0].Msg, kAnswerText);
    EXPECT_EQ(script.Messages[0].Caption, "操作提示");
    EXPECT_EQ(script.Messages[0].Buttons, mbYesNo);
    EXPECT_TRUE(restarts.isEmpty());
    EXPECT_EQ(ends, 0);
}

// The restart hook receives the dialog's class name and the end hook stays silent, although with
// tag 1 a cancel would end the program.
TEST_F(SettingsForms, AnsweringYesRestartsTheProgram)
{
    script.Answer(mrYes);
    runDialog(1, [&](TfrmConfigParam* dlg) {
        dlg->edt5->setText("https://platform.example:8443/api");
        dlg->btn_save->click();
        EXPECT_FALSE(dlg->isVisible());
    });
    EXPECT_EQ(restarts, QStringList{"TfrmConfigParam"});
    EXPECT_EQ(ends, 0);
}

TEST_F(SettingsForms, CancelEndsTheProgramOnlyDuringStartUp)
{
    struct {
        int tag;
        const char* button;
        int ends;
    } const cases[] = {{1, "btn_exit", 1}, {1, "btn_close", 1}, {0, "btn_exit", 0}, {0, "btn_close", 0}};
    for (const auto& c : cases) {
        // All four cases share the fixture's counter, so it goes back to zero before each one;
        // c.ends is the count expected for that case.
        ends = 0;
        const int r = runDialog(c.tag, [&](TfrmConfigParam* dlg) {
            dlg->edt5->setText("http://typed");
            // ASSERT_TRUE returns from the lambda only, which is why the lambda must return void.
            ASSERT_TRUE(ClickButton(dlg, c.button));
            EXPECT_FALSE(dlg->isVisible());
        });
        EXPECT_EQ(r, mrCancel);
        EXPECT_EQ(ends, c.ends) << c.tag << c.button;
        EXPECT_EQ(rowsOf("Platform_Server"), 0);   // nothing stored
        EXPECT_EQ(rowsOf("MZ"), 0);
    }
    EXPECT_TRUE(script.Messages.isEmpty());
}

TEST_F(SettingsForms, PortFieldTakesOnlyDigitsAndPoint)
{
    TfrmConfigParam dlg;
    dlg.show();
    // The keys go in one by one: a, the colon, the blank and x are dropped, and 6, 1, 6, 1, 3, the
    // point and 5 remain.
    QTest::keyClicks(dlg.edt11, "61a6:1 3.x5");
    EXPECT_EQ(dlg.edt11->text(), "61613.5");
    // The neighbouring field keeps letters, colon and blank, so the filter belongs to edt11 and
    // not to the whole dialog.
    QTest::keyClicks(dlg.edt10, "host:61613 a");
    EXPECT_EQ(dlg.edt10->text(), "host:61613 a");
    for (const auto& f : TfrmConfigParam::Fields)
        EXPECT_EQ(dlg.findChild<QLineEdit*>(f.Edit)->maxLength(), 320);
}

TEST_F(SettingsForms, APlatformAddressThatIsNotAnHttpAddressIsRefusedInTheDialog)
{
    // Covers a missing scheme, an empty and a blank field, other schemes, a missing host and a
    // blank inside the host.
    const char* const refused[] = {"not a url ' OR 1=1", "", "   ", "platform.example.com", "ftp://host/x",
                                   "http://", "https:///path", "http://a b/", "file:///etc/passwd",
                                   "javascript:alert(1)"};
    for (const char* typed : refused) {
        QThread::msleep(110);
        // Filled while the dialog is open and checked after it has closed, when the visibility of
        // the dialog and its label could no longer be read.
        bool open = false;
        QString shown;
        double contrast = 0;
        runDialog(0, [&](TfrmConfigParam* dlg) {
            dlg->edt5->setText(QString::fromUtf8(typed));
            // An acceptable value in another field: the refusal has to keep this one out of the
            // table as well.
            dlg->edt10->setText("mq.local");
            dlg->btn_save->click();
            open = dlg->isVisible();
            // A hidden label gives an empty text, which then fails the comparison with the
            // expected message.
            shown = dlg->lbl_info->isVisible() ? dlg->lbl_info->text() : QString();
            contrast = LabelContrast(dlg->lbl_info);
            EXPECT_TRUE(dlg->edt5->hasFocus()) << typed;
            // Typing in the field takes the message away.
            QTest::keyClick(dlg->edt5, Qt::Key_X);
            EXPECT_FALSE(dlg->lbl_info->isVisible()) << typed;
            // The refused save left the dialog open, so it is closed here before the handler reads
            // its result.
            dlg->btn_exit->click();
        });
        EXPECT_TRUE(open) << typed;
        EXPECT_EQ(shown, InputErrorHtml("平台服务URL不正确，请输入以http://或https://开头并带有主机名的地址！")) << typed;
        EXPECT_GE(contrast, 4.5) << typed;
        EXPECT_EQ(rowsOf("Platform_Server"), 0) << typed;   // nothing stored
        EXPECT_EQ(rowsOf("MQ_HostName"), 0) << typed;
    }
    EXPECT_TRUE(script.Messages.isEmpty());   // said in the dialog, not in a box

    const struct {
        const char* typed;
        const char* stored;
    } accepted[] = {{"http://p", "http://p"},
                    {"https://platform.example:8443/api/", "https://platform.example:8443/api/"},
                    {"  HTTP://127.0.0.1:9000 ", "HTTP://127.0.0.1:9000"}};
    for (const auto& c : accepted) {
        QThread::msleep(110);
        // Each accepted save asks about the restart again and needs an answer of its own.
        script.Answer(mrCancel);
        runDialog(0, [&](TfrmConfigParam* dlg) {
            dlg->edt5->setText(QString::fromUtf8(c.typed));
            dlg->btn_save->click();
            EXPECT_FALSE(dlg->isVisible()) << c.typed;
        });
        EXPECT_EQ(GetParamValue("Platform_Server"), c.stored);
    }
}

TEST_F(SettingsForms, AFailedSaveIsNotReportedAsSuccess)
{
    // The address used below passes the dialog's own check, so with the table gone it is the
    // storing that fails.
    ASSERT_TRUE(db->database().runScript("DROP TABLE tb_sys_param"));
    const int r = runDialog(0, [&](TfrmConfigParam* dlg) {
        dlg->edt5->setText("http://p");
        dlg->btn_save->click();
        EXPECT_TRUE(dlg->isVisible());   // stays open: the user can retry or cancel
        dlg->btn_exit->click();
    });
    EXPECT_EQ(r, mrCancel);
    // Exactly one message, the error: the restart question must not follow a failed save.
    ASSERT_EQ(script.Messages.size(), 1);
    EXPECT_EQ(script.Messages[0].Msg, "参数设置保存失败，请检查数据库连接！");
    EXPECT_EQ(script.Messages[0].Icon, miError);
    EXPECT_TRUE(restarts.isEmpty());
}

TEST_F(SettingsForms, ClinicSwitchesAreReadCreatedAndWrittenToTableAndRunConfig)
{
    // Both flags start as true, so the false values seen after show can only come from the page.
    RunConfig.AutoDispendDrug = true;
    RunConfig.TcmRecipeIsOpen = true;
    ASSERT_TRUE(SetParamValue("TcmRecipeIsOpen", ""));   // not "1": off
    TfrmClinicConfig page;
    page.show();   // showing runs init
    EXPECT_EQ(GetParamValue("AutoDispendDrug"), "0");   // missing row created
    EXPECT_EQ(rowsOf("AutoDispendDrug"), 1);
    EXPECT_EQ(GetParamValue("TcmRecipeIsOpen"), "");     // kept until clicked
    EXPECT_TRUE(page.rbtn_Close->isChecked());
    EXPECT_TRUE(page.rbtn_closeTcmRecipe->isChecked());
    EXPECT_FALSE(RunConfig.AutoDispendDrug);
    EXPECT_FALSE(RunConfig.TcmRecipeIsOpen);

    // A click writes the table row and the RunConfig flag at once; there is no separate save. The
    // other switch must stay as it was.
    QTest::mouseClick(page.rbtn_open, Qt::LeftButton);
    EXPECT_EQ(GetParamValue("AutoDispendDrug"), "1");
    EXPECT_TRUE(RunConfig.AutoDispendDrug);
    EXPECT_FALSE(RunConfig.TcmRecipeIsOpen);
    QTest::mouseClick(page.rbtn_openTcmRecipe, Qt::LeftButton);
    EXPECT_EQ(GetParamValue("TcmRecipeIsOpen"), "1");
    EXPECT_TRUE(RunConfig.TcmRecipeIsOpen);
    QTest::mouseClick(page.rbtn_Close, Qt::LeftButton);
    EXPECT_EQ(GetParamValue("AutoDispendDrug"), "0");
    EXPECT_FALSE(RunConfig.AutoDispendDrug);
    EXPECT_EQ(rowsOf("AutoDispendDrug"), 1);

    // Selected again: read back from the table.
    RunConfig.TcmRecipeIsOpen = false;
    // The flag was just set to false while the table holds "1", so init has to take the table's
    // value to make it true again.
    page.init();
    EXPECT_TRUE(page.rbtn_openTcmRecipe->isChecked());
    EXPECT_TRUE(RunConfig.TcmRecipeIsOpen);
    EXPECT_TRUE(page.rbtn_Close->isChecked());
    // RunConfig outlives this test, so the flags are switched off for whatever runs next.
    RunConfig.AutoDispendDrug = false;
    RunConfig.TcmRecipeIsOpen = false;
}

TEST_F(SettingsForms, StartDataOnANewInstallationOpensTheDialogInStartUpMode)
{
    QTemporaryDir dir;
    const testenv::MySql m = testenv::mysql();
    QFile ini(dir.path() + "/Config.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QString("[ConnSet]\nServer=%1\nPort=%2\nDBName=%3\nUserName=%4\nPassWord=%5\n")
                  .arg(m.host, QString::number(m.port), db->name(), m.user, m.password)
                  .toUtf8());
    // Closing writes the buffered text to disk before LoadGlobalVar reads the file.
    ini.close();
    // Remembered before the globals are loaded and put back at the end, after FinalizeGlobalVar
    // has run.
    IDataVisit* previous = DataVisit();
    TGlobalVarOptions options;
    options.programDir = dir.path();
    ASSERT_TRUE(LoadGlobalVar(options));
    // Has to be in place before InitRunConfig, which reaches the dialog through this hook.
    InstallConfigParamDialogHook();
    int tag = -1;
    script.OnDialog("TfrmConfigParam", [&](QDialog* d) {
        tag = static_cast<TfrmConfigParam*>(d)->Tag();
        ClickButton(d, "btn_exit");
        return d->result();
    });
    // Succeeds even though the dialog was cancelled; the wish to end the program shows only in the
    // end hook.
    EXPECT_TRUE(InitRunConfig());
    EXPECT_EQ(script.Dialogs, QStringList{"TfrmConfigParam"});
    EXPECT_EQ(tag, 1);
    EXPECT_EQ(ends, 1);   // 取消 during start-up ends the program
    // Taken out again so that a later InitRunConfig in this process does not open the dialog.
    SetConfigParamDialogHook(nullptr);
    FinalizeGlobalVar();
    SetDataVisit(previous);
}

} // namespace
