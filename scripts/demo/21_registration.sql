-- The demonstration clinic of scripts/run: what a first registration needs.
-- A clinic's dictionary rows come from the cloud; the demonstration clinic
-- has no cloud copy, so they are written here (shared rows, institution
-- code '0'). Loading it again changes nothing: rows have fixed keys (the
-- lists are REPLACEd, the fee is only added when missing, so a fee changed
-- on the fee page stays).
--   the standard lists of the patient header: nations (GB/T3304), marital
--   status (GB/T2261.2), education (GB/T4658), occupations (GB/T6565),
--   ABO blood types (WS364.9/CV04.50.005);
--   the payment methods (收款方式) with the codes the charge lines use;
--   the department 全科 of the demonstration doctor and the doctor's fee.
SET NAMES utf8mb4;

REPLACE INTO tb_dict_basics (dict_id, dict_type, dict_code, dict_name, py_code, wb_code, is_usable, institution_code, sort) VALUES
  ('DEMO-NATION-01', 'GB/T3304', '01', '汉族', 'HZ', NULL, 1, '0', 1),
  ('DEMO-NATION-02', 'GB/T3304', '02', '蒙古族', 'MGZ', NULL, 1, '0', 2),
  ('DEMO-NATION-03', 'GB/T3304', '03', '回族', 'HZ', NULL, 1, '0', 3),
  ('DEMO-NATION-04', 'GB/T3304', '04', '藏族', 'ZZ', NULL, 1, '0', 4),
  ('DEMO-NATION-05', 'GB/T3304', '05', '维吾尔族', 'WWEZ', NULL, 1, '0', 5),
  ('DEMO-NATION-06', 'GB/T3304', '06', '苗族', 'MZ', NULL, 1, '0', 6),
  ('DEMO-NATION-07', 'GB/T3304', '07', '彝族', 'YZ', NULL, 1, '0', 7),
  ('DEMO-NATION-08', 'GB/T3304', '08', '壮族', 'ZZ', NULL, 1, '0', 8),
  ('DEMO-NATION-09', 'GB/T3304', '09', '布依族', 'BYZ', NULL, 1, '0', 9),
  ('DEMO-NATION-10', 'GB/T3304', '10', '朝鲜族', 'CXZ', NULL, 1, '0', 10),
  ('DEMO-NATION-11', 'GB/T3304', '11', '满族', 'MZ', NULL, 1, '0', 11),
  ('DEMO-NATION-12', 'GB/T3304', '12', '侗族', 'DZ', NULL, 1, '0', 12),
  ('DEMO-NATION-13', 'GB/T3304', '13', '瑶族', 'YZ', NULL, 1, '0', 13),
  ('DEMO-NATION-14', 'GB/T3304', '14', '白族', 'BZ', NULL, 1, '0', 14),
  ('DEMO-NATION-15', 'GB/T3304', '15', '土家族', 'TJZ', NULL, 1, '0', 15),
  ('DEMO-NATION-16', 'GB/T3304', '16', '哈尼族', 'HNZ', NULL, 1, '0', 16),
  ('DEMO-NATION-17', 'GB/T3304', '17', '哈萨克族', 'HSKZ', NULL, 1, '0', 17),
  ('DEMO-NATION-18', 'GB/T3304', '18', '傣族', 'DZ', NULL, 1, '0', 18),
  ('DEMO-NATION-19', 'GB/T3304', '19', '黎族', 'LZ', NULL, 1, '0', 19),
  ('DEMO-NATION-20', 'GB/T3304', '20', '傈僳族', 'LSZ', NULL, 1, '0', 20),
  ('DEMO-NATION-21', 'GB/T3304', '21', '佤族', 'WZ', NULL, 1, '0', 21),
  ('DEMO-NATION-22', 'GB/T3304', '22', '畲族', 'SZ', NULL, 1, '0', 22),
  ('DEMO-NATION-23', 'GB/T3304', '23', '高山族', 'GSZ', NULL, 1, '0', 23),
  ('DEMO-NATION-24', 'GB/T3304', '24', '拉祜族', 'LHZ', NULL, 1, '0', 24),
  ('DEMO-NATION-25', 'GB/T3304', '25', '水族', 'SZ', NULL, 1, '0', 25),
  ('DEMO-NATION-26', 'GB/T3304', '26', '东乡族', 'DXZ', NULL, 1, '0', 26),
  ('DEMO-NATION-27', 'GB/T3304', '27', '纳西族', 'NXZ', NULL, 1, '0', 27),
  ('DEMO-NATION-28', 'GB/T3304', '28', '景颇族', 'JPZ', NULL, 1, '0', 28),
  ('DEMO-NATION-29', 'GB/T3304', '29', '柯尔克孜族', 'KEKZZ', NULL, 1, '0', 29),
  ('DEMO-NATION-30', 'GB/T3304', '30', '土族', 'TZ', NULL, 1, '0', 30),
  ('DEMO-NATION-31', 'GB/T3304', '31', '达斡尔族', 'DWEZ', NULL, 1, '0', 31),
  ('DEMO-NATION-32', 'GB/T3304', '32', '仫佬族', 'MLZ', NULL, 1, '0', 32),
  ('DEMO-NATION-33', 'GB/T3304', '33', '羌族', 'QZ', NULL, 1, '0', 33),
  ('DEMO-NATION-34', 'GB/T3304', '34', '布朗族', 'BLZ', NULL, 1, '0', 34),
  ('DEMO-NATION-35', 'GB/T3304', '35', '撒拉族', 'SLZ', NULL, 1, '0', 35),
  ('DEMO-NATION-36', 'GB/T3304', '36', '毛南族', 'MNZ', NULL, 1, '0', 36),
  ('DEMO-NATION-37', 'GB/T3304', '37', '仡佬族', 'GLZ', NULL, 1, '0', 37),
  ('DEMO-NATION-38', 'GB/T3304', '38', '锡伯族', 'XBZ', NULL, 1, '0', 38),
  ('DEMO-NATION-39', 'GB/T3304', '39', '阿昌族', 'ACZ', NULL, 1, '0', 39),
  ('DEMO-NATION-40', 'GB/T3304', '40', '普米族', 'PMZ', NULL, 1, '0', 40),
  ('DEMO-NATION-41', 'GB/T3304', '41', '塔吉克族', 'TJKZ', NULL, 1, '0', 41),
  ('DEMO-NATION-42', 'GB/T3304', '42', '怒族', 'NZ', NULL, 1, '0', 42),
  ('DEMO-NATION-43', 'GB/T3304', '43', '乌孜别克族', 'WZBKZ', NULL, 1, '0', 43),
  ('DEMO-NATION-44', 'GB/T3304', '44', '俄罗斯族', 'ELSZ', NULL, 1, '0', 44),
  ('DEMO-NATION-45', 'GB/T3304', '45', '鄂温克族', 'EWKZ', NULL, 1, '0', 45),
  ('DEMO-NATION-46', 'GB/T3304', '46', '德昂族', 'DAZ', NULL, 1, '0', 46),
  ('DEMO-NATION-47', 'GB/T3304', '47', '保安族', 'BAZ', NULL, 1, '0', 47),
  ('DEMO-NATION-48', 'GB/T3304', '48', '裕固族', 'YGZ', NULL, 1, '0', 48),
  ('DEMO-NATION-49', 'GB/T3304', '49', '京族', 'JZ', NULL, 1, '0', 49),
  ('DEMO-NATION-50', 'GB/T3304', '50', '塔塔尔族', 'TTEZ', NULL, 1, '0', 50),
  ('DEMO-NATION-51', 'GB/T3304', '51', '独龙族', 'DLZ', NULL, 1, '0', 51),
  ('DEMO-NATION-52', 'GB/T3304', '52', '鄂伦春族', 'ELCZ', NULL, 1, '0', 52),
  ('DEMO-NATION-53', 'GB/T3304', '53', '赫哲族', 'HZZ', NULL, 1, '0', 53),
  ('DEMO-NATION-54', 'GB/T3304', '54', '门巴族', 'MBZ', NULL, 1, '0', 54),
  ('DEMO-NATION-55', 'GB/T3304', '55', '珞巴族', 'LBZ', NULL, 1, '0', 55),
  ('DEMO-NATION-56', 'GB/T3304', '56', '基诺族', 'JNZ', NULL, 1, '0', 56);

