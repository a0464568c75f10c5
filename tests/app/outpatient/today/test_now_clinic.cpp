// The doctor's list of today's visits: the day-old move, the list and its
// double click, and the record upload against the simulator.
#include "../visit/VisitForm.h"

#include "PlatformSim.h"
#include "uNowClinicRecordController.h"
#include "ufrmHistoryOutpatients.h"
#include "ufrmNowClinicRecord.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

using namespace visitformtest;

namespace {

// The fixture ages visits by rewriting their registration time and drives the page through show()
// and init(). RunMode 2 is offline and 1 is online; tests often switch between them to separate
// the move of a visit from its upload.
class NowClinic : public VisitFormTest {
protected:
    void SetUp() override
    {
        VisitFormTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so it has
        // to be checked here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        RunConfig.RunMode = 2;
        RunConfig.legal_account = QStringLiteral("boss");
    }
    void TearDown() override
    {
        // A test may end online, and its simulator is a local that is already destroyed by now;
        // going offline first keeps the base teardown from running in online mode.
        RunConfig.RunMode = 2;
        VisitFormTest::TearDown();
    }

    // A registered offline visit `minutes` ago for `doctor`, registered by
    // `op`; its outpatient number.
    QString visit(int minutes, const QString& id = kIdMale, const QString& doctor = QStringLiteral("doc1"),
                  const QString& op = QStringLiteral("doc1"), int state = 2)
    {
        const TRegVisitIds ids = registered(id);
        // The age is taken from the database clock, not from this process. The arg calls must keep
        // the order of the place numbers: minutes is %1, doctor and operator fill %2 and %3
        // together, then come state and number.
        adminExec(QStringLiteral("UPDATE temp_clinic_reg SET reg_time = NOW() - INTERVAL %1 MINUTE, doctor_code = '%2', "
                                 "operator_name = '%3', clinic_state = %4 WHERE outpatient_no = '%5'")
                      .arg(minutes)
                      .arg(doctor, op)
                      .arg(state)
                      .arg(ids.FOutpatientNo));
        return ids.FOutpatientNo;
    }
    int count(const QString& table, const QString& no)
    {
        // A table name can't be a bound parameter, so only the number is bound. A failed query
        // gives -1, which moved() can't mistake for "no rows".
        QSqlQuery q(admin());
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE outpatient_no = ?").arg(table));
        q.addBindValue(no);
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    }
    // A visit counts as moved only when it is in the history table once and gone from the current
    // one; a copy left behind fails the check.
    bool moved(const QString& no) { return count("tb_clinic_reg", no) == 1 && count("temp_clinic_reg", no) == 0; }
    QString uploadFlag(const QString& no) { return stored("tb_clinic_reg", "upload_flag", "outpatient_no", no); }

    static QStringList listed(TfrmNowClinicRecord& page)
    {
        QStringList nos;
        // Column 2 of the list holds the outpatient number, which identifies a row in these tests.
        for (int r = 0; r < page.fdqry_clinic_cost->rowCount(); ++r) nos << page.fdqry_clinic_cost->Text(r, 2);
        return nos;
    }
    // Gives -1 when the visit is not listed.
    static int rowOf(TfrmNowClinicRecord& page, const QString& no) { return int(listed(page).indexOf(no)); }

