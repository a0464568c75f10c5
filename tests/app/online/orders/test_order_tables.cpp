// The local order tables through their data-access classes: every write one
// journal row that replays to the same rows, the reads, the refused states
// and the failures.
#include "OrderDb.h"
#include "uTb_visits_orderDao.h"
#include "uTemp_visits_orderDao.h"
#include "utb_messagesDao.h"
#include "uMQEntity.h"
#include "uVisitsOrderConfirm.h"

using namespace ordertest;

namespace {

// The fields the selects read, as text, for comparing records.
QString ReadFields(const TVisitsOrderEntity& o)
{
    // Walks the columns in the order of ReadColumns(), so two records give their lines in the same
    // order and can be compared as one text. A column without a field of that name is left out
    // without notice.
    QStringList out;
    for (const QString& c : visitsorder::ReadColumns())
        for (const auto& f : TVisitsOrderEntity::Fields())
            if (c == QLatin1String(f.name))
                out << c + u'=' + std::visit([&](auto m) {
                           using T = std::remove_cvref_t<decltype(o.*m)>;
                           // Each type is turned into text its own way; amounts go through
                           // toString, so all their decimals take part in the comparison.
                           if constexpr (std::is_same_v<T, QString>) return QString(o.*m);
                           else if constexpr (std::is_same_v<T, int>) return QString::number(o.*m);
                           else return (o.*m).toString();
                       }, f.member);
    // One "name=value" line per field, so a failed comparison shows the differing field by name.
    return out.join(u'\n');
}

} // namespace

using OrderStore = OrderDbTest;

