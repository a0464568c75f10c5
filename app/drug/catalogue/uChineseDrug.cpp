/*
 * Gives the herbal catalogue its own data access, service and controller by forwarding to the
 * general drug classes. The controller owns a herbal service, which in turn wraps a TDrugService
 * built with the Herbal kind and a herbal data access object. Record operations pass straight
 * through to the shared TDrugDao.
 */
#include "uChineseDrug.h"

std::unique_ptr<TTbDictDrug> TChineseDrugDao::queryObjectByDrugid(const QString& Drugid)
{
    return m_dao.queryObjectByDrugid(Drugid);
}

bool TChineseDrugDao::IsExitsDrugCode(const QString& DrugCode)
{
    return m_dao.IsExitsDrugCode(DrugCode);
}

bool TChineseDrugDao::remove(const QString& Drugid)
{
    return m_dao.remove(Drugid);
}

bool TChineseDrugDao::save(const TTbDictDrug& DrugEntity)
{
    return m_dao.save(DrugEntity);
}

bool TChineseDrugDao::update(const TTbDictDrug& DrugEntity)
{
    return m_dao.update(DrugEntity);
}

int TChineseDrugDao::UpdateWarningNumAndDays(const QString& ADrugId)
{
    return m_dao.UpdateWarningNumAndDays(ADrugId);
}

// Unlike its neighbours this does not go to m_dao: a temporary service carries the Herbal kind
// into the query and is gone once the call returns.
void TChineseDrugDao::list(TQuery* AQuery, const QString& institutionCode)
{
    // The service's list of the herbal kind: type "3", the page's columns.
    TDrugService(TDrugCatalogueKind::Herbal(), std::make_unique<TDrugDao>()).list(AQuery, institutionCode);
}

TChineseDrugService::TChineseDrugService()
    : m_service(TDrugCatalogueKind::Herbal(), std::make_unique<TChineseDrugDao>())
{
}

TChineseDrugController::TChineseDrugController(TQuery* AQuery, const QString& AinstitutionCode)
    : TDrugController(AQuery, AinstitutionCode, TDrugCatalogueKind::Herbal(), std::make_shared<TChineseDrugService>())
{
}

TChineseDrugController::TChineseDrugController()
    : TChineseDrugController(nullptr, QString())
{
}
