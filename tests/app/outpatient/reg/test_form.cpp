// The registration dialog: the save's checks in their order, the header's
// rules, the lists of department and doctor, the region chain, the refund
// mode, a failed save.
#include "RegForm.h"

#include <QToolButton>

using namespace regtest;

namespace {

// Tests the registration dialog by calling its click and exit handlers directly, then reading the
// messages recorded by the modal script, the widgets and the stored rows. Many tests start from
// filled(), a dialog whose entries pass the save, and change just what they are about; the others
// open an empty dialog and walk through the header or the lists. Registration, change and refund
// form one path: the later modes open a new dialog on the keys of the row that the first save
// stored.
class RegForm : public RegFormTest {};

// Each case spoils a dialog that would otherwise save, so the message can be put down to that
// change. Two cases spoil two fields at once and thereby pin the order: job is checked before
// phone, and phone before blood type.
TEST_F(RegForm, SaveChecksInTheirOrder)
{
    using Setup = std::function<QWidget*(TfrmClincRegEdit&)>;   // breaks one field, returns the one to be focused
    // One day past today, the nearest date that has to be refused.
    const QDate tomorrow = QDate::currentDate().addDays(1);
    // Text typed into department or doctor counts as nothing entered: 外科 is a department the list
    // offers, yet setText() does not choose it, so the message is the same as for an empty field.
    const struct {
        const char* name;
        Setup setup;
        const char* message;
        // In this table 3 goes with entries that are missing or not chosen and with the future
        // birth date, 0 with malformed or unknown values.
        int icon;
        // True only for the stature of 301; in the other cases the test does not look at the text
        // left behind.
        bool cleared;
    } cases[] = {
        {"bad check digit", [](TfrmClincRegEdit& d) { d.pnl_patient->edt_id_number->setText("110101199003071234"); return d.pnl_patient->edt_id_number; },
         "身份证号码无效！", 0, false},
        {"no name", [](TfrmClincRegEdit& d) { d.pnl_patient->edt_name->clear(); return d.pnl_patient->edt_name; },
         "请输入姓名！", 3, false},
        {"born tomorrow", [&](TfrmClincRegEdit& d) { d.pnl_patient->dtp_birthday->setDate(tomorrow); return d.pnl_patient->dtp_birthday; },
         "出生日期不能大于当前时间，请重新输入！", 3, false},
        {"age of four digits", [](TfrmClincRegEdit& d) { d.pnl_patient->edt_age->setText("1000"); return d.pnl_patient->edt_age; },
         "年龄不正确，请重新输入！", 0, false},
        {"no department", [](TfrmClincRegEdit& d) { d.edt_DivisionName->clear(); return d.edt_DivisionName; },
         "请输入就诊科室！", 3, false},
        {"department typed, not chosen", [](TfrmClincRegEdit& d) { d.edt_DivisionName->setText("外科"); return d.edt_DivisionName; },
         "请输入就诊科室！", 3, false},
        {"no doctor", [](TfrmClincRegEdit& d) { d.edt_AcceptDoctor->clear(); return d.edt_AcceptDoctor; },
         "请输入接诊医生！", 3, false},
        {"doctor typed, not chosen", [](TfrmClincRegEdit& d) { d.edt_AcceptDoctor->setText("李医生"); return d.edt_AcceptDoctor; },
         "请输入接诊医生！", 3, false},
        {"stature 301", [](TfrmClincRegEdit& d) { d.pnl_patient->edt_stature->setText("301"); return d.pnl_patient->edt_stature; },
         "身高不正确，请重新输入！", 0, true},
        {"unknown nation", [](TfrmClincRegEdit& d) { d.pnl_patient->edt_nation->setText("火星族"); return d.pnl_patient->edt_nation; },
         "民族不正确，请重新输入！", 0, false},
        {"unknown job before a bad phone", [](TfrmClincRegEdit& d) {
             // Both values are wrong, but only the job may be reported.
             d.pnl_patient->edt_job->setText("无业游民");
             d.pnl_patient->edt_home_phone->setText("123");
             return d.pnl_patient->edt_job; },
         "职业不正确，请重新输入！", 0, false},
        {"a phone that is no mobile number", [](TfrmClincRegEdit& d) { d.pnl_patient->edt_home_phone->setText("12345678901"); return d.pnl_patient->edt_home_phone; },
         "手机号码不正确，请重新输入！", 0, false},
        {"bad phone before unknown blood type", [](TfrmClincRegEdit& d) {
             // The blood type is spoiled first and the phone second, yet the order of the checks
             // decides, not the order of entry: the phone is reported.
             d.pnl_patient->edt_blood_type->setText("Z型");
             d.pnl_patient->edt_home_phone->setText("123");
             return d.pnl_patient->edt_home_phone; },
         "手机号码不正确，请重新输入！", 0, false},
        {"unknown blood type", [](TfrmClincRegEdit& d) { d.pnl_patient->edt_blood_type->setText("Z型"); return d.pnl_patient->edt_blood_type; },
         "血型不正确，请重新输入！", 0, false},
        {"no phone", [](TfrmClincRegEdit& d) { d.pnl_patient->edt_home_phone->clear(); return d.pnl_patient->edt_home_phone; },
         "请输入手机号码！", 3, false},
        {"no payment", [](TfrmClincRegEdit& d) { d.cbb_payment->setCurrentIndex(-1); return d.cbb_payment; },
         "请选择支付方式！", 3, false},
    };
    for (const auto& c : cases) {
        // A new dialog for each case, so a spoiled field cannot carry over into the next one.
        auto d = filled();
        QWidget* field = c.setup(*d);
        const int before = int(script->Messages.size());
        d->btn_SaveRegClick();
        // Exactly one more message: the save stops at the first failed check instead of listing
        // them all.
        ASSERT_EQ(int(script->Messages.size()), before + 1) << c.name;
        EXPECT_EQ(lastMessage(), QString::fromUtf8(c.message)) << c.name;
        EXPECT_EQ(lastIcon(), c.icon) << c.name;
        // focusWidget() names the child that last took the focus within the dialog, so the test
        // does not depend on the window being the active one.
        EXPECT_EQ(d->focusWidget(), field) << c.name;
        if (c.cleared) {
            // The cases hand back a plain QWidget, which has no text(), so the text is read as a
            // property.
            EXPECT_TRUE(field->property("text").toString().isEmpty()) << c.name;
        }
        EXPECT_TRUE(d->isVisible()) << c.name;
    }
    // Counted once after the loop, so a row left by any of the refused saves would show here.
    EXPECT_EQ(count("temp_clinic_reg"), 0);
    EXPECT_EQ(count("tb_data_sync"), 0);

    // Filled as it should be, it registers and closes.
    auto d = filled();
    d->btn_SaveRegClick();
    EXPECT_EQ(lastMessage(), QStringLiteral("挂号成功！"));
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), int(mrOk));
    EXPECT_TRUE(d->FOutpatientNo.startsWith(QStringLiteral("MZ")));
    EXPECT_EQ(d->edt_OutpatientNo->text(), d->FOutpatientNo);
    EXPECT_EQ(reg("receivable_reg_money", d->FOutpatientNo), QStringLiteral("15.0000"));
    // The column holds the doctor's login, not the user id, which is U1 for this doctor.
    EXPECT_EQ(reg("doctor_code", d->FOutpatientNo), QStringLiteral("zhang"));
    // A single cash line over the fee of 15. The name at its end is not that of the doctor chosen
    // for the visit.
    EXPECT_EQ(cash(d->FOutpatientNo), QStringList{QStringLiteral("收入|收费|15.0000|1|挂号费|6|Qirun云医疗|王医生")});
}

