#pragma once
// The herbal library's search dialog: the Western one over herbs (type "3"),
// titled "中草药基本信息查询", silent at destruction.
#include "uChineseDrug.h"
#include "ufrmFindDrug.h"

class TChineseFindDrugForm : public TFindDrugForm {
    Q_OBJECT
public:
    explicit TChineseFindDrugForm(QWidget* parent = nullptr)
        : TFindDrugForm(TDrugCatalogueKind::Herbal(), std::make_unique<TChineseDrugController>(), parent)
    {
        setObjectName(QStringLiteral("ChineseFindDrugForm"));
    }
};
