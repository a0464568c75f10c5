-- The demonstration clinic of scripts/run: a few diagnoses of the ICD list,
-- so that a first visit's case history can be saved (shared rows,
-- institution code '0'; loading it again changes nothing).
SET NAMES utf8mb4;

REPLACE INTO tb_dict_icd (diagnose_id, icd_code10, icd_name, py_code, wb_code, icd_type, institution_code) VALUES
  ('DEMO-ICD-01', 'J06.900', '急性上呼吸道感染', 'JXSHXDGR', NULL, 1, '0'),
  ('DEMO-ICD-02', 'J20.900', '急性支气管炎', 'JXZQGY', NULL, 1, '0'),
  ('DEMO-ICD-03', 'K29.700', '胃炎', 'WY', NULL, 1, '0');