// Four numbers carry sex and birth date, in two lengths and for both sexes; the fifth has ten
// digits and carries neither.
TEST_F(RegForm, SexBirthAndAgeFromTheIdNumber)
{
    const struct {
        QString id;
        bool male;
        const char* birth;   // "" none
    } cases[] = {{kIdMale, true, "1990-03-07"},     {kIdFemale, false, "1990-03-07"},
                 {kId15Male, true, "1990-03-07"},   {kId15Female, false, "1990-03-07"},
                 {QStringLiteral("1101011990"), true, ""}};
    for (const auto& c : cases) {
        TfrmClincRegEdit d;
        d.show();
        TPatientHeader* h = d.pnl_patient;
        (c.male ? h->rbtn_w : h->rbtn_m)->setChecked(true);   // the other one first
        // Wrong on purpose, like the sex above: if the handler did nothing, 2001 and 7 would
        // remain and the checks below would fail.
        h->dtp_birthday->setDate(QDate(2001, 1, 1));
        h->edt_age->setText("7");
        h->edt_id_number->setText(c.id);
        // setText() moves no focus, so the handler for leaving the field is called by hand.
        h->edt_id_numberExit();
        // The ten-digit case: the birth date and the age 7 set above are emptied, while rbtn_w,
        // checked beforehand, stays checked.
        if (QString::fromLatin1(c.birth).isEmpty()) {
            EXPECT_FALSE(h->BirthdayEntered()) << c.id.toStdString();
            EXPECT_TRUE(h->edt_age->text().isEmpty());
            EXPECT_FALSE(h->rbtn_m->isChecked()) << "a number of another length leaves the sex";
            continue;
        }
        EXPECT_EQ(h->rbtn_m->isChecked(), c.male) << c.id.toStdString();
        EXPECT_EQ(h->dtp_birthday->date().toString("yyyy-MM-dd"), QString::fromLatin1(c.birth));
        EXPECT_EQ(h->edt_age->text(), QString::number(GetAge(QDate(1990, 3, 7))));
    }
    // An empty number becomes ten digits at the save, without a check: sex,
    // birth date and age stay as entered.
    auto d = filled();
    TPatientHeader* h = d->pnl_patient;
    h->edt_id_number->clear();
    h->rbtn_w->setChecked(true);
    h->dtp_birthday->setDate(QDate(1980, 5, 6));
    h->edt_age->setText("45");
    d->btn_SaveRegClick();
    ASSERT_EQ(lastMessage(), QStringLiteral("挂号成功！"));
    // The drawn number differs from run to run, so only its length and digits are tested. Ten
    // digits passed through edt_id_numberExit() would empty birth date and age, as the last case
    // above shows; the stored values prove that this did not happen.
    const QString id = stored("temp_clinic_basic_info", "id_number", "outpatient_no", d->FOutpatientNo);
    EXPECT_EQ(id.size(), 10);
    EXPECT_TRUE(std::all_of(id.begin(), id.end(), [](QChar c) { return c.isDigit(); }));
    EXPECT_EQ(stored("temp_clinic_basic_info", "sex", "outpatient_no", d->FOutpatientNo), QStringLiteral("2"));
    EXPECT_EQ(stored("temp_clinic_basic_info", "birthday", "outpatient_no", d->FOutpatientNo), QStringLiteral("1980-05-06"));
    EXPECT_EQ(stored("temp_clinic_basic_info", "age", "outpatient_no", d->FOutpatientNo), QStringLiteral("45"));
}

