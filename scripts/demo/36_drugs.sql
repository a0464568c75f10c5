-- The demonstration drug shelf of scripts/run, for the demonstration clinic
-- 演示诊所 (institution DEMOI001): the dictionaries the drug pages offer, ten
-- Western and patent drugs and three herbs, received through one audited
-- purchase-in bill, and the stock counters set past its number. Loading it
-- again adds nothing (every row has a fixed identifier and is inserted only
-- when missing); the expiry dates of the shelf's batches are counted from the
-- day of each load, so that batch A stays within its warning days and C
-- expired whenever the demonstration starts.

-- Dictionaries shared by every institution of the platform (institution_code 0).
INSERT IGNORE INTO tb_dict_basics (dict_id, dict_type, dict_code, dict_name, py_code, wb_code, is_usable, institution_code, sort) VALUES
  ('DEMO-UNIT-01', '单位', '01', '盒', 'H', 'W', 1, '0', 1),
  ('DEMO-UNIT-02', '单位', '02', '粒', 'L', 'O', 1, '0', 2),
  ('DEMO-UNIT-03', '单位', '03', '片', 'P', 'T', 1, '0', 3),
  ('DEMO-UNIT-04', '单位', '04', '袋', 'D', 'W', 1, '0', 4),
  ('DEMO-UNIT-05', '单位', '05', '瓶', 'P', 'U', 1, '0', 5),
  ('DEMO-UNIT-06', '单位', '06', '支', 'Z', 'F', 1, '0', 6),
  ('DEMO-UNIT-07', '单位', '07', 'g', 'G', 'g', 1, '0', 7),
  ('DEMO-UNIT-08', '单位', '08', 'mg', 'MG', 'mg', 1, '0', 8),
  ('DEMO-UNIT-09', '单位', '09', 'ml', 'ML', 'ml', 1, '0', 9),
  ('DEMO-USAGE-01', 'WS364.12/CV06.00.102', '01', '口服', 'KF', 'KE', 1, '0', 1),
  ('DEMO-USAGE-02', 'WS364.12/CV06.00.102', '02', '含服', 'HF', 'WE', 1, '0', 2),
  ('DEMO-USAGE-03', 'WS364.12/CV06.00.102', '03', '外用', 'WY', 'QE', 1, '0', 3),
  ('DEMO-USAGE-04', 'WS364.12/CV06.00.102', '04', '煎服', 'JF', 'UE', 1, '0', 4),
  ('DEMO-USAGE-05', 'WS364.12/CV06.00.102', '05', '冲服', 'CF', 'UE', 1, '0', 5),
  ('DEMO-FREQ-01', 'CV06.00.228', '01', '每日一次', 'MRYC', 'TJGU', 1, '0', 1),
  ('DEMO-FREQ-02', 'CV06.00.228', '02', '每日两次', 'MRLC', 'TJGU', 1, '0', 2),
  ('DEMO-FREQ-03', 'CV06.00.228', '03', '每日三次', 'MRSC', 'TJDU', 1, '0', 3),
  ('DEMO-FREQ-04', 'CV06.00.228', '04', '每晚一次', 'MWYC', 'TJGU', 1, '0', 4),
  ('DEMO-FREQ-05', 'CV06.00.228', '05', '必要时', 'BYS', 'NSJ', 1, '0', 5),
  ('DEMO-FORM-01', 'WS364.16/CV08.50.002', '01', '胶囊剂', 'JNJ', 'EGY', 1, '0', 1),
  ('DEMO-FORM-02', 'WS364.16/CV08.50.002', '02', '片剂', 'PJ', 'TY', 1, '0', 2),
  ('DEMO-FORM-03', 'WS364.16/CV08.50.002', '03', '颗粒剂', 'KLJ', 'JOY', 1, '0', 3),
  ('DEMO-FORM-04', 'WS364.16/CV08.50.002', '04', '口服溶液剂', 'KFRYJ', 'KEIIY', 1, '0', 4),
  ('DEMO-FORM-05', 'WS364.16/CV08.50.002', '05', '散剂', 'SJ', 'AY', 1, '0', 5),
  ('DEMO-FORM-06', 'WS364.16/CV08.50.002', '06', '饮片', 'YP', 'QT', 1, '0', 6),
  ('DEMO-FEE-01', 'CV99.Zq.XMLB', '01', '西药费', 'XYF', 'SAX', 1, '0', 1),
  ('DEMO-FEE-02', 'CV99.Zq.XMLB', '02', '中成药费', 'ZCYF', 'KDAX', 1, '0', 2),
  ('DEMO-FEE-03', 'CV99.Zq.XMLB', '03', '中草药费', 'ZCYF', 'KAAX', 1, '0', 3),
  ('DEMO-DTYPE-01', '药品类型', '1', '西药', 'XY', 'SA', 1, '0', 1),
  ('DEMO-DTYPE-02', '药品类型', '2', '中成药', 'ZCY', 'KDA', 1, '0', 2),
  ('DEMO-DTYPE-03', '药品类型', '3', '中草药', 'ZCY', 'KAA', 1, '0', 3),
  ('DEMO-DTYPE-04', '药品类型', '4', '制剂', 'ZJ', 'RY', 1, '0', 4);

