// The registration controller: what a registration, an edit and a refund
// store, the one transaction of a save, a returning patient's newest data.
#include "RegDb.h"

#include "uClincRegController.h"
#include "uDataVisit.h"

#include <QSqlQuery>
#include <QUuid>

using namespace regtest;

namespace {

class RegController : public RegDbTest {};

// Takes one visit through its life. The same ids object goes through all three saves: the first
// fills in the patient and row ids, and the edit and the refund find their rows with them.
TEST_F(RegController, RegisterEditRefundAsOneVisit)
{
    TRegVisitIds ids;
    // The caller gives the outpatient number; the save does not make one up, as the test without a
    // number shows.
    ids.FOutpatientNo = QStringLiteral("MZ-1");

    // A new registration with the doctor's fee 15.00.
    ASSERT_EQ(TClincRegController::GetAmount("U1"), QStringLiteral("15.00"));
    ASSERT_TRUE(TClincRegController::SaveRegistration(save(rmRegister, "15"), &ids));
    EXPECT_EQ(ids.FPatientId.left(2), QStringLiteral("BR"));
    EXPECT_EQ(ids.FBasicInfoId.size(), 32);
    const QString regTime = reg("reg_time", "MZ-1");
    struct Expect {
        const char* column;
        const char* value;
    };
    // Compares single columns of the visit's registration row and names the step and the column
    // when one differs.
    const auto check = [&](const char* step, std::initializer_list<Expect> expects) {
        for (const Expect& e : expects)
            EXPECT_EQ(reg(QString::fromLatin1(e.column), "MZ-1"), QString::fromUtf8(e.value)) << step << " " << e.column;
    };
    // After a registration the fee stands in the receivable columns while reg_amount is still 0.
    // The 1899-12-30 in back_no_time is what the row holds until a refund.
    check("register", {{"reg_amount", "0.0000"}, {"receivable_money", "15.0000"}, {"receivable_reg_money", "15.0000"},
                       {"is_pay", "1"}, {"clinic_state", "2"}, {"is_back_no", "0"}, {"is_up", "0"}, {"reg_tag", "0"},
                       {"doctor_code", "zhang"}, {"accept_doctor", "张医生"}, {"division_code", "NK"},
                       {"division_name", "内科"}, {"payment", "1"}, {"in_type", "线下就诊"},
                       {"back_no_time", "1899-12-30 00:00:00"}, {"operator_code", "doc1"}, {"local_flag", "1"}});
    EXPECT_EQ(reg("patient_id", "MZ-1"), ids.FPatientId);
    // One cash row, with the payment code 1 as its channel.
    EXPECT_EQ(cash("MZ-1"), QStringList{QStringLiteral("收入|收费|15.0000|1|挂号费|6|Qirun云医疗|王医生")});
    EXPECT_EQ(count("temp_clinic_basic_info"), 1);
    EXPECT_EQ(stored("temp_clinic_basic_info", "outpatient_no", "basic_info_id", ids.FBasicInfoId),
              QStringLiteral("MZ-1"));

    // An edit after the fee became 20.00, in another department, paid by 微信:
    // the same patient row, the same 收入 row overwritten.
    setFee("U1", "20");
    // Copied, because the save writes to ids and the comparison afterwards needs the earlier
    // value.
    const QString patientId = ids.FPatientId;
    // The temporary Latin-1 bytes live until the end of this full expression, and save() parses
    // them before that.
    TRegSave edit = save(rmEdit, TClincRegController::GetAmount("U1").toLatin1().constData());
    edit.DivisionCode = QStringLiteral("WK");
    edit.DivisionName = QStringLiteral("外科");
    edit.PaymentCode = QStringLiteral("2");
    edit.PaymentName = QStringLiteral("微信");
    ASSERT_TRUE(TClincRegController::SaveRegistration(edit, &ids));
    EXPECT_EQ(ids.FPatientId, patientId);
    // Unlike the registration, the edit also fills reg_amount, which goes from 0 to 20.
    check("edit", {{"reg_amount", "20.0000"}, {"receivable_money", "20.0000"}, {"receivable_reg_money", "20.0000"},
                   {"is_pay", "1"}, {"is_back_no", "0"}, {"division_code", "WK"}, {"division_name", "外科"},
                   {"payment", "2"}});
    EXPECT_EQ(cash("MZ-1"), QStringList{QStringLiteral("收入|收费|20.0000|2|挂号费|6|Qirun云医疗|王医生")});
    EXPECT_EQ(count("temp_clinic_basic_info"), 1);
    EXPECT_EQ(count("temp_clinic_reg"), 1);

    // A refund after the doctor's fee changed again pays back what was
    // charged; the department stays, reg_time stays.
    setFee("U1", "99");
    // A fixed time far from now makes it visible if the refund wrote reg_time again; two saves
    // within the same second could look alike.
    adminExec("UPDATE temp_clinic_reg SET reg_time = '2026-01-02 03:04:05'");
    // Another login than the doc1 of the registration, so the refund's operator can be told from
    // the first one.
    RunConfig.NowDoctor_loginName = QStringLiteral("back1");
    // The 99 passed here must be ignored: the row was charged 20, so the expected refund is -20.
    TRegSave refund = save(rmRefund, "99");
    // A made-up department, which must not replace the stored WK.
    refund.DivisionCode = QStringLiteral("XX");
    refund.DivisionName = QStringLiteral("别的");
    refund.PaymentCode = QStringLiteral("2");
    refund.PaymentName = QStringLiteral("微信");
    ASSERT_TRUE(TClincRegController::SaveRegistration(refund, &ids));
    check("refund", {{"reg_amount", "0.0000"}, {"receivable_money", "0.0000"}, {"receivable_reg_money", "0.0000"},
                     {"is_back_no", "1"}, {"is_pay", "0"}, {"is_up", "1"}, {"back_operator_code", "back1"},
                     {"back_operator_name", "back1"}, {"reg_time", "2026-01-02 03:04:05"},
                     {"division_code", "WK"}, {"division_name", "外科"}, {"clinic_state", "2"}});
    // Only the change from the starting value is checked, as the time of the refund depends on the
    // clock.
    EXPECT_NE(reg("back_no_time", "MZ-1"), QStringLiteral("1899-12-30 00:00:00"));
    // The charge stays and a second row of the opposite amount is added, so the two sum to 0. The
    // extra parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(cash("MZ-1"), (QStringList{QStringLiteral("收入|收费|20.0000|2|挂号费|6|Qirun云医疗|王医生"),
                                         QStringLiteral("支出|退费|-20.0000|2|挂号费|6|Qirun云医疗|王医生")}));

    // A doctor without a fee row.
    EXPECT_EQ(TClincRegController::GetAmount("U2"), QStringLiteral("0.00"));
    // An empty user id gives the same zero text as a doctor without a fee.
    EXPECT_EQ(TClincRegController::GetAmount(""), QStringLiteral("0.00"));

    // The journal replays to the same rows.
    expectReplayIdentical();
}

