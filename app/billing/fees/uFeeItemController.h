#pragma once
// The queries of the partition pages and editors: the partition's list,
// the code proposed for a new item, the code's uniqueness within a cost
// type, and the item's reads and writes. The controller keeps no state but
// the partition it serves.
#include "uFeeItemPartition.h"
#include "utb_dict_medicalEntity.h"

#include <memory>

class TQuery;

// The columns every fee-item list reads: the item's columns (the price as
// exact text) and is_usable2 ("否" for 0, "是" for 1, "其他" otherwise),
// from the rows the institution sees (the platform's and its own).
QString FeeItemListSelect();

class TFeeItemPartitionController {
public:
    explicit TFeeItemPartitionController(const TFeeItemPartition& partition) : m_partition(partition) {}

    const TFeeItemPartition& Partition() const { return m_partition; }

    // The visible rows of the partition, into the page's query.
    bool LoadList(TQuery* AQuery) const;
    // The largest item_code, read as a number, of the partition's rows of
    // every institution, plus 1, padded with "0" to three characters; "001"
    // for an empty partition.
    QString GetItemCode() const;
    // Whether a visible row of the cost name has the code (trimmed both),
    // leaving out the row Aitem_id when ATag is not 0: 1 taken, 0 free, -1
    // the count failed (nothing may be saved on it).
    int ItemCodeIsExist(int ATag, const QString& ACode, const QString& ACostName, const QString& Aitem_id) const;

    static QString QueryDictCode(const QString& dict_type, const QString& dict_name);
    static std::unique_ptr<Ttb_dict_medicalEntity> QueryByitem_id(const QString& item_id);
    static int Add(const Ttb_dict_medicalEntity& AEntity);
    static int Update(const Ttb_dict_medicalEntity& AEntity, const QString& Aitem_id);
    // Deletes by item_id alone (whoever owns the row); rows deleted or -1.
    static int DeleteByitem_id(const QString& item_id);

private:
    const TFeeItemPartition& m_partition;
};

// 辅助检查维护: the items of cost type "检查费".
class TAccessoryExaminationController : public TFeeItemPartitionController {
public:
    TAccessoryExaminationController() : TFeeItemPartitionController(TFeeItemPartition::Examination()) {}
};

// 其他费用维护: the items of every other cost type.
class TOtherExpensesController : public TFeeItemPartitionController {
public:
    TOtherExpensesController() : TFeeItemPartitionController(TFeeItemPartition::OtherExpenses()) {}
};
