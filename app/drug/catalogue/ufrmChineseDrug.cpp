#include "ufrmChineseDrug.h"

#include "uChinesedrugModifyForm.h"
#include "uDrugController.h"
#include "uModalHost.h"

TfrmChineseDrug::TfrmChineseDrug(QWidget* parent)
    : TfrmDrug(TDrugCatalogueKind::Herbal(), parent)
{
    setObjectName(QStringLiteral("frmChineseDrug"));
}

void TfrmChineseDrug::openDialog(int tag, const QString& drugId)
{
    TChinesedrugModifyForm dlg(FDrugController.get());
    dlg.SetTag(tag);
    dlg.drug_id = drugId;
    ExecModal(&dlg);
}
