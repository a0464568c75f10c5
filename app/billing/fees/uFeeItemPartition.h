#pragma once
// The partitions of the fee-item catalogue and what sets them apart. One
// page, one editor and one controller serve every partition; what differs
// between them is this description.
#include "uSqlText.h"

#include <QList>
#include <QString>

// A column of a fee-item list: caption, column of the list, characters
// shown before "..." (0: all), hidden or shown.
struct TFeeItemColumn {
    QString caption;
    QString field;
    int cut = 0;
    bool hidden = false;
};

struct TFeeItemPartition {
    QString pageName;         // the page's object name
    // The rows of the partition: a condition on cost_name with its values
    // (fixed texts, bound).
    QString condition;
    TSqlParams conditionParams;
    // The cost type every item of the partition carries; empty: the user
    // chooses it in the editor (the other fees).
    QString fixedCostName;
    QString addTitle, editTitle;
    QList<TFeeItemColumn> columns;
    bool hasInspectionArea = false;   // the examination area edit
    QString costTypeRefusal;          // an empty cost type
    // Height of the editor's lookup panel; 0: down to 10 pixels above the
    // dialog's bottom edge.
    int lookupHeight = 0;

    // 辅助检查: cost_name "检查费", with an examination area.
    static const TFeeItemPartition& Examination();
    // 其他收费: every cost_name but the drug, lab and examination ones.
    static const TFeeItemPartition& OtherExpenses();
};
