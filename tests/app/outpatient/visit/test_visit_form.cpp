// The visit form: the save's checks in their order, the 24-hour rule, a
// second save, failed saves, the read-only decision, the questions at
// closing, the revoke request, the reload when the identity number is left.
#include "VisitForm.h"

#include "HealthCheckup.h"
#include "MedicalHistory.h"
#include "PlatformSim.h"
#include "SignsHistory.h"
#include "uRunConfigEntity.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>

using namespace visitformtest;

namespace {

// Adds one helper to the shared fixture: it moves a registration into the past directly in the
// database, so the age limit on saving can be tested without waiting.
class VisitForm : public VisitFormTest {
protected:
    // Sets the registration's create time hours and minutes before now (local time).
    void registeredAgo(const QString& no, int hours, int minutes)
    {
        // Both parts are turned into seconds and subtracted from the local clock, so 24 hours 59
        // minutes goes back 24*3600 + 59*60 = 89940 seconds.
        const QDateTime t = QDateTime::currentDateTime().addSecs(-(hours * 3600 + minutes * 60));
        adminExec(QStringLiteral("UPDATE temp_clinic_reg SET create_time = '%1' WHERE outpatient_no = '%2'")
                      .arg(t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), no));
    }
};

// Each row takes a fresh, complete form, breaks it and expects the save to be refused with one
// message and the focus on the broken field. The last part is the counter-check: a form that
// passes is saved and draws its numbers.
TEST_F(VisitForm, SaveChecksInTheirOrder)
{
    using Setup = std::function<QWidget*(TfrmOutpatients&)>;   // breaks the form, returns the field to be focused
    // message and icon describe the expected message box. cleared marks a check that also empties
    // the rejected field, which the table expects for the stature and not for the age or the
    // nation.
    const struct {
        const char* name;
        Setup setup;
        const char* message;
        int icon;
        bool cleared;
    } cases[] = {
        {"bad check digit", [](TfrmOutpatients& f) { f.pnl_patient->edt_id_number->setText("110101199003071234"); return f.pnl_patient->edt_id_number; },
         "身份证号码无效！", 0, false},
        {"no name", [](TfrmOutpatients& f) { f.pnl_patient->edt_name->clear(); return f.pnl_patient->edt_name; },
         "请输入姓名！", 3, false},
        {"age of four digits", [](TfrmOutpatients& f) { f.pnl_patient->edt_age->setText("1000"); return f.pnl_patient->edt_age; },
         "年龄不正确，请重新输入！", 0, false},
        {"stature 301", [](TfrmOutpatients& f) { f.pnl_patient->edt_stature->setText("301"); return f.pnl_patient->edt_stature; },
         "身高不正确，请重新输入！", 0, true},
        {"unknown nation", [](TfrmOutpatients& f) { f.pnl_patient->edt_nation->setText("火星族"); return f.pnl_patient->edt_nation; },
         "民族不正确，请重新输入！", 0, false},
        {"no phone", [](TfrmOutpatients& f) { f.pnl_patient->edt_home_phone->clear(); return f.pnl_patient->edt_home_phone; },
         "请输入手机号码！", 3, false},
        {"no complaint", [](TfrmOutpatients& f) { f.mmo_complain_encry->clear(); return f.mmo_complain_encry; },
         "请输入主诉！", 3, false},
        {"no complaint before no diagnosis", [](TfrmOutpatients& f) {
             // Two faults at once: because the message is about the complaint, the complaint must
             // be checked before the diagnosis. The single-fault rows cannot show this order.
             f.mmo_complain_encry->clear();
             f.mmo_diagnose_encry->clear();
             return f.mmo_complain_encry; },
         "请输入主诉！", 3, false},
        {"no diagnosis", [](TfrmOutpatients& f) { f.mmo_diagnose_encry->clear(); return f.mmo_diagnose_encry; },
         "主要诊断或中医诊断不能为空！", 3, false},
    };
    for (const auto& c : cases) {
        auto f = filledVisit();
        // The setup returns a pointer into the form, so it stays valid just as long as f does,
        // which is to the end of this pass.
        QWidget* field = c.setup(*f);
        // The script keeps the messages of earlier rows, so the row is judged by the difference.
        // Exactly one more message also shows that the checks stop at the first fault.
        const int before = int(script->Messages.size());
        EXPECT_FALSE(f->btn_SaveCaseHistoryClick()) << c.name;
        ASSERT_EQ(int(script->Messages.size()), before + 1) << c.name;
        EXPECT_EQ(lastMessage(), QString::fromUtf8(c.message)) << c.name;
        EXPECT_EQ(lastIcon(), c.icon) << c.name;
        // focusWidget gives the child that last received setFocus within this form, so the check
        // does not depend on the window being active on the desktop.
        EXPECT_EQ(f->focusWidget(), field) << c.name;
        if (c.cleared) {
            // The text is read as a Qt property because the field is known here just as a QWidget.
            // Set cleared only for widgets that have a text property: a missing one yields an
            // invalid QVariant, whose empty string would pass unnoticed.
            EXPECT_TRUE(field->property("text").toString().isEmpty()) << c.name;
        }
        EXPECT_TRUE(f->OutpatientNo.isEmpty()) << c.name << ": no number drawn before the checks pass";
    }
    // Counted after all refused rows together, so a single write by any of them would show up
    // here.
    EXPECT_EQ(count("temp_clinic_case_history"), 0);
    EXPECT_EQ(count("tb_data_sync"), 0);

    // A Chinese-medicine diagnosis alone is enough; the save keeps the form open.
    auto f = filledVisit();
    f->mmo_diagnose_encry->clear();
    f->mmo_tcm_diagnosis->setPlainText(QStringLiteral("风寒感冒"));
    save(*f);
    EXPECT_TRUE(f->isVisible());
    // The outpatient and patient numbers are made by the save itself. The number field must show
    // the same value as the member, since other code reads either of them.
    EXPECT_TRUE(f->OutpatientNo.startsWith(QStringLiteral("MZ")));
    EXPECT_EQ(f->edt_OutpatientNo->text(), f->OutpatientNo);
    EXPECT_TRUE(f->PatientId.startsWith(QStringLiteral("BR")));
    // The button has to be usable again after a successful save, because the same form may be
    // saved repeatedly.
    EXPECT_TRUE(f->btn_SaveCaseHistory->isEnabled());
    EXPECT_EQ(stored("temp_clinic_case_history", "tcm_diagnosis", "outpatient_no", f->OutpatientNo),
              QStringLiteral("风寒感冒"));
}