// All cases share one dialog and run from top to bottom; each sets its own field first, so what an
// earlier case left in that field does not matter.
TEST_F(RegForm, ExitChecksOfTheHeader)
{
    TfrmClincRegEdit d;
    d.show();
    TPatientHeader* h = d.pnl_patient;
    const struct {
        QLineEdit* edit;
        const char* text;
        std::function<void()> exit;
        const char* message;   // nullptr: accepted
        // A refused value is emptied and the focus set back to its field. The phone is the
        // exception: 123 stays in place.
        bool cleared;
    } cases[] = {
        {h->edt_age, "12a", [&] { h->edt_ageExit(); }, "年龄不正确，请重新输入！", true},
        {h->edt_age, "", [&] { h->edt_ageExit(); }, nullptr, false},
        {h->edt_stature, "1x", [&] { h->edt_statureExit(); }, "身高不正确，请重新输入！", true},
        {h->edt_weight, "7x", [&] { h->edt_weightExit(); }, "体重不正确，请重新输入！", true},
        {h->edt_weight, "70", [&] { h->edt_weightExit(); }, nullptr, false},
        {h->edt_home_phone, "123", [&] { h->edt_home_phoneExit(); }, "手机号码不正确，请重新输入！", false},
        {h->edt_nation, "火星族", [&] { h->edt_nationExit(); }, "民族不正确，请重新输入！", true},
        {h->edt_nation, "满族", [&] { h->edt_nationExit(); }, nullptr, false},
        {h->edt_marital_status, "乱", [&] { h->edt_marital_statusExit(); }, "婚姻状况不正确，请重新输入！", true},
        {h->edt_job, "乱", [&] { h->edt_jobExit(); }, "职业不正确，请重新输入！", true},
        {h->edt_literacy, "乱", [&] { h->edt_literacyExit(); }, "文化程度不正确，请重新输入！", true},
        {h->edt_blood_type, "乱", [&] { h->edt_blood_typeExit(); }, "血型不正确，请重新输入！", true},
    };
    for (const auto& c : cases) {
        c.edit->setText(QString::fromUtf8(c.text));
        // An accepted value raises no message, so the count is needed; lastMessage() alone would
        // still return the one from an earlier case.
        const int before = int(script->Messages.size());
        c.exit();
        if (!c.message) {
            EXPECT_EQ(int(script->Messages.size()), before) << c.text;
            EXPECT_EQ(c.edit->text(), QString::fromUtf8(c.text));
            continue;
        }
        EXPECT_EQ(lastMessage(), QString::fromUtf8(c.message)) << c.text;
        EXPECT_EQ(c.edit->text().isEmpty(), c.cleared) << c.text;
        if (c.cleared) {
            EXPECT_EQ(d.focusWidget(), c.edit) << c.text;
        }
    }
    // Key rules: the identity number takes digits and X only.
    h->edt_id_number->clear();
    h->edt_id_number->setFocus();
    // Typed key by key, because setText() goes past the key rules, as 12a in the age above shows.
    // Here a and the dash are dropped and the small x is kept as typed.
    QTest::keyClicks(h->edt_id_number, "11a0-1x");
    EXPECT_EQ(h->edt_id_number->text(), QStringLiteral("1101x"));
    h->edt_home_phone->clear();
    // The letter and the dash are dropped and the field is full after eleven digits, so the
    // closing 9 no longer gets in.
    QTest::keyClicks(h->edt_home_phone, "13a8-00000000009");
    EXPECT_EQ(h->edt_home_phone->text(), QStringLiteral("13800000000"));
}