    // A simulator of this test's own, the program online against it.
    void online(TPlatformSim& s)
    {
        QString error;
        // A failed assertion leaves only this helper, so the calling test would carry on with the
        // run mode it had.
        ASSERT_TRUE(s.start({}, &error)) << error.toStdString();
        RunConfig.Platform_server = s.url();
        RunConfig.RunMode = 1;
    }
};

TEST_F(NowClinic, EachInitMovesTheNewestDayOldVisit)
{
    // Four visits are older than 24 hours and one is an hour short of it. They are created oldest
    // first, so the move can't simply be following the order of creation.
    const QString v30 = visit(30 * 60), v28 = visit(28 * 60), v26 = visit(26 * 60), v25 = visit(25 * 60);
    const QString v23 = visit(23 * 60);
    TfrmNowClinicRecord page;
    page.show(); // the first init
    EXPECT_TRUE(moved(v25));
    EXPECT_FALSE(moved(v26));
    // Entry i is the set moved after init number i, counting from 0. Entry 0 belongs to show() and
    // is checked above, so the loop starts at 1: it moves the visit of 26 hours, then 28, then 30.
    const QStringList order[] = {{v25}, {v25, v26}, {v25, v26, v28}, {v25, v26, v28, v30}};
    for (int i = 1; i < 4; ++i) {
        page.init();
        // Both directions are checked: the visits due have moved and the rest have not, so an init
        // that moved two at once would fail.
        for (const QString& no : {v25, v26, v28, v30}) EXPECT_EQ(moved(no), order[i].contains(no)) << i << no.toStdString();
    }
    page.init(); // nothing day-old is left
    EXPECT_FALSE(moved(v23));
    // The visit of 23 hours stays listed even when it was registered on yesterday's date.
    EXPECT_EQ(listed(page), QStringList{v23});
    EXPECT_TRUE(page.btn_quick->isVisible());
    // With Tag 1 the quick button is hidden, but only the next init applies it.
    page.SetTag(1);
    page.init();
    EXPECT_FALSE(page.btn_quick->isVisible());
}

TEST_F(NowClinic, OfflineTheMoveRunsAndTheUploadDoesNot)
{
    TPlatformSim s;
    online(s);
    const QString no = visit(30 * 60);
    // The simulator keeps running while the program is offline, so the absence of requests comes
    // from the run mode and not from an unreachable server.
    RunConfig.RunMode = 2;
    TfrmNowClinicRecord page;
    page.show();
    EXPECT_TRUE(moved(no));
    EXPECT_EQ(s.requests(QStringLiteral("/mainInfo/save")).size(), 0);
    RunConfig.RunMode = 1;
    // The visit was moved by an earlier run, and this one still sends it: the upload works from
    // the history table and not just from what the same init has moved.
    page.init();
    EXPECT_EQ(s.requests(QStringLiteral("/mainInfo/save")).size(), 1);
    EXPECT_EQ(uploadFlag(no), QStringLiteral("1"));
    page.init(); // sent once
    EXPECT_EQ(s.requests(QStringLiteral("/mainInfo/save")).size(), 1);
}

TEST_F(NowClinic, TheHeadSeesEveryVisitOthersTheirOwn)
{
    // Three visits cover the ways of belonging to doc1: as the doctor, as the one who registered
    // it, and not at all.
    const QString mine = visit(60, kIdMale, QStringLiteral("doc1"), QStringLiteral("nurse"));
    const QString registeredByMe = visit(50, kIdMale, QStringLiteral("zhang"), QStringLiteral("doc1"));
    const QString other = visit(40, kIdMale, QStringLiteral("zhang"), QStringLiteral("nurse"));
    // This visit has doc1 both as doctor and as operator, yet as an online consultation it appears
    // in none of the lists below.
    adminExec("UPDATE temp_clinic_reg SET in_type = '线上问诊' WHERE outpatient_no = '" + visit(30) + "'");
    adminExec("INSERT INTO tb_dict_institution (Institution_id, institution_code, legal_account) "
              "VALUES ('INST1', 'C001', 'Boss')");
    TfrmNowClinicRecord page;
    page.show();
    // The list runs from newest to oldest: 50 minutes ago comes before 60.
    EXPECT_EQ(listed(page), (QStringList{registeredByMe, mine}));
    RunConfig.NowDoctor_loginName = QStringLiteral("boss"); // the head, whatever the case
    page.init();
    EXPECT_EQ(listed(page), (QStringList{other, registeredByMe, mine}));
    adminExec("UPDATE tb_dict_institution SET legal_account = ''"); // no head: the signed-in user is
    RunConfig.NowDoctor_loginName = QStringLiteral("doc1");
    page.init();
    EXPECT_EQ(listed(page), (QStringList{other, registeredByMe, mine}));
}

TEST_F(NowClinic, DoubleClickRules)
{
    const QString refunded = visit(10);
    adminExec("UPDATE temp_clinic_reg SET is_back_no = 1 WHERE outpatient_no = '" + refunded + "'");
    // The visit is assigned to another doctor and listed only because doc1 registered it. With
    // clinic_state 2 it can't be opened, until the state changes further down.
    const QString ofA = visit(20, kIdMale, QStringLiteral("zhang"), QStringLiteral("doc1"));
    const QString mine = visit(30, kIdMale, QStringLiteral("DOC1"), QStringLiteral("nurse"));
    TfrmNowClinicRecord page;
    page.show();
    int opened = 0;
    // A spare form serves as a record: the callback copies the fields into it, so the checks below
    // do not depend on how long the page keeps its dialog.
    TfrmOutpatients seen;
    script->OnDialog(QStringLiteral("TfrmOutpatients"), [&](QDialog* d) {
        auto* f = static_cast<TfrmOutpatients*>(d);
        ++opened;
        seen.SetTag(f->Tag());
        seen.pnl_patient->edt_id_number->setText(f->pnl_patient->edt_id_number->text());
        seen.OutpatientNo = f->OutpatientNo;
        seen.PatientId = f->PatientId;
        seen.BasicInfoId = f->BasicInfoId;
        seen.operator_code = f->operator_code;
        seen.RegDoctor = f->RegDoctor;
        return int(QDialog::Rejected);
    });
    page.cxgrdbtblvwTasksCellDblClick(rowOf(page, refunded));
    EXPECT_EQ(lastMessage(), QStringLiteral("当前挂号已退费！"));
    page.cxgrdbtblvwTasksCellDblClick(rowOf(page, ofA));
    EXPECT_EQ(lastMessage(), QStringLiteral("非挂号订单指定接诊医生！"));
    // Both refusals must stop before the form is created, not merely show a message.
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(script->Messages.last().Caption, QStringLiteral("操作提示"));

    page.cxgrdbtblvwTasksCellDblClick(rowOf(page, mine)); // the case of the login does not matter
    ASSERT_EQ(opened, 1);
    EXPECT_EQ(seen.Tag(), 1);
    EXPECT_EQ(seen.OutpatientNo, mine);
    EXPECT_EQ(seen.pnl_patient->edt_id_number->text(), kIdMale);
    // The visit is still current, so the ids handed to the form are compared with the temp tables.
    EXPECT_EQ(seen.PatientId, stored("temp_clinic_reg", "patient_id", "outpatient_no", mine));
    EXPECT_EQ(seen.BasicInfoId, stored("temp_clinic_basic_info", "basic_info_id", "outpatient_no", mine));
    EXPECT_EQ(seen.operator_code, stored("temp_clinic_basic_info", "operator_code", "outpatient_no", mine));
    // The login is compared without case, but the form receives the doctor code as it is stored.
    EXPECT_EQ(seen.RegDoctor, QStringLiteral("DOC1"));

    adminExec("UPDATE temp_clinic_reg SET clinic_state = 1 WHERE outpatient_no = '" + ofA + "'"); // A has seen it
    // The change was made behind the page's back; the list is read again so that the double click
    // sees the new state.
    page.btn_refClick();
    page.cxgrdbtblvwTasksCellDblClick(rowOf(page, ofA));
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(seen.OutpatientNo, ofA);

    QString viewed, viewedId, viewedBasic;
    script->OnDialog(QStringLiteral("TfrmHistoryOutpatients"), [&](QDialog* d) {
        auto* v = static_cast<TfrmHistoryOutpatients*>(d);
        viewed = v->outpatient_no;
        viewedId = v->pnl_patient->edt_id_number->text();
        viewedBasic = v->basic_info_id;
        return int(QDialog::Rejected);
    });
    // With Tag 1 the same double click opens the read-only viewer and not the visit form, so the
    // count of opened forms stays at 2.
    page.SetTag(1);
    page.cxgrdbtblvwTasksCellDblClick(rowOf(page, mine));
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(viewed, mine);
    EXPECT_EQ(viewedId, kIdMale);
    EXPECT_EQ(viewedBasic, stored("temp_clinic_basic_info", "basic_info_id", "outpatient_no", mine));
}

TEST_F(NowClinic, TheRecordDocument)
{
    TPlatformSim s;
    online(s);
    RunConfig.DoctorIdNumber = QStringLiteral("D-ID");
    RunConfig.InstitutionName = QStringLiteral("测试诊所");
    const QString no = visit(30 * 60);
    // Fixed values replace the generated ones, so the expected document can be written out
    // literally.
    adminExec("UPDATE temp_clinic_basic_info SET create_time = '2026-01-02 03:04:05', age = '36', sex = '1', "
              "patient_name = '病人甲' WHERE outpatient_no = '" + no + "'");
    // The complaint contains double quotes to test the JSON escaping, and past_history_enry is
    // NULL, which must appear as an empty text in medicalHistory.
    adminExec("INSERT INTO temp_clinic_case_history (case_history_id, outpatient_no, allergic_history, "
              "auxiliary_examination_encry, complain_encry, create_time, diagnose_encry, dispose_enry, hpc_encry, "
              "past_history_enry, institution_id, institution_code) VALUES ('H1', '" + no + "', '青霉素', '血常规', "
              "'咳嗽\"三天\"', '2026-01-02 04:00:00', '感冒', '咽炎', '受凉', NULL, 'INST1', 'C001')");
    adminExec("INSERT INTO temp_clinic_recipe_collect (recipe_collect_id, recipe_no, outpatient_no, doctor_code, "
              "institution_code, institution_id, create_time) VALUES ('C1', 'CF1', '" + no + "', 'doc1', 'C001', "
              "'INST1', '2026-01-02 04:10:00')");
    adminExec("INSERT INTO temp_clinic_recipe_detail (recipe_detail_id, recipe_no, recipe_collect_id, drug_code, "
              "drug_name, dispensing_unit, drug_size, drug_count, drug_usage, drug_in_time, unit_measure, grouping_no, "
              "institution_code, institution_id, create_time) VALUES "
              "('L1', 'CF1', 'C1', 'D001', '阿莫西林', '盒', '0.25g*24', 2, '口服', 'tid', 0.5, '1', 'C001', 'INST1', "
              "'2026-01-02 04:11:00'), "
              "('L2', 'CF1', 'C1', 'D002', '停用药', '盒', '10ml', 1, '口服', 'qd', 10, '2', 'C001', 'INST1', "
              "'2026-01-02 04:12:00')");
    // The second drug is marked as not usable, and its line L2 is missing from the expected
    // document although it belongs to the same prescription.
    adminExec("INSERT INTO tb_dict_drug (drug_id, drug_code, drug_name, type_name, is_usable) VALUES "
              "('G1', 'D001', '阿莫西林', '西药', 1), ('G2', 'D002', '停用药', '中成药', 0)");
    const QString bare = visit(28 * 60, kId15Female); // no case history, no prescription
    adminExec("UPDATE temp_clinic_basic_info SET create_time = '2026-01-03 00:00:00' WHERE outpatient_no = '" + bare + "'");
    TfrmNowClinicRecord page;
    page.show();     // moves the visit of 28 hours
    page.init();     // moves the one of 30 hours and sends it
    const QJsonArray requests = s.requests(QStringLiteral("/mainInfo/save"));
    ASSERT_EQ(requests.size(), 2) << "each visit once";
    // The bodies are compared as text, so key order and number format matter too. In the template,
    // %2 is the outpatient number and stands in three places, all filled by one argument; %1 is
    // the time, %3 the age, %4 the id and %5 the sex.
    const QString head = QStringLiteral(
        R"({"createTime":"%1","divisionCode":"NK","divisionName":"内科","doctorIdNumber":"D-ID",)"
        R"("doctorRealName":"王医生","emrNo":"%2","emrType":1,"institutionCode":"C001","institutionName":"测试诊所",)"
        R"("institutionType":1,"isInspect":0,"mainInfoId":"","patientAge":"%3","patientIdNumber":"%4",)"
        R"("patientRealName":"病人甲","patientSex":"%5","outpatientInfo":{"billMoney":0,"createTime":"","emrNo":"%2",)"
        R"("outpatientInfoId":"%2"},)");
    // Age and sex of this visit were not fixed above, so the expected values are read from the
    // moved row.
    const QString bareAge = stored("tb_clinic_basic_info", "age", "outpatient_no", bare);
    const QString bareSex = stored("tb_clinic_basic_info", "sex", "outpatient_no", bare);
    // Without a prescription the list is an empty array, and without a case history the record is
    // an empty object; neither key is left out.
    EXPECT_EQ(requests[0].toObject().value("body").toString(),
              head.arg(QStringLiteral("2026-01-03 00:00:00"), bare, bareAge, kId15Female, bareSex) +
                  QStringLiteral(R"("outpatientPrescriptions":[],"outpatientRecord":{}})"));
    // The second arg call applies only to the second literal, whose numbers start again at %1:
    // drug count, outpatient number and single dose. Count and dose are read from the table, so
    // they carry the decimals the database gives them.
    const QString full =
        head.arg(QStringLiteral("2026-01-02 03:04:05"), no, QStringLiteral("36"), kIdMale, QStringLiteral("1")) +
        QStringLiteral(
            R"("outpatientPrescriptions":[{"createTime":"2026-01-02 04:11:00","drugCode":"D001","drugDosage":"%3",)"
            R"("drugFrequency":"tid","drugName":"阿莫西林","drugNum":"%1","drugSpec":"0.25g*24","drugType":"西药",)"
            R"("drugUnit":"盒","drugUsage":"口服","emrNo":"%2","outpatientPrescriptionId":"","packetNo":"1",)"
            R"("prescriptionNo":"CF1"}],)"
            R"("outpatientRecord":{"allergyHistory":"青霉素","auxiliaryExamination":"血常规","bloodHistory":"",)"
            R"("bloodPressure":"","chiefComplaint":"咳嗽\"三天\"","createTime":"2026-01-02 04:00:00","dbp":"",)"
            R"("diagnostic":"感冒","diagnosticOther":"咽炎","diseaseHistory":"","emrNo":"%2","familyHistory":"",)"
            R"("heat":"","illnessHistory":"受凉","infectionHistory":"","marriageHistory":"","medicalHistory":"",)"
            R"("menstrualHistory":"","outpatientRecordId":"%2","personalHistory":"","physicalExamination":"",)"
            R"("pulse":"","reproductivelHistory":"","respiratoryRate":"","sbp":"","skinHistory":"","stature":"",)"
            R"("surgeryHistory":"","traumaHistory":""}})")
            .arg(stored("tb_clinic_recipe_detail", "drug_count", "recipe_detail_id", "L1"), no,
                 stored("tb_clinic_recipe_detail", "unit_measure", "recipe_detail_id", "L1"));
    EXPECT_EQ(requests[1].toObject().value("body").toString(), full);
}

