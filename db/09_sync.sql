-- Synchronisation service: the journal's delivery.

-- The page of the journal push: the oldest rows of the institution not yet
-- with the cloud, by time and id.
CREATE INDEX IF NOT EXISTS idx_data_sync_delivery ON tb_data_sync (ds_institution_id, ds_status, ds_datetime, ds_id);

-- Tables never exchanged.
CREATE TABLE IF NOT EXISTS tb_data_sync_blacklist (
  blacklist_tablename varchar(128) NOT NULL,
  PRIMARY KEY (blacklist_tablename)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Tables the initial pull fetches whole, without a time window.
CREATE TABLE IF NOT EXISTS tb_data_sync_all (
  all_tablename varchar(128) NOT NULL,
  PRIMARY KEY (all_tablename)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- The control row, and every table whose rows cannot be selected by
-- institution and creation time, stay out of the exchange (a test keeps the
-- list complete when tables are added). The columns are read once for the
-- schema: a lookup per table reads the catalogue of every schema on the
-- server, which takes seconds to minutes on a server with many databases.
INSERT IGNORE INTO tb_data_sync_blacklist (blacklist_tablename)
SELECT t.TABLE_NAME FROM information_schema.TABLES t
LEFT JOIN (SELECT c.TABLE_NAME AS tn, MAX(c.COLUMN_NAME = 'institution_id') AS has_inst,
                  MAX(c.COLUMN_NAME = 'create_time') AS has_time
           FROM information_schema.COLUMNS c WHERE c.TABLE_SCHEMA = DATABASE() GROUP BY c.TABLE_NAME) k
  ON k.tn = t.TABLE_NAME
WHERE t.TABLE_SCHEMA = DATABASE() AND t.TABLE_TYPE = 'BASE TABLE'
  AND (t.TABLE_NAME = 'tb_data_sync_config' OR COALESCE(k.has_inst, 0) = 0 OR COALESCE(k.has_time, 0) = 0);
