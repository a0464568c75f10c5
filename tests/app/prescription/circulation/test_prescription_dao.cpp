// Platform prescriptions in the visit tables: the status marks of charging,
// dispensing and return, the questions of those steps and the removal of
// imported rows.
#include "VisitDb.h"

#include "uDbConnection.h"
#include "utb_prescriptionDao.h"

using namespace visittest;

namespace {

// Rows are written through the admin connection, past the DAOs under test, so that a test can set
// up any combination of status and marks. The prefix chooses between the temp and the tb tables.
class PrescriptionDao : public VisitDbTest {
protected:
    // A platform header (status, is_payment) with its lines.
    void header(const QString& prefix, const QString& id, const QString& recipeNo, const QString& status,
                const QString& outpatientNo = QStringLiteral("MZ1"))
    {
        // The five texts are filled in by one arg() call, so a percent sign in one value is not
        // taken for a placeholder by the next. The outpatient number is %4 and the status %5, the
        // reverse of the parameter order.
        adminExec(QStringLiteral("INSERT INTO %1_clinic_recipe_collect (recipe_collect_id, recipe_no, outpatient_no, status, "
                                 "is_payment, is_recede_drug, local_flag, institution_id) VALUES ('%2', '%3', '%4', '%5', '1', "
                                 "'0', '3', 'INST1')")
                      .arg(prefix, id, recipeNo, outpatientNo, status));
    }
    // The collect identifier comes before the detail identifier in the parameters, but the
    // statement takes them the other way round. 是 in in_select marks a selected line and 否 one
    // that is not selected.
    void line(const QString& prefix, const QString& collectId, const QString& detailId, const QString& recipeNo,
              const QString& itemStatus, int isPay = 1, int recede = 0, const QString& inSelect = QStringLiteral("是"))
    {
        // The first arg() call fills %1 to %5, and each later one fills the lowest placeholder
        // left: %6, %7, then %8. The order of the chained calls therefore decides which column
        // gets which value.
        adminExec(QStringLiteral("INSERT INTO %1_clinic_recipe_detail (recipe_detail_id, recipe_collect_id, recipe_no, "
                                 "item_status, is_pay, is_recede_drug, in_select, local_flag, institution_id) VALUES "
                                 "('%2', '%3', '%4', '%5', %6, %7, '%8', '3', 'INST1')")
                      .arg(prefix, detailId, collectId, recipeNo, itemStatus)
                      .arg(isPay)
                      .arg(recede)
                      .arg(inSelect));
    }
    // The whole table as text. Comparing it before and after a call catches a change in any
    // column, not just in those a test thinks of.
    QString all(const QString& table)
    {
        return Rows(admin(), table);
    }
    // Counts the error lines that contain the given part. The count covers everything since the
    // log was last cleared, so loops clear it at the start of each round.
    int errors(const QString& part) { return log->lines(LOG_ERROR).filter(part).size(); }
};

// The accepted form is one or more non-empty numbers in single quotes, separated by single commas,
// with blanks allowed around them. The whole text has to fit: 'R1') OR 1=1 -- ' begins with a good
// number, but the bracket after it is no comma, so nothing is returned, not even R1.
TEST(RecipeNoList, ParsedStrictlyIntoItsNumbers)
{
    struct Case {
        const char* text;
        QStringList numbers; // empty: refused
    };
    // Inside the quotes a blank, a semicolon or Chinese text is fine. A backslash is refused, as
    // are an empty number, a missing closing quote and a trailing comma.
    const Case cases[] = {
        {"'R1','R2'", {"R1", "R2"}},
        {"'R1'", {"R1"}},
        {" 'R1' , 'R2' ", {"R1", "R2"}},
        {"'处方 1;x'", {"处方 1;x"}},
        {"", {}},
        {"R1", {}},
        {"'R1',", {}},
        {"'R1' 'R2'", {}},
        {"'R1')'R2'", {}},
        {"'R1',R2", {}},
        {"''", {}},
        {"'R1", {}},
        {"'R1\\'", {}},
        {"') OR 1=1 -- ", {}},
        {"'R1') OR 1=1 -- '", {}},
        {"'R1'); DELETE FROM tb_data_sync; -- '", {}},
    };
    for (const Case& c : cases) {
        const auto got = rxdao::ParseRecipeNoList(QString::fromUtf8(c.text));
        // Refusal is a missing value and not an empty list, so a caller can tell it from a result.
        if (c.numbers.isEmpty())
            EXPECT_FALSE(got) << c.text;
        else {
            ASSERT_TRUE(got) << c.text;
            EXPECT_EQ(*got, c.numbers) << c.text;
        }
    }
}

// The three methods that take a quoted list must all refuse the same bad texts, and the one that
// writes must do so before it touches a row.
TEST_F(PrescriptionDao, AListThatIsNotQuotedNumbersIsRefusedWithNothingChanged)
{
    header("temp", "C1", "R1", "2");
    line("temp", "C1", "L1", "R1", "2");
    header("temp", "C2", "R2", "2");
    line("temp", "C2", "L2", "R2", "2");
    // Both tables are compared, since a return can mark the header as well as the lines.
    const QString before = all("temp_clinic_recipe_detail") + all("temp_clinic_recipe_collect");
    Ttb_prescriptionDetailDao dao;
    for (const char* bad : {"') OR 1=1 -- ", "'R1') OR 1=1 -- '", "R1,R2", ""}) {
        SCOPED_TRACE(bad);
        log->clear();
        EXPECT_FALSE(dao.TuiYaoUpdateStatus(QString::fromUtf8(bad), "doc1", "王医生", "temp"));
        EXPECT_FALSE(dao.getInSelectRecipeNoList(QString::fromUtf8(bad), "temp"));
        EXPECT_FALSE(dao.getInSelectRecipeNoListForTuiYao(QString::fromUtf8(bad), "temp"));
        // One error line from each of the three calls.
        EXPECT_EQ(errors("Ttb_prescriptionDetailDao."), 3);
    }
    EXPECT_EQ(all("temp_clinic_recipe_detail") + all("temp_clinic_recipe_collect"), before);
    EXPECT_EQ(count("tb_data_sync"), 0);
    // A number with odd characters is a bound value like any other.
    line("temp", "C3", "L3", "R 3;x", "2");
    const auto found = dao.getInSelectRecipeNoListForTuiYao(QStringLiteral("'R1','R 3;x'"), "temp");
    ASSERT_TRUE(found);
    // The result does not follow the order asked for: R1 was named first but comes second. Callers
    // must not pair the two lists by position.
    EXPECT_EQ(*found, QStringList({"R 3;x", "R1"}));
}

// A table name cannot be a bound value, so the prefix is checked against the two known ones. The
// match is exact: TEMP in capitals fails as much as an empty text or tb with a semicolon.
TEST_F(PrescriptionDao, OnlyTheTwoPrefixesAreAccepted)
{
    header("temp", "C1", "R1", "1");
    line("temp", "C1", "L1", "R1", "1");
    Ttb_prescriptionDao heads;
    Ttb_prescriptionDetailDao lines;
    TDonePrescriptionReq done;
    // The pair is the prescription identifier first, then the identifier of its line.
    done.prescriptionItemList.push_back({"C1", "L1"});
    for (const char* bad : {"", "TEMP", "temp_clinic", "tb;", "his"}) {
        SCOPED_TRACE(bad);
        log->clear();
        EXPECT_FALSE(heads.UpdateDonePrescription(done, 3, QString::fromUtf8(bad)));
        EXPECT_FALSE(lines.QueryInSelectDetail("R1", QString::fromUtf8(bad)));
        EXPECT_FALSE(lines.getInSelectRecipeNoList("'R1'", QString::fromUtf8(bad)));
        EXPECT_FALSE(lines.TuiYaoUpdateStatus("'R1'", "a", "b", QString::fromUtf8(bad)));
        // Four calls, four refusals, each with its own line in the log.
        EXPECT_EQ(errors("unknown table prefix"), 4);
    }
    EXPECT_EQ(count("tb_data_sync"), 0);
    // The same question with a valid prefix is answered, so the refusals above came from the
    // prefix and not from missing rows.
    EXPECT_TRUE(lines.QueryInSelectDetail("R1", "temp"));
}

// Both sets of tables hold rows with the same identifiers, so a statement that went to the wrong
// prefix would find rows to change there and be caught by the comparison.
TEST_F(PrescriptionDao, DoneWithHistoryPrefixTouchesOnlyTheHistoryTables)
{
    for (const char* p : {"temp", "tb"}) {
        header(p, "C1", "R1", "1");
        line(p, "C1", "L1", "R1", "1");
        // L2 is the line that is not selected. The request below names it too, which tests that
        // the update looks at the row and not only at the request.
        line(p, "C1", "L2", "R1", "1", 1, 0, "否");
    }
    const QString temp = all("temp_clinic_recipe_collect") + all("temp_clinic_recipe_detail");
    TDonePrescriptionReq done;
    done.doneDoctorName = QStringLiteral("药师甲");
    done.doneInstitutionCode = QStringLiteral("C001");
    done.operatorId = QStringLiteral("U9");
    done.prescriptionItemList.push_back({"C1", "L1"});
    done.prescriptionItemList.push_back({"C1", "L2"});
    ASSERT_TRUE(Ttb_prescriptionDao().UpdateDonePrescription(done, 3, "tb"));
    EXPECT_EQ(all("temp_clinic_recipe_collect") + all("temp_clinic_recipe_detail"), temp);
    // The header moves on to 2 although L2 stays at 1: a line that is not selected does not hold
    // it back.
    EXPECT_EQ(stored("tb_clinic_recipe_collect", "status", "recipe_collect_id", "C1"), "2");
    EXPECT_EQ(stored("tb_clinic_recipe_collect", "check_doctor_name", "recipe_collect_id", "C1"), "药师甲");
    // The operator of the request ends up in dispensing_code, while the doctor's name goes to
    // check_doctor_name.
    EXPECT_EQ(stored("tb_clinic_recipe_collect", "dispensing_code", "recipe_collect_id", "C1"), "U9");
    EXPECT_EQ(stored("tb_clinic_recipe_detail", "item_status", "recipe_detail_id", "L1"), "2");
    EXPECT_EQ(stored("tb_clinic_recipe_detail", "item_status", "recipe_detail_id", "L2"), "1"); // not selected
}

// C1 keeps one unreturned line and C2 none, so after the same call only C2 may carry the return
// mark on its header. The lines have to be marked first, because the header's mark depends on how
// they stand afterwards.
TEST_F(PrescriptionDao, ReturnMarksOnlyTheHeaderWhoseLinesAreAllReturned)
{
    header("temp", "C1", "R1", "2");
    line("temp", "C1", "L1", "R1", "2");
    line("temp", "C1", "L2", "R1", "2", 1, 0, "否"); // not selected: stays unreturned
    header("temp", "C2", "R2", "2");
    line("temp", "C2", "L3", "R2", "2");
    line("temp", "C2", "L4", "R2", "2");
    // The list holds recipe numbers, not the collect identifiers that the payment and dispensing
    // calls use.
    ASSERT_TRUE(Ttb_prescriptionDetailDao().TuiYaoUpdateStatus("'R1','R2'", "doc1", "王医生", "temp"));
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "is_recede_drug", "recipe_detail_id", "L1"), "1");
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "is_recede_drug", "recipe_detail_id", "L2"), "0");
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "is_recede_drug", "recipe_detail_id", "L4"), "1");
    // L2 was left at 0, so R1 is only partly returned and its header stays open for a later
    // return.
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "is_recede_drug", "recipe_collect_id", "C1"), "0");
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "is_recede_drug", "recipe_collect_id", "C2"), "1");
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "refund_drug_name", "recipe_collect_id", "C2"), "王医生");
}

