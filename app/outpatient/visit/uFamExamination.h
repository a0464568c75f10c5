#pragma once
// The fee page of the visit form: the doctor adds fee items of one kind from
// the fee-item catalogue (tb_dict_medical) to the visit and deletes them
// again. Each item is one charge line of the visit in temp_clinic_cost_detail
// with recipe_no "0", which the charge window charges like the prescription
// lines. After each addition (WParam 0) or deletion (WParam 1) the host
// window gets message 2030 (USER_ADD_DELETE_EXAMINATION_MSG), sent
// synchronously, so that its amounts are current when the click returns.
//
// The host sets OutpatientNo, PatientId, ShowType, ParentHWnd,
// ParentWndForm and local_flag, then calls init once.
#include "WindowMessages.h"
#include "uIDataVisit.h"

#include <QFrame>
#include <QPointer>

class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
class TfrmOutpatients;

class TFamExamination : public QFrame {
    Q_OBJECT
public:
    explicit TFamExamination(QWidget* parent = nullptr);

    QString OutpatientNo;
    QString PatientId;
    // 1 lab tests ("化验费"), 2 examinations ("检查费"), 3 the other fees.
    int ShowType = 1;
    platform::WindowHandle ParentHWnd = 0;
    QPointer<TfrmOutpatients> ParentWndForm;
    int local_flag = 1;
    // cost_detail_id of the line last clicked in the grid.
    QString NowSelectId;
    int Tag = 0;

    // The item chosen through the lookup.
    QString item_id;
    QString item_unit;
    QString item_type; // its cost_name

    QLineEdit* edt_item_code;
    QLineEdit* edt_item_name;
    QPushButton* btn_find;
    QLineEdit* edt_unit_price;
    QLineEdit* edt_overall_count;
    QLineEdit* edt_medical_describe;
    QPushButton* btn_Add;
    QPushButton* btn_Delete;
    QTableView* cxgrdbtblvw_list;
    QStandardItemModel* qry_list_view; // what the grid shows of qry_list

    // Binds the list to the display connection and loads it.
    void init();
    // The visit's lines of this kind into the grid.
    void LoadDataList();

    void btn_findClick();
    void btn_AddClick();
    void btn_DeleteClick();
    void cxgrdbtblvw_listCellClick(int row);

private:
    void clearInput();

    TQuery qry_list;
};