TEST_F(RegForm, DepartmentAndDoctorLists)
{
    TfrmClincRegEdit d;
    d.show();
    // No department: the doctor's list refuses.
    d.edt_AcceptDoctorClick();
    EXPECT_EQ(lastMessage(), QStringLiteral("请先选择就诊科室！"));
    EXPECT_EQ(lastIcon(), 3);
    EXPECT_FALSE(d.pnl_search->isVisible());
    EXPECT_EQ(d.focusWidget(), d.edt_DivisionName);

    // Departments of doctors with a usable fee: 内科 (张医生), 外科 (赵医生).
    d.edt_DivisionNameClick();
    ASSERT_TRUE(d.pnl_search->isVisible());
    EXPECT_EQ(d.pnl_search->fdqry1->rowCount(), 2);
    // The rows were only counted; the panel is closed so that choose() starts from a closed one.
    d.pnl_search->HidePanel();
    choose(d, d.edt_DivisionName, QStringLiteral("内科"));
    EXPECT_EQ(d.DivisionCode, QStringLiteral("NK"));
    d.edt_AcceptDoctorClick();
    EXPECT_EQ(d.pnl_search->fdqry1->rowCount(), 1) << "李医生 has no fee";
    // Choosing the doctor also sets the user id and the amount: U1 has a fee of 15.
    choose(d, d.edt_AcceptDoctor, QStringLiteral("张医生"));
    EXPECT_EQ(d.FDoctorUserId, QStringLiteral("U1"));
    EXPECT_EQ(d.lbl_amount->text(), QStringLiteral("15.00元"));

    // The same department again keeps the doctor; another one clears it.
    choose(d, d.edt_DivisionName, QStringLiteral("内科"));
    EXPECT_EQ(d.edt_AcceptDoctor->text(), QStringLiteral("张医生"));
    // The doctor chosen so far belongs to 内科. Kept under 外科, the registration would pair a doctor
    // with a department that is not his.
    choose(d, d.edt_DivisionName, QStringLiteral("外科"));
    EXPECT_TRUE(d.edt_AcceptDoctor->text().isEmpty());
    choose(d, d.edt_AcceptDoctor, QStringLiteral("赵医生"));
    EXPECT_EQ(d.lbl_amount->text(), QStringLiteral("8.00元"));

    // Backspace in the doctor's filter empties the doctor.
    d.edt_AcceptDoctorClick();
    // The key goes to the panel's filter box, but it acts on the field for which the panel was
    // opened: the doctor is emptied and the panel closes.
    QTest::keyClick(d.pnl_search->edt1, Qt::Key_Backspace);
    EXPECT_TRUE(d.edt_AcceptDoctor->text().isEmpty());
    EXPECT_FALSE(d.pnl_search->isVisible());
}

