#pragma once
// The program online against a simulator of the test's own, messages
// scripted, log lines captured.
#include "PlatformSim.h"
#include "TestDb.h"
#include "uGlobalVar.h"
#include "uHealthPage.h"
#include "uModalScript.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace healthtest {

inline const QString kPatient = QStringLiteral("110101199003071234"); // registered in the health app
inline const QString kDoctor = QStringLiteral("D110101198001010011");

// A hosting window: the visit form (read-only or not) or the consultation
// window with its iIsEnable.
class TPageHost : public QWidget, public IHealthPageHost {
public:
    bool legal = false;
    bool consultation = false;
    int enable = 1;
    QStringList scripts;
    bool LegalShowMode() const override { return legal; }
    int IsEnable() const override { return enable; }
    bool IsConsultationWindow() const override { return consultation; }
    void RunPageScript(const QString& script) override { scripts << script; }
};

// Runs events until the condition holds (at most ms); its value then.
template <class F>
bool WaitFor(F condition, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

class HealthSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(sim.start({}, &error)) << error.toStdString();
        RunConfig.Platform_server = sim.url();
        RunConfig.RunMode = 1;
        RunConfig.DoctorIdNumber = kDoctor;
        RunConfig.NowDoctor_UserName = QStringLiteral("张医生");
        RunConfig.NowLoginUserID = QStringLiteral("U9");
        RunConfig.InstitutionName = QStringLiteral("测试诊所");
        log = std::make_unique<testenv::CaptureLogger>();
        modal = std::make_unique<TModalScript>();
    }
    void TearDown() override
    {
        modal.reset();
        log.reset();
        RunConfig.RunMode = 2;
        RunConfig.Platform_server.clear();
    }
    static QJsonObject report(const QString& id, const QString& institution)
    {
        return QJsonObject{{"id", id}, {"physicalInstitution", institution}, {"physicalDate", "2026-11-11"},
                           {"physicalType", 2}, {"reportUrl", "https://site/report/" + id}};
    }
    // A query value of a recorded request, decoded.
    static QString queryOf(const QJsonValue& request, const QString& key)
    {
        return QUrlQuery(request.toObject().value("rawQuery").toString()).queryItemValue(key, QUrl::FullyDecoded);
    }
    QStringList messages() const { return modal->MessageTexts(); }

    TPlatformSim sim;
    std::unique_ptr<testenv::CaptureLogger> log;
    std::unique_ptr<TModalScript> modal;
};

} // namespace healthtest