-- The drugs of the demonstration clinic.
INSERT IGNORE INTO tb_dict_drug (drug_id, drug_code, drug_name, py_code, wb_code, unit_metering, metering_unit, specification, cost_code, cost_name, form_code, form_name, type_code, type_name, antibiotic_level, ts_type, approval_number, institution_code, create_time, is_usable, frequency_name, drug_method, is_edit, drug_manufacture, is_prescription, otc_level, otc_levelname, preparation_num, preparation_unit_name, preparation_unit_code, pack_name, pack_code, retail_price, is_piece, retail_sell_price, validity_warn_days, stock_warn, dose_unit, use_dose, institution_id, drug_use_day, production_place) VALUES
  ('DEMO-DRUG-01', 'XY0001', '阿莫西林胶囊', 'AMXLJN', 'BASSEG', '0.25', 'g', '0.25g*24粒', '01', '西药费', '01', '胶囊剂', '1', '西药', '0', '0', '国药准字H00000001', 'DEMO-CLINIC', '2025-01-01 08:00:00', 1, '每日三次', '口服', 1, '演示制药有限公司', '1', '', '', 24, '粒', '02', '盒', '01', 24, 1, 1, 30, 5, 'g', 0.5, 'DEMOI001', 3, ''),
  ('DEMO-DRUG-02', 'XY0002', '布洛芬缓释胶囊', 'BLFHSJN', 'DIAXTEG', '0.3', 'g', '0.3g*20粒', '01', '西药费', '01', '胶囊剂', '1', '西药', '0', '0', '国药准字H00000002', 'DEMO-CLINIC', '2025-01-01 08:01:00', 1, '每日两次', '口服', 1, '演示制药有限公司', '0', '2', '乙类', 20, '粒', '02', '盒', '01', 18.5, 0, 0, 30, 3, 'g', 0.3, 'DEMOI001', 3, ''),
  ('DEMO-DRUG-03', 'ZC0001', '板蓝根颗粒', 'BLGKL', 'SASJO', '10', 'g', '10g*20袋', '02', '中成药费', '03', '颗粒剂', '2', '中成药', '0', '0', '国药准字H00000003', 'DEMO-CLINIC', '2025-01-01 08:02:00', 1, '每日三次', '冲服', 1, '演示中药有限公司', '0', '1', '甲类', 20, '袋', '04', '盒', '01', 15, 1, 0.75, 60, 10, '袋', 1, 'DEMOI001', 5, ''),
  ('DEMO-DRUG-04', 'XY0003', '复方甘草口服溶液', 'FFGCKFRY', 'TYAAKEII', '100', 'ml', '100ml', '01', '西药费', '04', '口服溶液剂', '1', '西药', '0', '0', '国药准字H00000004', 'DEMO-CLINIC', '2025-01-01 08:03:00', 1, '每日三次', '口服', 1, '演示制药有限公司', '0', '2', '乙类', 1, '瓶', '05', '瓶', '05', 9.8, 0, 9.8, 30, 2, 'ml', 10, 'DEMOI001', 5, ''),
  ('DEMO-DRUG-05', 'XY0004', '维生素C片', 'WSSCP', 'XTGCT', '0.1', 'g', '0.1g*100片', '01', '西药费', '02', '片剂', '1', '西药', '0', '0', '国药准字H00000005', 'DEMO-CLINIC', '2025-01-01 08:04:00', 1, '每日三次', '口服', 1, '演示制药有限公司', '0', '1', '甲类', 100, '片', '03', '瓶', '05', 6, 1, 0.06, 30, 2, 'g', 0.1, 'DEMOI001', 7, ''),
  ('DEMO-DRUG-06', 'XY0005', '氯雷他定片', 'LLTDP', 'RFWPT', '10', 'mg', '10mg*6片', '01', '西药费', '02', '片剂', '1', '西药', '0', '0', '国药准字H00000006', 'DEMO-CLINIC', '2025-01-01 08:05:00', 1, '每日一次', '口服', 1, '演示制药有限公司', '0', '1', '甲类', 6, '片', '03', '盒', '01', 21, 1, 3.5, 30, 2, 'mg', 10, 'DEMOI001', 6, ''),
  ('DEMO-DRUG-07', 'ZC0002', '感冒灵颗粒', 'GMLKL', 'DJVJO', '10', 'g', '10g*9袋', '02', '中成药费', '03', '颗粒剂', '2', '中成药', '0', '0', '国药准字H00000007', 'DEMO-CLINIC', '2025-01-01 08:06:00', 1, '每日三次', '冲服', 1, '演示中药有限公司', '0', '1', '甲类', 9, '袋', '04', '盒', '01', 16, 1, 1.78, 60, 5, '袋', 1, 'DEMOI001', 3, ''),
  ('DEMO-DRUG-08', 'XY0006', '蒙脱石散', 'MTSS', 'AEDA', '3', 'g', '3g*10袋', '01', '西药费', '05', '散剂', '1', '西药', '0', '0', '国药准字H00000008', 'DEMO-CLINIC', '2025-01-01 08:07:00', 1, '每日三次', '口服', 1, '演示制药有限公司', '0', '1', '甲类', 10, '袋', '04', '盒', '01', 22, 1, 2.2, 30, 3, 'g', 3, 'DEMOI001', 3, ''),
  ('DEMO-DRUG-09', 'XY0007', '奥美拉唑肠溶胶囊', 'AMLZCRJN', 'TURKEIEG', '20', 'mg', '20mg*14粒', '01', '西药费', '01', '胶囊剂', '1', '西药', '0', '0', '国药准字H00000009', 'DEMO-CLINIC', '2025-01-01 08:08:00', 1, '每日一次', '口服', 1, '演示制药有限公司', '1', '', '', 14, '粒', '02', '盒', '01', 28, 1, 2, 30, 3, 'mg', 20, 'DEMOI001', 7, ''),
  ('DEMO-DRUG-10', 'ZC0003', '连花清瘟胶囊', 'LHQWJN', 'LAIUEG', '0.35', 'g', '0.35g*24粒', '02', '中成药费', '01', '胶囊剂', '2', '中成药', '0', '0', '国药准字H00000010', 'DEMO-CLINIC', '2025-01-01 08:09:00', 1, '每日三次', '口服', 1, '演示中药有限公司', '0', '1', '甲类', 24, '粒', '02', '盒', '01', 26.8, 1, 1.12, 60, 5, '粒', 4, 'DEMOI001', 5, ''),
  ('DEMO-HERB-01', 'ZY0001', '黄芪', 'HQ', 'AA', '1', 'g', 'g', '03', '中草药费', '06', '饮片', '3', '中草药', '0', '0', '国药准字H00000011', 'DEMO-CLINIC', '2025-01-01 08:10:00', 1, '', '煎服', 1, '演示饮片有限公司', '1', '', '', 1, 'g', '07', 'g', '07', 0.12, 0, 0.12, 90, 100, 'g', 10, 'DEMOI001', -1, '内蒙古'),
  ('DEMO-HERB-02', 'ZY0002', '当归', 'DG', 'IJ', '1', 'g', 'g', '03', '中草药费', '06', '饮片', '3', '中草药', '0', '0', '国药准字H00000012', 'DEMO-CLINIC', '2025-01-01 08:11:00', 1, '', '煎服', 1, '演示饮片有限公司', '1', '', '', 1, 'g', '07', 'g', '07', 0.2, 0, 0.2, 90, 100, 'g', 10, 'DEMOI001', -1, '甘肃'),
  ('DEMO-HERB-03', 'ZY0003', '甘草', 'GC', 'AA', '1', 'g', 'g', '03', '中草药费', '06', '饮片', '3', '中草药', '0', '0', '国药准字H00000013', 'DEMO-CLINIC', '2025-01-01 08:12:00', 1, '', '煎服', 1, '演示饮片有限公司', '1', '', '', 1, 'g', '07', 'g', '07', 0.08, 0, 0.08, 90, 100, 'g', 6, 'DEMOI001', -1, '内蒙古');