TEST_F(RegForm, TheRegionChain)
{
    TfrmClincRegEdit d;
    d.show();
    TPatientHeader* h = d.pnl_patient;
    // Returns the message raised by this click, or an empty string if there was none; asking for
    // the last message alone could return one from an earlier click.
    const auto messageOf = [&](const std::function<void()>& click) {
        const int before = int(script->Messages.size());
        click();
        return int(script->Messages.size()) > before ? lastMessage() : QString();
    };
    EXPECT_EQ(messageOf([&] { h->edt_region2Click(); }), QStringLiteral("请先输入省份/直辖市！"));
    // With both upper levels empty the county asks for the province, the top of the chain, and not
    // for the city.
    EXPECT_EQ(messageOf([&] { h->edt_region3Click(); }), QStringLiteral("请先输入省份/直辖市！"));
    h->edt_region1->setText(QStringLiteral("不存在省"));
    EXPECT_EQ(messageOf([&] { h->edt_region2Click(); }), QStringLiteral("请先输入正确的省/直辖市！"));
    EXPECT_FALSE(d.pnl_search->isVisible());
    EXPECT_EQ(d.focusWidget(), h->edt_region1);
    // The county's click does not look the province up: the unknown name is still in the field and
    // is passed over, and only the empty city is reported.
    EXPECT_EQ(messageOf([&] { h->edt_region3Click(); }), QStringLiteral("请先输入市/地区！"));

    // The province list, a chosen province's cities, a city's counties.
    h->edt_region1Click();
    EXPECT_GE(d.pnl_search->fdqry1->rowCount(), 30);
    // Name and row counts are read from the region table, so the test follows the loaded data
    // instead of repeating it.
    const QString province = scalar("SELECT region_name FROM tb_dict_region WHERE region_code = '11'").toString();
    d.pnl_search->edt1->setText(province);
    QTest::keyClick(d.pnl_search->edt1, Qt::Key_Return);
    ASSERT_EQ(h->edt_region1->text(), province);
    EXPECT_EQ(messageOf([&] { h->edt_region2Click(); }), QString());
    ASSERT_TRUE(d.pnl_search->isVisible());
    // The codes are nested by prefix: cities of province 11 begin with 11, counties of city 1101
    // with 1101.
    EXPECT_EQ(d.pnl_search->fdqry1->rowCount(),
              scalar("SELECT COUNT(*) FROM tb_dict_region WHERE region_level = 2 AND region_code LIKE '11%'").toInt());
    QTest::keyClick(d.pnl_search->edt1, Qt::Key_Return);
    EXPECT_FALSE(h->edt_region2->text().isEmpty());
    h->edt_region3Click();
    // Holds only if the unfiltered Return above took the city with code 1101.
    EXPECT_EQ(d.pnl_search->fdqry1->rowCount(),
              scalar("SELECT COUNT(*) FROM tb_dict_region WHERE region_level = 3 AND region_code LIKE '1101%'").toInt());
    QTest::keyClick(d.pnl_search->edt1, Qt::Key_Return);
    EXPECT_FALSE(h->edt_region3->text().isEmpty());

    // SetAddr / PutAddr, and a new province clears city and county.
    h->edt_home_address->setText(QStringLiteral("一号"));
    const QString addr = h->SetAddr();
    // Province, city, county and the street part, joined by commas.
    EXPECT_EQ(addr.split(u',').size(), 4);
    h->edt_region1->setText(QStringLiteral("别处"));
    EXPECT_TRUE(h->edt_region2->text().isEmpty());
    EXPECT_TRUE(h->edt_region3->text().isEmpty());
    // A change of province empties city and county, so a PutAddr() that wrote the province after
    // them would lose both and fail here.
    h->PutAddr(addr);
    EXPECT_EQ(h->SetAddr(), addr);
    h->edt_region1->clear();
    h->edt_home_address->clear();
    // With nothing entered the result is empty, not a row of bare commas.
    EXPECT_EQ(h->SetAddr(), QString());
    // One part too many: the fourth goes into the address field and the fifth is dropped.
    h->PutAddr(QStringLiteral("甲,乙,丙,丁,戊"));
    EXPECT_EQ(h->edt_home_address->text(), QStringLiteral("丁"));
}