TEST_F(NowClinic, RepliesThatMarkAndRepliesThatDoNot)
{
    TPlatformSim s;
    online(s);
    const QString path = QStringLiteral("/mainInfo/save");
    // Codes 0 and 500 mark the visit as sent, as a number or as a text; code 401 and an empty
    // reply leave it unmarked, so it stays due for a later run.
    const struct {
        const char* name;
        QJsonObject sw;
        QString flag;
    } cases[] = {
        {"code 0", {{"reply", QJsonObject{{"code", 0}}}}, "1"},
        {"code \"0\"", {{"reply", QJsonObject{{"code", "0"}}}}, "1"},
        {"code 500", {{"reply", QJsonObject{{"code", 500}}}}, "1"},
        {"code \"500\"", {{"reply", QJsonObject{{"code", "500"}}}}, "1"},
        {"code 401", {{"reply", QJsonObject{{"code", 401}}}}, "0"},
        {"empty", {{"reply", ""}}, "0"},
    };
    for (const auto& c : cases) {
        const QString no = visit(30 * 60);
        // The move is done offline by a page of its own, so the only upload of the visit happens
        // under the reply set up below.
        RunConfig.RunMode = 2;
        { TfrmNowClinicRecord move; move.show(); }
        ASSERT_TRUE(moved(no));
        RunConfig.RunMode = 1;
        // The case table is const, so the path is added to a copy.
        QJsonObject sw = c.sw;
        sw.insert("path", path);
        ASSERT_TRUE(s.setSwitch(path, sw));
        TfrmNowClinicRecord page;
        page.show();
        EXPECT_EQ(uploadFlag(no), c.flag) << c.name;
        adminExec("UPDATE tb_clinic_reg SET upload_flag = 1"); // the next case sends only its own visit
        ASSERT_TRUE(s.clearSwitch(path));
    }
    // A reply that is not JSON ends the run: the older visit waits.
    const QString older = visit(31 * 60), newer = visit(30 * 60);
    RunConfig.RunMode = 2;
    { TfrmNowClinicRecord move; move.show(); move.init(); }
    // The offline page ran twice, by show() and by init(), because each run moves one visit.
    ASSERT_TRUE(moved(older) && moved(newer));
    RunConfig.RunMode = 1;
    // Requests of the cases above must not count, as the check below expects exactly one.
    ASSERT_TRUE(s.clearRequests());
    ASSERT_TRUE(s.setSwitch(path, {{"path", path}, {"nonJson", true}}));
    log->clear();
    TfrmNowClinicRecord page;
    page.show();
    // Two visits were waiting and only one request went out, so the run stopped at the bad reply.
    // Both flags stay 0, which leaves both visits for a later run.
    EXPECT_EQ(s.requests(path).size(), 1);
    EXPECT_EQ(uploadFlag(newer), QStringLiteral("0"));
    EXPECT_EQ(uploadFlag(older), QStringLiteral("0"));
    EXPECT_EQ(log->count(QStringLiteral("TfrmNowClinicRecord  上传24小时病历时发生异常，错误消息=")), 1)
        << log->lines().join('\n').toStdString();
}

