-- 演示诊所 (institution DEMOI001): one lab test of the fee-item catalogue,
-- so that the visit form's page 实验室检查 has an item to add. Only added
-- when missing: a change made on the catalogue pages stays.
SET NAMES utf8mb4;

INSERT IGNORE INTO tb_dict_medical (item_id, item_code, item_name, py_code, wb_code, item_unit, item_unit_price,
  cost_code, cost_name, is_usable, institution_code, create_time, is_edit, institution_id)
  VALUES ('DEMO-MED-LAB-01', 'HY0001', '血常规', 'XCG', 'TIA', '次', 25.0000, '05', '化验费', 1, 'DEMO-CLINIC',
          '2026-01-01 08:00:00', 1, 'DEMOI001');
