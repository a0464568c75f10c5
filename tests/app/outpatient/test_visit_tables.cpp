// The patient, registration, case-history and diagnosis tables: what each
// write stores under its value rules, what the reads give back, and the
// journal rows that replay to the same rows.
#include "VisitDb.h"

#include "utemp_clinic_basic_infoDao.h"
#include "utemp_clinic_case_historyDao.h"
#include "utemp_clinic_case_history_diagnoseDao.h"
#include "utemp_clinic_regDao.h"

using namespace visittest;

using VisitTables = VisitDbTest;

// Each case inserts a patient of its own and reads one column back, so a failure names one column
// and one value; the other columns keep what Filled put there. Row B1, from the first case, is
// used again for the update checks after the loop.
TEST_F(VisitTables, PatientRowValueRules)
{
    // The rule belongs to the column, not to the type: an empty sex becomes NULL while an empty
    // patient_name stays an empty text. "<null>" is how stored() reports NULL, which keeps it
    // apart from "". For birthday, both the empty text and the zero date 1899-12-30 become NULL,
    // while 1990-01-02 passes unchanged. Outer spaces, quotes and backslashes must come back as
    // given.
    const TRuleCase cases[] = {
        {"sex", "", "<null>"},
        {"stature", "", "<null>"},
        {"home_phone", "", "<null>"},
        {"outpatient_no", "", "<null>"},
        {"create_time", "", "<null>"},
        {"patient_name", "", ""},
        {"id_number", "", ""},
        {"py_code", "", ""},
        {"birthday", "1899-12-30", "<null>"},
        {"birthday", "", "<null>"},
        {"birthday", "1990-01-02", "1990-01-02"},
        {"patient_name", "  张三 ", "  张三 "},
        {"home_address", "O'Neil \\ \"路\"", "O'Neil \\ \"路\""},
    };
    int n = 0;
    for (const TRuleCase& c : cases) {
        auto e = Filled<Ttemp_clinic_basic_infoEntity>(QStringLiteral("P"));
        // Each row needs its own key; counting up before use makes the first one B1.
        e.basic_info_id = QStringLiteral("B%1").arg(++n);
        SetText(e, c.column, c.value);
        ASSERT_EQ(Ttemp_clinic_basic_infoDao::Add(e, true), 1) << c.column << log->lines().join(u'\n').toStdString();
        EXPECT_EQ(stored("temp_clinic_basic_info", c.column, "basic_info_id", e.basic_info_id), c.expected)
            << c.column << " = '" << c.value.toStdString() << "'";
    }
    // The insert leaves update_time alone; an update writes it and keeps
    // create_time, and finds its row by the key argument.
    EXPECT_EQ(stored("temp_clinic_basic_info", "update_time", "basic_info_id", "B1"), "<null>");
    // The other prefix and the different key let the checks tell which values came from this
    // entity. The update_time of 2024-03-03 is this entity's; the create_time of 2024-03-02 is the
    // one stored by the insert.
    auto e = Filled<Ttemp_clinic_basic_infoEntity>(QStringLiteral("Q"), 2);
    e.basic_info_id = QStringLiteral("ignored");
    // Sex is already NULL in B1 from the first case; the update must not turn it into an empty
    // text.
    e.sex.clear();
    ASSERT_EQ(Ttemp_clinic_basic_infoDao::Update(e, QStringLiteral("B1"), true), 1);
    EXPECT_EQ(stored("temp_clinic_basic_info", "update_time", "basic_info_id", "B1"), "2024-03-03 08:09:10");
    EXPECT_EQ(stored("temp_clinic_basic_info", "create_time", "basic_info_id", "B1"), "2024-03-02 08:09:10");
    EXPECT_EQ(stored("temp_clinic_basic_info", "sex", "basic_info_id", "B1"), "<null>");
    EXPECT_EQ(stored("temp_clinic_basic_info", "patient_name", "basic_info_id", "B1"), "Q-patient_name");
    // The key inside the entity must not reach the table: no row is added or renamed to it.
    EXPECT_EQ(count("temp_clinic_basic_info", "WHERE basic_info_id = 'ignored'"), 0);
}

