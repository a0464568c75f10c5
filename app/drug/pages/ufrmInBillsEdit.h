#pragma once
// The stock-in bill editor (采购入库, 其他入库): drugs are added through the
// general lookup "常用药品查询" and received in their pack unit; the user
// types quantity, cost, batch and expiry (with a calendar).
#include "ufrmBillsEdit.h"

class TfrmInBillsEdit : public TfrmBillsEdit {
    Q_OBJECT
public:
    explicit TfrmInBillsEdit(QWidget* parent = nullptr) : TfrmBillsEdit(InBills, parent) {}

    // 添加: one line of the drug picked in the lookup (none when nothing
    // was picked or the drug is no longer usable).
    void AddDrugLine();

protected:
    QStringList BillTypes() const override;
    QVector<TBillsGridColumn> GridColumns() const override;
    QStringList TableFields() const override;
    QString NewTitle() const override { return QStringLiteral("新增入库单"); }
    QString EditTitle() const override { return QStringLiteral("修改入库单"); }
    void AddLine() override { AddDrugLine(); }
    bool CheckLine(int row) override;
    QStringList NumberCodes(int type) const override;
    QString SumField() const override { return QStringLiteral("item_money"); }
    QHash<QString, QString> LoadedLine(const Ttb_pss_bills_detailEntity& l) const override;
};