TEST_F(OrderStore, TempInsertStoresTheOrderAsTheFlowWritesItAndReplays)
{
    Ttemp_visits_orderDao dao;
    TVisitsOrderEntity order = FilledOrder("N-1");
    // On failure the captured log is printed, since the return value alone does not say why the
    // insert failed.
    ASSERT_TRUE(dao.insertByObject(order)) << log->lines().join(u'\n').toStdString();
    EXPECT_EQ(journalRows(), 1);
    ASSERT_TRUE(dao.insertByObject(FilledOrder("N-2", 2)));
    // One more row, not two: each insert adds exactly one entry to the journal.
    EXPECT_EQ(journalRows(), 2);

    // The flow's own values: waiting, type 0, no grab request yet, masked
    // and unmasked patient, the signed-in doctor and institution, one time.
    QSqlQuery q(admin());
    // The comparisons are done by the server and come back as 1 or 0: the three times must be
    // equal to each other and within a minute of the server's now.
    ASSERT_TRUE(q.exec("SELECT order_status, visits_type, grab_msg, patient_id_number, patient_real_name, "
                       "patient_id_number2, patient_real_name2, doctor_id_number, institution_id, "
                       "create_time = update_time AND update_time = visits_time, "
                       "ABS(TIMESTAMPDIFF(SECOND, create_time, NOW())) < 60, order_amount "
                       "FROM temp_visits_order WHERE order_no = 'N-1'"));
    ASSERT_TRUE(q.next());
    // 5 is TLocalOrderStatus::Waiting; the insert writes it whatever status the record carries.
    EXPECT_EQ(q.value(0).toInt(), 5);
    EXPECT_EQ(q.value(1).toInt(), 0);
    EXPECT_EQ(q.value(2).toString(), "");
    // The masked text goes into the plain column and the full value into the one ending in 2, so
    // both are stored side by side.
    EXPECT_EQ(q.value(3).toString(), "110101********1234");
    EXPECT_EQ(q.value(4).toString(), "张**");
    EXPECT_EQ(q.value(5).toString(), "110101199003071234");
    EXPECT_EQ(q.value(6).toString(), "张三丰");
    EXPECT_EQ(q.value(7).toString(), "DOC-ID-1");
    EXPECT_EQ(q.value(8).toString(), "INST1");
    EXPECT_EQ(q.value(9).toInt(), 1);
    EXPECT_EQ(q.value(10).toInt(), 1);
    // The fourth decimal must survive both the way into the column and the way out.
    EXPECT_EQ(q.value(11).toString(), "12.5001");

    // Read back: every column read equals what was written.
    std::unique_ptr<TVisitsOrderEntity> back = dao.selectByOrderNoAndIdNumberToVO("N-1", "DOC-ID-1");
    ASSERT_TRUE(back);
    // Starts from what was passed in and changes only what the insert decides for itself: the
    // status, the empty grab request and the times. The times are taken from the row read back, as
    // the test cannot know them beforehand.
    TVisitsOrderEntity expected = order;
    expected.order_status = 5;
    expected.grab_msg.clear();
    expected.create_time = back->create_time;
    expected.update_time = back->update_time;
    expected.visits_time = back->visits_time;
    EXPECT_FALSE(back->create_time.isEmpty());
    // As std::string, so that the test output prints both texts readably.
    EXPECT_EQ(ReadFields(*back).toStdString(), ReadFields(expected).toStdString());

    // The grab request is stored by order number for the signed-in doctor.
    TVisitsOrderEntity grabbed = order;
    grabbed.grab_msg = QStringLiteral("{\"accountId\":\"ACC1\",\"orderNo\":\"N-1\"}");
    ASSERT_TRUE(dao.UpdateTmpGrab_msg(grabbed));
    EXPECT_EQ(journalRows(), 3);
    // The read takes the number and the doctor; the stored request must come back unchanged,
    // quotes included.
    EXPECT_EQ(dao.selectByOrderNoAndIdNumberToVO("N-1", "DOC-ID-1")->grab_msg, grabbed.grab_msg);
    // Replaying the journal so far, two inserts and an update, must lead to the same rows.
    expectReplayIdentical();

    // A list of the doctor's rows, oldest first; none for another doctor.
    std::unique_ptr<TVisitsOrderList> list = dao.selectByOrderNoAndIdNumberToVOList("DOC-ID-1");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    QStringList numbers;
    for (const auto& o : *list)
        numbers << o->order_no;
    // Both rows can carry the same second, which leaves their order open, so the test sorts the
    // numbers before comparing.
    numbers.sort();
    EXPECT_EQ(numbers.join(u','), "N-1,N-2");
    // No rows means a null list here, not an empty one, so callers have to test the pointer before
    // walking it.
    EXPECT_FALSE(dao.selectByOrderNoAndIdNumberToVOList("OTHER"));
    EXPECT_FALSE(dao.selectByOrderNoAndIdNumberToVOList(""));

    // Deletes by number and by id, each journaled; replay agrees.
    ASSERT_TRUE(dao.deleteByOrderNoAndIdNumber("N-1", "DOC-ID-1"));
    ASSERT_TRUE(dao.deleteByOrderIdAndIdNumber("VO-N-2", "DOC-ID-1"));
    // Two inserts, one grab update and two deletes make five.
    EXPECT_EQ(journalRows(), 5);
    EXPECT_EQ(count("temp_visits_order"), 0);
    expectReplayIdentical();
}

TEST_F(OrderStore, UnknownOrderGivesAnEmptyRecord)
{
    Ttemp_visits_orderDao dao;
    ASSERT_TRUE(dao.insertByObject(FilledOrder("N-1")));
    // Two ways to miss: a number that does not exist, and an existing number asked for under
    // another doctor.
    for (const auto& [number, doctor] : {std::pair{"N-2", "DOC-ID-1"}, std::pair{"N-1", "DOC-ID-2"}}) {
        std::unique_ptr<TVisitsOrderEntity> o = dao.selectByOrderNoAndIdNumberToVO(number, doctor);
        // A miss still gives a record, so callers tell it by the empty order_no. A null pointer is
        // kept for reads that failed.
        ASSERT_TRUE(o) << number << doctor;
        EXPECT_EQ(o->order_no, "");
        EXPECT_EQ(o->visits_order_id, "");
        EXPECT_EQ(o->order_amount, TDecimal());
    }
}

