// The demonstration clinic of scripts/run: its data loaded into a scratch
// schema is all a first registration needs; a new user registers a patient
// through the page and the dialog with mouse and keyboard.
#include "RegDb.h"

#include "uDictSearchPanel.h"
#include "uModalScript.h"
#include "uPatientHeader.h"
#include "ufrmClincReg.h"
#include "ufrmClincRegEdit.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Loads the demonstration SQL script into the test schema and checks that this data, with one
// doctor row added, is enough to register a patient. SetUp reads the script into memory and runs
// it; the first test runs the same text again to show that a second load adds no rows and keeps a
// changed fee. The second test works the page itself: a handler given to the modal script fills
// and saves the dialog while btn_regClick() is still running, then the page's list and the stored
// rows are compared with what was entered.
class DemoClinic : public visittest::VisitDbTest {
protected:
    void SetUp() override
    {
        VisitDbTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns from the base only, so without this
        // check the script would still be loaded here.
        if (IsSkipped() || HasFatalFailure()) return;
        QFile f(testenv::sourceDir() + QStringLiteral("/scripts/demo/21_registration.sql"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        demo = QString::fromUtf8(f.readAll());
        load();
        // The demonstration doctor as the sign-in copies it from the platform.
        adminExec(QStringLiteral(
            "INSERT INTO tb_dict_operator (user_id, login_name, user_name, is_usable, institution_code, institution_id, "
            "institution_status, doctor_status, speciality) VALUES ('DEMO0001', 'demo', '演示医生', '0', 'DEMO-CLINIC', "
            "'DEMOI001', '0', '0', '全科')"));
        // The institution, login and name repeat the row just inserted. The registration test
        // expects this name in the doctor's field and this login in doctor_code.
        RunConfig.InstitutionId = QStringLiteral("DEMOI001");
        RunConfig.InstitutionCode = QStringLiteral("DEMO-CLINIC");
        RunConfig.InstitutionName = QStringLiteral("演示诊所");
        RunConfig.NowDoctor_loginName = QStringLiteral("demo");
        RunConfig.NowDoctor_UserName = QStringLiteral("演示医生");
        script = std::make_unique<TModalScript>();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, where the modal script is created last, after the
        // base is up.
        script.reset();
        VisitDbTest::TearDown();
    }
    void load()
    {
        QString error;
        ASSERT_TRUE(db->database().runScript(demo, &error)) << error.toStdString();
    }
    int dict(const char* type)
    {
        // An entry with another is_usable value is not counted. The type is pasted into the SQL
        // text between quotes, so it must not contain a quote itself.
        return scalar(QStringLiteral("SELECT COUNT(*) FROM tb_dict_basics WHERE is_usable = 1 AND dict_type = '%1'")
                          .arg(QString::fromUtf8(type)))
            .toInt();
    }
    QString demo;
    std::unique_ptr<TModalScript> script;
};

TEST_F(DemoClinic, HoldsTheListsAndLoadsTwiceTheSame)
{
    // This list must match exactly; the three below have a lower bound only, so entries can be
    // added to them without breaking the test.
    EXPECT_EQ(dict("GB/T3304"), 56);
    EXPECT_GE(dict("GB/T2261.2"), 4);
    EXPECT_GE(dict("GB/T4658"), 5);
    EXPECT_GE(dict("WS364.9/CV04.50.005"), 4);
    // The payment methods carry the codes of the charge lines.
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(dict_code, '=', dict_name ORDER BY dict_code) FROM tb_dict_basics "
                     "WHERE dict_type = '收款方式' AND is_usable = 1")
                  .toString(),
              QStringLiteral("1=微信,2=支付宝,3=积分,4=现金,5=银行卡"));
    const int rows = count("tb_dict_basics");
    // The script's own fee is 10 (the other test sees 10.00元), so 12 makes the reload visible: a
    // script that overwrote the fee would bring back 10.0000.
    adminExec("UPDATE tb_clinc_reg_fee SET amount = 12");
    load();
    EXPECT_EQ(count("tb_dict_basics"), rows);
    EXPECT_EQ(count("tb_clinc_reg_fee"), 1);
    EXPECT_EQ(scalar("SELECT CAST(amount AS CHAR) FROM tb_clinc_reg_fee").toString(), QStringLiteral("12.0000"))
        << "a fee changed on the fee page stays";
}