// An empty identity number is replaced during the save by ten digits, and the field and the stored
// row must hold the same ones. The age is typed in because there is no number to derive it from.
TEST_F(VisitForm, WithoutAnIdNumberTenDigitsAndNoRevoke)
{
    auto f = filledVisit(QString());
    f->pnl_patient->edt_age->setText("45");
    save(*f);
    const QString id = f->pnl_patient->edt_id_number->text();
    // Ten is a length for which closing sends no revoke request, as the ten-character row of the
    // revoke test shows. Another length would have to be checked against that rule.
    EXPECT_EQ(id.size(), 10);
    EXPECT_TRUE(std::all_of(id.begin(), id.end(), [](QChar c) { return c.isDigit(); }));
    EXPECT_EQ(stored("temp_clinic_basic_info", "id_number", "outpatient_no", f->OutpatientNo), id);
    EXPECT_EQ(stored("temp_clinic_basic_info", "age", "outpatient_no", f->OutpatientNo), QStringLiteral("45"));
}

// Saves an already registered visit at different ages and checks the message, the case history row
// and the state of the registration together.
TEST_F(VisitForm, TwentyFourHoursAfterTheRegistration)
{
    // The limit lies between 24:59 and 25:00, which fits counting whole hours: 24:59 counts as 24
    // and is accepted, 25:00 counts as 25 and is refused. The 24:59 row leaves less than a minute
    // for opening and saving before it would turn into 25:00.
    const struct {
        int hours, minutes;
        bool saves;
    } cases[] = {{0, 0, true}, {24, 59, true}, {25, 0, false}, {30, 0, false}};
    for (const auto& c : cases) {
        // Every row has its own registration, so a case history stored by an accepted row cannot
        // be mistaken for one written by a refused row.
        const TRegVisitIds ids = registered();
        registeredAgo(ids.FOutpatientNo, c.hours, c.minutes);
        auto f = opened(ids);
        f->mmo_complain_encry->setPlainText(QStringLiteral("头痛"));
        // The choice is prepared before the double-click handler runs, because the handler asks
        // for the diagnosis while it is running.
        chooseIcd(QStringLiteral("胃炎"));
        f->mmo_diagnose_encryDblClick();
        EXPECT_EQ(f->btn_SaveCaseHistoryClick(), c.saves) << c.hours << ":" << c.minutes;
        EXPECT_EQ(lastMessage(), c.saves ? QStringLiteral("保存病历数据成功！")
                                         : QStringLiteral("当前就诊超过24小时，不能修改病历！"));
        EXPECT_EQ(stored("temp_clinic_case_history", "complain_encry", "outpatient_no", ids.FOutpatientNo),
                  c.saves ? QStringLiteral("头痛") : QStringLiteral("<none>"));
        // An accepted save leaves the registration in state 1, while a refused one leaves it in
        // state 2.
        EXPECT_EQ(reg("clinic_state", ids.FOutpatientNo), c.saves ? QStringLiteral("1") : QStringLiteral("2"));
    }
}