// Leaving the number field finds an earlier visit and fills the header from it. What that visit
// lacks comes from elsewhere: the row has no birth date, so the number supplies it, and its empty
// native place is filled from the region table.
TEST_F(RegForm, AReturningPatientIsPrefilledFromTheNewestVisit)
{
    // The stored address has the comma form that SetAddr() builds, so 丙县 lands in the county and
    // 丁路 in the street part.
    adminExec(QStringLiteral(
                  "INSERT INTO tb_clinic_basic_info (basic_info_id, patient_id, patient_name, sex, id_number, native_place, "
                  "home_address, nation, age, create_time) VALUES "
                  "('H1', 'BR-H1', '老病人', '2', '%1', '', '甲省,乙市,丙县,丁路', '满族', '30', '2025-06-01 00:00:00')")
                  .arg(kIdMale));
    auto d = std::make_unique<TfrmClincRegEdit>();
    d->show();
    TPatientHeader* h = d->pnl_patient;
    h->edt_id_number->setText(kIdMale);
    h->edt_id_numberExit();
    EXPECT_EQ(h->edt_name->text(), QStringLiteral("老病人"));
    EXPECT_TRUE(h->rbtn_w->isChecked()) << "the stored sex wins over the number's";
    EXPECT_EQ(h->edt_nation->text(), QStringLiteral("满族"));
    EXPECT_EQ(h->edt_region3->text(), QStringLiteral("丙县"));
    EXPECT_EQ(h->edt_home_address->text(), QStringLiteral("丁路"));
    EXPECT_EQ(h->dtp_birthday->date(), QDate(1990, 3, 7));
    const QString place = scalar("SELECT region_addr FROM tb_dict_region WHERE region_code = '110101'").toString();
    ASSERT_FALSE(place.isEmpty());
    EXPECT_EQ(h->edt_native_place->text(), place);

    // The save writes a new patient row with a new number.
    choose(*d, d->edt_DivisionName, QStringLiteral("内科"));
    choose(*d, d->edt_AcceptDoctor, QStringLiteral("张医生"));
    h->edt_home_phone->setText(QStringLiteral("13800000000"));
    d->cbb_payment->setCurrentText(QStringLiteral("微信"));
    d->btn_SaveRegClick();
    ASSERT_EQ(lastMessage(), QStringLiteral("挂号成功！"));
    // The earlier visit lies in tb_clinic_basic_info while the save writes to
    // temp_clinic_basic_info, so the count covers the new row alone.
    EXPECT_EQ(count("temp_clinic_basic_info"), 1);
    EXPECT_NE(d->FPatientId, QStringLiteral("BR-H1"));
    EXPECT_EQ(stored("temp_clinic_basic_info", "native_place", "patient_id", d->FPatientId), place);
}

