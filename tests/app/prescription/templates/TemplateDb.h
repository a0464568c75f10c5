#pragma once
// A fresh clinic schema for the template tests and a template row builder.
#include "VisitDb.h"

#include "uTemplateController.h"
#include "utb_template_infoDao.h"

namespace templatetest {

// A template row: type "1".."3", property "1" general / "2" personal.
inline Ttb_template_infoEntity Template(const QString& id, const QString& name, const QString& type,
                                        const QString& property, const QString& user, const QString& inst,
                                        int minute = 0)
{
    Ttb_template_infoEntity e;
    e.template_id = id;
    e.template_name = name;
    e.template_type = type;
    e.template_property = property;
    e.user_id = user;
    e.template_content = QStringLiteral("content-") + id;
    e.create_time = QDateTime(QDate(2024, 5, 6), QTime(8, minute, 0));
    e.create_user = QStringLiteral("creator");
    e.institution_id = inst;
    return e;
}

class TemplateDbTest : public visittest::VisitDbTest {
protected:
    void SetUp() override
    {
        VisitDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        RunConfig.NowLoginUserID = QStringLiteral("U1");
    }
};

} // namespace templatetest
