#pragma once
// The visit form on a scratch clinic: the registration fixture (operators,
// payment methods, dictionaries, a scripted modal host), the ICD rows the
// diagnosis lists offer, and a form filled as a doctor fills it.
#include "../reg/RegForm.h"

#include "uOutpatientsController.h"
#include "ufrmOutpatients.h"
#include "ufrm_clinic_cost.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>

namespace visitformtest {

using namespace regtest;

class VisitFormTest : public RegFormTest {
protected:
    void SetUp() override
    {
        RegFormTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        RunConfig.NowLoginUserID = QStringLiteral("U9");
        RunConfig.divisionCode = QStringLiteral("NK");
        RunConfig.divisionName = QStringLiteral("内科");
        RunConfig.legal_account = QStringLiteral("boss");
        RunConfig.RunMode = 2;
        // Shared and own Western rows, another institution's, Chinese-medicine rows.
        adminExec(QStringLiteral(
            "INSERT INTO tb_dict_icd (diagnose_id, icd_code10, icd_name, py_code, wb_code, icd_type, institution_code) "
            "VALUES ('I1', 'J06.900', '急性上呼吸道感染', 'JXSHXDGR', 'QIHK', 1, '0'), "
            "('I2', 'K29.700', '胃炎', 'WY', 'LO', 1, 'C001'), "
            "('I3', 'X99.000', '他院诊断', 'TYZD', 'WB', 1, 'OTHER'), "
            "('I4', 'ZY001', '风寒感冒', 'FHGM', 'MP', 2, '0'), "
            "('I5', 'ZY002', '风热感冒', 'FRGM', 'MR', 2, '0')"));
    }

    // A shown quick visit with every field the save needs.
    std::unique_ptr<TfrmOutpatients> filledVisit(const QString& id = kIdMale)
    {
        auto f = std::make_unique<TfrmOutpatients>();
        f->show();
        TPatientHeader* h = f->pnl_patient;
        h->edt_id_number->setText(id);
        h->edt_name->setText(QStringLiteral("病人甲"));
        h->edt_home_phone->setText(QStringLiteral("13800000000"));
        h->edt_nation->setText(QStringLiteral("汉族"));
        f->edt_contacts->setText(QStringLiteral("家属乙"));
        f->mmo_complain_encry->setPlainText(QStringLiteral("咳嗽三天"));
        f->mmo_diagnose_encry->setPlainText(QStringLiteral("急性上呼吸道感染"));
        return f;
    }

    // Saves the form and expects the success message.
    void save(TfrmOutpatients& f)
    {
        ASSERT_TRUE(f.btn_SaveCaseHistoryClick()) << lastMessage().toStdString();
        ASSERT_EQ(lastMessage(), QStringLiteral("保存病历数据成功！"));
    }

    // A registered visit (the registration controller's save, clinic_state
    // 2, fee 15.00) of the patient; its ids.
    TRegVisitIds registered(const QString& id = kIdMale)
    {
        TRegVisitIds ids;
        ids.FOutpatientNo = GetSerialNo(QStringLiteral("MZ"));
        TRegPatientInput p = RegDbTest::patient(QStringLiteral("病人甲"), id);
        p.nation = QStringLiteral("汉族");
        TRegSave s = RegDbTest::save(rmRegister, "15", p);
        EXPECT_TRUE(TClincRegController::SaveRegistration(s, &ids));
        return ids;
    }

    // The visit form of a stored visit, opened as the visit list opens it.
    std::unique_ptr<TfrmOutpatients> opened(const TRegVisitIds& ids, const QString& id = kIdMale,
                                            const QString& operatorCode = QStringLiteral("doc1"),
                                            const QString& regDoctor = QStringLiteral("zhang"))
    {
        auto f = std::make_unique<TfrmOutpatients>();
        f->SetTag(1);
        f->pnl_patient->edt_id_number->setText(id);
        f->OutpatientNo = ids.FOutpatientNo;
        f->PatientId = ids.FPatientId;
        f->BasicInfoId = ids.FBasicInfoId;
        f->operator_code = operatorCode;
        f->RegDoctor = regDoctor;
        f->show();
        return f;
    }

    // Chooses the ICD row whose name is typed into the lookup that opens next.
    void chooseIcd(const QString& name)
    {
        script->OnDialog(QStringLiteral("Tfrm_dict_retrieval_general"), [name](QDialog* d) {
            auto* dlg = static_cast<Tfrm_dict_retrieval_general*>(d);
            dlg->edt_js->setText(name);
            QTest::keyClick(dlg->edt_js, Qt::Key_Return);
            QTest::keyClick(dlg->cxgrdbtblvwTasks, Qt::Key_Return);
            return dlg->result();
        });
    }
    // The next lookup is left with Esc.
    void cancelIcd()
    {
        script->OnDialog(QStringLiteral("Tfrm_dict_retrieval_general"), [](QDialog* d) {
            auto* dlg = static_cast<Tfrm_dict_retrieval_general*>(d);
            QTest::keyClick(dlg->edt_js, Qt::Key_Escape);
            return dlg->result();
        });
    }
};

} // namespace visitformtest
