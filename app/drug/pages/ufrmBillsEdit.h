#pragma once
// What the stock-in and stock-out editors share: a modal dialog over one
// bill (a new one, AddFlag 1, or the unaudited bill NowBillsId, AddFlag 2)
// with its header, its line grid over an in-memory table, 添加 and 删除,
// and 保存, 保存并审核 and 取消.
//
// Storing runs in one transaction (TBillsEditController::StoreBill): the
// head is stored as saved ("1") and only the audit marks it audited, so a
// failed save-and-audit leaves nothing behind; the editor then stays open
// with the typed bill. A bill another workstation audited meanwhile is
// refused ("已审核单据不能修改！") and nothing changes.
#include "uBillsEditController.h"
#include "uBillsEditGrid.h"
#include "uFormBase.h"
#include "uInventoryMgrController.h"

#include <memory>

class QCalendarWidget;
class QComboBox;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

class TfrmBillsEdit : public TBorderlessDialog {
    Q_OBJECT
    Q_PROPERTY(int AddFlag READ AddFlag WRITE SetAddFlag)
    Q_PROPERTY(QString NowBillsId READ NowBillsId WRITE SetNowBillsId)
public:
    enum Kind { InBills, OutBills };
    ~TfrmBillsEdit() override;

    int AddFlag() const { return FAddFlag; }
    void SetAddFlag(int v) { FAddFlag = v; }
    QString NowBillsId() const { return FNowBillsId; }
    void SetNowBillsId(const QString& v) { FNowBillsId = v; }

    // The header.
    QLabel* lbl_title;
    QToolButton* btn_close;
    QLabel* lbl_bills_type;
    QComboBox* cbb_bills_type;
    QLabel* lbl_delivery_date;
    QDateEdit* edt_delivery_date;
    QLabel* lbl_date;
    QDateEdit* edt_date;
    QLabel* lbl_SupplierName;
    QComboBox* edt_SupplierName;
    QComboBox* edt_WareHouseName;   // not shown: "默认仓库" unless a stored bill names another
    QPlainTextEdit* mmo_remark;
    // The lines.
    TBillsMemTable* fdmtbl_detail;
    TBillsGrid* cxgrdbtblvw_detail;
    TBillsGridFooter* pnl_footer;
    QCalendarWidget* mcldr_indate;
    QPushButton* btn_add;
    QPushButton* btn_delete;
    QPushButton* btn_save;
    QPushButton* scGPButton1;       // 保存并审核
    QPushButton* btn_exit;

    std::unique_ptr<Ttb_pss_billsEntity> FBillsEntity;
    std::unique_ptr<TBillsDetailList> FBillsDetailListEntity;
    std::unique_ptr<QStringList> FDeleteDetailList;
    std::unique_ptr<TBillsEditController> FBillsEditController;
    std::unique_ptr<TInventoryMgrController> FInventoryMgrController;

    void btn_addClick();
    void btn_deleteClick();
    void btn_saveClick();
    void scGPButton1Click();
    void btn_exitClick() { CloseForm(); }

    // The checks before storing, in order; the first failing one is said
    // (caption "操作提示") with the focus on its control or cell.
    bool CheckInput();
    // Gathers head and lines and stores them with status 1 (save) or 2
    // (save and audit); ErrMsg holds the shortage of a failed stock-out
    // audit.
    TBillsStoreResult SaveBill(int status, QString& ErrMsg);

    // The sum of item_money over the lines (the footer's value).
    TDecimal MoneySum() const;

protected:
    TfrmBillsEdit(Kind kind, QWidget* parent);
    void showEvent(QShowEvent* e) override;

    // The kind's parts.
    virtual QStringList BillTypes() const = 0;
    virtual QVector<TBillsGridColumn> GridColumns() const = 0;
    virtual QStringList TableFields() const = 0;
    virtual QString NewTitle() const = 0;
    virtual QString EditTitle() const = 0;
    // Adds one line by the kind's lookup (添加).
    virtual void AddLine() = 0;
    // The checks of one line (after the header's); false after saying why.
    virtual bool CheckLine(int row) = 0;
    // The counters a new bill of that type draws, the last one numbering it.
    virtual QStringList NumberCodes(int type) const = 0;
    // The footer's columns: the name column and the sum's.
    virtual QString SumField() const = 0;
    // A stored line's values for the table.
    virtual QHash<QString, QString> LoadedLine(const Ttb_pss_bills_detailEntity& l) const;

    // Says a refusal and focuses the cell (or the control).
    bool refuse(const QString& text, int row = -1, const QString& field = {}, QWidget* control = nullptr);
    static QString numberText(const TDecimal& d);
    void updateFooter();
    // The row's item_money := item_num × item_cost (four places).
    void recomputeMoney(int row);

    Kind m_kind;
    int FAddFlag = 1;
    QString FNowBillsId;

private:
    void buildForm();
    void loadBill();
    void cellClick(const QModelIndex& index);
    void calendarButtonClick(const QModelIndex& index);
    void calendarClick(const QDate& day);
    void editValueChanged(int row, const QString& field);
    void saveAndSay(int status);
    bool m_shown = false;
};

// Writes the three shown editors' forms for the list pages: installs the
// opener of 新增 and 修改 (TfrmBillsList::SetEditorOpener).
void InstallBillsEditors();