// The identifiers are kept from the first save and compared after the second, which must reuse
// them instead of drawing new ones.
TEST_F(VisitForm, ASecondSaveUpdatesTheSameRows)
{
    auto f = filledVisit();
    save(*f);
    const QString no = f->OutpatientNo, patient = f->PatientId, basic = f->BasicInfoId;
    const QString caseNo = stored("temp_clinic_case_history", "case_history_no", "outpatient_no", no);
    f->mmo_allergic_history->setPlainText(QStringLiteral("青霉素"));
    f->pnl_patient->edt_weight->setText("70");
    save(*f);
    EXPECT_EQ(f->OutpatientNo, no);
    EXPECT_EQ(f->PatientId, patient);
    EXPECT_EQ(f->BasicInfoId, basic);
    // One row per table after two saves. For the diagnoses this means that the second save must
    // not append the same diagnosis again.
    for (const char* t : {"temp_clinic_basic_info", "temp_clinic_reg", "temp_clinic_case_history",
                          "temp_clinic_case_history_diagnose"})
        EXPECT_EQ(count(QString::fromLatin1(t)), 1) << t;
    EXPECT_EQ(stored("temp_clinic_case_history", "case_history_no", "outpatient_no", no), caseNo);
    EXPECT_EQ(stored("temp_clinic_case_history", "allergic_history", "outpatient_no", no), QStringLiteral("青霉素"));
    EXPECT_EQ(stored("temp_clinic_case_history", "up_operator_id", "outpatient_no", no), QStringLiteral("doc1"));
    EXPECT_EQ(stored("temp_clinic_basic_info", "weight", "basic_info_id", basic), QStringLiteral("70"));
}

