#pragma once
// The registration dialog on a scratch clinic: the dictionaries the header
// checks against, a scripted modal host, and a dialog filled as a front
// desk would fill it.
#include "RegDb.h"

#include "uDictSearchPanel.h"
#include "ufrm_dict_retrieval_general.h"
#include "uModalScript.h"
#include "uPatientHeader.h"
#include "ufrmClincRegEdit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace regtest {

// Valid identity numbers: the 17th (15th) character decides the sex.
inline const QString kIdMale = QStringLiteral("110101199003071233");
inline const QString kIdFemale = QStringLiteral("110101199003071241");
inline const QString kId15Male = QStringLiteral("110101900307123");
inline const QString kId15Female = QStringLiteral("110101900307124");

class RegFormTest : public RegDbTest {
protected:
    void SetUp() override
    {
        RegDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        adminExec(QStringLiteral(
            "INSERT INTO tb_dict_basics (dict_id, dict_type, dict_code, dict_name, py_code, wb_code, is_usable, sort) "
            "VALUES ('N1', 'GB/T3304', '01', '汉族', 'HZ', 'IY', 1, 1), ('N2', 'GB/T3304', '03', '满族', 'MZ', 'IY', 1, 2), "
            "('M1', 'GB/T2261.2', '10', '未婚', 'WH', 'FV', 1, 1), ('J1', 'GB/T6565', '4', '商业', 'SY', 'UO', 1, 1), "
            "('E1', 'GB/T4658', '20', '大学本科', 'DXBK', 'DI', 1, 1), "
            "('B1', 'WS364.9/CV04.50.005', '1', 'A型', 'AX', 'AG', 1, 1)"));
        script = std::make_unique<TModalScript>();
    }
    void TearDown() override
    {
        script.reset();
        RegDbTest::TearDown();
    }

    // Chooses the row of that name in the list of a control of the dialog.
    static void choose(TfrmClincRegEdit& d, QLineEdit* control, const QString& name)
    {
        if (control == d.edt_DivisionName) d.edt_DivisionNameClick();
        else if (control == d.edt_AcceptDoctor) d.edt_AcceptDoctorClick();
        ASSERT_TRUE(d.pnl_search->isVisible()) << control->objectName().toStdString();
        d.pnl_search->edt1->setText(name);
        QTest::keyClick(d.pnl_search->edt1, Qt::Key_Return);
        ASSERT_EQ(control->text(), name);
    }
    // A shown dialog of the mode with every field the save needs.
    std::unique_ptr<TfrmClincRegEdit> filled(int tag = rmRegister)
    {
        auto d = std::make_unique<TfrmClincRegEdit>();
        d->SetTag(tag);
        d->show();
        TPatientHeader* h = d->pnl_patient;
        h->edt_id_number->setText(kIdMale);
        h->edt_name->setText(QStringLiteral("病人甲"));
        h->edt_home_phone->setText(QStringLiteral("13800000000"));
        h->edt_nation->setText(QStringLiteral("汉族"));
        choose(*d, d->edt_DivisionName, QStringLiteral("内科"));
        choose(*d, d->edt_AcceptDoctor, QStringLiteral("张医生"));
        d->cbb_payment->setCurrentText(QStringLiteral("现金"));
        return d;
    }
    QString lastMessage() const { return script->Messages.isEmpty() ? QString() : script->Messages.last().Msg; }
    int lastIcon() const { return script->Messages.isEmpty() ? -1 : script->Messages.last().Icon; }

    std::unique_ptr<TModalScript> script;
};

} // namespace regtest
