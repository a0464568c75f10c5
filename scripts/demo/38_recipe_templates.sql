-- The demonstration clinic's general Western prescription template (选择模板
-- of the prescription editor, 西药处方模板维护): 阿莫西林胶囊 and 维生素C片 of
-- the demonstration shelf (36_drugs.sql), written by the demonstration
-- doctor. The content is the Base64 of the template's JSON text, as the
-- editor stores it. Loading it again adds nothing.
INSERT IGNORE INTO tb_template_info (template_id, template_name, py_code, wb_code, template_type, template_property,
  user_id, template_content, create_time, create_user, update_time, update_user, institution_id) VALUES
  ('DEMO-TPL-W01', '常用感冒方', 'CYGMF', '', '2', '1', 'DEMO0001',
   'W3siRmRydWdfY29kZSI6IlhZMDAwMSIsIkZkcnVnX25hbWUiOiLpmL/ojqvopb/mnpfog7blm4oiLCJGZGlzcGVuc2luZ191bml0Ijoi57KSIiwiRmRydWdfc2l6ZSI6IjAuMjVnKjI057KSL+ebkiIsIkZkb3NhZ2VfZm9ybSI6IuiDtuWbiuWJgiIsIkZkcnVnX2NvdW50IjoxOCwiRmRydWdfdXNhZ2UiOiLlj6PmnI0iLCJGZHJ1Z19pbl90aW1lIjoi5q+P5pel5LiJ5qyhIiwiRmRydWdfdXNlX2RheSI6MywiRm1lYXN1cmVfdW5pdCI6ImciLCJGdW5pdF9tZWFzdXJlIjowLjUsIkZkcnVnX3JlcGVydG9yeV9pZCI6IkRFTU8tRFJVRy0wMSIsIkZjb3N0X25hbWUiOiLopb/oja/otLkiLCJGZHJ1Z190eXBlIjoi6KW/6I2vIn0seyJGZHJ1Z19jb2RlIjoiWFkwMDA0IiwiRmRydWdfbmFtZSI6Iue7tOeUn+e0oEPniYciLCJGZGlzcGVuc2luZ191bml0Ijoi55O2IiwiRmRydWdfc2l6ZSI6IjAuMWcqMTAw54mHL+eTtiIsIkZkb3NhZ2VfZm9ybSI6IueJh+WJgiIsIkZkcnVnX2NvdW50IjoxLCJGZHJ1Z191c2FnZSI6IuWPo+acjSIsIkZkcnVnX2luX3RpbWUiOiLmr4/ml6XkuInmrKEiLCJGZHJ1Z191c2VfZGF5Ijo3LCJGbWVhc3VyZV91bml0IjoiZyIsIkZ1bml0X21lYXN1cmUiOjAuMSwiRmRydWdfcmVwZXJ0b3J5X2lkIjoiREVNTy1EUlVHLTA1IiwiRmNvc3RfbmFtZSI6Iuilv+iNr+i0uSIsIkZkcnVnX3R5cGUiOiLopb/oja8ifV0=',
   '2026-01-01 08:00:00', 'demo', '2026-01-01 08:00:00', 'demo', 'DEMOI001');
