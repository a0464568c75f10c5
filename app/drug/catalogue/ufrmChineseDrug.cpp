/*
 * Sets up the Western drug page for herbs by giving TfrmDrug the herbal kind and a factory that
 * builds the herbal view model over the page's list query; openDialog swaps in the herbal dialog.
 */
#include "ufrmChineseDrug.h"

#include "uChineseDrug.h"
#include "uChinesedrugModifyForm.h"
#include "uDrugController.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"

TfrmChineseDrug::TfrmChineseDrug(QWidget* parent)
    : TfrmDrug(TDrugCatalogueKind::Herbal(),
               [](TQuery* list) { return std::make_unique<TChineseDrugController>(list, QString(RunConfig.InstitutionCode)); },
               parent)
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
