-- The demonstration clinic's consultation orders of today for the
-- demonstration doctor (the 在线问诊 page): one finished, one that the
-- platform has cancelled meanwhile (the list's thread cancels it here within
-- a pass), one video consultation waiting to be taken (the platform
-- confirms it), one anonymous patient's. Names are stored masked, as the
-- order messaging stores them. Loading it again puts the orders back.
SET NAMES utf8mb4;

REPLACE INTO tb_visits_order (visits_order_id, order_no, doctor_id_number, institution_id, order_status, item_type,
  item_method, is_anonymous, patient_real_name, patient_real_name2, patient_id_number, patient_id_number2,
  patient_age, patient_sex, illness_description, amount_doctor_obtain, integralPay, interrogation_access_duration,
  visits_time, create_time, update_time) VALUES
  ('DEMO-VO-01', 'DEMO-ORD-01', '110101199003071234', 'DEMOI001', 1, 2, 1, 0, '李*', '李明', '110101********1234',
   '110101198805061234', '38', '男', '咳嗽三天，夜间加重', 30, 0, 15,
   TIMESTAMP(CURDATE(), '08:30:00'), NOW(), NOW()),
  ('DEMO-VO-02', 'DEMO-ORD-02', '110101199003071234', 'DEMOI001', 5, 2, 2, 0, '赵*', '赵敏', '110101********2345',
   '110101199201012345', '34', '女', '头痛', 20, 1, 15,
   TIMESTAMP(CURDATE(), '09:10:00'), NOW(), NOW()),
  ('DEMO-VO-03', 'DEMO-ORD-03', '110101199003071234', 'DEMOI001', 5, 2, 3, 0, '王*', '王芳', '110101********3456',
   '110101199505053456', '31', '女', '皮疹一周，瘙痒', 50, 0, 15,
   TIMESTAMP(CURDATE(), '10:20:00'), NOW(), NOW()),
  ('DEMO-VO-04', 'DEMO-ORD-04', '110101199003071234', 'DEMOI001', 1, 1, 1, 1, '匿名用户', '匿名用户',
   '110101********4567', '110101197812124567', '46', '男', 'NULL', 10, 0, 15,
   TIMESTAMP(CURDATE(), '07:45:00'), NOW(), NOW());
