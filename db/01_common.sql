-- Foundation: the change journal and the settings table.

CREATE TABLE IF NOT EXISTS tb_data_sync (
  ds_id             varchar(64)  NOT NULL,
  ds_sql            longtext     NOT NULL,
  ds_datetime       datetime(6)  NOT NULL,
  ds_institution_id varchar(64)  NOT NULL DEFAULT '',
  ds_status         int          NOT NULL DEFAULT 1,
  ds_db_ver         varchar(32)  NOT NULL DEFAULT '',
  ds_app_ver        varchar(32)  NOT NULL DEFAULT '',
  ds_tablename      varchar(128) NOT NULL DEFAULT '',
  db_server_id      varchar(64)  NOT NULL DEFAULT '',
  institution_id    varchar(64)  NOT NULL DEFAULT '',
  PRIMARY KEY (ds_id),
  KEY idx_data_sync_inst_time (ds_institution_id, ds_datetime)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE IF NOT EXISTS tb_sys_param (
  param_id         int           NOT NULL AUTO_INCREMENT,
  param_code       varchar(64)   NOT NULL,
  param_name       varchar(128)  NOT NULL DEFAULT '',
  param_value      varchar(2000) NOT NULL DEFAULT '',
  param_ramark     varchar(255)  NOT NULL DEFAULT '',
  is_usable        int           NOT NULL DEFAULT 1,
  Institution_Code varchar(64)   NOT NULL DEFAULT '',
  institution_id   varchar(64)   NOT NULL DEFAULT '',
  create_time      datetime      NULL,
  update_time      datetime      NULL,
  PRIMARY KEY (param_id),
  KEY idx_sys_param_code (param_code)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
