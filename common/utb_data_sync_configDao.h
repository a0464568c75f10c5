#pragma once
// Reads and writes the synchronisation control row (tb_data_sync_config).
#include "utb_data_sync_configEntity.h"

#include <QString>

class Ttb_data_sync_configDao {
public:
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
};
