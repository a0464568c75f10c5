-- The demonstration clinic's general Western prescription template (选择模板
-- of the prescription editor, 西药处方模板维护): 阿莫西林胶囊 and 布洛芬缓释胶囊
-- of the demonstration shelf (36_drugs.sql), written by the demonstration
-- doctor. The content is the Base64 of the template's JSON text, as the
-- editor stores it. Loading it again adds nothing.
INSERT IGNORE INTO tb_template_info (template_id, template_name, py_code, wb_code, template_type, template_property,
  user_id, template_content, create_time, create_user, update_time, update_user, institution_id) VALUES
  ('DEMO-TPL-W01', '常用感冒方', 'CYGMF', '', '2', '1', 'DEMO0001',
   'W3siRmRydWdfY29kZSI6IlhZMDAwMSIsIkZkcnVnX25hbWUiOiLpmL/ojqvopb/mnpfog7blm4oiLCJGZGlzcGVuc2luZ191bml0Ijoi57KSIiwiRmRydWdfc2l6ZSI6IjAuMjVnKjI057KSL+ebkiIsIkZkb3NhZ2VfZm9ybSI6IuiDtuWbiuWJgiIsIkZkcnVnX2NvdW50IjoxOCwiRmRydWdfdXNhZ2UiOiLlj6PmnI0iLCJGZHJ1Z19pbl90aW1lIjoi5q+P5pel5LiJ5qyhIiwiRmRydWdfdXNlX2RheSI6MywiRm1lYXN1cmVfdW5pdCI6ImciLCJGdW5pdF9tZWFzdXJlIjowLjUsIkZkcnVnX3JlcGVydG9yeV9pZCI6IkRFTU8tRFJVRy0wMSIsIkZjb3N0X25hbWUiOiLopb/oja/otLkiLCJGZHJ1Z190eXBlIjoi6KW/6I2vIn0seyJGZHJ1Z19jb2RlIjoiWFkwMDAyIiwiRmRydWdfbmFtZSI6IuW4g+a0m+iKrOe8k+mHiuiDtuWbiiIsIkZkaXNwZW5zaW5nX3VuaXQiOiLnm5IiLCJGZHJ1Z19zaXplIjoiMC4zZyoyMOeyki/nm5IiLCJGZG9zYWdlX2Zvcm0iOiLog7blm4rliYIiLCJGZHJ1Z19jb3VudCI6MSwiRmRydWdfdXNhZ2UiOiLlj6PmnI0iLCJGZHJ1Z19pbl90aW1lIjoi5q+P5pel5Lik5qyhIiwiRmRydWdfdXNlX2RheSI6MywiRm1lYXN1cmVfdW5pdCI6ImciLCJGdW5pdF9tZWFzdXJlIjowLjMsIkZkcnVnX3JlcGVydG9yeV9pZCI6IkRFTU8tRFJVRy0wMiIsIkZjb3N0X25hbWUiOiLopb/oja/otLkiLCJGZHJ1Z190eXBlIjoi6KW/6I2vIn1d',
   '2026-01-01 08:00:00', 'demo', '2026-01-01 08:00:00', 'demo', 'DEMOI001');
