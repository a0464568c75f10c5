-- The demonstration clinic of scripts/run: its second account and its
-- default pharmacist. Loading it again changes nothing (fixed keys).
--   demo2 (DEMO0002), a sub-account of 演示诊所: the rights of 个人中心 and
--   of the doctor's list (医生门诊; the certification banner is shown only to
--   a user who holds it or 在线问诊);
--   the clinic's default pharmacist, read at sign-in.
SET NAMES utf8mb4;

REPLACE INTO tb_sys_authority (authority_id, user_id, authority_name, create_time, institution_id) VALUES
  ('DEMO2-RIGHT-01', 'DEMO0002', '个人中心', '2026-01-01 00:00:00', 'DEMOI001'),
  ('DEMO2-RIGHT-02', 'DEMO0002', '基本信息', '2026-01-01 00:00:00', 'DEMOI001'),
  ('DEMO2-RIGHT-03', 'DEMO0002', '医生认证', '2026-01-01 00:00:00', 'DEMOI001'),
  ('DEMO2-RIGHT-04', 'DEMO0002', '安全设置', '2026-01-01 00:00:00', 'DEMOI001'),
  ('DEMO2-RIGHT-05', 'DEMO0002', '门诊就诊', '2026-01-01 00:00:00', 'DEMOI001'),
  ('DEMO2-RIGHT-06', 'DEMO0002', '医生门诊', '2026-01-01 00:00:00', 'DEMOI001');

REPLACE INTO tb_pharmacist_list (pharmacist_id, pharmacist_name, pharmacist_card_no, pharmacist_default,
  pharmacist_signature_filename, pharmacist_signature_url, institution_code, institution_id, create_time, create_user)
VALUES ('DEMOP001', '演示药师', '110101198805051234', 1, 'PharmacistSignatureDEMOP001.png', '', 'DEMO-CLINIC',
  'DEMOI001', '2026-01-01 00:00:00', 'DEMO0001');