// One registration goes through three fees: charged at 15, changed at 20, refunded while the
// doctor's fee is already 30. The differing amounts show which source each mode reads.
TEST_F(RegForm, EditAndRefundOfAStoredRegistration)
{
    auto d = filled();
    d->btn_SaveRegClick();
    ASSERT_EQ(lastMessage(), QStringLiteral("挂号成功！"));
    const QString no = d->FOutpatientNo;
    const QString registerId = stored("temp_clinic_reg", "register_id", "outpatient_no", no);
    // Opens a dialog on the stored registration. Tag and keys are set before show(), and the
    // checks that follow expect the stored values to be in the fields from then on.
    const auto open = [&](int tag) {
        auto e = std::make_unique<TfrmClincRegEdit>();
        e->SetTag(tag);
        e->FOutpatientNo = no;
        e->FBasicInfoId = d->FBasicInfoId;
        e->FPatientId = d->FPatientId;
        e->FRegisterId = registerId;
        e->pnl_patient->edt_id_number->setText(kIdMale);
        e->show();
        return e;
    };

    // The edit shows the stored registration and the doctor's current fee.
    setFee("U1", "20");
    auto edit = open(rmEdit);
    EXPECT_EQ(edit->lbl_title->text(), QStringLiteral("修改挂号"));
    EXPECT_EQ(edit->edt_DivisionName->text(), QStringLiteral("内科"));
    EXPECT_EQ(edit->edt_AcceptDoctor->text(), QStringLiteral("张医生"));
    EXPECT_EQ(edit->lbl_amount->text(), QStringLiteral("20.00元"));
    EXPECT_EQ(edit->cbb_payment->currentText(), QStringLiteral("现金"));
    EXPECT_EQ(edit->edt_OutpatientNo->text(), no);
    edit->btn_SaveRegClick();
    ASSERT_EQ(lastMessage(), QStringLiteral("修改成功！"));
    // Saving the change replaces the 15 charged at first with the current fee.
    EXPECT_EQ(reg("receivable_reg_money", no), QStringLiteral("20.0000"));

    // The refund: only save and the closes enabled, the amount charged shown
    // and paid back, no check of the header (its name may be empty).
    setFee("U1", "30");
    // The fee now stands at 30, so the 20.00 shown can only come from the stored registration.
    auto refund = open(rmRefund);
    EXPECT_EQ(refund->lbl_title->text(), QStringLiteral("挂号退费"));
    EXPECT_EQ(refund->btn_SaveReg->text(), QStringLiteral("退费"));
    EXPECT_EQ(refund->lbl_amount->text(), QStringLiteral("20.00元"));
    // Walks through the nested children too. Labels and containers are passed over by the type
    // test, and the search panel's own controls are left out of the rule.
    for (QWidget* w : refund->findChildren<QWidget*>()) {
        if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QAbstractButton*>(w) && !qobject_cast<QComboBox*>(w)) continue;
        if (refund->pnl_search->isAncestorOf(w)) continue;
        const bool open = w == refund->btn_SaveReg || w == refund->btn_exit || w == static_cast<QWidget*>(refund->btn_close);
        EXPECT_EQ(w->isEnabled(), open) << w->objectName().toStdString();
    }
    // In the other modes an empty name stops the save with 请输入姓名！.
    refund->pnl_patient->edt_name->clear();
    refund->btn_SaveRegClick();
    ASSERT_EQ(lastMessage(), QStringLiteral("退费成功！"));
    EXPECT_EQ(reg("is_back_no", no), QStringLiteral("1"));
    // The first line reads 20, not 15, so the change rewrote the charge instead of adding a line.
    // The refund adds its own line with the negative amount, and the two sum to zero.
    EXPECT_EQ(cash(no), (QStringList{QStringLiteral("收入|收费|20.0000|1|挂号费|6|Qirun云医疗|王医生"),
                                     QStringLiteral("支出|退费|-20.0000|1|挂号费|6|Qirun云医疗|王医生")}));
}