TEST_F(OrderStore, WritesTouchOnlyTheSignedInDoctorAndInstitution)
{
    Ttemp_visits_orderDao temp;
    Ttb_visits_orderDao tb;
    ASSERT_TRUE(temp.insertByObject(FilledOrder("N-1")));
    ASSERT_TRUE(tb.insertByObject(FilledOrder("N-1")));
    // The same order held by another doctor, and by this doctor in another institution.
    for (const char* table : {"temp_visits_order", "tb_visits_order"}) {
        // This row has the right institution and the wrong doctor; the statement after it moves
        // the signed-in doctor's own row to another institution. Each row then matches only half
        // of the condition the writes must use.
        adminExec(QStringLiteral("INSERT INTO %1 (visits_order_id, order_no, doctor_id_number, institution_id, "
                                 "order_status) VALUES ('VO-N-1', 'N-1', 'DOC-ID-2', 'INST1', 5)").arg(table));
        adminExec(QStringLiteral("UPDATE %1 SET institution_id = 'INST2' WHERE doctor_id_number = 'DOC-ID-1'")
                      .arg(table));
    }
    TVisitsOrderEntity o = FilledOrder("N-1");
    o.grab_msg = "changed";
    TVisitsOrderConfirm confirm;
    confirm.visitsRecordId = "changed";
    // No row of the signed-in doctor in the signed-in institution: nothing
    // written, and the caller hears it.
    EXPECT_FALSE(temp.UpdateTmpGrab_msg(o));
    // An update that finds no row returns false, so the caller learns that the order was not
    // changed.
    EXPECT_FALSE(tb.updateOrderStatus(1, "VO-N-1"));
    EXPECT_FALSE(tb.updateByObject(o, confirm));
    // Deletes are judged differently: with nothing to remove they still return true, since the row
    // is not there afterwards either way.
    EXPECT_TRUE(temp.deleteByOrderNoAndIdNumber("N-1", "DOC-ID-1"));
    EXPECT_TRUE(tb.deleteByOrderIdAndIdNumber("VO-N-1", "DOC-ID-1"));
    for (const char* table : {"temp_visits_order", "tb_visits_order"}) {
        // Both rows are still there, so the true returned by the deletes did not come from
        // removing a foreign row.
        EXPECT_EQ(count(table), 2) << table;
        EXPECT_EQ(count(table, "WHERE order_status <> 5 OR COALESCE(grab_msg, '') = 'changed' "
                               "OR COALESCE(visits_record_id, '') = 'changed'"), 0) << table;
    }
    // Counts and the working check look at any institution.
    EXPECT_EQ(tb.selectByOrderId("VO-N-1"), 2);
    EXPECT_EQ(tb.selectByOrderIdAndIdNumber("VO-N-1", "DOC-ID-1"), 1);
    EXPECT_TRUE(tb.CheckWorkingOrder("DOC-ID-1"));
}

