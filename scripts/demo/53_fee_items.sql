-- The dictionaries the fee-item pages read (其他费用维护, 辅助检查维护 and the
-- general catalogue), for the demonstration clinic 演示诊所 (institution
-- code DEMO-CLINIC): the unit 次, the cost types of examinations, lab tests
-- and the other fees, the examination areas, and the department 全科 (the
-- departments of the fee items). db/ ships none of them. Loading it again
-- adds nothing (fixed identifiers, inserted only when missing).
SET NAMES utf8mb4;

-- Units this file once added under identifiers the drug catalogue's units use.
DELETE FROM tb_dict_basics WHERE dict_id IN ('DEMO-UNIT-11', 'DEMO-UNIT-12') AND dict_name IN ('项', '部位');

INSERT IGNORE INTO tb_dict_basics (dict_id, dict_type, dict_code, dict_name, py_code, wb_code, is_usable, institution_code, sort) VALUES
  ('DEMO-FEEUNIT-01', '单位', '20', '次', 'C', 'U', 1, '0', 20),
  ('DEMO-FEEUNIT-02', '单位', '21', '项', 'X', 'A', 1, '0', 21),
  ('DEMO-FEEUNIT-03', '单位', '22', '部位', 'BW', 'UW', 1, '0', 22),
  ('DEMO-FEE-04', 'CV99.Zq.XMLB', '04', '检查费', 'JCF', 'SSX', 1, '0', 4),
  ('DEMO-FEE-05', 'CV99.Zq.XMLB', '05', '化验费', 'HYF', 'WCX', 1, '0', 5),
  ('DEMO-FEE-06', 'CV99.Zq.XMLB', '06', '治疗费', 'ZLF', 'IGX', 1, '0', 6),
  ('DEMO-FEE-07', 'CV99.Zq.XMLB', '07', '材料费', 'CLF', 'SOX', 1, '0', 7),
  ('DEMO-FEE-08', 'CV99.Zq.XMLB', '08', '诊查费', 'ZCF', 'YSX', 1, '0', 8),
  ('DEMO-FEE-09', 'CV99.Zq.XMLB', '09', '护理费', 'HLF', 'RGX', 1, '0', 9),
  ('DEMO-AREA-01', '检查部位', '01', '头部', 'TB', 'UK', 1, '0', 1),
  ('DEMO-AREA-02', '检查部位', '02', '胸部', 'XB', 'EU', 1, '0', 2),
  ('DEMO-AREA-03', '检查部位', '03', '腹部', 'FB', 'EU', 1, '0', 3),
  ('DEMO-AREA-04', '检查部位', '04', '腰椎', 'YZ', 'ES', 1, '0', 4),
  ('DEMO-AREA-05', '检查部位', '05', '四肢', 'SZ', 'LS', 1, '0', 5),
  ('DEMO-AREA-06', '检查部位', '06', '心脏', 'XZ', 'NE', 1, '0', 6);

INSERT IGNORE INTO tb_dict_division (division_id, division_code, division_name, institution_code) VALUES
  ('DEMO-DIV-01', '01', '全科', '0');
