#pragma once
// Reads and writes the synchronisation control row (tb_data_sync_config).
#include "utb_data_sync_configEntity.h"

#include <QString>

#include <memory>

class IDataVisit;

class Ttb_data_sync_configDao {
public:
    // db: the database access to use (not owned); none means DataVisit().
    explicit Ttb_data_sync_configDao(IDataVisit* db = nullptr) : m_db(db) {}
    // The row with that cfg_id (first row only), or none.
    std::unique_ptr<Ttb_data_sync_configEntity> QueryBycfg_id(const QString& cfg_id);
    // Sets cfg_sync_progress of that row in its own transaction (a
    // savepoint inside an open one); rows changed, or -1.
    int UpdateSyncProgress(int ASyncProgress, const QString& cfg_id);
    // The column's value as text from the first row with that cfg_id; empty
    // when there is none, the query fails or the column is not one of the table's.
    QString QueryColumnBycfg_id(const QString& cfg_id, const QString& columnName);
    // The same from the first row of that institution.
    QString QueryColumnByinstitution_id(const QString& institutionId, const QString& columnName);
    // Rows of the table; 0 when the query fails.
    int GetReccordCount();
    // cfg_id of the first row; empty when the table is empty.
    QString GetCfgId();
    // Inserts the row (journaled); rows inserted, or -1.
    int Add(const Ttb_data_sync_configEntity& entity);

private:
    IDataVisit* dv() const;
    IDataVisit* m_db = nullptr;
};
