-- Online consultation: the orders offered to this doctor for grabbing
-- (temp_visits_order) and the orders that belong to this doctor
-- (tb_visits_order), the lookup of an order's notices, and the broker login.

-- Orders offered for grabbing; grab_msg is the grab request once sent.
CREATE TABLE IF NOT EXISTS temp_visits_order (
  visits_order_id               varchar(64) NOT NULL,
  order_no                      varchar(64) NULL,
  illness_description           text NULL,
  medical_history               text NULL,
  is_anonymous                  int NULL,
  visits_type                   int NULL,
  order_status                  int NULL,
  order_auto_cancel_cause       int NULL,
  order_amount                  decimal(18,4) NULL,
  patient_id_number             varchar(64) NULL,
  patient_real_name             varchar(128) NULL,
  valid_duration                int NULL,
  item_type                     int NULL,
  item_method                   int NULL,
  expert_level                  int NULL,
  status                        int NULL,
  is_usable                     int NULL,
  create_time                   datetime NULL,
  update_time                   datetime NULL,
  dapp_user_id                  varchar(64) NULL,
  visits_record_id              varchar(64) NULL,
  visits_time                   datetime NULL,
  outpatient_no                 varchar(64) NULL,
  record_no                     varchar(64) NULL,
  interrogation_access_duration int NULL,
  patient_age                   varchar(32) NULL,
  patient_sex                   varchar(16) NULL,
  visits_start_time             datetime NULL,
  doctor_id_number              varchar(64) NOT NULL,
  grab_msg                      varchar(1000) NULL,
  amount_doctor_obtain          decimal(18,4) NULL,
  patient_id_number2            varchar(64) NULL,
  patient_real_name2            varchar(128) NULL,
  integralPay                   int NULL,
  institution_id                varchar(64) NULL,
  PRIMARY KEY (visits_order_id, doctor_id_number),
  KEY idx_temp_visits_order_doctor_status (doctor_id_number, order_status),
  KEY idx_temp_visits_order_order_doctor (order_no, doctor_id_number)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Orders of this doctor; the call columns at the end are written by the
-- consultation window.
CREATE TABLE IF NOT EXISTS tb_visits_order (
  visits_order_id               varchar(64) NOT NULL,
  order_no                      varchar(64) NULL,
  illness_description           text NULL,
  medical_history               text NULL,
  is_anonymous                  int NULL,
  visits_type                   int NULL,
  order_status                  int NULL,
  order_auto_cancel_cause       int NULL,
  order_amount                  decimal(18,4) NULL,
  patient_id_number             varchar(64) NULL,
  patient_real_name             varchar(128) NULL,
  valid_duration                int NULL,
  item_type                     int NULL,
  item_method                   int NULL,
  expert_level                  int NULL,
  status                        int NULL,
  is_usable                     int NULL,
  create_time                   datetime NULL,
  update_time                   datetime NULL,
  dapp_user_id                  varchar(64) NULL,
  visits_record_id              varchar(64) NULL,
  visits_time                   datetime NULL,
  outpatient_no                 varchar(64) NULL,
  record_no                     varchar(64) NULL,
  interrogation_access_duration int NULL,
  patient_age                   varchar(32) NULL,
  patient_sex                   varchar(16) NULL,
  visits_start_time             datetime NULL,
  doctor_id_number              varchar(64) NOT NULL,
  grab_msg                      varchar(1000) NULL,
  amount_doctor_obtain          decimal(18,4) NULL,
  patient_id_number2            varchar(64) NULL,
  patient_real_name2            varchar(128) NULL,
  integralPay                   int NULL,
  institution_id                varchar(64) NULL,
  video_voice_begin_time        datetime NULL,
  video_voice_end_time          datetime NULL,
  voice_count                   int NULL,
  used_time_long                int NULL,
  visits_end_time               datetime NULL,
  PRIMARY KEY (visits_order_id, doctor_id_number),
  KEY idx_tb_visits_order_doctor_status (doctor_id_number, order_status),
  KEY idx_tb_visits_order_order_doctor (order_no, doctor_id_number)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- The order list page reads one doctor's orders of a time range, newest
-- first.
CREATE INDEX IF NOT EXISTS idx_tb_visits_order_doctor_time ON tb_visits_order (doctor_id_number, visits_time);

-- The notices of one order are marked read together.
CREATE INDEX IF NOT EXISTS idx_messages_order_inst ON tb_messages (msg_order_no, institution_id);

-- The unread count of the mail badge (every order event and every 5 s while
-- online) reads this index alone.
CREATE INDEX IF NOT EXISTS idx_messages_doctor_unread ON tb_messages (msg_doctor, msg_state, institution_code);

-- Broker login and passcode of the order messaging. Shipped once; a value
-- the clinic changed is kept when the script runs again.
INSERT INTO tb_sys_param (param_code, param_name, param_value, is_usable)
  SELECT 'MQ_UserName', 'MQ用户名', 'mirak', 1 FROM DUAL
  WHERE NOT EXISTS (SELECT 1 FROM tb_sys_param WHERE param_code = 'MQ_UserName');
INSERT INTO tb_sys_param (param_code, param_name, param_value, is_usable)
  SELECT 'MQ_PassWord', 'MQ密码', 'mirak', 1 FROM DUAL
  WHERE NOT EXISTS (SELECT 1 FROM tb_sys_param WHERE param_code = 'MQ_PassWord');