// The two headers both have is_payment 1 and differ in status: C1 is at 1 and C2 already at 2. The
// status decides, so C2 is passed over and its charge_code stays unset, yet the call as a whole
// succeeds.
TEST_F(PrescriptionDao, PayLeavesAChargedHeaderAlone)
{
    header("temp", "C1", "R1", "1");
    header("temp", "C2", "R2", "2");
    TPayPrescriptionReq pay;
    // These are collect identifiers, bare and separated by commas, unlike the quoted recipe
    // numbers of the return calls.
    pay.prescriptionIdList = QStringLiteral("C1,C2");
    ASSERT_TRUE(Ttb_prescriptionDao().UpdatePayPrescription(pay));
    // The request names no operator, so the code written here comes from outside it.
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "charge_code", "recipe_collect_id", "C1"), "doc1");
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "status", "recipe_collect_id", "C1"), "2");
    // stored() gives a database NULL as this text, which keeps it apart from an empty string.
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "charge_code", "recipe_collect_id", "C2"), "<null>");
    pay.prescriptionIdList.clear();
    // An empty list is an error and not a payment of nothing.
    EXPECT_FALSE(Ttb_prescriptionDao().UpdatePayPrescription(pay));
}

// Each of the three calls writes within the caller's transaction. If one of them committed by
// itself, its marks would survive the rollback and the comparison at the end would fail.
TEST_F(PrescriptionDao, MarksJoinTheCallersTransaction)
{
    header("temp", "C1", "R1", "2");
    line("temp", "C1", "L1", "R1", "2");
    header("temp", "C2", "R2", "1");
    line("temp", "C2", "L2", "R2", "1");
    const QString before = all("temp_clinic_recipe_detail") + all("temp_clinic_recipe_collect");
    {
        // Nothing commits this object, so leaving the block undoes all that the calls wrote.
        TDbTransaction outer;
        ASSERT_TRUE(outer.Active());
        ASSERT_TRUE(Ttb_prescriptionDetailDao().TuiYaoUpdateStatus("'R1'", "doc1", "王医生", "temp"));
        TDonePrescriptionReq done;
        done.prescriptionItemList.push_back({"C2", "L2"});
        ASSERT_TRUE(Ttb_prescriptionDao().UpdateDonePrescription(done, 3, "temp"));
        TPayPrescriptionReq pay;
        // C2 was moved on by the dispensing call just before; the payment still reports success
        // within the same transaction.
        pay.prescriptionIdList = QStringLiteral("C2");
        ASSERT_TRUE(Ttb_prescriptionDao().UpdatePayPrescription(pay));
        // Depth 1 is the caller's own level: the calls have closed whatever they opened and left
        // the outer transaction in place.
        EXPECT_EQ(DbTransactionDepth(outer.Connection()), 1);
        // The caller rolls back: no mark and no journal row stays.
    }
    EXPECT_EQ(all("temp_clinic_recipe_detail") + all("temp_clinic_recipe_collect"), before);
    EXPECT_EQ(count("tb_data_sync"), 0);
}

