-- The fee types of drugs under the platform's codes: "1" 西药费, "2" 中成药费,
-- "3" 中草药费 (the drug dialogs take the fee types by these codes), and the
-- shelf's drugs with them.
UPDATE tb_dict_basics SET dict_code = '1' WHERE dict_id = 'DEMO-FEE-01' AND dict_code = '01';
UPDATE tb_dict_basics SET dict_code = '2' WHERE dict_id = 'DEMO-FEE-02' AND dict_code = '02';
UPDATE tb_dict_basics SET dict_code = '3' WHERE dict_id = 'DEMO-FEE-03' AND dict_code = '03';
UPDATE tb_dict_drug SET cost_code = '1' WHERE drug_id LIKE 'DEMO-DRUG-%' AND cost_code = '01';
UPDATE tb_dict_drug SET cost_code = '2' WHERE drug_id LIKE 'DEMO-DRUG-%' AND cost_code = '02';
UPDATE tb_dict_drug SET cost_code = '3' WHERE drug_id LIKE 'DEMO-DRUG-%' AND cost_code = '03';
