// Reading a resident identity card into the patient header, card files of
// the simulated reader as the cards.
#include "RegForm.h"

#include "IDCardReader.h"

#include <QTemporaryDir>

using namespace regtest;

namespace {

class RegCard : public RegFormTest {
protected:
    void SetUp() override
    {
        RegFormTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        platform::SetIDCardFile(QString());
        RegFormTest::TearDown();
    }
    void putCard(const platform::TIDCardInfo& info)
    {
        const QString path = dir.filePath(QStringLiteral("card.bin"));
        QString error;
        ASSERT_TRUE(platform::WriteIDCardFile(path, info, &error)) << error.toStdString();
        platform::SetIDCardFile(path);
    }
    QTemporaryDir dir;
};

TEST_F(RegCard, CardFieldsOverTheIdNumbersAndTheStoredOnes)
{
    adminExec(QStringLiteral("INSERT INTO temp_clinic_basic_info (basic_info_id, patient_id, patient_name, sex, id_number, "
                             "nation, home_phone, create_time) VALUES ('T1', 'BR-T1', '存的名', '1', '%1', '满族', "
                             "'13911112222', '2025-06-01 00:00:00')")
                  .arg(kIdFemale));
    const struct {
        const char* name;
        QString id;
        const char* sex;
        const char* nation;
        const char* birth;
        bool male;
        const char* shownBirth;
        const char* shownName;
        const char* phone;   // loaded from the stored patient
    } cases[] = {
        // 女 on the card wins over the number's male digit.
        {"张三", kIdMale, "女", "汉", "19900307", false, "1990-03-07", "张三", ""},
        // A stored patient (male, 满族) is loaded first; the card's sex, date
        // and nation win over it.
        {"李四", kIdFemale, "女", "回", "19850102", false, "1985-01-02", "存的名", "13911112222"},
        // Birth bytes that are no digits keep the number's date.
        {"王五", kIdMale, "男", "汉", "19AB0307", true, "1990-03-07", "王五", ""},
        // The card's date wins over the number's.
        {"赵六", kIdMale, "男", "汉", "19850102", true, "1985-01-02", "赵六", ""},
    };
    for (const auto& c : cases) {
        putCard({QString::fromUtf8(c.name), QString::fromUtf8(c.sex), QString::fromUtf8(c.nation),
                 QString::fromLatin1(c.birth), c.id});
        TfrmClincRegEdit d;
        d.show();
        TPatientHeader* h = d.pnl_patient;
        h->btn_readcard->click();
        EXPECT_EQ(h->edt_id_number->text(), c.id) << c.name;
        EXPECT_EQ(h->edt_name->text(), QString::fromUtf8(c.shownName)) << c.name;
        EXPECT_EQ(h->rbtn_m->isChecked(), c.male) << c.name;
        EXPECT_EQ(h->dtp_birthday->date().toString("yyyy-MM-dd"), QString::fromLatin1(c.shownBirth)) << c.name;
        EXPECT_EQ(h->edt_nation->text(), QString::fromUtf8(c.nation) + QStringLiteral("族")) << c.name;
        EXPECT_EQ(h->edt_home_phone->text(), QString::fromUtf8(c.phone)) << c.name;
    }
}

TEST_F(RegCard, NoCardChangesNothing)
{
    for (const QString& file : {QString(), dir.filePath(QStringLiteral("missing.bin"))}) {
        platform::SetIDCardFile(file);
        TfrmClincRegEdit d;
        d.show();
        TPatientHeader* h = d.pnl_patient;
        h->edt_name->setText(QStringLiteral("原名"));
        h->rbtn_w->setChecked(true);
        h->btn_readcardClick();
        EXPECT_EQ(h->edt_name->text(), QStringLiteral("原名"));
        EXPECT_TRUE(h->edt_id_number->text().isEmpty());
        EXPECT_TRUE(h->rbtn_w->isChecked());
        EXPECT_TRUE(h->edt_nation->text().isEmpty());
        EXPECT_TRUE(script->Messages.isEmpty());
    }
}

} // namespace
