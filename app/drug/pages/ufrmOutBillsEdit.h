#pragma once
// The stock-out bill editor (销售出库, 退货出库, 其他出库): each line is bound
// to one stock row picked in TfrmDictRetrievalRrugInventory (expired
// batches too: returns and write-offs); the user types the quantity.
#include "ufrmBillsEdit.h"

class TfrmOutBillsEdit : public TfrmBillsEdit {
    Q_OBJECT
public:
    explicit TfrmOutBillsEdit(QWidget* parent = nullptr) : TfrmBillsEdit(OutBills, parent) {}

    // 添加: one line of the stock row picked (none when nothing was picked
    // or the row is gone).
    void AddStockLine();

protected:
    QStringList BillTypes() const override;
    QVector<TBillsGridColumn> GridColumns() const override;
    QStringList TableFields() const override;
    QString NewTitle() const override { return QStringLiteral("新增出库单"); }
    QString EditTitle() const override { return QStringLiteral("修改出库单"); }
    void AddLine() override { AddStockLine(); }
    bool CheckLine(int row) override;
    QStringList NumberCodes(int type) const override;
    QString SumField() const override { return QStringLiteral("item_cost"); }
};