// A visit consists of its registration and basic information, and it lasts as long as a
// prescription hangs on it. MZ1 has one and loses everything; MZ2 has two and loses only the one
// named.
TEST_F(PrescriptionDao, RemovingTheLastOpenPlatformPrescriptionTakesTheVisit)
{
    adminExec("INSERT INTO temp_clinic_reg (register_id, outpatient_no, local_flag, institution_id) VALUES "
              "('G1', 'MZ1', '3', 'INST1'), ('G2', 'MZ2', '3', 'INST1')");
    adminExec("INSERT INTO temp_clinic_basic_info (basic_info_id, outpatient_no, local_flag, institution_id) VALUES "
              "('B1', 'MZ1', '3', 'INST1'), ('B2', 'MZ2', '3', 'INST1')");
    header("temp", "C1", "R1", "1", "MZ1");
    line("temp", "C1", "L1", "R1", "1");
    header("temp", "C2", "R2", "1", "MZ2");
    header("temp", "C3", "R3", "1", "MZ2");
    Ttb_prescriptionDao dao;
    ASSERT_TRUE(dao.DeleteByOutpatientNoAndRecipeNo("MZ1", "R1"));
    EXPECT_EQ(count("temp_clinic_recipe_collect", "WHERE outpatient_no = 'MZ1'"), 0);
    EXPECT_EQ(count("temp_clinic_recipe_detail", "WHERE recipe_no = 'R1'"), 0);
    EXPECT_EQ(count("temp_clinic_reg", "WHERE outpatient_no = 'MZ1'"), 0);
    EXPECT_EQ(count("temp_clinic_basic_info", "WHERE outpatient_no = 'MZ1'"), 0);
    // R3 is still there after R2 goes, so the visit rows of MZ2 must stay.
    ASSERT_TRUE(dao.DeleteByOutpatientNoAndRecipeNo("MZ2", "R2"));
    EXPECT_EQ(count("temp_clinic_recipe_collect", "WHERE outpatient_no = 'MZ2'"), 1);
    EXPECT_EQ(count("temp_clinic_reg", "WHERE outpatient_no = 'MZ2'"), 1);
    EXPECT_EQ(count("temp_clinic_basic_info", "WHERE outpatient_no = 'MZ2'"), 1);
    // A blank outpatient number is refused although R3 exists, so the recipe number alone is not
    // enough to delete.
    EXPECT_FALSE(dao.DeleteByOutpatientNoAndRecipeNo(" ", "R3"));
}