TEST_F(RegForm, AFailedSaveLeavesNothingAndKeepsTheDialog)
{
    // SIGNAL makes the database refuse the registration row in the middle of the save. Whatever
    // the save had already written to the other tables has to be gone as well.
    adminExec("CREATE TRIGGER trg_fail BEFORE INSERT ON temp_clinic_reg FOR EACH ROW "
              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
    auto d = filled();
    d->btn_SaveRegClick();
    EXPECT_EQ(lastMessage(), QStringLiteral("挂号失败！"));
    // The dialog stays open with the save button enabled, so the user can try again without
    // entering everything anew.
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(d->btn_SaveReg->isEnabled());
    EXPECT_EQ(count("temp_clinic_basic_info"), 0);
    EXPECT_EQ(count("temp_clinic_reg"), 0);
    EXPECT_EQ(count("tb_current_list"), 0);
    // No outpatient number drawn: nothing is written either.
    adminExec("DROP TRIGGER trg_fail");
    // Drawing an outpatient number updates tb_sys_param; with that update refused there is no
    // number, and FOutpatientNo stays empty.
    adminExec("CREATE TRIGGER trg_nonum BEFORE UPDATE ON tb_sys_param FOR EACH ROW "
              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
    auto e = filled();
    e->btn_SaveRegClick();
    EXPECT_EQ(lastMessage(), QStringLiteral("挂号失败！"));
    EXPECT_TRUE(e->FOutpatientNo.isEmpty());
    EXPECT_EQ(count("temp_clinic_reg"), 0);
    EXPECT_EQ(count("temp_clinic_basic_info"), 0);
}

} // namespace

namespace {

// Ten digits carry no birth date, so a dialog that worked it out again from the number, on opening
// or on saving, would lose 1980-05-06. The date has to come from the stored patient row.
TEST_F(RegForm, AChangeKeepsTheBirthDateOfAPatientWithoutIdNumber)
{
    // Registered without identity number (ten random digits), born 1980-05-06.
    auto d = filled();
    TPatientHeader* h = d->pnl_patient;
    h->edt_id_number->clear();
    h->dtp_birthday->setDate(QDate(1980, 5, 6));
    h->edt_age->setText("45");
    d->btn_SaveRegClick();
    ASSERT_EQ(lastMessage(), QStringLiteral("挂号成功！"));
    const QString no = d->FOutpatientNo;
    auto e = std::make_unique<TfrmClincRegEdit>();
    e->SetTag(rmEdit);
    e->FOutpatientNo = no;
    e->FBasicInfoId = d->FBasicInfoId;
    e->FPatientId = d->FPatientId;
    e->FRegisterId = stored("temp_clinic_reg", "register_id", "outpatient_no", no);
    // The drawn digits are put in just as stored, before show(), as for any other change.
    e->pnl_patient->edt_id_number->setText(stored("temp_clinic_basic_info", "id_number", "outpatient_no", no));
    e->show();
    EXPECT_EQ(e->pnl_patient->dtp_birthday->date(), QDate(1980, 5, 6));
    EXPECT_EQ(e->pnl_patient->edt_age->text(), QStringLiteral("45"));
    // Saved with nothing touched: the change must write back the date it loaded.
    e->btn_SaveRegClick();
    ASSERT_EQ(lastMessage(), QStringLiteral("修改成功！"));
    EXPECT_EQ(stored("temp_clinic_basic_info", "birthday", "outpatient_no", no), QStringLiteral("1980-05-06"));
}

} // namespace
