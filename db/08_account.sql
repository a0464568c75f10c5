-- Accounts, practitioners and institution: the pharmacists of the
-- institutions (not edited by the program; the default one is read at
-- sign-in for the prescriptions).

CREATE TABLE IF NOT EXISTS tb_pharmacist_list (
  pharmacist_id                 varchar(64)  NOT NULL,
  pharmacist_name               varchar(100) DEFAULT NULL,
  pharmacist_card_no            varchar(32)  DEFAULT NULL,
  pharmacist_default            int          NOT NULL DEFAULT 0,
  pharmacist_signature_filename varchar(255) DEFAULT NULL,
  pharmacist_signature_url      varchar(500) DEFAULT NULL,
  institution_code              varchar(64)  DEFAULT NULL,
  institution_id                varchar(64)  DEFAULT NULL,
  create_time                   datetime     DEFAULT NULL,
  create_user                   varchar(64)  DEFAULT NULL,
  update_time                   datetime     DEFAULT NULL,
  update_user                   varchar(64)  DEFAULT NULL,
  PRIMARY KEY (pharmacist_id),
  KEY idx_pharmacist_default (institution_code, pharmacist_default)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