// L2 is inserted before L1, yet L1 is expected first, so the result does not simply follow the
// order of insertion. L1 is also neither paid nor selected, which must not keep it out of the
// detail query.
TEST_F(PrescriptionDao, DetailAndPriceLookups)
{
    line("temp", "C1", "L2", "R1", "1");
    line("temp", "C1", "L1", "R1", "1", 0, 0, "否");
    Ttb_prescriptionDetailDao dao;
    const auto done = dao.QueryInSelectDetail("R1", "temp");
    ASSERT_TRUE(done);
    ASSERT_EQ(done->prescriptionItemList.size(), 2u); // every line, selected or not
    EXPECT_EQ(done->prescriptionItemList.at(0).prescriptionItemId, "L1");
    EXPECT_EQ(done->prescriptionItemList.at(0).prescriptionId, "C1");
    // A recipe number without lines gives no value at all, not a request with an empty item list.
    EXPECT_FALSE(dao.QueryInSelectDetail("R9", "temp"));
    // R9 has no lines and is left out silently; it does not make the whole question fail. R1
    // qualifies through L2, its selected line.
    EXPECT_EQ(*dao.getInSelectRecipeNoList("'R1','R9'", "temp"), QStringList({"R1"}));

    // Two drugs but only one stock row: YP2 is known to the dictionary and has no price, which is
    // the case tested further down.
    adminExec("INSERT INTO tb_dict_drug (drug_id, drug_code, form_name, unit_metering, is_usable, institution_id) VALUES "
              "('D1', 'YP1', '片剂', '0.5', 1, 'INST1'), ('D2', 'YP2', '胶囊', '1', 1, 'INST1')");
    adminExec("INSERT INTO tb_drug_repertory (drug_repertory_id, drug_id, drug_unit_price) VALUES ('K1', 'D1', 12.5)");
    // The price comes back as text with the four decimals of the column, so 12.5 reads 12.5000.
    EXPECT_EQ(dao.QueryByDrugCode("YP1", "drug_unit_price"), "12.5000");
    EXPECT_EQ(dao.QueryByDrugCode("YP1", "drug_repertory_id"), "K1");
    // The same method serves two tables: the form is in the dictionary, the price and the stock
    // identifier in the repertory.
    EXPECT_EQ(dao.QueryByDrugCode("YP1", "form_name"), "片剂");
    // No stock row, no such drug and an unknown column all give the same empty string. A caller
    // cannot tell these apart and must not read an empty price as zero without thinking.
    EXPECT_EQ(dao.QueryByDrugCode("YP2", "drug_unit_price"), "");
    EXPECT_EQ(dao.QueryByDrugCode("YP9", "form_name"), "");
    EXPECT_EQ(dao.QueryByDrugCode("YP1", "drug_name"), ""); // not one of the six columns
}