TEST_F(OrderStore, DoctorsOrdersMoveThroughTheirStatesAndReplay)
{
    Ttb_visits_orderDao dao;
    Ttb_messagesDao messages;
    TVisitsOrderEntity a = FilledOrder("N-1");
    TVisitsOrderEntity b = FilledOrder("N-2", 2);
    ASSERT_TRUE(dao.insertByObject(a));
    ASSERT_TRUE(dao.insertByObject(b));
    // This table keeps the grab request from the record, whereas the temporary one starts with an
    // empty text.
    EXPECT_EQ(scalar("SELECT grab_msg FROM tb_visits_order WHERE order_no = 'N-1'").toString(), a.grab_msg);
    // A waiting order already counts as work in hand, and only for its own doctor.
    EXPECT_TRUE(dao.CheckWorkingOrder("DOC-ID-1"));
    EXPECT_FALSE(dao.CheckWorkingOrder("DOC-ID-2"));

    TVisitsOrderConfirm confirm;
    confirm.visitsRecordId = "REC-9";
    confirm.recordNo = "RNO-9";
    confirm.interrogationAccessDuration = 45;
    ASSERT_TRUE(confirm.SetvisitsStartTime("1700000000000"));
    // Taken after the inserts, so the check below counts just the three updates.
    const int before = journalRows();
    // The first argument says which order is meant; the record id, number, duration and start come
    // from the confirmation.
    ASSERT_TRUE(dao.updateByObject(a, confirm));
    // Runs after the confirmation is stored, and the row must then show both the confirmation's
    // values and status 6.
    ASSERT_TRUE(dao.updateOrderStatus(6, "VO-N-1"));
    ASSERT_TRUE(dao.updateOrderStatus(1, "VO-N-2"));
    EXPECT_EQ(journalRows(), before + 3);
    QSqlQuery q(admin());
    ASSERT_TRUE(q.exec("SELECT visits_record_id, record_no, interrogation_access_duration, "
                       "DATE_FORMAT(visits_start_time, '%Y-%m-%d %H:%i:%s'), order_status "
                       "FROM tb_visits_order WHERE order_no = 'N-1'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "REC-9");
    EXPECT_EQ(q.value(1).toString(), "RNO-9");
    EXPECT_EQ(q.value(2).toInt(), 45);
    EXPECT_EQ(q.value(3).toString(), "2023-11-15 06:13:20"); // 22:13:20 UTC + 8 h
    EXPECT_EQ(q.value(4).toInt(), 6);

    // The order's notices, in this institution only, are marked read.
    for (const char* order : {"N-1", "N-1", "N-2"})
        ASSERT_TRUE(AddMessage({QStringLiteral("在线问诊"), QStringLiteral("新订单"), QStringLiteral("内容"),
                                QStringLiteral("平台"), QString::fromLatin1(order)}));
    // A notice for the same order in another institution, written straight to the table and
    // therefore unknown to the journal.
    adminExec("INSERT INTO tb_messages (msg_id, msg_order_no, institution_id, msg_state) VALUES ('X', 'N-1', 'INST2', 0)");
    const int beforeRead = journalRows();
    ASSERT_TRUE(messages.updateByMsgOrderNo("N-1"));
    // Two notices change, but the statement is journaled once: the journal counts writes, not
    // rows.
    EXPECT_EQ(journalRows(), beforeRead + 1);
    EXPECT_EQ(count("tb_messages", "WHERE msg_state = 1"), 2);
    // Together with the total of 2 above, this shows that neither the notice of N-2 nor the one in
    // INST2 was touched.
    EXPECT_EQ(count("tb_messages", "WHERE msg_state = 1 AND msg_order_no = 'N-1' AND institution_id = 'INST1'"), 2);
    // The replay could not bring this row back, because it never went through the journal; it has
    // to go before expectReplayIdentical compares the tables.
    adminExec("DELETE FROM tb_messages WHERE msg_id = 'X'");
    // A finished order's row removed: one journal row too.
    const int beforeDelete = journalRows();
    ASSERT_TRUE(dao.deleteByOrderIdAndIdNumber("VO-N-2", "DOC-ID-1"));
    EXPECT_EQ(journalRows(), beforeDelete + 1);
    // No match counts as 0, apart from the -1 that stands for a failed query.
    EXPECT_EQ(dao.selectByOrderIdAndIdNumber("VO-N-2", "DOC-ID-1"), 0);
    EXPECT_EQ(dao.selectByOrderIdAndIdNumber("VO-N-1", "DOC-ID-1"), 1);
    expectReplayIdentical();
}

TEST_F(OrderStore, LoadReturnsTheWorkingOrdersOfTheStatesAsked)
{
    Ttb_visits_orderDao dao;
    for (int i = 1; i <= 4; ++i)
        ASSERT_TRUE(dao.insertByObject(FilledOrder(QStringLiteral("N-%1").arg(i), i)));
    // After these three updates N-1 is still waiting (5), N-2 is in consultation (6), N-3 finished
    // (1) and N-4 cancelled (2); the cases below rely on this spread.
    ASSERT_TRUE(dao.updateOrderStatus(6, "VO-N-2"));
    ASSERT_TRUE(dao.updateOrderStatus(1, "VO-N-3"));
    ASSERT_TRUE(dao.updateOrderStatus(2, "VO-N-4"));
    adminExec("UPDATE tb_visits_order SET video_voice_begin_time = '2024-01-02 03:04:05', voice_count = 2 "
              "WHERE order_no = 'N-2'");

    struct Case {
        const char* states;
        // The query holds each row in the states asked for, while the list keeps only 5 and 6. For
        // "1,2,5" that is three rows (N-3, N-4, N-1) but one record, N-1.
        int rows;          // rows the caller's query holds
        QStringList found; // records returned (states 5 and 6 only)
    } cases[] = {
        {"5", 1, {"N-1"}},
        {"5,6", 2, {"N-1", "N-2"}},
        {" 6 , 5 ", 2, {"N-1", "N-2"}},
        {"1,2,5", 3, {"N-1"}},
        {"1,2", 2, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.states);
        TQuery query;
        // Cleared for each case, so the log line counted below belongs to this load only.
        log->clear();
        std::unique_ptr<TVisitsOrderList> list =
            dao.LoadByOrderStatusAndIdNumberToVO(k.states, "DOC-ID-1", &query, "2099-01-01", "2000-01-01");
        EXPECT_TRUE(query.Active());
        EXPECT_EQ(query.RecordCount(), k.rows);
        // The number logged is that of the query's rows, not of the records returned.
        EXPECT_EQ(log->count(QStringLiteral("找到%1条记录").arg(k.rows)), 1) << log->lines().join(u'\n').toStdString();
        QStringList found;
        // With only finished or cancelled orders there may be no list at all; found then stays
        // empty, as the case expects.
        if (list)
            for (const auto& o : *list) {
                found << o->order_no;
                if (o->order_no == "N-2") {
                    EXPECT_EQ(o->video_voice_begin_time, "2024-01-02 03:04:05");
                    EXPECT_EQ(o->voice_count, 2);
                    EXPECT_EQ(o->order_status, 6);
                }
            }
        // The orders were stored within moments of each other, so the comparison does not depend
        // on which comes first.
        found.sort();
        EXPECT_EQ(found, k.found);
    }
}

TEST_F(OrderStore, LoadWithoutRowsIsNilAndLeavesTheCallersQueryOpen)
{
    Ttb_visits_orderDao dao;
    TQuery query;
    // The null list alone does not say why nothing came. The caller's query does: open with 0
    // records means there were no orders, as here, while a refused state list leaves it closed.
    EXPECT_FALSE(dao.LoadByOrderStatusAndIdNumberToVO("5,6", "DOC-ID-1", &query, {}, {}));
    EXPECT_TRUE(query.Active());
    EXPECT_EQ(query.RecordCount(), 0);
}

TEST_F(OrderStore, StatesThatAreNotIntegersAreRefused)
{
    Ttb_visits_orderDao dao;
    ASSERT_TRUE(dao.insertByObject(FilledOrder("N-1")));
    // Each piece between the commas must be a decimal integer. An empty piece refuses the whole
    // list, as in "5," or ",5", and so does any extra sign or word, or the hexadecimal form.
    for (const char* states : {"5) OR (1=1", "5 OR 1=1", "", "5,", ",5", "five", "5;DELETE FROM tb_visits_order",
                               "5,6)--", "0x5"}) {
        SCOPED_TRACE(states);
        log->clear();
        TQuery query;
        EXPECT_FALSE(dao.LoadByOrderStatusAndIdNumberToVO(states, "DOC-ID-1", &query, {}, {}));
        // The refusal comes before the query is opened, so no part of the text is run.
        EXPECT_FALSE(query.Active());
        // Exactly one error line, and the next check finds the method's name in the log once, so
        // the entry can be traced to its source.
        EXPECT_EQ(log->lines(LOG_ERROR).size(), 1) << log->lines().join(u'\n').toStdString();
        EXPECT_EQ(log->count("LoadByOrderStatusAndIdNumberToVO"), 1);
    }
    // The order is still there, so the DELETE inside one of the texts did not run.
    EXPECT_EQ(count("tb_visits_order"), 1);
}

TEST_F(OrderStore, NullNumbersLoadAsZero)
{
    // Only the keys and the status are given; the columns left out are NULL and have to be read as
    // 0, a zero amount or an empty text.
    adminExec("INSERT INTO tb_visits_order (visits_order_id, order_no, doctor_id_number, institution_id, order_status) "
              "VALUES ('VO-9', 'N-9', 'DOC-ID-1', 'INST1', 5)");
    Ttb_visits_orderDao dao;
    TQuery query;
    std::unique_ptr<TVisitsOrderList> list = dao.LoadByOrderStatusAndIdNumberToVO("5", "DOC-ID-1", &query, {}, {});
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    const TVisitsOrderEntity& o = *list->front();
    EXPECT_EQ(o.order_no, "N-9");
    for (int v : {o.is_anonymous, o.order_auto_cancel_cause, o.valid_duration, o.item_type, o.item_method,
                  o.expert_level, o.status, o.is_usable, o.interrogation_access_duration, o.integralPay,
                  o.voice_count})
        EXPECT_EQ(v, 0);
    EXPECT_EQ(o.order_amount, TDecimal());
    EXPECT_EQ(o.amount_doctor_obtain, TDecimal());
    // A NULL time loads as an empty text, so callers can test isEmpty() for "not set".
    EXPECT_EQ(o.create_time, "");
    // The temporary table's reads do the same.
    adminExec("INSERT INTO temp_visits_order (visits_order_id, order_no, doctor_id_number) VALUES ('VO-9', 'N-9', 'DOC-ID-1')");
    // This row has no institution and is found all the same, as the read goes by number and
    // doctor. The class object is a temporary; the record returned belongs to the caller and
    // outlives it.
    std::unique_ptr<TVisitsOrderEntity> t = Ttemp_visits_orderDao().selectByOrderNoAndIdNumberToVO("N-9", "DOC-ID-1");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->order_no, "N-9");
    EXPECT_EQ(t->item_type, 0);
    EXPECT_EQ(t->amount_doctor_obtain, TDecimal());
}

TEST_F(OrderStore, FailuresAreReportedAndWriteNothing)
{
    Ttemp_visits_orderDao temp;
    Ttb_visits_orderDao tb;
    ASSERT_TRUE(tb.insertByObject(FilledOrder("N-1")));
    ASSERT_TRUE(temp.insertByObject(FilledOrder("N-1")));
    // Taken after the good inserts and before the triggers, so any later growth would come from a
    // write that failed.
    const int before = journalRows();
    // A write the server refuses: no row, no journal row, false.
    adminExec("CREATE TRIGGER refuse_orders BEFORE INSERT ON temp_visits_order FOR EACH ROW "
              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
    // SIGNAL makes the server itself refuse the statement, so the failure arises inside the write
    // and not in a check before it.
    adminExec("CREATE TRIGGER refuse_updates BEFORE UPDATE ON tb_visits_order FOR EACH ROW "
              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
    EXPECT_FALSE(temp.insertByObject(FilledOrder("N-2")));
    EXPECT_FALSE(tb.updateOrderStatus(6, "VO-N-1"));
    // A value that does not fit fails instead of being cut.
    TVisitsOrderEntity tooLong = FilledOrder("N-3");
    // Forty characters, more than the column takes. tb_visits_order has a trigger for updates
    // only, so the insert below can fail for no reason but the length.
    tooLong.patient_sex = QString(40, u'男');
    EXPECT_FALSE(tb.insertByObject(tooLong));
    // Three failed writes and no new journal row: a journal entry left by a refused write would
    // make a replay produce rows the tables never had.
    EXPECT_EQ(journalRows(), before);
    EXPECT_EQ(count("temp_visits_order"), 1);
    EXPECT_EQ(count("tb_visits_order"), 1);

    // Reads that fail: nil, -1, false.
    adminExec("RENAME TABLE tb_visits_order TO tb_visits_order_gone, temp_visits_order TO temp_visits_order_gone");
    // From here the tables are missing under their usual names, so each read below meets an error
    // from the server.
    TQuery query;
    EXPECT_FALSE(tb.LoadByOrderStatusAndIdNumberToVO("5", "DOC-ID-1", &query, {}, {}));
    // False is also the answer when there is no working order, so this call cannot tell its caller
    // that the read failed.
    EXPECT_FALSE(tb.CheckWorkingOrder("DOC-ID-1"));
    // -1 keeps a failed count apart from 0, which means the order is not there.
    EXPECT_EQ(tb.selectByOrderId("VO-N-1"), -1);
    EXPECT_EQ(tb.selectByOrderIdAndIdNumber("VO-N-1", "DOC-ID-1"), -1);
    // Null, where an unknown order would have given an empty record.
    EXPECT_FALSE(temp.selectByOrderNoAndIdNumberToVO("N-1", "DOC-ID-1"));
    EXPECT_FALSE(temp.selectByOrderNoAndIdNumberToVOList("DOC-ID-1"));
}

TEST_F(OrderStore, BrokerLoginRowsShipOnceAndKeepTheClinicsValue)
{
    // The fixture starts from an empty settings table; the script (as the
    // installer loads it) ships the two rows.
    const QString sql = "SELECT COUNT(*), MIN(param_value) FROM tb_sys_param WHERE param_code = '%1'";
    QString error;
    ASSERT_TRUE(db->database().runScript(testenv::clinicScript(), &error)) << error.toStdString();
    for (const char* code : {"MQ_UserName", "MQ_PassWord"}) {
        // Exactly one row for each code: a missing row and a doubled one would both fail.
        EXPECT_EQ(scalar(sql.arg(code)).toInt(), 1) << code;
        EXPECT_EQ(scalar(QStringLiteral("SELECT param_value FROM tb_sys_param WHERE param_code = '%1'").arg(code))
                      .toString(), "mirak");
    }
    adminExec("UPDATE tb_sys_param SET param_value = 'clinic-own' WHERE param_code = 'MQ_UserName'");
    // The installer loads the script again on an update.
    ASSERT_TRUE(db->database().runScript(testenv::clinicScript(), &error)) << error.toStdString();
    // Running the script a second time adds no further row for a code that is already present.
    for (const char* code : {"MQ_UserName", "MQ_PassWord"})
        EXPECT_EQ(scalar(sql.arg(code)).toInt(), 1) << code;
    // The clinic's own value survives, so the script may be loaded on each update without undoing
    // settings.
    EXPECT_EQ(scalar("SELECT param_value FROM tb_sys_param WHERE param_code = 'MQ_UserName'").toString(), "clinic-own");
    // Both parts come from the table: the user name as changed above, the password as shipped.
    const mqformat::TBrokerSettings broker = mqformat::BrokerSettings();
    EXPECT_EQ(broker.userName, "clinic-own");
    EXPECT_EQ(broker.passWord, "mirak");
    // Empty settings: the default address, and an empty login (none built in).
    adminExec("UPDATE tb_sys_param SET param_value = '' WHERE param_code LIKE 'MQ\\_%'");
    // Called again after the update and must see the emptied values, so the settings are read
    // afresh and not kept from the first call. The escaped underscore in the LIKE above matches
    // only a real underscore, not any character.
    const mqformat::TBrokerSettings empty = mqformat::BrokerSettings();
    // Only the address has a fallback in code. An empty login stays empty, so missing settings
    // show instead of being covered up.
    EXPECT_EQ(empty.host, "127.0.0.1");
    EXPECT_EQ(empty.port, 61613);
    EXPECT_EQ(empty.userName, "");
    EXPECT_EQ(empty.passWord, "");
}

TEST_F(OrderStore, TimesAreTheDatabasesNotTheWorkstations)
{
    // The session of DataVisit runs eleven hours behind UTC; the workstation
    // does not.
    ASSERT_EQ(db->dv()->ExecuteSQL(QStringLiteral("SET time_zone = '-11:00'"), false, false), 0);
    Ttemp_visits_orderDao temp;
    Ttb_visits_orderDao tb;
    ASSERT_TRUE(temp.insertByObject(FilledOrder("N-1")));
    ASSERT_TRUE(tb.insertByObject(FilledOrder("N-1")));
    ASSERT_TRUE(tb.updateOrderStatus(6, "VO-N-1"));
    // UTC_TIMESTAMP() does not depend on the session's zone, so the expected time holds on
    // whichever connection runs the check. A time taken from a workstation on UTC would be 39600
    // seconds off, far beyond the 120 allowed.
    const QString near = "ABS(TIMESTAMPDIFF(SECOND, %1, CONVERT_TZ(UTC_TIMESTAMP(), '+00:00', '-11:00'))) < 120";
    EXPECT_EQ(count("temp_visits_order", "WHERE " + near.arg("create_time") + " AND " + near.arg("visits_time")), 1);
    // update_time is checked after the status change, so the time written by an update is covered
    // as well as that of the insert.
    EXPECT_EQ(count("tb_visits_order", "WHERE " + near.arg("create_time") + " AND " + near.arg("update_time")), 1);
}

TEST_F(OrderStore, RowsThatCannotBeReadGiveNil)
{
    // A number column that holds no number (the column was changed behind
    // the program's back): the read fails whole, also with good rows beside.
    Ttemp_visits_orderDao temp;
    Ttb_visits_orderDao tb;
    // Two orders in each table: N-1 stays good, N-2 is spoiled below.
    for (int i = 1; i <= 2; ++i) {
        ASSERT_TRUE(temp.insertByObject(FilledOrder(QStringLiteral("N-%1").arg(i), i)));
        ASSERT_TRUE(tb.insertByObject(FilledOrder(QStringLiteral("N-%1").arg(i), i)));
    }
    for (const char* table : {"temp_visits_order", "tb_visits_order"}) {
        // Turning the number column into text lets the table hold a value no integer field can
        // take; the numbers already stored become texts such as "2".
        adminExec(QStringLiteral("ALTER TABLE %1 MODIFY item_type varchar(16) NULL").arg(table));
        adminExec(QStringLiteral("UPDATE %1 SET item_type = 'fast' WHERE order_no = 'N-2'").arg(table));
    }
    log->clear();
    TQuery query;
    // N-1 could be read, but the list is given up whole: a shorter list would look like a complete
    // one and hide an order.
    EXPECT_FALSE(tb.LoadByOrderStatusAndIdNumberToVO("5,6", "DOC-ID-1", &query, {}, {}));
    // The message is matched as it is logged, with its small first letter.
    EXPECT_EQ(log->count(QStringLiteral("loadByOrderStatusAndIdNumberToVO出现异常：")), 1)
        << log->lines().join(u'\n').toStdString();
    EXPECT_EQ(log->lines(LOG_ERROR).size(), 1);
    EXPECT_FALSE(temp.selectByOrderNoAndIdNumberToVOList("DOC-ID-1"));
    EXPECT_FALSE(temp.selectByOrderNoAndIdNumberToVO("N-2", "DOC-ID-1"));
    // The good row alone still reads.
    std::unique_ptr<TVisitsOrderEntity> good = temp.selectByOrderNoAndIdNumberToVO("N-1", "DOC-ID-1");
    ASSERT_TRUE(good);
    // The 2 is a text in the altered column and still loads as an integer; only a value that is no
    // number makes the read fail.
    EXPECT_EQ(good->item_type, 2);
    // One line from the load above and one from each of the two failed reads of the temporary
    // table; the good read adds none.
    EXPECT_EQ(log->lines(LOG_ERROR).size(), 3) << log->lines().join(u'\n').toStdString();
}
