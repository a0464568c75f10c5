// The broker messages: the order and confirmation bodies read into their
// records, the flags, the grab request, and the texts read the same under
// any locale and time zone.
#include "uMQEntity.h"
#include "uRunConfigEntity.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLocale>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// A message of that flag and body, read; the error text when it failed.
struct Read {
    // Starts false, so a Read counts as failed until ReadMQBody has reported otherwise.
    bool ok = false;
    QString error;
    // The marker separates "left alone" from "set to empty": an authorisation message with an
    // empty body turns it into "", while the other flags must leave the marker standing, on
    // failure too.
    QString auth = QStringLiteral("<untouched>");
    // On the heap, so the message keeps its address when a Read is moved; references taken from
    // m->VisitsOrder() or m->VisitsOrderConfirm() are good for as long as the Read lives.
    std::unique_ptr<TMQEntity> m = std::make_unique<TMQEntity>();
};

// Each call starts from a fresh message, so nothing from an earlier body can show up in the
// result. A test that wants leftovers has to call mqformat::ReadMQBody again on the same message,
// as ConfirmationObjects does.
Read ReadBody(const QString& flag, const QString& body)
{
    Read r;
    r.m->flag = flag;
    r.m->Body = body;
    // The flag and body must be set before this call, because the flag decides which record the
    // body is read into. The records are filled inside the message itself; only the authorisation
    // text and the error come back through the pointers.
    r.ok = mqformat::ReadMQBody(*r.m, &r.auth, &r.error);
    return r;
}