TEST_F(VisitTables, RegistrationValueRules)
{
    // Neighbouring columns do not share a rule: an empty division_name becomes NULL, an empty
    // division_code stays empty. The last case shows that a filled in_type is stored as it is.
    const TRuleCase cases[] = {
        {"case_history_no", "", "<null>"}, {"patient_id", "", "<null>"},  {"division_name", "", "<null>"},
        {"in_type", "", "<null>"},         {"institution_id", "", "<null>"}, {"division_code", "", ""},
        {"payment", "", ""},               {"receipt_number", "", ""},      {"in_type", "线下就诊", "线下就诊"},
    };
    int n = 0;
    for (const TRuleCase& c : cases) {
        auto e = Filled<Ttemp_clinic_regEntity>(QStringLiteral("R"));
        e.register_id = QStringLiteral("R%1").arg(++n);
        SetText(e, c.column, c.value);
        ASSERT_EQ(Ttemp_clinic_regDao::Add(e, true), 1) << c.column;
        EXPECT_EQ(stored("temp_clinic_reg", c.column, "register_id", e.register_id), c.expected) << c.column;
    }
    // Never refunded: the zero date-time is stored and read back.
    Ttemp_clinic_regEntity e = Filled<Ttemp_clinic_regEntity>(QStringLiteral("Z"));
    e.register_id = QStringLiteral("RZ");
    // For this column an invalid QDateTime is written as 1899-12-30 00:00:00 and not as NULL, so
    // SQL that looks for visits without a refund has to compare with that value.
    e.back_no_time = QDateTime();
    e.is_back_no = 0;
    e.reg_amount = TDecimal::fromRaw(125000);
    e.reg_tag = 1;
    e.clinic_state = 2;
    ASSERT_EQ(Ttemp_clinic_regDao::Add(e, true), 1);
    EXPECT_EQ(stored("temp_clinic_reg", "back_no_time", "register_id", "RZ"), "1899-12-30 00:00:00");
    auto back = Ttemp_clinic_regDao::QueryByregister_id(QStringLiteral("RZ"));
    ASSERT_TRUE(back);
    // The read returns the zero date-time, not the invalid QDateTime the entity was written with,
    // so the two entities differ in this field.
    EXPECT_EQ(back->back_no_time, visitrow::ZeroDateTime());
    // A NULL column reads as the same zero date-time, so the entity alone can't tell NULL from a
    // stored zero.
    EXPECT_EQ(back->update_time, visitrow::ZeroDateTime()); // NULL: not written by the insert
    EXPECT_EQ(back->reg_time, e.reg_time);
    EXPECT_EQ(back->reg_amount, TDecimal::fromRaw(125000));
    EXPECT_EQ(back->reg_tag, 1);
    EXPECT_EQ(back->clinic_state, 2);
    EXPECT_EQ(back->is_back_no, 0);
    EXPECT_EQ(back->operator_name, e.operator_name);
    // An unknown key gives an empty result, neither an exception nor a blank entity.
    EXPECT_FALSE(Ttemp_clinic_regDao::QueryByregister_id(QStringLiteral("nope")));
}

// The rows are written under their own keys but read back by outpatient number. The columns
// emptied here stay empty texts, unlike those of the other two tables that turn into NULL.
TEST_F(VisitTables, CaseHistoryAndDiagnosisStoreTextsUnchanged)
{
    auto h = Filled<Ttemp_clinic_case_historyEntity>(QStringLiteral("H"));
    h.allergic_history.clear();
    h.hpc_encry.clear();
    h.tcm_diagnosis.clear();
    // The text holds both kinds of quotes, a backslash followed by the letter n (not a line break)
    // and a backslash at the very end, which would swallow the closing quote of an unescaped SQL
    // literal.
    h.complain_encry = QStringLiteral("头痛'三天'\\n \"发热\"\\");
    ASSERT_EQ(Ttemp_clinic_case_historyDao::Add(h, true), 1);
    EXPECT_EQ(stored("temp_clinic_case_history", "allergic_history", "case_history_id", h.case_history_id), "");
    EXPECT_EQ(stored("temp_clinic_case_history", "tcm_diagnosis", "case_history_id", h.case_history_id), "");
    auto back = Ttemp_clinic_case_historyDao::QueryOutPatientNoToEntity(h.outpatient_no);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->hpc_encry, QString());
    EXPECT_EQ(back->complain_encry, h.complain_encry);
    EXPECT_EQ(back->tcm_diagnosis4, h.tcm_diagnosis4);

    auto d = Filled<Ttemp_clinic_case_history_diagnoseEntity>(QStringLiteral("D"));
    d.icd_name.clear();
    d.update_time = QDateTime();
    ASSERT_EQ(Ttemp_clinic_case_history_diagnoseDao::Add(d, true), 1);
    EXPECT_EQ(stored("temp_clinic_case_history_diagnose", "icd_name", "diagnose_id", d.diagnose_id), "");
    // The update is offered a create_time in 2030 and must ignore it: the read still gives the
    // insert's value. The update_time, invalid at the insert, does take its new value.
    d.create_time = QDateTime(QDate(2030, 1, 1), QTime(1, 1, 1));
    d.update_time = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
    ASSERT_EQ(Ttemp_clinic_case_history_diagnoseDao::Update(d, d.diagnose_id, true), 1);
    auto dd = Ttemp_clinic_case_history_diagnoseDao::QueryByOutpatientNo(d.outpatient_no);
    ASSERT_TRUE(dd);
    EXPECT_EQ(dd->update_time, d.update_time);
    EXPECT_EQ(dd->create_time, QDateTime(QDate(2024, 4, 2), QTime(9, 10, 11))); // as first written
    EXPECT_EQ(dd->icd_time, d.icd_time);
    EXPECT_FALSE(Ttemp_clinic_case_history_diagnoseDao::QueryByOutpatientNo(QString()));
}