TEST_F(DemoClinic, ANewUserRegistersAPatient)
{
    TfrmClincReg page;
    page.show();
    EXPECT_EQ(page.fdqry_ClincReg->rowCount(), 0);
    QString no;
    // Must be registered before btn_regClick(), which opens the dialog and comes back only after
    // the handler has finished with it.
    script->OnDialog("TfrmClincRegEdit", [&](QDialog* dlg) {
        auto* d = static_cast<TfrmClincRegEdit*>(dlg);
        TPatientHeader* h = d->pnl_patient;
        // Chooses as a user does: the click on the field opens the shared search panel, the filter
        // is typed into the panel's own box, and Return there takes a row into the field.
        const auto pick = [&](QLineEdit* field, const QString& filter) {
            QTest::mouseClick(field, Qt::LeftButton);
            EXPECT_TRUE(d->pnl_search->isVisible()) << field->objectName().toStdString();
            if (!filter.isEmpty()) QTest::keyClicks(d->pnl_search->edt1, filter);
            QTest::keyClick(d->pnl_search->edt1, Qt::Key_Return);
        };
        // The digits after the region code read 19900307, the birth date. The 17th digit is 4,
        // even, hence female, and the final 1 is the matching check digit.
        h->edt_id_number->setFocus();
        QTest::keyClicks(h->edt_id_number, "110101199003071241");
        h->edt_name->setFocus();   // leaving the number fills sex, birth date and age
        EXPECT_TRUE(h->rbtn_w->isChecked());
        // The age grows with the calendar, so the expected value is computed from the birth date
        // instead of being written down.
        EXPECT_EQ(h->edt_age->text(), QString::number(GetAge(QDate(1990, 3, 7))));
        h->edt_name->insert(QStringLiteral("王小花"));   // as an input method commits it
        h->edt_home_phone->setFocus();
        QTest::keyClicks(h->edt_home_phone, "13912345678");
        pick(h->edt_nation, QStringLiteral("HZ"));
        EXPECT_EQ(h->edt_nation->text(), QStringLiteral("汉族"));
        pick(h->edt_blood_type, QStringLiteral("A"));
        // With no filter Return takes a row from the whole list; the expected 全科 is the speciality
        // of the doctor inserted in SetUp.
        pick(d->edt_DivisionName, {});
        EXPECT_EQ(d->edt_DivisionName->text(), QStringLiteral("全科"));
        pick(d->edt_AcceptDoctor, {});
        EXPECT_EQ(d->edt_AcceptDoctor->text(), QStringLiteral("演示医生"));
        EXPECT_EQ(d->lbl_amount->text(), QStringLiteral("10.00元"));
        // findText() gives -1 when the entry is missing, which would leave no payment chosen.
        d->cbb_payment->setCurrentIndex(d->cbb_payment->findText(QStringLiteral("现金")));
        QTest::mouseClick(d->btn_SaveReg, Qt::LeftButton);
        // Copied out while the dialog is at hand; the queries after btn_regClick() find the stored
        // rows by this number.
        no = d->FOutpatientNo;
        return d->result();
    });
    page.btn_regClick();
    // Comparing the joined texts also proves that no other message came up on the way: a warning
    // before the success would show as a second part.
    ASSERT_EQ(script->MessageTexts().join(u'|'), QStringLiteral("挂号成功！"));
    ASSERT_EQ(page.fdqry_ClincReg->rowCount(), 1);
    EXPECT_EQ(page.fdqry_ClincReg->Text(0, 0), QStringLiteral("王小花"));
    EXPECT_EQ(page.fdqry_ClincReg->Text(0, 3), QStringLiteral("女"));
    EXPECT_EQ(page.fdqry_ClincReg->Text(0, 5), QStringLiteral("全科"));
    EXPECT_EQ(page.fdqry_ClincReg->Text(0, 8), QStringLiteral("已挂号"));
    // Code 4 is 现金 in the payment list checked by the first test.
    EXPECT_EQ(stored("temp_clinic_reg", "payment", "outpatient_no", no), QStringLiteral("4"));
    EXPECT_EQ(stored("temp_clinic_reg", "doctor_code", "outpatient_no", no), QStringLiteral("demo"));
    EXPECT_EQ(stored("tb_current_list", "CONCAT(direction, balance, channel_name)", "order_no", no),
              QStringLiteral("收入10.0000现金"));
    EXPECT_EQ(stored("temp_clinic_basic_info", "blood_type", "outpatient_no", no), QStringLiteral("A型"));
}

} // namespace
