-- Fee items, charging and income.

-- The fee-item catalogue: lab tests (cost_name "化验费"), examinations
-- ("检查费") and other fees, one row per item. institution_code "0" for a
-- platform item, else the owning institution's code; an institution sees
-- the rows of "0" and of its own code. The visit's fee lists join their
-- charge lines to it by item_id.
CREATE TABLE IF NOT EXISTS tb_dict_medical (
  item_id             varchar(64)   NOT NULL,
  item_code           varchar(64)   NULL,
  item_name           varchar(128)  NULL,
  py_code             varchar(64)   NULL,
  wb_code             varchar(64)   NULL,
  item_unit           varchar(128)  NULL,
  item_unit_price     decimal(18,4) NOT NULL DEFAULT 0,
  cost_code           varchar(64)   NULL,
  cost_name           varchar(128)  NULL,
  is_usable           int           NULL,
  exec_division_code  varchar(64)   NULL,
  exec_division_name  varchar(128)  NULL,
  institution_code    varchar(64)   NULL,
  create_time         datetime      NULL,
  update_time         datetime      NULL,
  is_edit             int           NULL,
  institution_id      varchar(64)   NULL,
  inspection_area     varchar(128)  NULL,
  samples_type        varchar(128)  NULL,
  test_tube_color     varchar(128)  NULL,
  PRIMARY KEY (item_id),
  KEY idx_dict_medical_cost (institution_code, cost_name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
