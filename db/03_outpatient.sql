-- Registration and outpatient encounter: the visit tables. Each exists as
-- a current (temp_) table and its history (tb_) twin made LIKE it, so both
-- have the same columns; moving a visit between them carries every column of
-- the current table. tb_clinic_reg adds upload_flag (1 once the visit was
-- uploaded as a record).

-- The patient as recorded at a visit.
CREATE TABLE IF NOT EXISTS temp_clinic_basic_info (
  basic_info_id       varchar(64) NOT NULL,
  medical_no          varchar(64) NULL,
  patient_id          varchar(64) NULL,
  case_history_no     varchar(64) NULL,
  patient_name        varchar(128) NULL,
  sex                 varchar(64) NULL,
  stature             varchar(128) NULL,
  weight              varchar(128) NULL,
  nation              varchar(128) NULL,
  id_number           varchar(128) NULL,
  native_place        varchar(128) NULL,
  blood_type          varchar(128) NULL,
  educational_level   varchar(128) NULL,
  birthday            date NULL,
  marital_status      varchar(128) NULL,
  work_unit           varchar(500) NULL,
  home_address        varchar(500) NULL,
  postcode            varchar(128) NULL,
  home_phone          varchar(128) NULL,
  word_time           datetime NULL,
  retire_time         datetime NULL,
  job                 varchar(128) NULL,
  state               varchar(64) NULL,
  grand_total_amount  decimal(18,4) NULL,
  discounts_amount    decimal(18,4) NULL,
  last_time_amount    decimal(18,4) NULL,
  in_clinic_number    varchar(128) NULL,
  ratio               varchar(128) NULL,
  operator_code       varchar(64) NULL,
  amount              decimal(18,4) NULL,
  pay_amount          decimal(18,4) NULL,
  contacts            varchar(128) NULL,
  contacts_phone      varchar(128) NULL,
  retrieval_code      varchar(64) NULL,
  institution_code    varchar(64) NULL,
  update_time         datetime NULL,
  create_time         datetime NULL,
  py_code             varchar(64) NULL,
  wb_code             varchar(64) NULL,
  operator_name       varchar(128) NULL,
  age                 varchar(128) NULL,
  outpatient_no       varchar(64) NULL,
  local_flag          varchar(64) NULL,
  institution_id      varchar(64) NULL,
  PRIMARY KEY (basic_info_id),
  KEY idx_temp_basic_visit (institution_id, outpatient_no),
  KEY idx_temp_basic_no (outpatient_no),
  KEY idx_temp_basic_idnum (id_number, update_time)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE IF NOT EXISTS tb_clinic_basic_info LIKE temp_clinic_basic_info;
-- The registration list joins each registration to its patient row by
-- patient number (a database of an earlier version gets the index here).
ALTER TABLE temp_clinic_basic_info ADD INDEX IF NOT EXISTS idx_temp_basic_patient (patient_id);
ALTER TABLE tb_clinic_basic_info ADD INDEX IF NOT EXISTS idx_temp_basic_patient (patient_id);

-- The registration of a visit.
CREATE TABLE IF NOT EXISTS temp_clinic_reg (
  register_id               varchar(64) NOT NULL,
  outpatient_no             varchar(64) NULL,
  case_history_no           varchar(64) NULL,
  patient_id                varchar(64) NULL,
  division_code             varchar(64) NULL,
  division_name             varchar(128) NULL,
  doctor_code               varchar(64) NULL,
  doctor_name               varchar(128) NULL,
  reg_time                  datetime NULL,
  clinic_no                 varchar(64) NULL,
  reg_amount                decimal(18,4) NOT NULL DEFAULT 0,
  reg_tag                   tinyint NOT NULL DEFAULT 0,
  accept_doctor             varchar(128) NULL,
  operator_code             varchar(64) NULL,
  is_back_no                int NOT NULL DEFAULT 0,
  back_no_time              datetime NULL,
  back_operator_code        varchar(64) NULL,
  is_pay                    int NOT NULL DEFAULT 0,
  is_up                     int NOT NULL DEFAULT 0,
  payment                   varchar(64) NULL,
  receivable_money          decimal(18,4) NOT NULL DEFAULT 0,
  else_money                decimal(18,4) NOT NULL DEFAULT 0,
  receivable_reg_money      decimal(18,4) NOT NULL DEFAULT 0,
  receivable_therapy_money  decimal(18,4) NOT NULL DEFAULT 0,
  receivable_else_money     decimal(18,4) NOT NULL DEFAULT 0,
  receipt_number            varchar(128) NULL,
  institution_code          varchar(64) NULL,
  create_time               datetime NULL,
  update_time               datetime NULL,
  back_operator_name        varchar(128) NULL,
  operator_name             varchar(128) NULL,
  in_type                   varchar(128) NULL,
  visits_type               varchar(128) NULL,
  clinic_state              tinyint NOT NULL DEFAULT 0,
  local_flag                varchar(64) NULL,
  institution_id            varchar(64) NULL,
  PRIMARY KEY (register_id),
  KEY idx_temp_reg_visit (institution_id, outpatient_no),
  KEY idx_temp_reg_time (reg_time)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE IF NOT EXISTS tb_clinic_reg LIKE temp_clinic_reg;
ALTER TABLE tb_clinic_reg
  ADD COLUMN IF NOT EXISTS upload_flag int NOT NULL DEFAULT 0,
  ADD INDEX IF NOT EXISTS idx_tb_reg_upload (institution_code, upload_flag, reg_time);

-- The case history of a visit.
CREATE TABLE IF NOT EXISTS temp_clinic_case_history (
  case_history_id              varchar(64) NOT NULL,
  outpatient_no                varchar(64) NULL,
  case_history_no              varchar(64) NULL,
  patient_id                   varchar(64) NULL,
  pecord_time                  datetime NULL,
  allergic_history             text NULL,
  hpc_encry                    text NULL,
  complain_encry               text NULL,
  health_checkup_encry         text NULL,
  auxiliary_examination_encry  text NULL,
  diagnose_encry               text NULL,
  treatment_plan_encry         text NULL,
  dispose_enry                 text NULL,
  notice_enry                  text NULL,
  recipe_enry                  text NULL,
  prn_enry                     text NULL,
  else_enry                    text NULL,
  operator_id                  varchar(64) NULL,
  morbidity_time               datetime NULL,
  bp_low                       varchar(128) NULL,
  bp_tall                      varchar(128) NULL,
  past_history_enry            text NULL,
  up_operator_id               varchar(64) NULL,
  up_time                      datetime NULL,
  institution_code             varchar(64) NULL,
  create_time                  datetime NULL,
  update_time                  datetime NULL,
  local_flag                   varchar(64) NULL,
  institution_id               varchar(64) NULL,
  treat_opinion                text NULL,
  tcm_diagnosis                text NULL,
  tcm_diagnosis4               text NULL,
  PRIMARY KEY (case_history_id),
  KEY idx_temp_case_visit (institution_id, outpatient_no),
  KEY idx_temp_case_no (outpatient_no)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE IF NOT EXISTS tb_clinic_case_history LIKE temp_clinic_case_history;

-- The diagnoses of a visit.
CREATE TABLE IF NOT EXISTS temp_clinic_case_history_diagnose (
  diagnose_id       varchar(64) NOT NULL,
  outpatient_no     varchar(64) NULL,
  icd_code          varchar(64) NULL,
  icd_name          varchar(500) NULL,
  doctor_code       varchar(64) NULL,
  doctor_name       varchar(128) NULL,
  py_code           varchar(64) NULL,
  wb_code           varchar(64) NULL,
  icd_time          datetime NULL,
  institution_code  varchar(64) NULL,
  create_time       datetime NULL,
  update_time       datetime NULL,
  local_flag        varchar(64) NULL,
  institution_id    varchar(64) NULL,
  PRIMARY KEY (diagnose_id),
  KEY idx_temp_diag_visit (institution_id, outpatient_no),
  KEY idx_temp_diag_no (outpatient_no)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE IF NOT EXISTS tb_clinic_case_history_diagnose LIKE temp_clinic_case_history_diagnose;

-- Registration fee of each doctor who takes registrations (one row per
-- doctor, kept by the fee dialog); user_id is the doctor's row of
-- tb_dict_operator.
CREATE TABLE IF NOT EXISTS tb_clinc_reg_fee (
  crf_id         varchar(64)   NOT NULL,
  user_id        varchar(64)   NULL,
  amount         decimal(18,4) NULL,
  is_usable      smallint      NULL,
  create_time    datetime      NULL,
  create_user    varchar(100)  NULL,
  update_time    datetime      NULL,
  update_user    varchar(100)  NULL,
  institution_id varchar(64)   NULL,
  PRIMARY KEY (crf_id),
  KEY idx_clinc_reg_fee_user (user_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- The ICD dictionary of diagnoses: icd_type 1 Western (ICD-10), 2 Chinese
-- medicine; institution_code "0" for the shared rows, else the institution's
-- own. The visit's lookups list the rows of a type and find a main
-- diagnosis's code by type and name.
CREATE TABLE IF NOT EXISTS tb_dict_icd (
  diagnose_id       varchar(64)  NOT NULL,
  icd_code10        varchar(64)  NULL,
  icd_name          varchar(500) NULL,
  py_code           varchar(128) NULL,
  wb_code           varchar(128) NULL,
  icd_type          int          NULL,
  institution_code  varchar(64)  NULL,
  PRIMARY KEY (diagnose_id),
  KEY idx_dict_icd_type_name (icd_type, icd_name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- The items of a patient's record document that the record viewer shows:
-- caption in the tree, address template below the record site (two to four
-- "%s"), order in the tree and the platform's name of the item. Its rows are
-- data of the installation.
CREATE TABLE IF NOT EXISTS tb_case_history_function (
  function_id       int          NOT NULL,
  function_caption  varchar(100) NULL,
  function_url      varchar(500) NULL,
  function_sort     int          NULL,
  function_engname  varchar(64)  NULL,
  PRIMARY KEY (function_id),
  KEY idx_case_history_function_engname (function_engname)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
