#pragma once
// One simulator for this test program, a scripted modal host, manual code
// tickers and a fresh clinic schema per test.
#include "PlatformSim.h"
#include "TestDb.h"
#include "uAccountFrameKit.h"
#include "uModalScript.h"

#include <QList>
#include <QPointer>
#include <gtest/gtest.h>
#include <memory>

namespace signuptest {

TPlatformSim& sim();
TModalScript& script();

// The tickers made since the test began (the countdowns' tmr1).
QList<QPointer<TManualTicker>>& tickers();

class SignupTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void exec(const QString& sql, const QVariantList& params = {});
    QString scalar(const QString& sql, const QVariantList& params = {});
    int count(const QString& sql, const QVariantList& params = {});
    // Message boxes shown since the test began.
    QStringList boxes() const;
    // The platform's stored digest of an account.
    QString platformDigest(const QString& account) const;
    int requestCount(const QString& path) const;

    std::unique_ptr<testenv::ClinicDataVisit> db;

private:
    int m_boxes = 0;
};

} // namespace signuptest
