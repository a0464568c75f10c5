#pragma once
// The herbal catalogue's layers (type "3"): twins of the Western ones under
// their own names, made of the same classes given the herbal values
// (TDrugCatalogueKind::Herbal()).
#include "uDrugController.h"
#include "uDrugService.h"
#include "uIDrugDao.h"

// The drug record's data access whose list holds herbs only.
class IChineseDrugDao : public IDrugDao {};

class TChineseDrugDao final : public IChineseDrugDao {
public:
    std::unique_ptr<TTbDictDrug> queryObjectByDrugid(const QString& Drugid) override;
    bool IsExitsDrugCode(const QString& DrugCode) override;
    bool remove(const QString& Drugid) override;
    bool save(const TTbDictDrug& DrugEntity) override;
    bool update(const TTbDictDrug& DrugEntity) override;
    int UpdateWarningNumAndDays(const QString& ADrugId) override;
    // The signed-in institution's herbs, newest first.
    void list(TQuery* AQuery, const QString& institutionCode) override;

private:
    TDrugDao m_dao;
};

class IChineseDrugService : public IDrugService {};

// The service over an IChineseDrugDao; its library query sends no time-out
// of its own.
class TChineseDrugService final : public IChineseDrugService {
public:
    TChineseDrugService();
    std::unique_ptr<TTbDictDrug> queryObjectByDrugid(const QString& Drugid) override { return m_service.queryObjectByDrugid(Drugid); }
    bool IsExitsDrugCode(const QString& DrugCode) override { return m_service.IsExitsDrugCode(DrugCode); }
    std::unique_ptr<TJavaDrugPage> queryDrugList(TqueryDrugParam* p) override { return m_service.queryDrugList(p); }
    bool remove(const QString& Drugid) override { return m_service.remove(Drugid); }
    bool save(const TTbDictDrug& DrugEntity) override { return m_service.save(DrugEntity); }
    bool update(const TTbDictDrug& DrugEntity) override { return m_service.update(DrugEntity); }
    void list(TQuery* AQuery, const QString& institutionCode) override { m_service.list(AQuery, institutionCode); }

private:
    TDrugService m_service;
};

// The herbal view model: no cost name from the library, the place of origin
// and the special notes copied, library pages of type "3" without a log
// line per record.
class TChineseDrugController : public TDrugController {
public:
    TChineseDrugController(TQuery* AQuery, const QString& AinstitutionCode);
    TChineseDrugController();
};
