-- The fee types of drugs under the platform's codes: "1" 西药费, "2" 中成药费,
-- "3" 中草药费 (the drug dialogs take the fee types by these codes), and the
-- shelf's drugs with them.
UPDATE tb_dict_basics SET dict_code = '1' WHERE dict_id = 'DEMO-FEE-01' AND dict_code = '01';
UPDATE tb_dict_basics SET dict_code = '2' WHERE dict_id = 'DEMO-FEE-02' AND dict_code = '02';
UPDATE tb_dict_basics SET dict_code = '3' WHERE dict_id = 'DEMO-FEE-03' AND dict_code = '03';
UPDATE tb_dict_drug SET cost_code = '1' WHERE drug_id LIKE 'DEMO-DRUG-%' AND cost_code = '01';
UPDATE tb_dict_drug SET cost_code = '2' WHERE drug_id LIKE 'DEMO-DRUG-%' AND cost_code = '02';
UPDATE tb_dict_drug SET cost_code = '3' WHERE drug_id LIKE 'DEMO-DRUG-%' AND cost_code = '03';
-- The herbal notes among the ways of use, which the herbal dialog offers as
-- its special notes (先煎, 后下).
INSERT IGNORE INTO tb_dict_basics (dict_id, dict_type, dict_code, dict_name, py_code, wb_code, is_usable, institution_code, sort)
SELECT 'DEMO-HERB-NOTE-01', 'WS364.12/CV06.00.102', '51', '先煎', 'XJ', 'TU', 1, '0', 51 FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM tb_dict_basics WHERE dict_type = 'WS364.12/CV06.00.102' AND dict_name = '先煎');
INSERT IGNORE INTO tb_dict_basics (dict_id, dict_type, dict_code, dict_name, py_code, wb_code, is_usable, institution_code, sort)
SELECT 'DEMO-HERB-NOTE-02', 'WS364.12/CV06.00.102', '52', '后下', 'HX', 'RG', 1, '0', 52 FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM tb_dict_basics WHERE dict_type = 'WS364.12/CV06.00.102' AND dict_name = '后下');
-- 克 among the units, for herbs sold by weight.
INSERT IGNORE INTO tb_dict_basics (dict_id, dict_type, dict_code, dict_name, py_code, wb_code, is_usable, institution_code, sort)
SELECT 'DEMO-UNIT-10', '单位', '10', '克', 'K', 'D', 1, '0', 10 FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM tb_dict_basics WHERE dict_type = '单位' AND dict_name = '克');
