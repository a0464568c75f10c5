/*
 * Base fixture that lays a small registration clinic over the visit schema: doctors, fees, payment
 * methods and departments. patient() and save() build the input of a registration, and reg() and
 * cash() read back by outpatient number what was stored for the visit and its money. setFee()
 * changes a doctor's fee between the steps of a test. The base SetUp has to succeed first, because
 * the rows are inserted into the schema it provides.
 */
#pragma once
// A clinic schema for registrations: the visit fixture plus a department,
// doctors with and without a fee, and the payment methods.
#include "../VisitDb.h"

#include "uClincRegController.h"
#include "uDecimal.h"

#include <ostream>

// Failures show texts as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace regtest {

class RegDbTest : public visittest::VisitDbTest {
protected:
    void SetUp() override
    {
        visittest::VisitDbTest::SetUp();
        // A skip or fatal failure in the base only leaves the base function, so it is checked
        // again here before the inserts touch a database.
        if (IsSkipped() || HasFatalFailure()) return;
        RunConfig.InstitutionName = QStringLiteral("测试诊所");
        RunConfig.divisionCode = QStringLiteral("D-OWN");
        RunConfig.divisionName = QStringLiteral("自己的科室");
        adminExec(QStringLiteral(
            "INSERT INTO tb_dict_operator (user_id, login_name, user_name, is_usable, institution_code, "
            "institution_status, doctor_status, speciality) VALUES "
            "('U1', 'zhang', '张医生', '0', 'C001', '0', '0', '内科'), "
            "('U2', 'li', '李医生', '0', 'C001', '0', '0', '内科'), "
            "('U3', 'zhao', '赵医生', '0', 'C001', '0', '0', '外科'), "
            "('U4', 'qian', '钱医生', '0', 'C001', '0', '0', '外科')"));
        // U2 and U4 get no fee, which gives the tests a doctor whose amount is 0.00.
        setFee("U1", "15");
        setFee("U3", "8");
        adminExec(QStringLiteral(
            "INSERT INTO tb_dict_basics (dict_id, dict_type, dict_code, dict_name, py_code, wb_code, is_usable, sort) "
            "VALUES ('P1', '收款方式', '1', '现金', 'XJ', 'GM', 1, 1), ('P2', '收款方式', '2', '微信', 'WX', 'TW', 1, 2), "
            "('P3', '收款方式', '9', '停用的', 'TY', 'WE', 0, 3), "
            "('K1', '科室', 'NK', '内科', 'NK', 'MT', 1, 1), ('K2', '科室', 'WK', '外科', 'WK', 'QT', 1, 2)"));
    }
    // Sets (or adds) the doctor's usable fee.
    void setFee(const char* user, const char* amount)
    {
        // Deleting first keeps one fee row per doctor, with the id F-U1 for U1. The amount goes
        // into the SQL unquoted, so it must be a plain number.
        adminExec(QStringLiteral("DELETE FROM tb_clinc_reg_fee WHERE user_id = '%1'").arg(QLatin1String(user)));
        adminExec(QStringLiteral("INSERT INTO tb_clinc_reg_fee (crf_id, user_id, amount, is_usable, create_time, "
                                 "create_user, institution_id) VALUES ('F-%1', '%1', %2, 1, NOW(), 'x', 'INST1')")
                      .arg(QLatin1String(user), QLatin1String(amount)));
    }
    // The default values agree with each other: the identity number holds the birth date 19900307,
    // and its 17th digit, 3, is odd, which means male.
    static TRegPatientInput patient(const QString& name = QStringLiteral("病人甲"),
                                    const QString& id = QStringLiteral("110101199003071234"))
    {
        TRegPatientInput p;
        p.patient_name = name;
        p.sex = QStringLiteral("1");
        p.id_number = id;
        p.birthday = QStringLiteral("1990-03-07");
        p.age = QStringLiteral("36");
        p.home_phone = QStringLiteral("13800000000");
        p.home_address = QStringLiteral("北京市,市辖区,东城区,一号");
        return p;
    }
    static TRegSave save(int tag, const char* amount, const TRegPatientInput& p = patient())
    {
        TRegSave s;
        s.Tag = tag;
        s.patient = p;
        // The amount is parsed from text, so no binary rounding gets into the money.
        s.FAmount = TDecimal::fromString(QString::fromLatin1(amount));
        s.DivisionCode = QStringLiteral("NK");
        s.DivisionName = QStringLiteral("内科");
        s.PaymentCode = QStringLiteral("1");
        s.PaymentName = QStringLiteral("现金");
        s.AcceptDoctor = QStringLiteral("张医生");
        return s;
    }
    QString reg(const QString& column, const QString& no) { return stored("temp_clinic_reg", column, "outpatient_no", no); }
    // "direction|remark|balance|channel" of every cash row of the visit, oldest first.
    QStringList cash(const QString& no)
    {
        // Rows come by balance, largest first, so a charge of 20.0000 stands before its refund of
        // -20.0000. CONCAT_WS leaves out NULL columns, which would shorten the text and fail a
        // comparison.
        QSqlQuery q(admin());
        q.prepare(QStringLiteral("SELECT CONCAT_WS('|', direction, remark, CAST(balance AS CHAR), channel, cost_name, "
                                 "deal_type, source, operator_Name) FROM tb_current_list WHERE order_no = ? "
                                 "ORDER BY balance DESC"));
        q.addBindValue(no);
        EXPECT_TRUE(q.exec());
        QStringList out;
        while (q.next()) out << q.value(0).toString();
        return out;
    }
};

} // namespace regtest