REPLACE INTO tb_dict_basics (dict_id, dict_type, dict_code, dict_name, py_code, wb_code, is_usable, institution_code, sort) VALUES
  ('DEMO-MARITAL-10', 'GB/T2261.2', '10', '未婚', 'WH', NULL, 1, '0', 1),
  ('DEMO-MARITAL-20', 'GB/T2261.2', '20', '已婚', 'YH', NULL, 1, '0', 2),
  ('DEMO-MARITAL-21', 'GB/T2261.2', '21', '初婚', 'CH', NULL, 1, '0', 3),
  ('DEMO-MARITAL-22', 'GB/T2261.2', '22', '再婚', 'ZH', NULL, 1, '0', 4),
  ('DEMO-MARITAL-23', 'GB/T2261.2', '23', '复婚', 'FH', NULL, 1, '0', 5),
  ('DEMO-MARITAL-30', 'GB/T2261.2', '30', '丧偶', 'SO', NULL, 1, '0', 6),
  ('DEMO-MARITAL-40', 'GB/T2261.2', '40', '离婚', 'LH', NULL, 1, '0', 7),
  ('DEMO-MARITAL-90', 'GB/T2261.2', '90', '未说明的婚姻状况', 'WSMDHYZK', NULL, 1, '0', 8);

REPLACE INTO tb_dict_basics (dict_id, dict_type, dict_code, dict_name, py_code, wb_code, is_usable, institution_code, sort) VALUES
  ('DEMO-EDU-10', 'GB/T4658', '10', '研究生教育', 'YJSJY', NULL, 1, '0', 1),
  ('DEMO-EDU-20', 'GB/T4658', '20', '大学本科教育', 'DXBKJY', NULL, 1, '0', 2),
  ('DEMO-EDU-30', 'GB/T4658', '30', '专科教育', 'ZKJY', NULL, 1, '0', 3),
  ('DEMO-EDU-40', 'GB/T4658', '40', '中等职业教育', 'ZDZYJY', NULL, 1, '0', 4),
  ('DEMO-EDU-60', 'GB/T4658', '60', '普通高级中学教育', 'PTGJZXJY', NULL, 1, '0', 5),
  ('DEMO-EDU-70', 'GB/T4658', '70', '初级中学教育', 'CJZXJY', NULL, 1, '0', 6),
  ('DEMO-EDU-80', 'GB/T4658', '80', '小学教育', 'XXJY', NULL, 1, '0', 7),
  ('DEMO-EDU-90', 'GB/T4658', '90', '其他', 'QT', NULL, 1, '0', 8);