TEST_F(VisitTables, EmptyOutpatientNumberQueriesNothing)
{
    // Statements logged earlier must not count, since the check below expects no SELECT at all.
    log->clear();
    EXPECT_FALSE(Ttemp_clinic_basic_infoDao::QueryOutPatientNoToEntity(QString()));
    EXPECT_FALSE(Ttemp_clinic_case_historyDao::QueryOutPatientNoToEntity(QString()));
    EXPECT_EQ(log->count(QStringLiteral("SELECT")), 0) << log->lines().join(u'\n').toStdString();
    // The other reads do query (and log the statement at DEBUG).
    EXPECT_FALSE(Ttemp_clinic_basic_infoDao::QueryOutPatientNoToEntity(QStringLiteral("none")));
    // This is the control for the zero above: an unknown number also finds nothing, yet its SELECT
    // is logged, so the zero means no query ran and not that logging was off.
    EXPECT_EQ(log->count(QStringLiteral("SELECT * FROM temp_clinic_basic_info")), 1);
}

// The row exists, so the read has something to map; a missing column must throw instead of leaving
// the field silently empty.
TEST_F(VisitTables, ReadingARowWithoutAColumnIsAnError)
{
    auto e = Filled<Ttemp_clinic_basic_infoEntity>(QStringLiteral("P"));
    ASSERT_EQ(Ttemp_clinic_basic_infoDao::Add(e, true), 1);
    adminExec(QStringLiteral("ALTER TABLE temp_clinic_basic_info DROP COLUMN job"));
    EXPECT_THROW(Ttemp_clinic_basic_infoDao::QueryOutPatientNoToEntity(e.outpatient_no), std::runtime_error);
}

// Columns are found by name whatever their case, the first of two alike.
TEST_F(VisitTables, ColumnsAreFoundByNameInAnyCase)
{
    // The result columns are 0 B, 1 a, 2 A and 3 Job_No, so one name appears twice in different
    // case.
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(QStringLiteral("SELECT 1 AS B, 2 AS a, 3 AS A, 4 AS Job_No"));
    ASSERT_TRUE(q);
    // The indexes follow the order of the names asked for: job_no is 3, A is 1 and b is 0. A does
    // not pick column 2, although that one matches its case exactly.
    EXPECT_EQ(visitrow::ColumnIndexes(*q, {"job_no", "A", "b"}), (std::vector<int>{3, 1, 0}));
    // A name must match whole: job is only the start of Job_No, so the call throws.
    EXPECT_THROW(visitrow::ColumnIndexes(*q, {"a", "job"}), std::runtime_error);
    DataVisit()->CloseDataSet(q.get());
}