TEST_F(RegController, AFailedWriteLeavesNothingOfTheSave)
{
    // Each table refuses in turn; whatever failed, no row of the save stays.
    for (const char* table : {"temp_clinic_basic_info", "temp_clinic_reg", "tb_current_list"}) {
        // SIGNAL makes the insert fail inside the server, so the save meets a real database error
        // at a chosen table, and the writes to the others have to be rolled back.
        adminExec(QStringLiteral("CREATE TRIGGER trg_fail BEFORE INSERT ON %1 FOR EACH ROW "
                                 "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'")
                      .arg(QLatin1String(table)));
        TRegVisitIds ids;
        ids.FOutpatientNo = QStringLiteral("MZ-F");
        EXPECT_FALSE(TClincRegController::SaveRegistration(save(rmRegister, "15"), &ids)) << table;
        EXPECT_EQ(count("temp_clinic_basic_info"), 0) << table;
        EXPECT_EQ(count("temp_clinic_reg"), 0) << table;
        EXPECT_EQ(count("tb_current_list"), 0) << table;
        // The journal belongs to the same transaction; a row left here would replay a save that
        // never took place.
        EXPECT_EQ(count("tb_data_sync"), 0) << table;
        // Dropped before the retry, and also because the next round creates a trigger of the same
        // name.
        adminExec("DROP TRIGGER trg_fail");
        // The next save of the same dialog goes through with new rows.
        ASSERT_TRUE(TClincRegController::SaveRegistration(save(rmRegister, "15"), &ids)) << table;
        // The retry used the ids object of the failed save, so one row per table shows that the
        // failure left it usable.
        EXPECT_EQ(count("temp_clinic_basic_info"), 1) << table;
        EXPECT_EQ(count("temp_clinic_reg"), 1) << table;
        EXPECT_EQ(count("tb_current_list"), 1) << table;
        // The next round expects counts of 0, so the rows of this successful retry are cleared,
        // journal included.
        adminExec("DELETE FROM temp_clinic_basic_info");
        adminExec("DELETE FROM temp_clinic_reg");
        adminExec("DELETE FROM tb_current_list");
        adminExec("DELETE FROM tb_data_sync");
    }
    // An edit whose registration update fails keeps the stored visit as it was.
    TRegVisitIds ids;
    ids.FOutpatientNo = QStringLiteral("MZ-E");
    ASSERT_TRUE(TClincRegController::SaveRegistration(save(rmRegister, "15"), &ids));
    // Created after the registration was stored. It stops only the update of temp_clinic_reg, so
    // the patient and cash rows show whether their part was undone.
    adminExec("CREATE TRIGGER trg_fail BEFORE UPDATE ON temp_clinic_reg FOR EACH ROW "
              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
    // Both the name and the amount differ from the stored ones, so a partial write would show in
    // either table.
    TRegSave edit = save(rmEdit, "20", patient(QStringLiteral("改了名")));
    EXPECT_FALSE(TClincRegController::SaveRegistration(edit, &ids));
    EXPECT_EQ(stored("temp_clinic_basic_info", "patient_name", "basic_info_id", ids.FBasicInfoId),
              QStringLiteral("病人甲"));
    EXPECT_EQ(cash("MZ-E"), QStringList{QStringLiteral("收入|收费|15.0000|1|挂号费|6|Qirun云医疗|王医生")});
}

TEST_F(RegController, AFailedCountOrLoadOfTheRegistrationLeavesNothing)
{
    // A stored registration to edit.
    TRegVisitIds stored;
    stored.FOutpatientNo = QStringLiteral("MZ-E");
    ASSERT_TRUE(TClincRegController::SaveRegistration(save(rmRegister, "15"), &stored));
    // The full contents of the three tables as one text, so a change in any column shows and not
    // just a changed row count.
    const QString before = visittest::Rows(admin(), QStringLiteral("temp_clinic_reg")) +
                           visittest::Rows(admin(), QStringLiteral("temp_clinic_basic_info")) +
                           visittest::Rows(admin(), QStringLiteral("tb_current_list"));
    const int journalRows = count("tb_data_sync");

    // The save runs on a connection that may write the registrations but not
    // read them (the existence count fails), or read only their numbers and
    // identifiers (the count works, the load of the row fails). Every other
    // table is its own.
    const QString tables = QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = '%1' "
                                          "AND table_name <> 'temp_clinic_reg'")
                               .arg(db->name());
    // The refund case may also read receivable_reg_money, the charge that a refund pays back, so
    // that lookup is not what stops it; the load of the whole row is.
    const struct {
        const char* name;
        const char* grant;
        int tag;
        const char* no;
    } cases[] = {{"count fails", "INSERT, UPDATE", rmRegister, "MZ-N"},
                 {"count fails on an edit", "INSERT, UPDATE", rmEdit, "MZ-E"},
                 {"load fails", "SELECT (register_id, outpatient_no), INSERT, UPDATE", rmEdit, "MZ-E"},
                 {"load fails on a refund", "SELECT (register_id, outpatient_no, receivable_reg_money), INSERT, UPDATE",
                  rmRefund, "MZ-E"}};
    const testenv::MySql server = testenv::mysql();
    // A random name keeps runs on the same server apart; 4 + 12 = 16 characters stay within
    // MySQL's limit of 32 for user names.
    const QString user = QStringLiteral("reg_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    const QString password = QUuid::createUuid().toString(QUuid::Id128);
    for (const auto& c : cases) {
        // A new user for each case, because grants add up and a right from an earlier case would
        // hide the failure wanted here.
        adminExec(QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY '%2'").arg(user, password));
        QSqlQuery q(admin());
        ASSERT_TRUE(q.exec(tables));
        // Granted table by table, since a grant on the whole schema would cover temp_clinic_reg
        // too and a narrower one could not take that back.
        while (q.next())
            adminExec(QStringLiteral("GRANT ALL ON `%1`.`%2` TO '%3'@'%'").arg(db->name(), q.value(0).toString(), user));
        adminExec(QStringLiteral("GRANT %1 ON `%2`.temp_clinic_reg TO '%3'@'%'")
                      .arg(QString::fromLatin1(c.grant), db->name(), user));
        {
            // The block ends the restricted data visit before its user is dropped.
            auto restricted = std::make_unique<TDataVisit>(QStringLiteral("MySQL"), server.host,
                                                           QString::number(server.port), db->name(), user, password,
                                                           QStringLiteral("MySQL_Pooled"));
            // The controller takes no connection as an argument, so the global data visit is
            // swapped for the length of the save.
            SetDataVisit(restricted.get());
            // A copy, so a failed save cannot alter the ids that the later cases start from.
            TRegVisitIds ids = stored;
            // The registration needs a number that is not stored yet and empty ids, otherwise it
            // would not be a new visit.
            if (c.tag == rmRegister) ids = TRegVisitIds{QString::fromLatin1(c.no), {}, {}, 1};
            TRegSave s = save(c.tag, "20", patient(QStringLiteral("改了名")));
            EXPECT_FALSE(TClincRegController::SaveRegistration(s, &ids)) << c.name;
            // Put back before the block ends, or the global pointer would outlive the object it
            // points to.
            SetDataVisit(db->dv());
        }
        adminExec(QStringLiteral("DROP USER '%1'@'%'").arg(user));
        // Read over the admin connection, which may see all columns, after the restricted one is
        // gone.
        EXPECT_EQ(visittest::Rows(admin(), QStringLiteral("temp_clinic_reg")) +
                      visittest::Rows(admin(), QStringLiteral("temp_clinic_basic_info")) +
                      visittest::Rows(admin(), QStringLiteral("tb_current_list")),
                  before)
            << c.name;
        EXPECT_EQ(count("tb_data_sync"), journalRows) << c.name;
    }
}

// A registration with an empty outpatient number is refused before any table is written, the
// journal included.
TEST_F(RegController, NoOutpatientNumberNoWrite)
{
    TRegVisitIds ids;
    EXPECT_FALSE(TClincRegController::SaveRegistration(save(rmRegister, "15"), &ids));
    EXPECT_EQ(count("temp_clinic_basic_info"), 0);
    EXPECT_EQ(count("temp_clinic_reg"), 0);
    EXPECT_EQ(count("tb_current_list"), 0);
    EXPECT_EQ(count("tb_data_sync"), 0);
}

// Neither mode falls back to creating the missing visit, so a refund cannot pay out money that was
// never charged.
TEST_F(RegController, AnEditOrRefundWithoutItsRegistrationIsRefused)
{
    for (int tag : {rmEdit, rmRefund}) {
        TRegVisitIds ids;
        ids.FOutpatientNo = QStringLiteral("MZ-NONE");
        EXPECT_FALSE(TClincRegController::SaveRegistration(save(tag, "15"), &ids)) << tag;
        EXPECT_EQ(count("tb_current_list"), 0) << tag;
        EXPECT_EQ(count("temp_clinic_reg"), 0) << tag;
        EXPECT_EQ(count("temp_clinic_basic_info"), 0) << tag;
    }
}

// A row's age is its update_time, or its create_time where that is NULL, and the newest row of
// both table sets wins.
TEST_F(RegController, TheNewestStoredPatientOfBothTableSets)
{
    const QString id = QStringLiteral("110101199003071234");
    // H1 counts as 2025-01-02 and H2 as 2025-06-01; T1 below counts as 2025-03-01, so H2 is the
    // newest. H3 is later still but has another identity number.
    adminExec(QStringLiteral(
                  "INSERT INTO tb_clinic_basic_info (basic_info_id, patient_id, patient_name, id_number, create_time, "
                  "update_time) VALUES ('H1', 'BR-H1', '历史旧', '%1', '2025-01-01 00:00:00', '2025-01-02 00:00:00'), "
                  "('H2', 'BR-H2', '历史新', '%1', '2025-06-01 00:00:00', NULL), "
                  "('H3', 'BR-H3', '别人', '110101199003075678', '2026-06-01 00:00:00', NULL)")
                  .arg(id));
    adminExec(QStringLiteral(
                  "INSERT INTO temp_clinic_basic_info (basic_info_id, patient_id, patient_name, id_number, create_time, "
                  "update_time) VALUES ('T1', 'BR-T1', '当前旧', '%1', '2025-03-01 00:00:00', NULL)")
                  .arg(id));
    // An empty id asks for the newest row, a given id for that very row. H3 exists but belongs to
    // another number, so it gives none, just like an unknown id.
    const struct {
        const char* basicInfoId;
        const char* name;   // nullptr: none
    } cases[] = {{"", "历史新"}, {"T1", "当前旧"}, {"H1", "历史旧"}, {"H3", nullptr}, {"NONE", nullptr}};
    for (const auto& c : cases) {
        auto e = TClincRegController::QueryNewestBasicInfo(id, QString::fromLatin1(c.basicInfoId));
        if (!c.name) {
            EXPECT_EQ(e, nullptr) << c.basicInfoId;
            continue;
        }
        ASSERT_NE(e, nullptr) << c.basicInfoId;
        EXPECT_EQ(e->patient_name, QString::fromUtf8(c.name)) << c.basicInfoId;
    }
    // A row updated later than another's creation is the newer one.
    adminExec("UPDATE temp_clinic_basic_info SET update_time = '2025-12-01 00:00:00'");
    // T1 now counts as 2025-12-01 and passes H2 with its 2025-06-01.
    EXPECT_EQ(TClincRegController::QueryNewestBasicInfo(id, {})->patient_name, QStringLiteral("当前旧"));
    EXPECT_EQ(TClincRegController::QueryNewestBasicInfo({}, {}), nullptr);
    // The quotes are matched as part of the number, and no stored patient has such a number.
    EXPECT_EQ(TClincRegController::QueryNewestBasicInfo(QStringLiteral("' OR '1'='1"), {}), nullptr);

    // The save of a returning patient still writes a new row with a new number.
    TRegVisitIds ids;
    ids.FOutpatientNo = QStringLiteral("MZ-R");
    ASSERT_TRUE(TClincRegController::SaveRegistration(save(rmRegister, "15"), &ids));
    // The 2 are T1 and the new row, as the default patient has the same identity number; the H
    // rows lie in the other table set and are not counted.
    EXPECT_EQ(count("temp_clinic_basic_info", QStringLiteral("WHERE id_number = '%1'").arg(id)), 2);
    EXPECT_TRUE(ids.FPatientId.startsWith(QStringLiteral("BR")));
    EXPECT_NE(ids.FPatientId, QStringLiteral("BR-T1"));
}

} // namespace