// The database is made to fail at two different points with triggers, and the same form is used
// throughout, so each step also proves that the previous failure left the form usable.
TEST_F(VisitForm, AFailedSaveKeepsTheFormAndItsEdits)
{
    // No outpatient number can be drawn: nothing is written.
    GetSerialNo(QStringLiteral("MZ"));
    // The trigger refuses the update that draws the next MZ number. It fires only for an existing
    // row, which is why a number is drawn once before it is created. SQLSTATE 45000 is the general
    // code for an error raised by user code.
    adminExec("CREATE TRIGGER trg_nonum BEFORE UPDATE ON tb_sys_param FOR EACH ROW "
              "BEGIN IF NEW.param_code = 'MZ' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF; END");
    auto f = filledVisit();
    EXPECT_FALSE(f->btn_SaveCaseHistoryClick());
    EXPECT_EQ(lastMessage(), QStringLiteral("保存病历数据失败！"));
    EXPECT_TRUE(f->OutpatientNo.isEmpty());
    EXPECT_TRUE(f->edt_OutpatientNo->text().isEmpty());
    // This trigger has to go before the next attempt. Otherwise the save would fail again at the
    // number and never reach the case history.
    adminExec("DROP TRIGGER trg_nonum");

    // The case history cannot be written: no patient row, no registration either.
    adminExec("CREATE TRIGGER trg_fail BEFORE INSERT ON temp_clinic_case_history FOR EACH ROW "
              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
    EXPECT_FALSE(f->btn_SaveCaseHistoryClick());
    EXPECT_EQ(lastMessage(), QStringLiteral("保存病历数据失败！"));
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(f->btn_SaveCaseHistory->isEnabled());
    EXPECT_EQ(f->mmo_complain_encry->toPlainText(), QStringLiteral("咳嗽三天"));
    // Counts cannot be negative, so a sum of 0 means that each of the three tables is empty. A
    // patient or registration row left behind by the failed insert would make it 1 or more.
    EXPECT_EQ(count("temp_clinic_basic_info") + count("temp_clinic_reg") + count("temp_clinic_case_history"), 0);
    adminExec("DROP TRIGGER trg_fail");

    // Once the database takes it, the same form saves one visit.
    save(*f);
    // Exactly one row after two failed attempts and one good one: the failures neither left rows
    // behind nor caused a duplicate.
    EXPECT_EQ(count("temp_clinic_basic_info"), 1);
    EXPECT_EQ(count("temp_clinic_reg"), 1);
}

// A visit opens read-only when the head's account looks at a visit of another, non-empty operator
// and is not the registration's doctor either. Each row after the first changes a part of that
// condition, and each of them must then be editable.
TEST_F(VisitForm, ReadOnlyDecision)
{
    // One registration serves all rows, because they open the form and look at it without saving.
    const TRegVisitIds ids = registered();
    const struct {
        const char* name;
        const char* login;
        const char* operatorCode;
        const char* regDoctor;
        // Logging and locking are separate results: in the second row the head does look at
        // another account's visit, so the line is logged, but the doctor's name matches without
        // regard to letter case and the form stays editable.
        bool headOfAnother;   // the head looks at another account's visit (logged)
        bool readOnly;
    } cases[] = {
        {"head opens a sub-account's visit", "boss", "doc1", "zhang", true, true},
        {"head is the registration's doctor (other letter case)", "boss", "doc1", "BOSS", true, false},
        {"head opens his own visit", "boss", "boss", "zhang", false, false},
        {"visit without its registrar", "boss", "", "zhang", false, false},
        {"another user", "doc1", "zhang", "zhang", false, false},
    };
    for (const auto& c : cases) {
        // The login must be set before the form is opened, because the mode is decided while
        // opening.
        RunConfig.NowDoctor_loginName = QString::fromLatin1(c.login);
        // Emptied for each row so that the expected counts of 1 and 0 refer to this opening alone.
        log->clear();
        auto f = opened(ids, kIdMale, QString::fromLatin1(c.operatorCode), QString::fromLatin1(c.regDoctor));
        EXPECT_EQ(f->is_LegalShowMode, c.readOnly) << c.name;
        EXPECT_EQ(log->count(QStringLiteral("机构负责人账号=boss,当前账号=") + QString::fromLatin1(c.login)), 1) << c.name;
        EXPECT_EQ(log->count(QStringLiteral("当前为机构负责人查看子账号订单")), c.headOfAnother ? 1 : 0) << c.name;
        // A sample across the form: patient header, contacts, case history and action buttons. All
        // follow the mode, while the two ways out checked below stay enabled in both modes.
        for (QWidget* w : std::initializer_list<QWidget*>{f->pnl_patient->edt_name, f->pnl_patient->rbtn_w,
                                                          f->pnl_patient->dtp_birthday, f->edt_contacts,
                                                          f->mmo_complain_encry, f->btn_add2,
                                                          f->btn_SaveCaseHistory, f->btn_saveTemplate})
            EXPECT_EQ(w->isEnabled(), !c.readOnly) << c.name << " " << w->objectName().toStdString();
        EXPECT_TRUE(f->btn_exit->isEnabled()) << c.name;
        EXPECT_TRUE(f->btn_close->isEnabled()) << c.name;
        EXPECT_EQ(f->mmo_complain_encry->toPlainText(), QString()) << "a registration has no case history yet";
    }
    // A visit opened read-only closes without a question (its header differs
    // from the row: the empty native place was filled from the number's region).
    RunConfig.NowDoctor_loginName = QStringLiteral("boss");
    // The default operator and doctor make this a read-only opening for the head, as in the first
    // row of the table.
    auto f = opened(ids);
    const int before = int(script->Messages.size());
    f->btn_exit->click();
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(int(script->Messages.size()), before);
}

TEST_F(VisitForm, TheHealthPagesAreMadeOnceAndReadTheReadOnlyMode)
{
    const TRegVisitIds ids = registered();
    for (const bool readOnly : {true, false}) {
        // With the default operator of opened, the head's login gives the read-only form and doc1
        // the editable one. The assertion after opening guards this, since every later expectation
        // depends on it.
        RunConfig.NowDoctor_loginName = QString::fromLatin1(readOnly ? "boss" : "doc1");
        auto f = opened(ids);
        ASSERT_EQ(f->is_LegalShowMode, readOnly);
        const int before = int(script->Messages.size());
        // Pages 5 to 7 are visited one after the other, because showing a tab is what creates its
        // health page.
        f->pgc->setCurrentIndex(5);
        f->pgc->setCurrentIndex(6);
        f->pgc->setCurrentIndex(7);
        auto* signs = f->pgc->widget(5)->findChild<TfamSignsHistory*>("tSignsHistory");
        auto* checkup = f->pgc->widget(6)->findChild<TfamHealthCheckup*>("tHealthCheckup");
        auto* history = f->pgc->widget(7)->findChild<TfamMedicalHistory*>("tMedicalHistory");
        // Stops the test here if a page was not created, as the pointers are dereferenced from the
        // next line on.
        ASSERT_TRUE(signs && checkup && history);
        for (THealthPageBase* p : std::initializer_list<THealthPageBase*>{signs, checkup, history}) {
            EXPECT_EQ(p->IdNum, kIdMale);
            EXPECT_EQ(p->Tag, 0);
            EXPECT_EQ(p->ParentWndForm, f.get());
            EXPECT_FALSE(p->isHidden());
        }
        EXPECT_EQ(signs->sclblAuthStatus->text(), "状态：未授权");
        // Read-only: the lists neither query nor poll. Otherwise each queries
        // at once (offline here: refused with the message).
        EXPECT_EQ(checkup->btn_find->isEnabled(), !readOnly);
        EXPECT_EQ(history->btn_onlineEMR->isEnabled(), !readOnly);
        EXPECT_EQ(checkup->tmr_poll->isActive(), !readOnly);
        // Two messages in the editable mode, one each from the checkup and the history list being
        // refused offline. The signs page adds none.
        EXPECT_EQ(int(script->Messages.size()) - before, readOnly ? 0 : 2);
        // Shown again: the same page, untouched.
        f->pnl_patient->edt_id_number->setText(kIdFemale);
        // Leaving the tab and coming back runs the page change again. The page must neither be
        // doubled nor take the number just typed: it keeps the one it was created with, so kIdMale
        // is still expected.
        f->pgc->setCurrentIndex(0);
        f->pgc->setCurrentIndex(6);
        EXPECT_EQ(f->pgc->widget(6)->findChildren<TfamHealthCheckup*>().size(), 1);
        EXPECT_EQ(checkup->IdNum, kIdMale);
    }
}

// Each block saves a visit, changes one part of it and closes. Which question appears depends on
// the part changed, and whether the form closes depends on the answer and on the success of the
// save.
TEST_F(VisitForm, QuestionsAtClosing)
{
    const QString caseQuestion = QStringLiteral("就诊数据已修改，是否保存修改后的数据？");
    const QString patientQuestion = QStringLiteral("病人基本信息已修改，是否保存修改后的数据？");
    // Returns a form equal to its stored rows. The messages of that save are removed, so the lists
    // compared below hold only what the closing itself produced.
    auto savedVisit = [&] {
        auto f = filledVisit();
        f->pnl_patient->edt_weight->setText("60");
        save(*f);
        script->Messages.clear();
        return f;
    };

    // Nothing changed: no question.
    {
        auto f = savedVisit();
        f->btn_close->click();
        EXPECT_FALSE(f->isVisible());
        EXPECT_TRUE(script->Messages.isEmpty());
    }
    // Only the allergy history changed: the case-history question; 否 closes without saving.
    {
        auto f = savedVisit();
        f->mmo_allergic_history->setPlainText(QStringLiteral("青霉素"));
        // The answer must be in place before the click, because the question is asked and answered
        // inside it.
        script->Answer(mrNo);
        f->btn_exit->click();
        EXPECT_FALSE(f->isVisible());
        ASSERT_EQ(script->MessageTexts(), QStringList{caseQuestion});
        EXPECT_EQ(script->Messages.first().Buttons, 2);
        EXPECT_EQ(script->Messages.first().Icon, 2);
        EXPECT_EQ(stored("temp_clinic_case_history", "allergic_history", "outpatient_no", f->OutpatientNo), QString());
    }
    // The header changed: the patient question; 是 saves and closes.
    {
        auto f = savedVisit();
        f->pnl_patient->edt_weight->setText("65");
        script->Answer(mrYes);
        // Closing through the window itself must ask the same way as the two buttons do.
        f->close();
        EXPECT_FALSE(f->isVisible());
        EXPECT_EQ(script->MessageTexts(), (QStringList{patientQuestion, QStringLiteral("保存病历数据成功！")}));
        EXPECT_EQ(stored("temp_clinic_basic_info", "weight", "basic_info_id", f->BasicInfoId), QStringLiteral("65"));
    }
    // 是 while the complaint is empty: refused, and the form stays open with its edits.
    {
        auto f = savedVisit();
        f->mmo_complain_encry->clear();
        f->mmo_allergic_history->setPlainText(QStringLiteral("青霉素"));
        script->Answer(mrYes);
        f->btn_exit->click();
        EXPECT_TRUE(f->isVisible());
        // The order matters: first the question, then the refusal by the save's own check.
        // Answering yes does not bypass the checks.
        EXPECT_EQ(script->MessageTexts(), (QStringList{caseQuestion, QStringLiteral("请输入主诉！")}));
        EXPECT_EQ(f->mmo_allergic_history->toPlainText(), QStringLiteral("青霉素"));
        EXPECT_EQ(stored("temp_clinic_case_history", "complain_encry", "outpatient_no", f->OutpatientNo),
                  QStringLiteral("咳嗽三天"));
        // The doctor fills it in and closes again: saved and closed.
        f->mmo_complain_encry->setPlainText(QStringLiteral("咳嗽一周"));
        script->Answer(mrYes);
        f->btn_exit->click();
        EXPECT_FALSE(f->isVisible());
        EXPECT_EQ(stored("temp_clinic_case_history", "complain_encry", "outpatient_no", f->OutpatientNo),
                  QStringLiteral("咳嗽一周"));
    }
    // 是 and a failing database: the form stays open.
    {
        auto f = savedVisit();
        f->mmo_allergic_history->setPlainText(QStringLiteral("花粉"));
        // The trigger is on UPDATE because the visit already has its case history row from the
        // first save; a trigger on INSERT would not fire here.
        adminExec("CREATE TRIGGER trg_fail BEFORE UPDATE ON temp_clinic_case_history FOR EACH ROW "
                  "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
        script->Answer(mrYes);
        f->btn_exit->click();
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(script->MessageTexts(), (QStringList{caseQuestion, QStringLiteral("保存病历数据失败！")}));
        // Removed before the second closing, which is answered with no and therefore ends without
        // a save.
        adminExec("DROP TRIGGER trg_fail");
        script->Answer(mrNo);
        f->btn_exit->click();
        EXPECT_FALSE(f->isVisible());
    }
}

// Closes an otherwise empty form with different numbers and run modes, and looks at what reached
// the simulator.
TEST_F(VisitForm, RevokeRequestOnlyOnlineAndForAnIdentityNumber)
{
    TPlatformSim s;   // a simulator of its own: its requests are this test's alone
    QString error;
    ASSERT_TRUE(s.start({}, &error)) << error.toStdString();
    RunConfig.Platform_server = s.url();
    RunConfig.DoctorIdNumber = QStringLiteral("D&1=2+3");   // every character stays part of the value
    const QString path = QStringLiteral("/visitsRecordAuth/deleteByDidAndPid");
    // Both conditions are needed: mode 1 with 10 or 16 characters sends nothing, and neither does
    // mode 2 with a full identity number. The 16-character row shows that being longer than 15 is
    // not enough.
    const struct {
        QString id;
        int runMode;
        bool sent;
    } cases[] = {{kIdMale, 1, true}, {kId15Female, 1, true}, {QStringLiteral("1101011990"), 1, false},
                 {QStringLiteral("1101011990030712"), 1, false}, {kIdMale, 2, false}};
    for (const auto& c : cases) {
        // Requests pile up in the simulator, so they are cleared for each row and the count can be
        // exactly 0 or 1.
        ASSERT_TRUE(s.clearRequests());
        RunConfig.RunMode = c.runMode;
        auto f = std::make_unique<TfrmOutpatients>();
        f->show();
        f->pnl_patient->edt_id_number->setText(c.id);
        f->btn_close->click();
        EXPECT_FALSE(f->isVisible());
        const QJsonArray requests = s.requests(path);
        ASSERT_EQ(requests.size(), c.sent ? 1 : 0) << c.id.toStdString() << " mode " << c.runMode;
        if (!c.sent) continue;
        const QJsonObject r = requests.first().toObject();
        EXPECT_EQ(r.value("method").toString(), QStringLiteral("POST"));
        const QUrlQuery query(r.value("rawQuery").toString());
        EXPECT_EQ(query.queryItemValue(QStringLiteral("patientIdNumber"), QUrl::FullyDecoded), c.id);
        EXPECT_EQ(query.queryItemValue(QStringLiteral("doctorIdNumber"), QUrl::FullyDecoded), QStringLiteral("D&1=2+3"));
        // The raw text is checked as well, because QUrlQuery does not turn a plus sign into a
        // space: an unencoded + would pass the decoded comparison but be read as a space by many
        // servers. Encoded, & becomes %26, = becomes %3D and + becomes %2B.
        EXPECT_TRUE(r.value("rawQuery").toString().contains(QStringLiteral("doctorIdNumber=D%261%3D2%2B3")))
            << r.value("rawQuery").toString().toStdString();
        EXPECT_TRUE(r.value("body").toString().isEmpty());
    }
    // The last row happens to end in mode 2 already; setting it here keeps the end state
    // independent of the order of the table.
    RunConfig.RunMode = 2;
}

// Saves a visit, opens it in a second form, edits it there and leaves the identity number, after
// which the stored texts must be back in place of the unsaved edits.
TEST_F(VisitForm, LeavingTheIdNumberReloadsTheStoredVisit)
{
    auto first = filledVisit();
    first->mmo_hpc_encry->setPlainText(QStringLiteral("三天前受凉"));
    save(*first);
    TRegVisitIds ids{first->OutpatientNo, first->PatientId, first->BasicInfoId, 1};
    // The first form is gone before the second opens, so what the second shows can only come from
    // the stored visit. The identifiers were copied into ids beforehand.
    first.reset();

    auto f = opened(ids);
    EXPECT_EQ(f->pnl_patient->edt_name->text(), QStringLiteral("病人甲"));
    EXPECT_EQ(f->edt_contacts->text(), QStringLiteral("家属乙"));
    EXPECT_EQ(f->mmo_complain_encry->toPlainText(), QStringLiteral("咳嗽三天"));
    EXPECT_EQ(f->mmo_hpc_encry->toPlainText(), QStringLiteral("三天前受凉"));
    f->mmo_complain_encry->setPlainText(QStringLiteral("改过的"));
    f->mmo_hpc_encry->clear();
    // The handler is called directly, so the test does not rely on real focus changes.
    f->pnl_patient->edt_id_numberExit();
    EXPECT_EQ(f->mmo_complain_encry->toPlainText(), QStringLiteral("咳嗽三天"));
    EXPECT_EQ(f->mmo_hpc_encry->toPlainText(), QStringLiteral("三天前受凉"));
}

// The treatment plan has to survive loading, closing and saving again, even though the doctor does
// not see it.
TEST_F(VisitForm, AReopenedVisitKeepsItsHiddenPlan)
{
    auto first = filledVisit();
    first->mmo_treatment_plan_encry->setPlainText(QStringLiteral("多饮水，休息"));   // as a template sets it
    first->pnl_patient->edt_id_numberExit();   // the doctor left the field: birth date and age from the number
    // Filled in before saving because opening a visit fills an empty native place from the
    // number's region. The header would then differ from its row and closing would ask a question,
    // spoiling the check below.
    first->pnl_patient->edt_native_place->setText(QStringLiteral("北京市东城区"));
    save(*first);
    const TRegVisitIds ids{first->OutpatientNo, first->PatientId, first->BasicInfoId, 1};
    first.reset();

    auto f = opened(ids);
    EXPECT_EQ(f->mmo_treatment_plan_encry->toPlainText(), QStringLiteral("多饮水，休息"));
    script->Messages.clear();
    f->btn_exit->click();
    EXPECT_FALSE(f->isVisible());
    // No question means that the form loaded everything it compares, the plan included.
    EXPECT_TRUE(script->Messages.isEmpty()) << script->MessageTexts().join(u'|').toStdString();
    // A save of the reopened visit keeps the plan.
    auto g = opened(ids);
    // Changes a different field, so the save rewrites the case history while the plan must be
    // carried along unchanged.
    g->mmo_allergic_history->setPlainText(QStringLiteral("花粉"));
    save(*g);
    EXPECT_EQ(stored("temp_clinic_case_history", "treatment_plan_encry", "outpatient_no", ids.FOutpatientNo),
              QStringLiteral("多饮水，休息"));
}

// Tests the check made before prescriptions and charging: it returns whether the visit is ready
// and puts the reason into msg.
TEST_F(VisitForm, ReadinessForPrescriptionsAndCharging)
{
    auto f = filledVisit();
    QString msg;
    // Not saved yet.
    EXPECT_FALSE(TOutpatientsController::NotOrYes(f.get(), msg));
    EXPECT_EQ(msg, QStringLiteral("请先填写并保存病历！"));
    save(*f);
    EXPECT_TRUE(TOutpatientsController::NotOrYes(f.get(), msg));
    // msg still held the reason of the refusal above, so this shows that a successful check
    // empties it.
    EXPECT_TRUE(msg.isEmpty());

    using Setup = std::function<void(TfrmOutpatients&)>;
    const struct {
        const char* name;
        Setup setup;
        const char* message;
    } cases[] = {
        {"no identity number", [](TfrmOutpatients& f) { f.pnl_patient->edt_id_number->clear(); f.pnl_patient->edt_name->clear(); },
         "请先填写病人基本信息！"},
        {"bad identity number before no name", [](TfrmOutpatients& f) {
             // Two faults at once, to fix the order: the identity number is judged before the
             // name.
             f.pnl_patient->edt_id_number->setText("110101199003071234");
             f.pnl_patient->edt_name->clear(); },
         "身份证号码无效！"},
        {"16 characters skip the identity check", [](TfrmOutpatients& f) {
             // The number is not rejected at 16 characters, so the check moves on and reports the
             // missing name instead.
             f.pnl_patient->edt_id_number->setText("1101011990030712");
             f.pnl_patient->edt_name->clear(); },
         "请输入姓名！"},
        {"no phone", [](TfrmOutpatients& f) { f.pnl_patient->edt_home_phone->clear(); }, "请输入手机号码！"},
        {"no telephone number", [](TfrmOutpatients& f) { f.pnl_patient->edt_home_phone->setText("12"); },
         "手机号码不正确，请重新输入！"},
        {"no complaint", [](TfrmOutpatients& f) { f.mmo_complain_encry->clear(); }, "请先填写并保存病历！"},
        {"no diagnosis", [](TfrmOutpatients& f) { f.mmo_diagnose_encry->clear(); }, "请先填写并保存病历！"},
        {"another patient number", [](TfrmOutpatients& f) { f.PatientId = QStringLiteral("BR-other"); },
         "请先填写并保存病历！"},
    };
    // Each row builds a form by hand around the identifiers of the visit saved above, without
    // saving it. In the last row a different patient number is enough to be treated as not saved.
    for (const auto& c : cases) {
        TfrmOutpatients g;
        g.OutpatientNo = f->OutpatientNo;
        g.PatientId = f->PatientId;
        g.edt_OutpatientNo->setText(f->OutpatientNo);
        g.pnl_patient->edt_id_number->setText(kIdMale);
        g.pnl_patient->edt_name->setText(QStringLiteral("病人甲"));
        g.pnl_patient->edt_home_phone->setText(QStringLiteral("13800000000"));
        g.mmo_complain_encry->setPlainText(QStringLiteral("咳嗽"));
        g.mmo_diagnose_encry->setPlainText(QStringLiteral("胃炎"));
        // The untouched form must be accepted first. Otherwise the refusal below could come from
        // an incomplete setup and not from the fault under test.
        ASSERT_TRUE(TOutpatientsController::NotOrYes(&g, msg)) << c.name << " " << msg.toStdString();
        c.setup(g);
        EXPECT_FALSE(TOutpatientsController::NotOrYes(&g, msg)) << c.name;
        EXPECT_EQ(msg, QString::fromUtf8(c.message)) << c.name;
    }
}

} // namespace

// 收费: nothing to pay opens no window; otherwise the charge window for the
// visit, and the amounts follow the charge.
TEST_F(VisitForm, ChargingOpensTheChargeWindowForTheVisit)
{
    auto f = filledVisit();
    save(*f);
    f->btn_clinic_costClick();
    EXPECT_EQ(lastMessage(), QStringLiteral("当前无待缴费项目！"));
    EXPECT_EQ(script->Messages.last().Caption, QStringLiteral("提示"));
    EXPECT_TRUE(script->Dialogs.isEmpty());

    const QString no = f->OutpatientNo;
    // K1 is unpaid with 30 due and K2 is marked paid with 12.5, so the amount due must be 30.00
    // and not 42.50.
    adminExec(QStringLiteral("INSERT INTO temp_clinic_cost_detail (cost_detail_id, outpatient_no, recipe_no, item_id, "
                             "item_name, item_count, item_unit_price, receivable_money, is_payment, in_select, cost_name, "
                             "institution_id) VALUES ('K1', '%1', '0', 'F1', '血常规', 1, 30, 30, '0', '否', '化验费', 'INST1'), "
                             "('K2', '%1', '0', 'F2', '尿常规', 1, 12.5, 12.5, '1', '否', '化验费', 'INST1')")
                  .arg(no));
    // The rows were inserted past the form, so it has to be told to recalculate its amounts.
    f->UpdatePaymentAmount();
    EXPECT_EQ(f->lbl_payment->text(), QStringLiteral("30.00"));
    EXPECT_EQ(f->lbl_payment1->text(), QStringLiteral("0.00"));   // K2 was never charged: actual 0

    QString shownNo, shownName;
    // Registered before the click, because the charge window runs inside it. The cast relies on
    // the class name given here matching the dialog that is passed in.
    script->OnDialog(QStringLiteral("Tfrm_clinic_cost"), [&](QDialog* d) {
        auto* w = static_cast<Tfrm_clinic_cost*>(d);
        shownNo = w->outpatient_no;
        shownName = w->edt_name->text();
        EXPECT_EQ(w->LocalFlag(), 1);
        EXPECT_EQ(w->id_number, QString(kIdMale));
        EXPECT_EQ(w->GetDispendDrugSource(), QStringLiteral("TfrmOutpatients"));
        // findText gives -1 when the entry is missing, which would leave the box without a payment
        // method.
        w->cbb_payment->setCurrentIndex(w->cbb_payment->findText(QStringLiteral("现金")));
        w->btn_inClick();
        return d->result();
    });
    f->btn_clinic_costClick();
    // These values also prove that the window was opened: if the callback never ran they would be
    // empty, and the expectations inside it would be skipped silently.
    EXPECT_EQ(shownNo, no);
    EXPECT_EQ(shownName, QStringLiteral("病人甲"));
    EXPECT_EQ(lastMessage(), QStringLiteral("收费完成！"));
    // The 30 moves from due to paid. K2 still adds nothing to the paid amount, hence 30.00 and not
    // 42.50.
    EXPECT_EQ(f->lbl_payment->text(), QStringLiteral("0.00"));
    EXPECT_EQ(f->lbl_payment1->text(), QStringLiteral("30.00"));
    // The global pointer must be null again once the window has closed, so nothing can reach a
    // finished charge window through it.
    EXPECT_EQ(frm_clinic_cost(), nullptr);
    EXPECT_TRUE(f->isVisible());
}
