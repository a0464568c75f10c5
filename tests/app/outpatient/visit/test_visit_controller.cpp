// The visit's data work: the rows of a quick visit and of a registered one,
// the diagnosis row and its ICD code, one transaction for the whole save,
// no row without its number, the kind of a prescription, the fee-item list.
#include "VisitForm.h"

#include "uDataVisit.h"

#include <QSet>

using namespace visitformtest;

namespace {

// Calls the controller without showing a form. visitSave builds the input, quickIds or registered
// supplies the visit's ids, SaveVisit fills in the ids that are still missing, and the rows are
// then read back as text by outpatient number.
class VisitController : public VisitFormTest {
protected:
    // The diagnosis is passed as a name only. Whether it matches an ICD row inserted by SetUp
    // decides if the save gets a code, so the tests steer the diagnosis row through this text.
    static TVisitSave visitSave(const QString& diagnosis, const QString& tcm = {})
    {
        TVisitSave s;
        s.patient = RegDbTest::patient(QStringLiteral("病人甲"), kIdMale);
        s.patient.contacts = QStringLiteral("家属乙");
        s.caseHistory.complain_encry = QStringLiteral("咳嗽三天");
        s.caseHistory.diagnose_encry = diagnosis;
        s.caseHistory.tcm_diagnosis = tcm;
        s.caseHistory.treatment_plan_encry = QStringLiteral("多饮水");
        return s;
    }
    // Only the outpatient number is drawn. The patient and basic-info ids stay empty, which makes
    // the visit a new one, and SaveVisit writes them back through the pointer.
    static TRegVisitIds quickIds()
    {
        TRegVisitIds ids;
        ids.FOutpatientNo = GetSerialNo(QStringLiteral("MZ"));
        return ids;
    }
    QString diag(const QString& column, const QString& no)
    {
        return stored("temp_clinic_case_history_diagnose", column, "outpatient_no", no);
    }
    QString caseHistory(const QString& column, const QString& no)
    {
        return stored("temp_clinic_case_history", column, "outpatient_no", no);
    }
    // Counts whole tables, not one visit, so a zero proves that none of the four kept a row. It
    // can only be used where no earlier save in the test succeeded.
    int visitRows()
    {
        return count("temp_clinic_basic_info") + count("temp_clinic_reg") + count("temp_clinic_case_history") +
               count("temp_clinic_case_history_diagnose");
    }
};

TEST_F(VisitController, QuickVisitOfANewPatient)
{
    TRegVisitIds ids = quickIds();
    ASSERT_TRUE(TOutpatientsController::SaveVisit(visitSave(QStringLiteral("急性上呼吸道感染")), &ids));
    EXPECT_TRUE(ids.FPatientId.startsWith(QStringLiteral("BR")));
    EXPECT_EQ(ids.FBasicInfoId.size(), 32);
    const QString no = ids.FOutpatientNo;

    EXPECT_EQ(count("temp_clinic_basic_info"), 1);
    EXPECT_EQ(stored("temp_clinic_basic_info", "patient_id", "outpatient_no", no), ids.FPatientId);
    EXPECT_EQ(stored("temp_clinic_basic_info", "contacts", "outpatient_no", no), QStringLiteral("家属乙"));

    EXPECT_EQ(count("temp_clinic_reg"), 1);
    // The values are compared as the database prints them, hence four decimals for money and a
    // full date and time for back_no_time, which holds an 1899 date instead of being empty. A
    // quick visit gets reg_tag 1, a registered one keeps 0.
    const struct {
        const char* column;
        const char* value;
    } regCases[] = {{"reg_tag", "1"},          {"clinic_state", "1"},       {"is_pay", "1"},
                    {"payment", "1"},          {"in_type", "线下就诊"},     {"visits_type", "1"},
                    {"accept_doctor", "王医生"}, {"doctor_code", "doc1"},   {"operator_name", "doc1"},
                    {"division_code", "NK"},   {"receivable_money", "0.0000"}, {"reg_amount", "0.0000"},
                    {"back_no_time", "1899-12-30 00:00:00"}, {"local_flag", "1"}};
    for (const auto& c : regCases)
        EXPECT_EQ(reg(QString::fromLatin1(c.column), no), QString::fromUtf8(c.value)) << c.column;
    EXPECT_EQ(reg("patient_id", no), ids.FPatientId);

    EXPECT_EQ(count("temp_clinic_case_history"), 1);
    EXPECT_TRUE(caseHistory("case_history_no", no).startsWith(QStringLiteral("BA")));
    // visitSave sets none of these five, so the save itself has to supply the "无".
    for (const char* c : {"auxiliary_examination_encry", "notice_enry", "recipe_enry", "prn_enry", "else_enry"})
        EXPECT_EQ(caseHistory(QString::fromLatin1(c), no), QStringLiteral("无")) << c;
    EXPECT_EQ(caseHistory("treatment_plan_encry", no), QStringLiteral("多饮水"));
    EXPECT_EQ(caseHistory("patient_id", no), ids.FPatientId);
    EXPECT_EQ(caseHistory("up_operator_id", no), QString());
    // The stray blank before the number and after the patient id must not hide the row. The next
    // check shows that the number alone is not enough: the patient has to match too.
    EXPECT_TRUE(TOutpatientsController::ExistCaseHistory(QStringLiteral(" ") + no, ids.FPatientId + u' '));
    EXPECT_FALSE(TOutpatientsController::ExistCaseHistory(no, QStringLiteral("BR-other")));

    // The input carried only the name; the code comes from dictionary row I1.
    EXPECT_EQ(diag("icd_code", no), QStringLiteral("J06.900"));
    // The journal replays to the same rows.
    expectReplayIdentical({"temp_clinic_basic_info", "temp_clinic_reg", "temp_clinic_case_history",
                           "temp_clinic_case_history_diagnose"});
}

TEST_F(VisitController, ARegisteredVisitBecomesSeenAndKeepsItsMoney)
{
    TRegVisitIds ids = registered();
    // Pins the starting state, so that the 1 expected below can only come from the save.
    ASSERT_EQ(reg("clinic_state", ids.FOutpatientNo), QStringLiteral("2"));
    // Read before the save, because the same row is updated and the old value could not be
    // recovered afterwards.
    const QString createTime = reg("create_time", ids.FOutpatientNo);
    ASSERT_TRUE(TOutpatientsController::SaveVisit(visitSave(QStringLiteral("胃炎")), &ids));
    EXPECT_EQ(count("temp_clinic_reg"), 1);
    EXPECT_EQ(count("temp_clinic_basic_info"), 1) << "the registration's patient row is updated";
    EXPECT_EQ(reg("clinic_state", ids.FOutpatientNo), QStringLiteral("1"));
    // The doctor who saves is recorded in accept_doctor, while doctor_code further down still
    // names the doctor chosen at registration.
    EXPECT_EQ(reg("accept_doctor", ids.FOutpatientNo), QStringLiteral("王医生"));
    EXPECT_EQ(reg("reg_tag", ids.FOutpatientNo), QStringLiteral("0"));
    EXPECT_EQ(reg("receivable_reg_money", ids.FOutpatientNo), QStringLiteral("15.0000"));
    EXPECT_EQ(reg("receivable_money", ids.FOutpatientNo), QStringLiteral("15.0000"));
    EXPECT_EQ(reg("doctor_code", ids.FOutpatientNo), QStringLiteral("zhang"));
    EXPECT_EQ(reg("create_time", ids.FOutpatientNo), createTime);
    EXPECT_EQ(diag("icd_code", ids.FOutpatientNo), QStringLiteral("K29.700")) << "the institution's own row";
}

TEST_F(VisitController, DiagnosisRowFollowsTheIcdDictionary)
{
    // One visit saved again and again: "<none>" no diagnosis row.
    const struct {
        const char* diagnosis;
        const char* code;
        const char* name;
    } steps[] = {
        {"他院诊断", "<none>", "<none>"},               // another institution's name: no row at the first save
        {"急性上呼吸道感染", "J06.900", "急性上呼吸道感染"}, // a shared name: the row with its code
        {"自拟诊断", "", "自拟诊断"},                   // no match later: the code emptied
        {"胃炎", "K29.700", "胃炎"},                    // the institution's own row
    };
    TRegVisitIds ids = quickIds();
    // The order matters because all steps share one visit. An unmatched name creates no row at the
    // first save, but once the second step has stored one, the unmatched third name keeps the row,
    // takes over its name and empties J06.900.
    for (const auto& s : steps) {
        ASSERT_TRUE(TOutpatientsController::SaveVisit(visitSave(QString::fromUtf8(s.diagnosis)), &ids)) << s.diagnosis;
        EXPECT_EQ(diag("icd_code", ids.FOutpatientNo), QString::fromUtf8(s.code)) << s.diagnosis;
        EXPECT_EQ(diag("icd_name", ids.FOutpatientNo), QString::fromUtf8(s.name)) << s.diagnosis;
        // Later saves must update the row in place; inserting again would give two rows by the
        // third step.
        EXPECT_LE(count("temp_clinic_case_history_diagnose"), 1);
    }
    EXPECT_EQ(diag("doctor_name", ids.FOutpatientNo), QStringLiteral("王医生"));
    // The code must belong to the last saved name, so one left over from an earlier step fails
    // here.
    EXPECT_EQ(diag("py_code", ids.FOutpatientNo), GetPYCode(QStringLiteral("胃炎")));

    // Only a Chinese-medicine diagnosis: the case history, no diagnosis row.
    TRegVisitIds tcm = quickIds();
    // 风寒感冒 is itself a dictionary row of type 2, so the missing diagnosis row is not due to an
    // unknown name.
    ASSERT_TRUE(TOutpatientsController::SaveVisit(visitSave(QString(), QStringLiteral("风寒感冒")), &tcm));
    EXPECT_EQ(caseHistory("tcm_diagnosis", tcm.FOutpatientNo), QStringLiteral("风寒感冒"));
    EXPECT_EQ(diag("icd_code", tcm.FOutpatientNo), QStringLiteral("<none>"));
}

TEST_F(VisitController, AFailedWriteLeavesNothingHalfSaved)
{
    // Each pass refuses the insert into one table. The diagnosis has to be a name the dictionary
    // knows, otherwise the last pass would never attempt its insert and the save would succeed.
    for (const char* table : {"temp_clinic_basic_info", "temp_clinic_reg", "temp_clinic_case_history",
                              "temp_clinic_case_history_diagnose"}) {
        adminExec(QStringLiteral("CREATE TRIGGER trg_fail BEFORE INSERT ON %1 FOR EACH ROW "
                                 "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'")
                      .arg(QLatin1String(table)));
        TRegVisitIds ids = quickIds();
        // Counted after the number is drawn, so that only entries left by the failed save could
        // change it.
        const int journal = count("tb_data_sync");
        EXPECT_FALSE(TOutpatientsController::SaveVisit(visitSave(QStringLiteral("急性上呼吸道感染")), &ids)) << table;
        EXPECT_EQ(visitRows(), 0) << table;
        EXPECT_EQ(count("tb_data_sync"), journal) << table;
        // The next pass creates a trigger of the same name, and must fail at its own table only.
        adminExec("DROP TRIGGER trg_fail");
    }
    // A failed update of a stored visit keeps its rows as they were.
    TRegVisitIds ids = registered();
    adminExec("CREATE TRIGGER trg_fail BEFORE INSERT ON temp_clinic_case_history FOR EACH ROW "
              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
    // A registered visit has no case history yet, so this save still inserts one and meets the
    // trigger. Had the registration's update outlived that failure, clinic_state would read 1.
    EXPECT_FALSE(TOutpatientsController::SaveVisit(visitSave(QStringLiteral("胃炎")), &ids));
    EXPECT_EQ(reg("clinic_state", ids.FOutpatientNo), QStringLiteral("2"));
    EXPECT_EQ(count("temp_clinic_case_history"), 0);
}

TEST_F(VisitController, NoRowWithoutItsNumber)
{
    // The counters exist; drawing one of them fails.
    for (const char* code : {"BR", "BA"}) {
        SCOPED_TRACE(code);
        TRegVisitIds ids = quickIds();
        ASSERT_FALSE(ids.FOutpatientNo.isEmpty());
        // Drawing both once makes sure their counter rows exist. The trigger fires on updates
        // only, so a counter first created by an insert during the save would slip past it.
        GetSerialNo(QStringLiteral("BR"));
        GetSerialNo(QStringLiteral("BA"));
        // The condition on param_code refuses one counter and leaves the other working, so each
        // number is tested alone: BR starts the patient id, BA the case history number.
        adminExec(QStringLiteral("CREATE TRIGGER trg_nonum BEFORE UPDATE ON tb_sys_param FOR EACH ROW "
                                 "BEGIN IF NEW.param_code = '%1' THEN "
                                 "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF; END")
                      .arg(QLatin1String(code)));
        EXPECT_FALSE(TOutpatientsController::SaveVisit(visitSave(QStringLiteral("急性上呼吸道感染")), &ids));
        EXPECT_EQ(visitRows(), 0);
        adminExec("DROP TRIGGER trg_nonum");
    }
    // An empty outpatient number writes nothing.
    TRegVisitIds none;
    EXPECT_FALSE(TOutpatientsController::SaveVisit(visitSave(QStringLiteral("胃炎")), &none));
    EXPECT_EQ(visitRows(), 0);
}

TEST_F(VisitController, ChineseRecipeByItsHerbalLines)
{
    // CF1 holds a 中成药 line but no 中草药, so it is not Chinese; in CF2 a single 中草药 line beside a
    // Western one is enough.
    adminExec("INSERT INTO temp_clinic_recipe_detail (recipe_detail_id, recipe_no, drug_type) VALUES "
              "('D1', 'CF1', '西药'), ('D2', 'CF1', '中成药'), ('D3', 'CF2', '西药'), ('D4', 'CF2', '中草药')");
    adminExec("INSERT INTO tb_clinic_recipe_detail (recipe_detail_id, recipe_no, drug_type) VALUES "
              "('D5', 'CF3', '中草药')");
    // The second value picks the table: 0 reads the temp_ lines, 1 the tb_ lines. CF2 is therefore
    // true with 0 and false with 1, and CF3 the reverse. Another value such as 2, or a blank
    // recipe number, gives false.
    const struct {
        const char* recipe;
        int his;
        bool chinese;
    } cases[] = {{"CF1", 0, false}, {"CF2", 0, true}, {"CF2", 1, false}, {"CF3", 1, true},
                 {"CF3", 0, false}, {"CF2", 2, false}, {"", 0, false},    {"  ", 1, false}};
    for (const auto& c : cases)
        EXPECT_EQ(TOutpatientsController::IsChineseRecipe(QString::fromLatin1(c.recipe), c.his), c.chinese)
            << c.recipe << " " << c.his;
}

TEST_F(VisitController, FeeItemListsByShowType)
{
    // M4 has a NULL cost_name, which a plain SQL "not equal" would drop, yet it belongs with the
    // other items. M5 is not usable and must appear in no list.
    adminExec("INSERT INTO tb_dict_medical (item_id, item_code, item_name, cost_name, is_usable) VALUES "
              "('M1', 'LAB1', '血常规', '化验费', 1), ('M2', 'EXA1', '胸片', '检查费', 1), "
              "('M3', 'OTH1', '注射费', '治疗费', 1), ('M4', 'OTH2', '无类别', NULL, 1), "
              "('M5', 'LAB2', '停用化验', '化验费', 0), ('M6', 'DRG1', '西药项目', '西药费', 1)");
    // C7 belongs to a recipe and C8 to another visit; both point at M1 and must be left out.
    adminExec("INSERT INTO temp_clinic_cost_detail (cost_detail_id, outpatient_no, recipe_no, item_id, item_name) VALUES "
              "('C1', 'MZ1', '0', 'M1', 'a'), ('C2', 'MZ1', '0', 'M2', 'b'), ('C3', 'MZ1', '0', 'M3', 'c'), "
              "('C4', 'MZ1', '0', 'M4', 'd'), ('C5', 'MZ1', '0', 'M5', 'e'), ('C6', 'MZ1', '0', 'M6', 'f'), "
              "('C7', 'MZ1', 'CF9', 'M1', 'g'), ('C8', 'MZ2', '0', 'M1', 'h')");
    // Type 1 lists 化验费, 2 lists 检查费, 3 the rest without the Western drug item, and 0 every usable
    // item, so DRG1 shows up under 0 alone.
    const struct {
        int type;
        QSet<QString> codes;
    } cases[] = {{1, {"LAB1"}}, {2, {"EXA1"}}, {3, {"OTH1", "OTH2"}}, {0, {"LAB1", "EXA1", "OTH1", "OTH2", "DRG1"}}};
    for (const auto& c : cases) {
        TQuery q;
        const int rows = TOutpatientsController::LoadDataList(c.type, QStringLiteral("MZ1"), &q);
        // The set of codes hides duplicates, so the row count is checked as well: if C7 and C8
        // were let in, type 1 would return three rows but still the single code LAB1.
        EXPECT_EQ(rows, int(c.codes.size())) << c.type;
        QSet<QString> codes;
        while (q.next()) {
            codes << q.value("item_code").toString();
            EXPECT_FALSE(q.value("item_name2").toString().isEmpty());
            EXPECT_FALSE(q.value("cost_detail_id").toString().isEmpty()) << "every column of the line";
        }
        EXPECT_EQ(codes, c.codes) << c.type;
    }
}

} // namespace