TEST_F(VisitTables, UpdateOfAnUnknownKeyChangesNothingAndIsJournaled)
{
    const std::function<int()> updates[] = {
        [] { return Ttemp_clinic_basic_infoDao::Update(Filled<Ttemp_clinic_basic_infoEntity>("X"), "none", true); },
        [] { return Ttemp_clinic_regDao::Update(Filled<Ttemp_clinic_regEntity>("X"), "none", true); },
        [] { return Ttemp_clinic_case_historyDao::Update(Filled<Ttemp_clinic_case_historyEntity>("X"), "none", true); },
        [] {
            return Ttemp_clinic_case_history_diagnoseDao::Update(Filled<Ttemp_clinic_case_history_diagnoseEntity>("X"),
                                                                 "none", true);
        },
    };
    int n = 0;
    for (const auto& update : updates) {
        EXPECT_EQ(update(), 0);
        // The journal grows by one row per update, 1 to 4, although each update changed no row.
        EXPECT_EQ(count("tb_data_sync"), ++n);
        EXPECT_TRUE(journal().constLast().startsWith(QStringLiteral("UPDATE temp_clinic_")));
    }
}

TEST_F(VisitTables, EveryWriteReplaysToTheSameRows)
{
    // Each text is the prefix for Filled, so it runs through the texts of all four tables: a
    // single quote, an inner backslash, a backslash at the end, a four-byte UTF-8 character, and
    // text that looks like a statement with its semicolon.
    const QString texts[] = {QStringLiteral("it's"), QStringLiteral("back\\slash"), QStringLiteral("trailing\\"),
                             QString::fromUtf8("张三 \xF0\x9F\x98\x80"), QStringLiteral("insert into x values (1);")};
    int n = 0;
    for (const QString& t : texts) {
        ++n;
        auto p = Filled<Ttemp_clinic_basic_infoEntity>(t, n);
        p.basic_info_id = QStringLiteral("B%1").arg(n);
        // The cleared sex and the zero birthday bring the NULL rules into the journal too.
        p.sex.clear();
        p.birthday = QStringLiteral("1899-12-30");
        ASSERT_EQ(Ttemp_clinic_basic_infoDao::Add(p, true), 1);
        // Doubling the text puts the special character in the middle as well as at the end of the
        // value.
        p.home_address = t + t;
        ASSERT_EQ(Ttemp_clinic_basic_infoDao::Update(p, p.basic_info_id, true), 1);
        auto r = Filled<Ttemp_clinic_regEntity>(t, n);
        r.register_id = QStringLiteral("R%1").arg(n);
        r.back_no_time = QDateTime();
        r.division_name.clear();
        ASSERT_EQ(Ttemp_clinic_regDao::Add(r, true), 1);
        r.reg_amount = TDecimal::fromRaw(-5);
        ASSERT_EQ(Ttemp_clinic_regDao::Update(r, r.register_id, true), 1);
        auto h = Filled<Ttemp_clinic_case_historyEntity>(t, n);
        h.case_history_id = QStringLiteral("H%1").arg(n);
        h.bp_low.clear();
        ASSERT_EQ(Ttemp_clinic_case_historyDao::Add(h, true), 1);
        // The entity is unchanged since its insert, and the update must still report one row.
        ASSERT_EQ(Ttemp_clinic_case_historyDao::Update(h, h.case_history_id, true), 1);
        auto d = Filled<Ttemp_clinic_case_history_diagnoseEntity>(t, n);
        d.diagnose_id = QStringLiteral("D%1").arg(n);
        ASSERT_EQ(Ttemp_clinic_case_history_diagnoseDao::Add(d, true), 1);
        ASSERT_EQ(Ttemp_clinic_case_history_diagnoseDao::Update(d, d.diagnose_id, true), 1);
    }
    // Four tables with an insert and an update each make 8 journal rows per text, 40 for the five
    // texts.
    EXPECT_EQ(count("tb_data_sync"), 8 * n);
    expectReplayIdentical();
}

TEST_F(VisitTables, AssignCopiesEveryPropertyAndRefusesNothing)
{
    auto a = Filled<Ttemp_clinic_regEntity>(QStringLiteral("A"), 3);
    Ttemp_clinic_regEntity b;
    b.Assign(&a);
    // Walking the field list covers a field added later without a change here, provided it is in
    // Fields(). Comparing the bound values checks what would be written to the table.
    for (const auto& f : Ttemp_clinic_regEntity::Fields())
        EXPECT_EQ(visitrow::BindField(b, f), visitrow::BindField(a, f)) << f.name;
    EXPECT_THROW(b.Assign(nullptr), std::invalid_argument);
    Ttemp_clinic_basic_infoEntity p;
    EXPECT_THROW(p.Assign(nullptr), std::invalid_argument);
}