TEST_F(NowClinic, AnIdOfTenDigitsIsNeverSent)
{
    TPlatformSim s;
    online(s);
    const QString no = visit(30 * 60, QStringLiteral("1101011990"));
    TfrmNowClinicRecord page;
    page.show();
    // The second run shows that the visit is not just sent later: it is moved like the others, but
    // its id of ten digits keeps it from being uploaded.
    page.init();
    EXPECT_TRUE(moved(no));
    EXPECT_EQ(s.requests(QStringLiteral("/mainInfo/save")).size(), 0);
    EXPECT_EQ(uploadFlag(no), QStringLiteral("0"));
}

TEST_F(NowClinic, OneRunAtATime)
{
    TPlatformSim s;
    online(s);
    const QString path = QStringLiteral("/mainInfo/save");
    const QString a = visit(31 * 60), b = visit(30 * 60);
    RunConfig.RunMode = 2;
    { TfrmNowClinicRecord move; move.show(); move.init(); }
    ASSERT_TRUE(moved(a) && moved(b));
    RunConfig.RunMode = 1;
    // The delay holds each reply for 600 ms, so the upload of two visits lasts long enough for the
    // timer to interrupt it many times.
    ASSERT_TRUE(s.setSwitch(path, {{"path", path}, {"delayMs", 600}}));
    TfrmNowClinicRecord page;
    int ticks = 0, inits = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        // Busy() limits the repeated init to the time of the upload, and the counter stops it
        // after three tries.
        if (page.Busy() && inits < 3) { ++inits; page.init(); } // the tab selected again during the upload
    });
    // The timer must run before show(), because the upload takes place inside that call and is
    // over when it returns.
    timer.start(50);
    page.show();
    timer.stop();
    // Without at least one init during the upload the rest of the test would prove nothing.
    EXPECT_GE(inits, 1);
    // Two replies of 600 ms leave room for about 24 ticks of 50 ms; asking for 10 tolerates a slow
    // machine but fails if the event loop stood still.
    EXPECT_GE(ticks, 10) << "the window kept working during the upload";
    const QJsonArray requests = s.requests(path);
    ASSERT_EQ(requests.size(), 2);
    // Two requests could also be one visit sent twice; different bodies, together with both flags
    // set, rule that out.
    EXPECT_NE(requests[0].toObject().value("body").toString(), requests[1].toObject().value("body").toString());
    EXPECT_EQ(uploadFlag(a), QStringLiteral("1"));
    EXPECT_EQ(uploadFlag(b), QStringLiteral("1"));
    EXPECT_FALSE(page.Busy());
}

