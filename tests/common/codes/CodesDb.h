#pragma once
// A fresh clinic schema with its DataVisit for each test, a signed-in user in
// RunConfig, and small readers of the tables.
#include "TestDb.h"
#include "uIDataVisit.h"
#include "uRunConfigEntity.h"

#include <memory>

class CodesDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_MYSQL();
        m_db = std::make_unique<testenv::ClinicDataVisit>();
        ASSERT_TRUE(m_db->ok()) << m_db->error();
        RunConfig.Clear();
        RunConfig.InstitutionId = QStringLiteral("INST-A");
        RunConfig.InstitutionCode = QStringLiteral("A001");
        RunConfig.InstitutionName = QStringLiteral("甲诊所");
        RunConfig.NowLoginUserID = QStringLiteral("U1");
        RunConfig.NowDoctor_loginName = QStringLiteral("doctor1");
    }
    void TearDown() override
    {
        m_db.reset();
        RunConfig.Clear();
    }

public:
    // First column of the first row, or a null QVariant.
    static QVariant scalar(const QString& sql, const TSqlParams& params = {})
    {
        auto q = DataVisit()->OpenQuery(sql, 0, params);
        if (!q || !q->next()) return QVariant();
        return q->value(0);
    }
    static int count(const QString& sql, const TSqlParams& params = {})
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + sql, params).toInt();
    }
    static int journalRows() { return count(QStringLiteral("tb_data_sync")); }
    // Runs a statement outside the journal; false on failure.
    static bool exec(const QString& sql, const TSqlParams& params = {})
    {
        return DataVisit()->ExecuteSQL(sql, false, false, params) >= 0;
    }

protected:
    std::unique_ptr<testenv::ClinicDataVisit> m_db;
};
