#pragma once
// A clinic schema with the dictionaries the fee-item editors read (units,
// cost types, examination areas, departments), rows of tb_dict_medical put
// in behind DataVisit's back, and the message boxes scripted.
#include "VisitDb.h"
#include "uModalScript.h"

#include <QLineEdit>
#include <QTest>

#include <memory>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace feetest {

class FeeDbTest : public visittest::VisitDbTest {
protected:
    void SetUp() override
    {
        visittest::VisitDbTest::SetUp();
        // Returning here leaves script null, which TearDown() copes with because resetting an
        // empty pointer does nothing.
        if (HasFatalFailure() || IsSkipped())
            return;
        script = std::make_unique<TModalScript>();
        RunConfig.appPath = qEnvironmentVariable("CLINIC_BINARY_DIR") + u'/';   // wb.json of the build
        // Rows carry institution code '0', 'C001' (the default of item()) or 'C999', so a list
        // that ignores the institution shows too many entries. A4 has a % in its code, which is a
        // wildcard in LIKE, and A5 has a single quote in its name, doubled here for SQL.
        adminExec(QStringLiteral(
            "INSERT INTO tb_dict_basics (dict_id, dict_type, dict_code, dict_name, py_code, wb_code, is_usable, "
            "institution_code, sort) VALUES "
            "('U1', '单位', '01', '次', 'C', 'U', 1, '0', 1), "
            "('U2', '单位', '02', '项', 'X', 'A', 1, 'C001', 2), "
            "('U3', '单位', '03', '盒', 'H', 'W', 1, 'C999', 3), "     // another institution's
            "('U4', '单位', '04', '袋', 'D', 'W', 0, '0', 4), "        // not usable
            "('F1', 'CV99.Zq.XMLB', '01', '西药费', 'XYF', 'SAX', 1, '0', 1), "
            "('F3', 'CV99.Zq.XMLB', '03', '中草药费', 'ZCYF', 'KAAX', 1, '0', 3), "
            "('F4', 'CV99.Zq.XMLB', '04', '检查费', 'JCF', 'SSX', 1, '0', 4), "
            "('F5', 'CV99.Zq.XMLB', '05', '化验费', 'HYF', 'WCX', 1, '0', 5), "
            "('F6', 'CV99.Zq.XMLB', '06', '治疗费', 'ZLF', 'IGX', 1, '0', 6), "
            "('F7', 'CV99.Zq.XMLB', '07', '材料费', 'CLF', 'SOX', 1, 'C001', 7), "
            "('F8', 'CV99.Zq.XMLB', '08', '无', 'W', 'F', 1, '0', 8), "
            "('F9', 'CV99.Zq.XMLB', '09', '床位费', 'CWF', 'YWX', 1, 'C999', 9), "
            "('A1', '检查部位', '01', '头部', 'TB', 'UK', 1, '0', 1), "
            "('A2', '检查部位', '02', '胸部', 'XB', 'EU', 1, '0', 2), "
            "('A3', '检查部位', '03', '腹部', 'FB', 'EU', 1, 'C001', 3), "
            "('A4', '检查部位', 'A%', '百分比部位', 'BFBBW', 'DWX', 1, '0', 4), "
            "('A5', '检查部位', '05', 'O''Neil区', 'ONQ', 'ONA', 1, '0', 5), "
            "('A6', '检查部位', '06', '足部', 'ZB', 'KU', 1, 'C999', 6)"));
        adminExec(QStringLiteral("INSERT INTO tb_dict_division (division_id, division_code, division_name, institution_code) "
                                 "VALUES ('D1', '01', '全科', '0')"));
    }
    void TearDown() override
    {
        // The script goes first, while everything the base class set up still exists.
        script.reset();
        visittest::VisitDbTest::TearDown();
    }

    // A fee item put in directly; cost or isEdit "NULL" for a null.
    void item(const char* id, const char* code, const char* cost, const char* institution = "C001",
              const char* isEdit = "1", const char* name = "项目", const char* institutionId = "INST1")
    {
        // cost gets quotes unless it is "NULL", whereas isEdit is pasted bare and needs no special
        // case. The arguments are filled in by one arg() call, so a % inside a value is not taken
        // for a placeholder. Quotes in a value are not escaped.
        adminExec(QStringLiteral("INSERT INTO tb_dict_medical (item_id, item_code, item_name, py_code, wb_code, item_unit, "
                                 "item_unit_price, cost_name, is_usable, institution_code, is_edit, institution_id) "
                                 "VALUES ('%1', '%2', '%6', 'XM', 'AA', '次', 10, %3, 1, '%4', %5, '%7')")
                      .arg(QLatin1String(id), QLatin1String(code),
                           qstrcmp(cost, "NULL") == 0 ? QStringLiteral("NULL") : u'\'' + QString::fromUtf8(cost) + u'\'',
                           QLatin1String(institution),
                           QLatin1String(isEdit), QString::fromUtf8(name), QLatin1String(institutionId)));
    }
    QString column(const QString& id, const QString& c) { return stored(QStringLiteral("tb_dict_medical"), c, QStringLiteral("item_id"), id); }
    QString idOfCode(const QString& code)
    {
        // The code is bound, not pasted, so codes with quotes work. No match gives a null string;
        // with several matches, which one is returned is not defined, as there is no ORDER BY.
        QSqlQuery q(admin());
        q.prepare(QStringLiteral("SELECT item_id FROM tb_dict_medical WHERE item_code = ?"));
        q.addBindValue(code);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        return q.next() ? q.value(0).toString() : QString();
    }
    // Empty when no box has appeared yet, which looks the same as a box without text.
    QString lastMessage() const { return script->Messages.isEmpty() ? QString() : script->Messages.last().Msg; }

    // Shows a form and waits until it is active (focus moves work then).
    template <class F>
    void showActive(F* f)
    {
        f->show();
        f->activateWindow();
        // A failure here leaves only this helper, not the test. A caller that cannot go on without
        // focus has to check HasFatalFailure().
        ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    }

    std::unique_ptr<TModalScript> script;
};

} // namespace feetest
