#pragma once
// A fresh clinic schema and the program's own simulator for each test, with
// RunConfig signed in to one institution and pointing at the simulator,
// every log line captured and the message boxes scripted.
#include "PlatformSim.h"
#include "TestDb.h"
#include "uModalScript.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariantList>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace cattest {

TPlatformSim& sim();
// A library record: id, code, name and type, the rest filled plausibly.
QJsonObject libraryDrug(double id, const QString& name, const QString& type = QStringLiteral("1"));
// n records named prefix + number, ids from firstId.
QJsonArray library(int n, const QString& prefix, int firstId = 1, const QString& type = QStringLiteral("1"));
void setLibrary(const QJsonArray& records);
// Bodies of the library queries received, in order.
QStringList libraryBodies();

QString value(const QString& sql, const QVariantList& params = {});
void exec(const QString& sql, const QVariantList& params = {});

class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A drug of the signed-in institution (type 1, editable unless said).
    void addDrug(const QString& id, const QString& code, const QString& name, int isEdit = 1,
                 const QString& created = QStringLiteral("2025-01-01 08:00:00"), const QString& type = QStringLiteral("1"));
    void addStock(const QString& drugId, const QString& num);
    // The dictionaries of the drug dialog.
    void addDictionaries();

    std::unique_ptr<testenv::ClinicDataVisit> db;
    std::unique_ptr<testenv::CaptureLogger> log;
    std::unique_ptr<TModalScript> script;
};

} // namespace cattest