// The second import must replace the rows of the first, not add to them or fail on their keys,
// while it draws new numbers. Header and items are imported in turn, because the charge rows take
// the patient from the registration that the header import writes.
TEST_F(PrescriptionDao, ImportingTwiceLeavesOneVisitWithNewNumbers)
{
    // The counters start at 0, so their final values show how many numbers were drawn.
    for (const char* c : {"BR", "SFD", "FP", "Zq"})
        adminExec(QStringLiteral("INSERT INTO tb_sys_param (param_code, param_name, param_value) VALUES ('%1', '%1', '0')").arg(c));
    adminExec("INSERT INTO tb_dict_drug (drug_id, drug_code, drug_name, form_name, cost_name, metering_unit, unit_metering, "
              "is_usable, institution_id) VALUES ('D1', 'YP1', '阿莫西林', '胶囊', '西药费', 'g', '0.25', 1, 'INST1')");
    adminExec("INSERT INTO tb_drug_repertory (drug_repertory_id, drug_id, drug_unit_price) VALUES ('K1', 'D1', 12.5)");
    TQueryPrescriptionRep h;
    h.prescriptionId = QStringLiteral("P1");
    h.prescriptionNo = QStringLiteral("NO1");
    h.recordNo = QStringLiteral("MZ1");
    h.realName = QStringLiteral("王五");
    h.identNum = QStringLiteral("11010119800101001X");
    h.age = 46;
    h.status = QStringLiteral("1");
    h.createTime = QStringLiteral("2026-12-01 08:00:00");
    h.createInstitutionCode = QStringLiteral("JG9");
    TQueryPrescriptionItemList items(2);
    items[0].prescriptionItemId = QStringLiteral("I1");
    items[0].drugCode = QStringLiteral("YP1");
    items[0].drugNum = QStringLiteral("2");
    items[1].prescriptionItemId = QStringLiteral("I2");
    // A code that the drug dictionary does not have; the item must still be imported.
    items[1].drugCode = QStringLiteral("UNKNOWN");
    items[1].drugNum = QStringLiteral("3");
    // The items carry the header's identifiers: the record number links them to the visit, the
    // prescription number to the charge rows.
    for (auto& i : items) {
        i.prescriptionId = h.prescriptionId;
        i.prescriptionNo = h.prescriptionNo;
        i.recordNo = h.recordNo;
        i.itemStatus = QStringLiteral("1");
        i.createTime = h.createTime;
    }
    QStringList patients;
    for (int round = 0; round < 2; ++round) {
        // A fresh copy in each round, since the import writes the patient number into the list it
        // is given. Reusing the list would carry the first number into the second round.
        TQueryPrescriptionRepList heads{h};
        ASSERT_TRUE(Ttb_prescriptionDao().InsertToDb(heads)) << log->lines().join('\n').toStdString();
        patients << heads.front().patient_id;
        ASSERT_TRUE(Ttb_prescriptionDetailDao().InsertToDb(items)) << log->lines().join('\n').toStdString();
    }
    // Each import draws its own patient number, and the visit rows below must hold the later one.
    EXPECT_NE(patients.at(0), patients.at(1));
    EXPECT_EQ(count("temp_clinic_basic_info"), 1);
    EXPECT_EQ(count("temp_clinic_reg"), 1);
    EXPECT_EQ(count("temp_clinic_recipe_collect"), 1);
    EXPECT_EQ(count("temp_clinic_recipe_detail"), 2);
    EXPECT_EQ(count("temp_clinic_cost_detail"), 2);
    EXPECT_EQ(stored("temp_clinic_basic_info", "patient_id", "outpatient_no", "MZ1"), patients.at(1));
    EXPECT_EQ(stored("temp_clinic_reg", "in_type", "outpatient_no", "MZ1"), "处方流转");
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "done_time", "recipe_collect_id", "P1"), "<null>");
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "unit_price", "recipe_detail_id", "I1"), "12.5000");
    // Price times quantity: 12.5 times 2 is 25.
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "receivable_money", "recipe_detail_id", "I1"), "25.0000");
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "drug_repertory_id", "recipe_detail_id", "I1"), "K1");
    // The unknown drug costs 0, so its 3 pieces add nothing to the amount. Its stock identifier is
    // the text 0, whereas the dosage form is NULL.
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "unit_price", "recipe_detail_id", "I2"), "0.0000");
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "dosage_form", "recipe_detail_id", "I2"), "<null>");
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "drug_repertory_id", "recipe_detail_id", "I2"), "0");
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "receivable_money", "recipe_detail_id", "I2"), "0.0000");
    // The charge row follows the second import as well; an old patient number here would no longer
    // match the visit.
    EXPECT_EQ(stored("temp_clinic_cost_detail", "patient_id", "cost_detail_id", "I1"), patients.at(1));
    EXPECT_EQ(stored("temp_clinic_cost_detail", "item_unit_price", "cost_detail_id", "I1"), "12.5000");
    // One header in each of two rounds.
    EXPECT_EQ(scalar("SELECT param_value FROM tb_sys_param WHERE param_code = 'BR'").toString(), "2");
    // Two items in each of two rounds make 4.
    EXPECT_EQ(scalar("SELECT param_value FROM tb_sys_param WHERE param_code = 'SFD'").toString(), "4"); // once per item
}