-- The supplier and the default warehouse.
INSERT IGNORE INTO tb_pss_supplier (supplier_id, supplier_no, supplier_name, supplier_address, supplier_phone, supplier_linkman, create_time, create_user, institution_id) VALUES
  ('DEMO-SUPPLIER-01', 'GYS0001', '演示医药有限公司', '演示市演示路1号', '010-00000000', '王经理', '2025-01-01 09:00:00', '演示医生', 'DEMOI001');

INSERT IGNORE INTO tb_pss_warehouse (warehouse_id, warehouse_no, warehouse_name, create_time, create_user, institution_id) VALUES
  ('aa573eef-a1fa-11e9-98be-ac1f6b7b1b22', 'CK0001', '默认仓库', '2025-01-01 09:00:00', '演示医生', 'DEMOI001');

-- The stock: 阿莫西林胶囊 in batch A (2 boxes, within its warning days), B (10 boxes and 10 loose capsules) and C (expired); 维生素C片 only expired; 氯雷他定片 only loose; 板蓝根颗粒 below its warning quantity.
INSERT IGNORE INTO tb_pss_inventory (inventory_id, warehouse_id, warehouse_name, supplier_id, supplier_name, item_no, item_name, item_specification, item_manufacture, item_num, item_price, item_unit, item_cost, item_money, item_batchno, item_indate, item_warning_num, item_warning_days, item_pack_unit, item_preparation_unit, create_time, create_user, institution_id, item_id) VALUES
  ('DEMO-STOCK-01', 'aa573eef-a1fa-11e9-98be-ac1f6b7b1b22', '默认仓库', 'DEMO-SUPPLIER-01', '演示医药有限公司', 'XY0001', '阿莫西林胶囊', '0.25g*24粒', '演示制药有限公司', 2, 24, '盒', 16.8000, 33.6000, 'AMX-A', CURDATE() + INTERVAL 20 DAY, 5, '30', '盒', '粒', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-DRUG-01'),
  ('DEMO-STOCK-02', 'aa573eef-a1fa-11e9-98be-ac1f6b7b1b22', '默认仓库', 'DEMO-SUPPLIER-01', '演示医药有限公司', 'XY0001', '阿莫西林胶囊', '0.25g*24粒', '演示制药有限公司', 10, 24, '盒', 16.8000, 168.0000, 'AMX-B', CURDATE() + INTERVAL 400 DAY, 5, '30', '盒', '粒', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-DRUG-01'),
  ('DEMO-STOCK-03', 'aa573eef-a1fa-11e9-98be-ac1f6b7b1b22', '默认仓库', 'DEMO-SUPPLIER-01', '演示医药有限公司', 'XY0001', '阿莫西林胶囊', '0.25g*24粒', '演示制药有限公司', 10, 1, '粒', 0.7000, 7.0000, 'AMX-B', CURDATE() + INTERVAL 400 DAY, 5, '30', '盒', '粒', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-DRUG-01'),
  ('DEMO-STOCK-04', 'aa573eef-a1fa-11e9-98be-ac1f6b7b1b22', '默认仓库', 'DEMO-SUPPLIER-01', '演示医药有限公司', 'XY0001', '阿莫西林胶囊', '0.25g*24粒', '演示制药有限公司', 3, 24, '盒', 16.8000, 50.4000, 'AMX-C', CURDATE() - INTERVAL 10 DAY, 5, '30', '盒', '粒', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-DRUG-01'),
  ('DEMO-STOCK-05', 'aa573eef-a1fa-11e9-98be-ac1f6b7b1b22', '默认仓库', 'DEMO-SUPPLIER-01', '演示医药有限公司', 'XY0002', '布洛芬缓释胶囊', '0.3g*20粒', '演示制药有限公司', 8, 18.5, '盒', 12.9500, 103.6000, 'BLF-1', CURDATE() + INTERVAL 500 DAY, 3, '30', '盒', '粒', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-DRUG-02'),
  ('DEMO-STOCK-06', 'aa573eef-a1fa-11e9-98be-ac1f6b7b1b22', '默认仓库', 'DEMO-SUPPLIER-01', '演示医药有限公司', 'ZC0001', '板蓝根颗粒', '10g*20袋', '演示中药有限公司', 5, 15, '盒', 10.5000, 52.5000, 'BLG-1', CURDATE() + INTERVAL 300 DAY, 10, '60', '盒', '袋', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-DRUG-03'),
  ('DEMO-STOCK-07', 'aa573eef-a1fa-11e9-98be-ac1f6b7b1b22', '默认仓库', 'DEMO-SUPPLIER-01', '演示医药有限公司', 'XY0003', '复方甘草口服溶液', '100ml', '演示制药有限公司', 6, 9.8, '瓶', 6.8600, 41.1600, 'FFGC-1', CURDATE() + INTERVAL 365 DAY, 2, '30', '瓶', '瓶', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-DRUG-04'),
  ('DEMO-STOCK-08', 'aa573eef-a1fa-11e9-98be-ac1f6b7b1b22', '默认仓库', 'DEMO-SUPPLIER-01', '演示医药有限公司', 'XY0004', '维生素C片', '0.1g*100片', '演示制药有限公司', 2, 6, '瓶', 4.2000, 8.4000, 'VC-1', CURDATE() - INTERVAL 30 DAY, 2, '30', '瓶', '片', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-DRUG-05'),
  ('DEMO-STOCK-09', 'aa573eef-a1fa-11e9-98be-ac1f6b7b1b22', '默认仓库', 'DEMO-SUPPLIER-01', '演示医药有限公司', 'XY0005', '氯雷他定片', '10mg*6片', '演示制药有限公司', 4, 3.5, '片', 2.4500, 9.8000, 'LLTD-1', CURDATE() + INTERVAL 200 DAY, 2, '30', '盒', '片', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-DRUG-06'),
  ('DEMO-STOCK-10', 'aa573eef-a1fa-11e9-98be-ac1f6b7b1b22', '默认仓库', 'DEMO-SUPPLIER-01', '演示医药有限公司', 'ZC0002', '感冒灵颗粒', '10g*9袋', '演示中药有限公司', 15, 16, '盒', 11.2000, 168.0000, 'GML-1', CURDATE() + INTERVAL 400 DAY, 5, '60', '盒', '袋', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-DRUG-07'),
  ('DEMO-STOCK-11', 'aa573eef-a1fa-11e9-98be-ac1f6b7b1b22', '默认仓库', 'DEMO-SUPPLIER-01', '演示医药有限公司', 'XY0006', '蒙脱石散', '3g*10袋', '演示制药有限公司', 6, 22, '盒', 15.4000, 92.4000, 'MTS-1', CURDATE() + INTERVAL 600 DAY, 3, '30', '盒', '袋', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-DRUG-08'),
  ('DEMO-STOCK-12', 'aa573eef-a1fa-11e9-98be-ac1f6b7b1b22', '默认仓库', 'DEMO-SUPPLIER-01', '演示医药有限公司', 'XY0007', '奥美拉唑肠溶胶囊', '20mg*14粒', '演示制药有限公司', 5, 28, '盒', 19.6000, 98.0000, 'AMLZ-1', CURDATE() + INTERVAL 450 DAY, 3, '30', '盒', '粒', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-DRUG-09'),
  ('DEMO-STOCK-13', 'aa573eef-a1fa-11e9-98be-ac1f6b7b1b22', '默认仓库', 'DEMO-SUPPLIER-01', '演示医药有限公司', 'ZC0003', '连花清瘟胶囊', '0.35g*24粒', '演示中药有限公司', 10, 26.8, '盒', 18.7600, 187.6000, 'LHQW-1', CURDATE() + INTERVAL 350 DAY, 5, '60', '盒', '粒', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-DRUG-10'),
  ('DEMO-STOCK-14', 'aa573eef-a1fa-11e9-98be-ac1f6b7b1b22', '默认仓库', 'DEMO-SUPPLIER-01', '演示医药有限公司', 'ZY0001', '黄芪', 'g', '演示饮片有限公司', 500, 0.12, 'g', 0.0840, 42.0000, 'HQ-1', CURDATE() + INTERVAL 700 DAY, 100, '90', 'g', 'g', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-HERB-01'),
  ('DEMO-STOCK-15', 'aa573eef-a1fa-11e9-98be-ac1f6b7b1b22', '默认仓库', 'DEMO-SUPPLIER-01', '演示医药有限公司', 'ZY0002', '当归', 'g', '演示饮片有限公司', 300, 0.2, 'g', 0.1400, 42.0000, 'DG-1', CURDATE() + INTERVAL 700 DAY, 100, '90', 'g', 'g', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-HERB-02'),
  ('DEMO-STOCK-16', 'aa573eef-a1fa-11e9-98be-ac1f6b7b1b22', '默认仓库', 'DEMO-SUPPLIER-01', '演示医药有限公司', 'ZY0003', '甘草', 'g', '演示饮片有限公司', 400, 0.08, 'g', 0.0560, 22.4000, 'GC-1', CURDATE() + INTERVAL 700 DAY, 100, '90', 'g', 'g', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-HERB-03');

-- The audited purchase-in bill that received it.
INSERT IGNORE INTO tb_pss_bills (bills_id, bills_no, bills_type, bills_date, bills_delivery_date, bills_check_status, bills_check_user, bills_check_time, supplier_id, supplier_name, warehouse_id, warehouse_name, bills_money, bills_remark, create_time, create_user, institution_id) VALUES
  ('DEMO-BILL-0001', 'CGRK20250001', '1', '2025-01-01', '2025-01-01', '2', '演示医生', '2025-01-01 10:00:00', 'DEMO-SUPPLIER-01', '演示医药有限公司', 'aa573eef-a1fa-11e9-98be-ac1f6b7b1b22', '默认仓库', 1126.8600, '演示数据', '2025-01-01 09:30:00', '演示医生', 'DEMOI001');

INSERT IGNORE INTO tb_pss_bills_detail (bills_detail_id, bills_id, bills_no, item_orderno, item_no, item_name, item_specification, item_manufacture, item_num, item_price, item_unit, item_cost, item_money, item_batchno, item_indate, supplier_id, supplier_name, item_inventory_num, item_inventory_id, item_pack_unit, item_preparation_unit, create_time, create_user, institution_id, item_id) VALUES
  ('DEMO-BILL-LINE-01', 'DEMO-BILL-0001', 'CGRK20250001', '1', 'XY0001', '阿莫西林胶囊', '0.25g*24粒', '演示制药有限公司', 2, 24, '盒', 16.8000, 33.6000, 'AMX-A', CURDATE() + INTERVAL 20 DAY, 'DEMO-SUPPLIER-01', '演示医药有限公司', 2, 'DEMO-STOCK-01', '盒', '粒', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-DRUG-01'),
  ('DEMO-BILL-LINE-02', 'DEMO-BILL-0001', 'CGRK20250001', '2', 'XY0001', '阿莫西林胶囊', '0.25g*24粒', '演示制药有限公司', 10, 24, '盒', 16.8000, 168.0000, 'AMX-B', CURDATE() + INTERVAL 400 DAY, 'DEMO-SUPPLIER-01', '演示医药有限公司', 10, 'DEMO-STOCK-02', '盒', '粒', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-DRUG-01'),
  ('DEMO-BILL-LINE-03', 'DEMO-BILL-0001', 'CGRK20250001', '3', 'XY0001', '阿莫西林胶囊', '0.25g*24粒', '演示制药有限公司', 10, 1, '粒', 0.7000, 7.0000, 'AMX-B', CURDATE() + INTERVAL 400 DAY, 'DEMO-SUPPLIER-01', '演示医药有限公司', 10, 'DEMO-STOCK-03', '盒', '粒', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-DRUG-01'),
  ('DEMO-BILL-LINE-04', 'DEMO-BILL-0001', 'CGRK20250001', '4', 'XY0001', '阿莫西林胶囊', '0.25g*24粒', '演示制药有限公司', 3, 24, '盒', 16.8000, 50.4000, 'AMX-C', CURDATE() - INTERVAL 10 DAY, 'DEMO-SUPPLIER-01', '演示医药有限公司', 3, 'DEMO-STOCK-04', '盒', '粒', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-DRUG-01'),
  ('DEMO-BILL-LINE-05', 'DEMO-BILL-0001', 'CGRK20250001', '5', 'XY0002', '布洛芬缓释胶囊', '0.3g*20粒', '演示制药有限公司', 8, 18.5, '盒', 12.9500, 103.6000, 'BLF-1', CURDATE() + INTERVAL 500 DAY, 'DEMO-SUPPLIER-01', '演示医药有限公司', 8, 'DEMO-STOCK-05', '盒', '粒', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-DRUG-02'),
  ('DEMO-BILL-LINE-06', 'DEMO-BILL-0001', 'CGRK20250001', '6', 'ZC0001', '板蓝根颗粒', '10g*20袋', '演示中药有限公司', 5, 15, '盒', 10.5000, 52.5000, 'BLG-1', CURDATE() + INTERVAL 300 DAY, 'DEMO-SUPPLIER-01', '演示医药有限公司', 5, 'DEMO-STOCK-06', '盒', '袋', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-DRUG-03'),
  ('DEMO-BILL-LINE-07', 'DEMO-BILL-0001', 'CGRK20250001', '7', 'XY0003', '复方甘草口服溶液', '100ml', '演示制药有限公司', 6, 9.8, '瓶', 6.8600, 41.1600, 'FFGC-1', CURDATE() + INTERVAL 365 DAY, 'DEMO-SUPPLIER-01', '演示医药有限公司', 6, 'DEMO-STOCK-07', '瓶', '瓶', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-DRUG-04'),
  ('DEMO-BILL-LINE-08', 'DEMO-BILL-0001', 'CGRK20250001', '8', 'XY0004', '维生素C片', '0.1g*100片', '演示制药有限公司', 2, 6, '瓶', 4.2000, 8.4000, 'VC-1', CURDATE() - INTERVAL 30 DAY, 'DEMO-SUPPLIER-01', '演示医药有限公司', 2, 'DEMO-STOCK-08', '瓶', '片', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-DRUG-05'),
  ('DEMO-BILL-LINE-09', 'DEMO-BILL-0001', 'CGRK20250001', '9', 'XY0005', '氯雷他定片', '10mg*6片', '演示制药有限公司', 4, 3.5, '片', 2.4500, 9.8000, 'LLTD-1', CURDATE() + INTERVAL 200 DAY, 'DEMO-SUPPLIER-01', '演示医药有限公司', 4, 'DEMO-STOCK-09', '盒', '片', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-DRUG-06'),
  ('DEMO-BILL-LINE-10', 'DEMO-BILL-0001', 'CGRK20250001', '10', 'ZC0002', '感冒灵颗粒', '10g*9袋', '演示中药有限公司', 15, 16, '盒', 11.2000, 168.0000, 'GML-1', CURDATE() + INTERVAL 400 DAY, 'DEMO-SUPPLIER-01', '演示医药有限公司', 15, 'DEMO-STOCK-10', '盒', '袋', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-DRUG-07'),
  ('DEMO-BILL-LINE-11', 'DEMO-BILL-0001', 'CGRK20250001', '11', 'XY0006', '蒙脱石散', '3g*10袋', '演示制药有限公司', 6, 22, '盒', 15.4000, 92.4000, 'MTS-1', CURDATE() + INTERVAL 600 DAY, 'DEMO-SUPPLIER-01', '演示医药有限公司', 6, 'DEMO-STOCK-11', '盒', '袋', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-DRUG-08'),
  ('DEMO-BILL-LINE-12', 'DEMO-BILL-0001', 'CGRK20250001', '12', 'XY0007', '奥美拉唑肠溶胶囊', '20mg*14粒', '演示制药有限公司', 5, 28, '盒', 19.6000, 98.0000, 'AMLZ-1', CURDATE() + INTERVAL 450 DAY, 'DEMO-SUPPLIER-01', '演示医药有限公司', 5, 'DEMO-STOCK-12', '盒', '粒', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-DRUG-09'),
  ('DEMO-BILL-LINE-13', 'DEMO-BILL-0001', 'CGRK20250001', '13', 'ZC0003', '连花清瘟胶囊', '0.35g*24粒', '演示中药有限公司', 10, 26.8, '盒', 18.7600, 187.6000, 'LHQW-1', CURDATE() + INTERVAL 350 DAY, 'DEMO-SUPPLIER-01', '演示医药有限公司', 10, 'DEMO-STOCK-13', '盒', '粒', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-DRUG-10'),
  ('DEMO-BILL-LINE-14', 'DEMO-BILL-0001', 'CGRK20250001', '14', 'ZY0001', '黄芪', 'g', '演示饮片有限公司', 500, 0.12, 'g', 0.0840, 42.0000, 'HQ-1', CURDATE() + INTERVAL 700 DAY, 'DEMO-SUPPLIER-01', '演示医药有限公司', 500, 'DEMO-STOCK-14', 'g', 'g', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-HERB-01'),
  ('DEMO-BILL-LINE-15', 'DEMO-BILL-0001', 'CGRK20250001', '15', 'ZY0002', '当归', 'g', '演示饮片有限公司', 300, 0.2, 'g', 0.1400, 42.0000, 'DG-1', CURDATE() + INTERVAL 700 DAY, 'DEMO-SUPPLIER-01', '演示医药有限公司', 300, 'DEMO-STOCK-15', 'g', 'g', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-HERB-02'),
  ('DEMO-BILL-LINE-16', 'DEMO-BILL-0001', 'CGRK20250001', '16', 'ZY0003', '甘草', 'g', '演示饮片有限公司', 400, 0.08, 'g', 0.0560, 22.4000, 'GC-1', CURDATE() + INTERVAL 700 DAY, 'DEMO-SUPPLIER-01', '演示医药有限公司', 400, 'DEMO-STOCK-16', 'g', 'g', '2025-01-01 09:30:00', '演示医生', 'DEMOI001', 'DEMO-HERB-03');

-- The stock counters: created as the program's start creates them when
-- missing, and the purchase-in counter set past the bill's number.
INSERT INTO tb_sys_param (param_code, param_name, param_value, param_ramark, create_time) SELECT 'CK', 'CK', '0', 'CK', NOW() FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM tb_sys_param WHERE param_code = 'CK');
INSERT INTO tb_sys_param (param_code, param_name, param_value, param_ramark, create_time) SELECT 'PKCK', 'PKCK', '0', 'PKCK', NOW() FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM tb_sys_param WHERE param_code = 'PKCK');
INSERT INTO tb_sys_param (param_code, param_name, param_value, param_ramark, create_time) SELECT 'THCK', 'THCK', '0', 'THCK', NOW() FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM tb_sys_param WHERE param_code = 'THCK');
INSERT INTO tb_sys_param (param_code, param_name, param_value, param_ramark, create_time) SELECT 'XSCK', 'XSCK', '0', 'XSCK', NOW() FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM tb_sys_param WHERE param_code = 'XSCK');
INSERT INTO tb_sys_param (param_code, param_name, param_value, param_ramark, create_time) SELECT 'QTCK', 'QTCK', '0', 'QTCK', NOW() FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM tb_sys_param WHERE param_code = 'QTCK');
INSERT INTO tb_sys_param (param_code, param_name, param_value, param_ramark, create_time) SELECT 'RK', 'RK', '0', 'RK', NOW() FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM tb_sys_param WHERE param_code = 'RK');
INSERT INTO tb_sys_param (param_code, param_name, param_value, param_ramark, create_time) SELECT 'PYRK', 'PYRK', '0', 'PYRK', NOW() FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM tb_sys_param WHERE param_code = 'PYRK');
INSERT INTO tb_sys_param (param_code, param_name, param_value, param_ramark, create_time) SELECT 'CGRK', 'CGRK', '0', 'CGRK', NOW() FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM tb_sys_param WHERE param_code = 'CGRK');
INSERT INTO tb_sys_param (param_code, param_name, param_value, param_ramark, create_time) SELECT 'QTRK', 'QTRK', '0', 'QTRK', NOW() FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM tb_sys_param WHERE param_code = 'QTRK');
INSERT INTO tb_sys_param (param_code, param_name, param_value, param_ramark, create_time) SELECT 'PD', 'PD', '0', 'PD', NOW() FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM tb_sys_param WHERE param_code = 'PD');
UPDATE tb_sys_param SET param_value = '1' WHERE param_code = 'CGRK' AND CAST(param_value AS SIGNED) < 1;

-- The shelf's expiry dates, days from the day of this load (the stock rows
-- and the bill lines that received them).
CREATE TEMPORARY TABLE IF NOT EXISTS demo_shelf_expiry (inventory_id varchar(64) PRIMARY KEY, days int NOT NULL);
DELETE FROM demo_shelf_expiry;
INSERT INTO demo_shelf_expiry (inventory_id, days) VALUES
  ('DEMO-STOCK-01', 20),
  ('DEMO-STOCK-02', 400),
  ('DEMO-STOCK-03', 400),
  ('DEMO-STOCK-04', -10),
  ('DEMO-STOCK-05', 500),
  ('DEMO-STOCK-06', 300),
  ('DEMO-STOCK-07', 365),
  ('DEMO-STOCK-08', -30),
  ('DEMO-STOCK-09', 200),
  ('DEMO-STOCK-10', 400),
  ('DEMO-STOCK-11', 600),
  ('DEMO-STOCK-12', 450),
  ('DEMO-STOCK-13', 350),
  ('DEMO-STOCK-14', 700),
  ('DEMO-STOCK-15', 700),
  ('DEMO-STOCK-16', 700);
UPDATE tb_pss_inventory i JOIN demo_shelf_expiry e ON e.inventory_id = i.inventory_id
  SET i.item_indate = CURDATE() + INTERVAL e.days DAY;
UPDATE tb_pss_bills_detail l JOIN demo_shelf_expiry e ON e.inventory_id = l.item_inventory_id
  SET l.item_indate = CURDATE() + INTERVAL e.days DAY WHERE l.bills_id = 'DEMO-BILL-0001';
DROP TEMPORARY TABLE demo_shelf_expiry;
