#pragma once
// A fresh clinic schema and the test program's own simulator for each test,
// with RunConfig pointing at it and every log line captured.
#include "PlatformSim.h"
#include "TestDb.h"

#include <QJsonObject>
#include <QString>
#include <QVariantList>
#include <gtest/gtest.h>

#include <memory>

namespace accounttest {

TPlatformSim& sim();
QJsonObject json(const char* text);
// First column of the first row; "<none>" when there is no row.
QString value(const QString& sql, const QVariantList& params = {});
// Runs a statement (no journal); fails the test when it fails.
void exec(const QString& sql, const QVariantList& params = {});

class AccountTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    int requests(const QString& path) const { return sim().requests(path).size(); }

    std::unique_ptr<testenv::ClinicDataVisit> db;
    std::unique_ptr<testenv::CaptureLogger> log;
};

} // namespace accounttest