REPLACE INTO tb_dict_basics (dict_id, dict_type, dict_code, dict_name, py_code, wb_code, is_usable, institution_code, sort) VALUES
  ('DEMO-JOB-1', 'GB/T6565', '1', '国家机关、党群组织、企业、事业单位负责人', 'GJJG', NULL, 1, '0', 1),
  ('DEMO-JOB-2', 'GB/T6565', '2', '专业技术人员', 'ZYJSRY', NULL, 1, '0', 2),
  ('DEMO-JOB-3', 'GB/T6565', '3', '办事人员和有关人员', 'BSRYHYGRY', NULL, 1, '0', 3),
  ('DEMO-JOB-4', 'GB/T6565', '4', '商业、服务业人员', 'SYFWYRY', NULL, 1, '0', 4),
  ('DEMO-JOB-5', 'GB/T6565', '5', '农、林、牧、渔、水利业生产人员', 'NLMYSLYSCRY', NULL, 1, '0', 5),
  ('DEMO-JOB-6', 'GB/T6565', '6', '生产、运输设备操作人员及有关人员', 'SCYSSBCZRY', NULL, 1, '0', 6),
  ('DEMO-JOB-X', 'GB/T6565', 'X', '军人', 'JR', NULL, 1, '0', 7),
  ('DEMO-JOB-Y', 'GB/T6565', 'Y', '不便分类的其他从业人员', 'BBFLDQTCYRY', NULL, 1, '0', 8);

REPLACE INTO tb_dict_basics (dict_id, dict_type, dict_code, dict_name, py_code, wb_code, is_usable, institution_code, sort) VALUES
  ('DEMO-BLOOD-1', 'WS364.9/CV04.50.005', '1', 'A型', 'AX', NULL, 1, '0', 1),
  ('DEMO-BLOOD-2', 'WS364.9/CV04.50.005', '2', 'B型', 'BX', NULL, 1, '0', 2),
  ('DEMO-BLOOD-3', 'WS364.9/CV04.50.005', '3', 'O型', 'OX', NULL, 1, '0', 3),
  ('DEMO-BLOOD-4', 'WS364.9/CV04.50.005', '4', 'AB型', 'ABX', NULL, 1, '0', 4),
  ('DEMO-BLOOD-5', 'WS364.9/CV04.50.005', '5', '不详', 'BX', NULL, 1, '0', 5);

REPLACE INTO tb_dict_basics (dict_id, dict_type, dict_code, dict_name, py_code, wb_code, is_usable, institution_code, sort) VALUES
  ('DEMO-PAY-1', '收款方式', '1', '微信', 'WX', NULL, 1, '0', 1),
  ('DEMO-PAY-2', '收款方式', '2', '支付宝', 'ZFB', NULL, 1, '0', 2),
  ('DEMO-PAY-3', '收款方式', '3', '积分', 'JF', NULL, 1, '0', 3),
  ('DEMO-PAY-4', '收款方式', '4', '现金', 'XJ', NULL, 1, '0', 4),
  ('DEMO-PAY-5', '收款方式', '5', '银行卡', 'YHK', NULL, 1, '0', 5);

REPLACE INTO tb_dict_basics (dict_id, dict_type, dict_code, dict_name, py_code, wb_code, is_usable, institution_code, sort) VALUES
  ('DEMO-DEPT-01', '科室', '01', '全科', 'QK', NULL, 1, '0', 1);

-- The demonstration doctor (account DEMO0001, department 全科 on the
-- platform): a usable registration fee of 10.00.
INSERT IGNORE INTO tb_clinc_reg_fee (crf_id, user_id, amount, is_usable, create_time, create_user, institution_id)
  VALUES ('DEMO-FEE-DEMO0001', 'DEMO0001', 10.0000, 1, '2026-01-01 08:00:00', '演示医生', 'DEMOI001');