// Charge rows are rebuilt as a set for each prescription: unpaid rows are removed and written
// anew. One paid row stops the rebuild for all rows of that prescription, so a receipt already
// given out keeps its contents.
TEST_F(PrescriptionDao, ChargeRebuildReplacesUnpaidRowsAndLeavesAChargedPrescriptionAlone)
{
    for (const char* c : {"SFD", "FP", "Zq"})
        adminExec(QStringLiteral("INSERT INTO tb_sys_param (param_code, param_name, param_value) VALUES ('%1', '%1', '0')").arg(c));
    // There is a registration but no header row, which is enough for the charge rows to find
    // patient BR7 by the record number.
    adminExec("INSERT INTO temp_clinic_reg (register_id, outpatient_no, patient_id, local_flag, institution_id) "
              "VALUES ('G1', 'MZ1', 'BR7', '3', 'INST1')");
    // A charge row of the prescription whose line is gone.
    adminExec("INSERT INTO temp_clinic_cost_detail (cost_detail_id, receipt_no, recipe_no, is_payment, institution_id) "
              "VALUES ('GONE', 'R0', 'NO1', '0', 'INST1')");
    TQueryPrescriptionItemList items(2);
    for (int n = 0; n < 2; ++n) {
        items[n].prescriptionItemId = QStringLiteral("I%1").arg(n + 1);
        items[n].prescriptionId = QStringLiteral("P1");
        items[n].prescriptionNo = QStringLiteral("NO1");
        items[n].recordNo = QStringLiteral("MZ1");
        items[n].drugName = QStringLiteral("药%1").arg(n + 1);
        items[n].drugUnit = QStringLiteral("盒");
        items[n].drugNum = QStringLiteral("2");
    }
    ASSERT_TRUE(Ttb_prescriptionDetailDao().InsertToDb(items)) << log->lines().join(QLatin1Char(10)).toStdString();
    // Two rows, not three: GONE has the same recipe number and is unpaid, so it went with the
    // rebuild.
    EXPECT_EQ(count("temp_clinic_cost_detail"), 2);
    // Rows of one prescription share one receipt number, even though the counter below advances
    // with each item.
    EXPECT_EQ(scalar("SELECT COUNT(DISTINCT receipt_no) FROM temp_clinic_cost_detail").toInt(), 1);
    EXPECT_EQ(scalar("SELECT param_value FROM tb_sys_param WHERE param_code = 'SFD'").toString(), "2");
    struct Column {
        const char* name;
        const char* value; // "*": set, whatever its value
    };
    // Checked on the second item, so a value copied from the first one by mistake, such as its
    // name, would show.
    for (const Column& c : {Column{"patient_id", "BR7"}, Column{"outpatient_no", "MZ1"}, Column{"item_name", "药2"},
                            Column{"item_unit", "盒"}, Column{"item_count", "2.0000"}, Column{"is_payment", "0"},
                            Column{"payment", "0"}, Column{"is_refund", "0"}, Column{"in_select", "是"},
                            Column{"local_flag", "3"}, Column{"chargeable_time", "<null>"},
                            Column{"division_code", "<null>"}, Column{"refund_time", "<null>"},
                            Column{"create_time", "*"}, Column{"update_time", "*"}}) {
        const QString v = stored("temp_clinic_cost_detail", c.name, "cost_detail_id", "I2");
        if (QLatin1String(c.value) == QLatin1String("*")) EXPECT_NE(v, "<null>") << c.name;
        else EXPECT_EQ(v, QString::fromUtf8(c.value)) << c.name;
    }

    // Charged meanwhile: importing again keeps the charge rows as they are
    // and draws no number.
    adminExec("UPDATE temp_clinic_cost_detail SET is_payment = '1', receipt_no = 'PAID' WHERE cost_detail_id = 'I1'");
    const QString before = all("temp_clinic_cost_detail");
    // The result is left open here. What counts is that the rows and the counter stand still and
    // that the log names the step that refused.
    Ttb_prescriptionDetailDao().InsertToDb(items);
    EXPECT_EQ(all("temp_clinic_cost_detail"), before);
    EXPECT_EQ(scalar("SELECT param_value FROM tb_sys_param WHERE param_code = 'SFD'").toString(), "2");
    EXPECT_GE(errors("InsertToCostDetail"), 1);
}