TEST_F(NowClinic, TheHeadUploadsEveryVisitWithItsOwnIdentity)
{
    TPlatformSim s;
    online(s);
    const QString path = QStringLiteral("/mainInfo/save");
    // One visit belongs wholly to zhang and the other to boss, who signs in below, so the flags
    // show whose visits a run takes.
    const QString others = visit(31 * 60, kIdMale, QStringLiteral("zhang"), QStringLiteral("zhang"));
    const QString own = visit(30 * 60, kIdMale, QStringLiteral("boss"), QStringLiteral("boss"));
    RunConfig.RunMode = 2;
    { TfrmNowClinicRecord move; move.show(); move.init(); }
    ASSERT_TRUE(moved(others) && moved(own));
    RunConfig.RunMode = 1;
    RunConfig.NowDoctor_loginName = QStringLiteral("boss");
    RunConfig.DoctorIdNumber = QStringLiteral("HEAD-ID");
    // The list of visits accepts the head's login in any case, but the upload does not: with
    // "Boss" the user boss sends only the visit of his own.
    RunConfig.legal_account = QStringLiteral("Boss"); // compared exactly: not the head
    { TfrmNowClinicRecord page; page.show(); }
    EXPECT_EQ(uploadFlag(own), QStringLiteral("1"));
    EXPECT_EQ(uploadFlag(others), QStringLiteral("0"));
    RunConfig.legal_account = QStringLiteral("boss");
    // The first page has already sent the own visit; clearing its request leaves only what the
    // head's run adds.
    ASSERT_TRUE(s.clearRequests());
    { TfrmNowClinicRecord page; page.show(); }
    EXPECT_EQ(uploadFlag(others), QStringLiteral("1"));
    const QJsonArray requests = s.requests(path);
    // The own visit is already marked, so a single request remains, for the other doctor's visit.
    ASSERT_EQ(requests.size(), 1);
    const QJsonObject doc = QJsonDocument::fromJson(requests[0].toObject().value("body").toString().toUtf8()).object();
    EXPECT_EQ(doc.value("emrNo").toString(), others);
    // The document names the doctor who is signed in and uploads, not zhang, who saw the patient.
    EXPECT_EQ(doc.value("doctorIdNumber").toString(), QStringLiteral("HEAD-ID"));
}

TEST(NowClinicText, TheAddressIsShortened)
{
    // The limit is 12 characters, counted as characters and not as bytes: 8 and exactly 12 stay as
    // they are, while 13 are cut to the first 12 with three dots added.
    EXPECT_EQ(nowclinic::ShortAddress(QStringLiteral("北京市东城区一号")), QStringLiteral("北京市东城区一号"));
    EXPECT_EQ(nowclinic::ShortAddress(QStringLiteral("一二三四五六七八九十一二")), QStringLiteral("一二三四五六七八九十一二"));
    EXPECT_EQ(nowclinic::ShortAddress(QStringLiteral("一二三四五六七八九十一二三")), QStringLiteral("一二三四五六七八九十一二..."));
}

} // namespace
