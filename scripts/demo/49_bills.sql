-- Bills waiting on the bill list pages, beside the audited purchase bill of the drug shelf:
-- a saved purchase-in bill (3 boxes of a new batch of 感冒灵颗粒), a saved 其他出库 bill asking for 20 boxes of
-- 布洛芬缓释胶囊 where 8 are held, and a saved stock-take with one surplus (蒙脱石散 +1) and one loss (奥美拉唑 -1).
INSERT IGNORE INTO tb_pss_bills (bills_id, bills_no, bills_type, bills_date, bills_delivery_date, bills_check_status, supplier_id, supplier_name, warehouse_id, warehouse_name, bills_money, bills_remark, create_time, create_user, institution_id) VALUES
  ('DEMO-BILL-0002', 'CGRK20250002', '1', CURDATE(), CURDATE(), '1', 'DEMO-SUPPLIER-01', '演示医药有限公司', 'aa573eef-a1fa-11e9-98be-ac1f6b7b1b22', '默认仓库', 33.6000, '演示：待审核的采购入库单', NOW(), '演示医生', 'DEMOI001'),
  ('DEMO-BILL-0003', 'QTCK20250001', '6', CURDATE(), CURDATE(), '1', 'DEMO-SUPPLIER-01', '演示医药有限公司', 'aa573eef-a1fa-11e9-98be-ac1f6b7b1b22', '默认仓库', 259.0000, '演示：库存不足的其他出库单', NOW(), '演示医生', 'DEMOI001');

INSERT IGNORE INTO tb_pss_bills_detail (bills_detail_id, bills_id, bills_no, item_orderno, item_no, item_name, item_specification, item_manufacture, item_num, item_price, item_unit, item_cost, item_money, item_batchno, item_indate, supplier_id, supplier_name, item_inventory_num, item_inventory_id, item_pack_unit, item_preparation_unit, create_time, create_user, institution_id, item_id) VALUES
  ('DEMO-BILL-LINE-21', 'DEMO-BILL-0002', 'CGRK20250002', '1', 'ZC0002', '感冒灵颗粒', '10g*9袋', '演示中药有限公司', 3, 16, '盒', 11.2000, 33.6000, 'GML-2', CURDATE() + INTERVAL 500 DAY, 'DEMO-SUPPLIER-01', '演示医药有限公司', 0, '', '盒', '袋', NOW(), '演示医生', 'DEMOI001', 'DEMO-DRUG-07'),
  ('DEMO-BILL-LINE-31', 'DEMO-BILL-0003', 'QTCK20250001', '1', 'XY0002', '布洛芬缓释胶囊', '0.3g*20粒', '演示制药有限公司', 20, 18.5, '盒', 12.9500, 259.0000, 'BLF-1', CURDATE() + INTERVAL 500 DAY, 'DEMO-SUPPLIER-01', '演示医药有限公司', 8, 'DEMO-STOCK-05', '盒', '粒', NOW(), '演示医生', 'DEMOI001', 'DEMO-DRUG-02');

INSERT IGNORE INTO tb_pss_checkbills (checkbills_id, checkbills_no, checkbills_date, checkbills_check_status, warehouse_id, warehouse_name, checkbills_remark, create_time, create_user, institution_id) VALUES
  ('DEMO-CHECK-0001', 'PD20250001', CURDATE(), '1', 'aa573eef-a1fa-11e9-98be-ac1f6b7b1b22', '默认仓库', '演示：一盈一亏的盘点单', NOW(), '演示医生', 'DEMOI001');

INSERT IGNORE INTO tb_pss_checkbills_detail (checkbills_detail_id, checkbills_id, checkbills_no, item_orderno, item_no, item_specification, item_name, item_manufacture, item_num, item_price, item_unit, item_cost, item_money, item_batchno, item_indate, item_checknum, item_variance_num, item_variance_money, item_pack_unit, item_preparation_unit, supplier_id, supplier_name, create_time, create_user, institution_id, item_id) VALUES
  ('DEMO-CHECK-LINE-1', 'DEMO-CHECK-0001', 'PD20250001', '0', 'XY0006', '3g*10袋', '蒙脱石散', '演示制药有限公司', 6, 22, '盒', 15.4000, 92.4000, 'MTS-1', CURDATE() + INTERVAL 600 DAY, 7, 1, 15.4000, '盒', '袋', 'DEMO-SUPPLIER-01', '演示医药有限公司', NOW(), '演示医生', 'DEMOI001', 'DEMO-DRUG-08'),
  ('DEMO-CHECK-LINE-2', 'DEMO-CHECK-0001', 'PD20250001', '1', 'XY0007', '20mg*14粒', '奥美拉唑肠溶胶囊', '演示制药有限公司', 5, 28, '盒', 19.6000, 98.0000, 'AMLZ-1', CURDATE() + INTERVAL 450 DAY, 4, -1, -19.6000, '盒', '粒', 'DEMO-SUPPLIER-01', '演示医药有限公司', NOW(), '演示医生', 'DEMOI001', 'DEMO-DRUG-09');