QString Now() { return QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss"); }

// Within a few seconds of now.
bool IsNow(const QString& text)
{
    // The format has to match the whole text, so a time with a "T", milliseconds or a missing part
    // gives an invalid QDateTime, and IsNow answers false instead of comparing rubbish.
    const QDateTime t = QDateTime::fromString(text, "yyyy-MM-dd hh:mm:ss");
    // The difference counts in both directions: a text 5 seconds old passes, one 6 seconds old
    // does not. The slack covers a second that ticks over between the read and the check.
    return t.isValid() && qAbs(t.secsTo(QDateTime::currentDateTime())) <= 5;
}

// Runs the body under another time zone and a comma-decimal locale.
class ForeignMachine {
public:
    // The settings changed here are process-wide, so they are saved first and put back by the
    // destructor. That also happens when a failed ASSERT returns early from the test, and later
    // tests then see the machine as it was.
    ForeignMachine()
    {
        const char* tz = std::getenv("TZ");
        // An unset TZ and an empty one mean different things to the C library, so whether it was
        // set is remembered apart from its text.
        m_hadTz = tz != nullptr;
        if (tz) m_tz = tz;
        setenv("TZ", "America/New_York", 1);
        // Makes the C library take up the changed TZ; without it local times could still be worked
        // out from the zone read earlier.
        tzset();
        // A default-constructed QLocale is the current default, so it must be taken before
        // setDefault replaces it.
        m_locale = QLocale();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    ~ForeignMachine()
    {
        if (m_hadTz) setenv("TZ", m_tz.c_str(), 1);
        else unsetenv("TZ");
        // Needed after either branch, since both change the environment only and not the zone the
        // C library already holds.
        tzset();
        QLocale::setDefault(m_locale);
    }
private:
    bool m_hadTz = false;
    std::string m_tz;
    QLocale m_locale;
};

} // namespace

TEST(MessageReaders, OrderObjects)
{
    // The grab request in each order record takes its accountId from here, so it has to be set
    // before the first body is read.
    RunConfig.NowLoginUserID = QStringLiteral("ACC-1");
    // Only "hasEmr": every integer -1 but the expert level 0, amounts 0, texts empty.
    for (const char* hasEmr : {"false", "\"FALSE\"", "\"false\"", "0"}) {
        SCOPED_TRACE(hasEmr);
        // Four spellings of false must give the same record: the JSON Boolean, the text in upper
        // or lower case, and the integer 0.
        Read r = ReadBody("0", QStringLiteral("{\"hasEmr\":%1}").arg(hasEmr));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        const TVisitsOrderEntity& o = r.m->VisitsOrder();
        EXPECT_FALSE(o.hasEmr);
        // -1 marks "not in the message" and so stays apart from a real 0, such as the orderStatus
        // 0 sent in one of the cases below.
        for (int v : {o.integralPay, o.is_usable, o.item_method, o.item_type, o.limit, o.offset,
                      o.order_auto_cancel_cause, o.order_status, o.is_anonymous, o.payAccountType, o.valid_duration,
                      o.whoCancelVisit})
            EXPECT_EQ(v, -1);
        EXPECT_EQ(o.expert_level, 0);
        EXPECT_EQ(o.amount_doctor_obtain, TDecimal());
        EXPECT_EQ(o.order_amount, TDecimal());
        // Pointers to the fields, so the loop checks the record's own texts without copying them.
        for (const QString* t : {&o.confirmDisease, &o.doctorCard, &o.drugHistory, &o.illness_description,
                                 &o.medical_history, &o.order_no, &o.outpatient_no, &o.patient_age,
                                 &o.patient_id_number2, &o.patient_real_name2, &o.patient_sex, &o.dapp_user_id,
                                 &o.visits_order_id})
            EXPECT_EQ(*t, "");
        EXPECT_TRUE(IsNow(o.create_time));
        // Equal texts, not merely near ones: the three times must name the same second even if the
        // clock ticks during the read.
        EXPECT_EQ(o.updateTime, o.create_time);
        EXPECT_EQ(o.visits_start_time, o.create_time);
        // The request is built even when the order number is missing; the number is then an empty
        // string and its key stays.
        EXPECT_EQ(o.grab_msg, "{\"accountId\":\"ACC-1\",\"orderNo\":\"\"}");
    }

    struct Case {
        const char* what;
        QString body;
        bool ok;
        // Empty for the bodies that must fail, where there is no record to look at; the loop tests
        // it before calling it, because calling an empty std::function throws.
        std::function<void(const TVisitsOrderEntity&)> check;
    } cases[] = {
        {"no hasEmr fails", "{\"orderNo\":\"N1\"}", false, {}},
        {"hasEmr null counts as missing", "{\"hasEmr\":null}", false, {}},
        {"hasEmr not a Boolean fails", "{\"hasEmr\":\"yes\"}", false, {}},
        {"hasEmr true in any case, or a non-zero integer", "{\"hasEmr\":\"True\"}", true,
         [](const TVisitsOrderEntity& o) { EXPECT_TRUE(o.hasEmr); }},
        {"hasEmr 2", "{\"hasEmr\":2}", true, [](const TVisitsOrderEntity& o) { EXPECT_TRUE(o.hasEmr); }},
        {"integralPay true", "{\"hasEmr\":true,\"integralPay\":true}", true,
         [](const TVisitsOrderEntity& o) { EXPECT_EQ(o.integralPay, 1); }},
        {"integralPay false", "{\"hasEmr\":true,\"integralPay\":\"false\"}", true,
         [](const TVisitsOrderEntity& o) { EXPECT_EQ(o.integralPay, 0); }},
        {"integralPay missing", "{\"hasEmr\":true}", true,
         [](const TVisitsOrderEntity& o) { EXPECT_EQ(o.integralPay, -1); }},
        {"integralPay that is none fails", "{\"hasEmr\":true,\"integralPay\":\"maybe\"}", false, {}},
        {"orderNo fills the order and the outpatient number",
         "{\"hasEmr\":true,\"orderNo\":\"ORD-88\",\"visitsOrderId\":\"V-1\"}", true,
         [](const TVisitsOrderEntity& o) {
             // One member, orderNo, lands in three places: the order number, the outpatient number
             // and the grab request. A change to how it is read has to keep the three in step.
             EXPECT_EQ(o.order_no, "ORD-88");
             EXPECT_EQ(o.outpatient_no, "ORD-88");
             EXPECT_EQ(o.visits_order_id, "V-1");
             EXPECT_EQ(o.grab_msg, "{\"accountId\":\"ACC-1\",\"orderNo\":\"ORD-88\"}");
         }},
        {"integers as numbers or texts", "{\"hasEmr\":true,\"itemMethod\":3,\"itemType\":\"2\",\"expertLevel\":4,"
                                         "\"isAnonymous\":1,\"validDuration\":30,\"orderStatus\":0}", true,
         [](const TVisitsOrderEntity& o) {
             // Numbers and texts mix in this body: itemMethod comes as 3 and itemType as "2", and
             // both must end up as plain integers.
             EXPECT_EQ(o.item_method, 3);
             EXPECT_EQ(o.item_type, 2);
             EXPECT_EQ(o.expert_level, 4);
             EXPECT_EQ(o.is_anonymous, 1);
             EXPECT_EQ(o.valid_duration, 30);
             // A 0 that was sent stays 0 and is not taken for a missing member, which would read
             // as -1.
             EXPECT_EQ(o.order_status, 0);
         }},
        {"an integer member that is none fails", "{\"hasEmr\":true,\"itemType\":\"fast\"}", false, {}},
        {"a fraction is no integer", "{\"hasEmr\":true,\"validDuration\":\"1.5\"}", false, {}},
        {"expertLevel that is none fails", "{\"hasEmr\":true,\"expertLevel\":\"x\"}", false, {}},
        {"an empty integer text counts as missing", "{\"hasEmr\":true,\"itemType\":\"\"}", true,
         [](const TVisitsOrderEntity& o) { EXPECT_EQ(o.item_type, -1); }},
        {"amounts exactly, as numbers or texts", "{\"hasEmr\":true,\"orderAmount\":12.5,\"amountDoctorObtain\":\"0.1\"}",
         true,
         [](const TVisitsOrderEntity& o) {
             // The raw value counts ten-thousandths, so 12.5 is 125000 and "0.1" is 1000.
             // Comparing raw values shows that no binary rounding crept in, whichever form the
             // amount came in.
             EXPECT_EQ(o.order_amount, TDecimal::fromRaw(125000));
             EXPECT_EQ(o.amount_doctor_obtain, TDecimal::fromRaw(1000));
         }},
        {"an amount with a comma is none", "{\"hasEmr\":true,\"orderAmount\":\"12,5\"}", false, {}},
        {"an amount that is none fails", "{\"hasEmr\":true,\"amountDoctorObtain\":\"abc\"}", false, {}},
        {"texts as received", "{\"hasEmr\":true,\"patientRealName\":\"张三\",\"patientIdNumber\":\"11010119900307123X\","
                              "\"patientSex\":\"男\",\"patientAge\":\"35\",\"userId\":\"u9\",\"illnessDescription\":\"头痛\","
                              "\"medicalHistory\":\"无\",\"drugHistory\":\"青霉素\",\"confirmDisease\":\"感冒\",\"doctorCard\":\"D1\"}",
         true,
         [](const TVisitsOrderEntity& o) {
             // The JSON names differ from the field names: patientRealName and patientIdNumber go
             // to the fields ending in 2, which hold the unmasked values, and userId goes to
             // dapp_user_id.
             EXPECT_EQ(o.patient_real_name2, "张三");
             EXPECT_EQ(o.patient_id_number2, "11010119900307123X");
             EXPECT_EQ(o.patient_sex, "男");
             EXPECT_EQ(o.patient_age, "35");
             EXPECT_EQ(o.dapp_user_id, "u9");
             EXPECT_EQ(o.illness_description, "头痛");
             EXPECT_EQ(o.medical_history, "无");
             EXPECT_EQ(o.drugHistory, "青霉素");
             EXPECT_EQ(o.confirmDisease, "感冒");
             EXPECT_EQ(o.doctorCard, "D1");
         }},
        {"a body that is no object fails", "[{\"hasEmr\":true}]", false, {}},
        {"a body that is no JSON fails", "hasEmr=true", false, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Read r = ReadBody("0", k.body);
        // EXPECT rather than ASSERT, so one wrong case does not keep the later ones from running.
        EXPECT_EQ(r.ok, k.ok) << r.error.toStdString();
        if (!k.ok)
            EXPECT_FALSE(r.error.isEmpty());
        // Testing r.ok as well keeps the check away from a record left half filled when a body
        // fails unexpectedly.
        if (r.ok && k.check)
            k.check(r.m->VisitsOrder());
        // Order bodies leave the authorisation text alone whether they are read or refused.
        EXPECT_EQ(r.auth, "<untouched>");
    }
}

TEST(MessageReaders, ConfirmationObjects)
{
    {
        Read r = ReadBody("1", "{\"orderNo\":\"N1\",\"doctorCard\":\"D\",\"recordNo\":\"RN\",\"visitsRecordId\":\"VR\","
                               "\"interrogationAccessDuration\":30,\"orderStatus\":\"2\",\"visitsStartTime\":1700000000000,"
                               "\"rongMessageEntity\":{\"content\":\"c\",\"fromUserId\":\"f\",\"objectName\":\"o\","
                               "\"pushContent\":\"pc\",\"pushData\":\"pd\",\"toUserId\":\"t\"}}");
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        // The reference stays bound to the message's own record, so after the second read below
        // the same c shows the new values.
        const TVisitsOrderConfirm& c = r.m->VisitsOrderConfirm();
        EXPECT_EQ(c.orderNo, "N1");
        EXPECT_EQ(c.doctorCard, "D");
        EXPECT_EQ(c.recordNo, "RN");
        EXPECT_EQ(c.visitsRecordId, "VR");
        EXPECT_EQ(c.interrogationAccessDuration, 30);
        // Sent as the text "2"; confirmations take integers in either form, like orders.
        EXPECT_EQ(c.orderStatus, 2);
        // The start arrives as milliseconds since 1970 in UTC and is shown eight hours ahead:
        // 1700000000000 is 2023-11-14 22:13:20 UTC, hence 06:13:20 on the 15th.
        EXPECT_EQ(c.visitsStartTime(), "2023-11-15 06:13:20");
        // Reading a confirmation also writes its start into the message's order record, so the two
        // records never disagree on it.
        EXPECT_EQ(r.m->VisitsOrder().visits_start_time, "2023-11-15 06:13:20");
        EXPECT_EQ(c.rongMessageEntity.content, "c");
        EXPECT_EQ(c.rongMessageEntity.fromUserId, "f");
        EXPECT_EQ(c.rongMessageEntity.objectName, "o");
        EXPECT_EQ(c.rongMessageEntity.pushContent, "pc");
        EXPECT_EQ(c.rongMessageEntity.pushData, "pd");
        EXPECT_EQ(c.rongMessageEntity.toUserId, "t");

        // The same message read again without the nested record clears it;
        // missing integers are -1, a missing start is now.
        r.m->Body = "{\"orderNo\":\"N2\"}";
        // Flag "10" is read as a confirmation just like "1".
        r.m->flag = "10";
        ASSERT_TRUE(mqformat::ReadMQBody(*r.m, &r.auth, &r.error));
        EXPECT_EQ(c.orderNo, "N2");
        // 30 from the first read must not survive: a missing member overwrites the old value with
        // -1 rather than leaving it.
        EXPECT_EQ(c.interrogationAccessDuration, -1);
        EXPECT_EQ(c.orderStatus, -1);
        for (const QString* t : {&c.rongMessageEntity.content, &c.rongMessageEntity.fromUserId,
                                 &c.rongMessageEntity.objectName, &c.rongMessageEntity.pushContent,
                                 &c.rongMessageEntity.pushData, &c.rongMessageEntity.toUserId})
            EXPECT_EQ(*t, "");
        EXPECT_TRUE(IsNow(c.visitsStartTime())) << c.visitsStartTime().toStdString();
        // The order record follows here too, although the start was filled in and not sent.
        EXPECT_EQ(r.m->VisitsOrder().visits_start_time, c.visitsStartTime());
    }
    for (const char* body : {"{\"visitsStartTime\":\"soon\"}", "{\"interrogationAccessDuration\":\"x\"}",
                             "{\"orderStatus\":true}", "\"N1\""}) {
        SCOPED_TRACE(body);
        // One bad member fails the whole body: a start that is no number, a duration that is no
        // integer, a Boolean status (only integralPay takes Booleans for an integer), and a JSON
        // text in place of an object.
        EXPECT_FALSE(ReadBody("1", body).ok);
    }
}

TEST(MessageReaders, PlatformTextsReadTheSameOnAForeignMachine)
{
    // Must be built before the first read and live to the end of the test, since its destructor
    // brings the real zone and locale back.
    ForeignMachine foreign;
    // A start of 0 is 08:00 on the first day of 1970 whatever the zone.
    Read r = ReadBody("1", "{\"visitsStartTime\":0}");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // Had the machine's zone been used, New York would give 1969-12-31 19:00:00.
    EXPECT_EQ(r.m->VisitsOrderConfirm().visitsStartTime(), "1970-01-01 08:00:00");
    TVisitsOrderConfirm c;
    // Times before 1970 are accepted: -28800000 ms is minus eight hours, which cancels the
    // eight-hour shift exactly and gives midnight.
    ASSERT_TRUE(c.SetvisitsStartTime("-28800000"));
    EXPECT_EQ(c.visitsStartTime(), "1970-01-01 00:00:00");
    // Numbers in the C locale, not the machine's comma.
    Read amounts = ReadBody("0", "{\"hasEmr\":true,\"orderAmount\":\"12.5\",\"amountDoctorObtain\":1e-2}");
    ASSERT_TRUE(amounts.ok) << amounts.error.toStdString();
    EXPECT_EQ(amounts.m->VisitsOrder().order_amount, TDecimal::fromRaw(125000));
    EXPECT_EQ(amounts.m->VisitsOrder().amount_doctor_obtain, TDecimal::fromRaw(100));
    // Under the German default locale "12,5" would be a valid 12.5, so its refusal shows that the
    // reader does not ask the default locale.
    EXPECT_FALSE(ReadBody("0", "{\"hasEmr\":true,\"orderAmount\":\"12,5\"}").ok);
    TDecimal d;
    // German grouping and decimal comma, 1000.5 to that locale, must be refused and not cut to 1.
    EXPECT_FALSE(mqformat::ReadDecimal("1.000,5", &d));
    int n = 0;
    // To a German reader this is one thousand; it must become neither 1000 nor 1.
    EXPECT_FALSE(mqformat::ReadInteger("1.000", &n));
    // The English thousands comma is refused as well: an integer text may carry no grouping at
    // all.
    EXPECT_FALSE(mqformat::ReadInteger("1,000", &n));
}

TEST(MessageReaders, FlagsDecideWhatIsRead)
{
    // "3": the authorisation text whole, not parsed, even when it is no JSON.
    for (const char* body : {"not json {", "{\"a\":1}", ""}) {
        Read r = ReadBody("3", QString::fromUtf8(body));
        EXPECT_TRUE(r.ok) << body;
        // The body is handed over character for character. With the empty body the marker must
        // give way to "", which shows that the text was set and not skipped.
        EXPECT_EQ(r.auth, QString::fromUtf8(body));
    }
    // "4": the cancelled order's number only.
    Read cancel = ReadBody("4", "{\"orderNo\":\"N-4\",\"orderStatus\":\"bad\"}");
    ASSERT_TRUE(cancel.ok);
    EXPECT_EQ(cancel.m->VisitsOrderConfirm().orderNo, "N-4");
    // Still the 0 of a fresh record, not the -1 a confirmation gives a missing status, so the
    // member was never read.
    EXPECT_EQ(cancel.m->VisitsOrderConfirm().orderStatus, 0);
    // Another number, also one too large for an integer: an object, nothing
    // taken (a body without "hasEmr" would fail as an order).
    for (const char* flag : {"7", "99999999999999999999", "4294967296"}) {
        SCOPED_TRACE(flag);
        // 4294967296 is 2 to the power 32 and would wrap to 0 in 32 bits, turning the message into
        // an order; the twenty nines do not fit into 64 bits either. Both must count as just
        // another number.
        Read other = ReadBody(QString::fromLatin1(flag), "{\"orderNo\":\"N-7\"}");
        EXPECT_TRUE(other.ok) << other.error.toStdString();
        EXPECT_EQ(other.m->VisitsOrderConfirm().orderNo, "");
        EXPECT_EQ(other.m->VisitsOrder().order_no, "");
        EXPECT_EQ(other.auth, "<untouched>");
    }

    // Flags must be digits only, so an empty one, a sign, a letter or a leading space fails, even
    // " 0" with a body that is a valid order. With a good flag the body must still be a JSON
    // object, also for "7", whose members are not used.
    struct Case {
        const char* flag;
        const char* body;
    } failing[] = {
        {"", "{}"}, {"x", "{}"}, {"1a", "{}"}, {"-1", "{}"}, {" 0", "{\"hasEmr\":true}"},
        {"4", "not json"}, {"7", "[]"}, {"1", ""}, {"0", "null"},
    };
    for (const Case& k : failing) {
        // The std::string comes first so that + joins texts; two plain char pointers cannot be
        // added.
        SCOPED_TRACE(std::string(k.flag) + " / " + k.body);
        Read r = ReadBody(QString::fromUtf8(k.flag), QString::fromUtf8(k.body));
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_EQ(r.auth, "<untouched>");
    }
}

TEST(MessageReaders, GrabRequestIsCompactAccountThenOrder)
{
    // Compared as text, because the order of the keys and the absence of blanks are part of what
    // is promised; comparing parsed objects would miss both.
    EXPECT_EQ(mqformat::GrabRequest("U", "N"), "{\"accountId\":\"U\",\"orderNo\":\"N\"}");
    // Values are JSON strings, escaped by the writer.
    const QString tricky = mqformat::GrabRequest("a\"b", QStringLiteral("单\\1"));
    EXPECT_EQ(tricky, QStringLiteral("{\"accountId\":\"a\\\"b\",\"orderNo\":\"单\\\\1\"}"));
    // Parsing the text again shows that the escapes stand for the values passed in.
    const QJsonObject back = QJsonDocument::fromJson(tricky.toUtf8()).object();
    EXPECT_EQ(back.value("accountId").toString(), "a\"b");
    EXPECT_EQ(back.value("orderNo").toString(), QStringLiteral("单\\1"));
}

TEST(MessageReaders, MessageCopiesAndClearsItsRecords)
{
    TMQEntity a;
    a.Body = "b";
    a.flag = "1";
    a.cid = "c";
    a.messageid = "m";
    a.VisitsOrder().order_no = "N";
    a.VisitsOrderConfirm().orderNo = "C";
    a.VisitsOrderConfirm().rongMessageEntity.content = "r";
    // Takes milliseconds as text and returns false when it cannot read them, so a failure stops
    // the test before the copy is compared.
    ASSERT_TRUE(a.VisitsOrderConfirm().SetvisitsStartTime("0"));
    TMQEntity b;
    // Assign has to reach into both records and the nested rongMessageEntity, not only the
    // message's own texts.
    b.Assign(&a);
    EXPECT_EQ(b.Body, "b");
    EXPECT_EQ(b.flag, "1");
    EXPECT_EQ(b.cid, "c");
    EXPECT_EQ(b.messageid, "m");
    EXPECT_EQ(b.VisitsOrder().order_no, "N");
    EXPECT_EQ(b.VisitsOrderConfirm().orderNo, "C");
    EXPECT_EQ(b.VisitsOrderConfirm().rongMessageEntity.content, "r");
    EXPECT_EQ(b.VisitsOrderConfirm().visitsStartTime(), "1970-01-01 08:00:00");
    // The copy owns records of its own.
    a.VisitsOrder().order_no = "changed";
    // Had the copy shared the order record with its source, this would now read "changed".
    EXPECT_EQ(b.VisitsOrder().order_no, "N");
    // Clears the message and both its records in one call.
    b.Init();
    EXPECT_EQ(b.Body, "");
    EXPECT_EQ(b.flag, "");
    EXPECT_EQ(b.VisitsOrder().order_no, "");
    EXPECT_EQ(b.VisitsOrderConfirm().orderNo, "");
    EXPECT_EQ(b.VisitsOrderConfirm().rongMessageEntity.content, "");
    // Init keeps the start time.
    EXPECT_EQ(b.VisitsOrderConfirm().visitsStartTime(), "1970-01-01 08:00:00");
}