// The record number MZ404 has no registration. The import still succeeds and leaves the patient as
// an empty string instead of NULL, so code that looks for such rows has to test for the empty
// text.
TEST_F(PrescriptionDao, AnItemWithoutRegistrationGetsChargeLinesWithoutPatient)
{
    for (const char* c : {"SFD", "FP", "Zq"})
        adminExec(QStringLiteral("INSERT INTO tb_sys_param (param_code, param_name, param_value) VALUES ('%1', '%1', '0')").arg(c));
    TQueryPrescriptionItemList items(1);
    items[0].prescriptionItemId = QStringLiteral("I1");
    items[0].prescriptionId = QStringLiteral("P1");
    items[0].prescriptionNo = QStringLiteral("NO1");
    items[0].recordNo = QStringLiteral("MZ404");
    items[0].drugNum = QStringLiteral("1");
    ASSERT_TRUE(Ttb_prescriptionDetailDao().InsertToDb(items)) << log->lines().join(QLatin1Char(10)).toStdString();
    EXPECT_EQ(stored("temp_clinic_cost_detail", "patient_id", "cost_detail_id", "I1"), "");
    // The item was given no creation time. It is stored as NULL and not replaced by the current
    // time.
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "create_time", "recipe_detail_id", "I1"), "<null>");
}

} // namespace
