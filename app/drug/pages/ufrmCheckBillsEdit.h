#pragma once
// The stock-take editor (盘点单): a count sheet drawn from the stock (one row
// per drug, unit, supplier, batch and expiry with its book quantity and the
// stock's drug id, price and cost), or the stored lines of an unaudited
// stock-take. The user types the counted quantities; counted rows whose
// count differs from the book become the lines. Rows a switch hides are
// neither checked, stored nor deleted.
//
// Storing runs in one transaction (TCheckBillsEditController::StoreCheckBill):
// the head stored as saved, the audit alone marks it audited, so a failed
// save-and-audit leaves nothing and the editor stays open.
#include "uBillsEditController.h"
#include "uBillsEditGrid.h"
#include "uFormBase.h"
#include "uInventoryMgrController.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

class TfrmCheckBillsEdit : public TBorderlessDialog {
    Q_OBJECT
    Q_PROPERTY(int AddFlag READ AddFlag WRITE SetAddFlag)
    Q_PROPERTY(QString NowCheckBillsId READ NowCheckBillsId WRITE SetNowCheckBillsId)
public:
    explicit TfrmCheckBillsEdit(QWidget* parent = nullptr);
    ~TfrmCheckBillsEdit() override;

    int AddFlag() const { return FAddFlag; }
    void SetAddFlag(int v) { FAddFlag = v; }
    QString NowCheckBillsId() const { return FNowCheckBillsId; }
    void SetNowCheckBillsId(const QString& v) { FNowCheckBillsId = v; }

    QLabel* lbl_title;
    QToolButton* btn_close;
    QCheckBox* sw_NoZeroNum;    // 账面数量大于0
    QCheckBox* sw_ItemIndate;   // 有效期内的
    QCheckBox* sw_difference;   // not shown
    QPushButton* btn_inventory_find; // not shown
    QComboBox* edt_WareHouseName;    // not shown
    TBillsMemTable* fdmtbl_inventory;
    TBillsGrid* cxgrdbtblvw_inventory;
    QPlainTextEdit* mmo_remark;
    QPushButton* btn_save;
    QPushButton* scGPButton1;   // 保存并审核
    QPushButton* btn_exit;

    std::unique_ptr<Ttb_pss_checkbillsEntity> FCheckBillsEntity;
    std::unique_ptr<Ttb_pss_checkbills_detailEntity> FCheckBillsDetailEntity;
    std::unique_ptr<TCheckBillsDetailList> FCheckBillsDetailListEntity;
    std::unique_ptr<QStringList> FDeleteRecordList;
    std::unique_ptr<TCheckBillsEditController> FCheckBillsEditController;
    std::unique_ptr<TInventoryMgrController> FInventoryMgrController;

    // Loads the count sheet from the stock.
    void btn_inventory_findClick();
    void btn_saveClick();
    void scGPButton1Click();
    void btn_exitClick() { CloseForm(); }
    // Applies the two switches to the rows shown.
    void sw_NoZeroNumChangeState();

    // Refused ("未盘点或账目数量与实际数量无差异，无需保存 ！") when no shown
    // row has a difference.
    bool CheckInput();
    TBillsStoreResult SaveBill(int status);
    // Whether a row is shown under the switches.
    bool RowShown(int row) const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildForm();
    void loadRows(TQuery& q, bool counted);
    void editValueChanged(int row, const QString& field);
    void saveAndSay(int status);
    int FAddFlag = 1;
    QString FNowCheckBillsId;
    bool m_shown = false;
};
