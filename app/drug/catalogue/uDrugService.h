#pragma once
// IDrugService: the drug catalogue's service. It asks the cloud platform
// for one page of the drug library and otherwise forwards to the drug
// record's data access (IDrugDao); an update also carries the drug's
// warning limits into its stock rows.
#include "uDrugCatalogueKind.h"
#include "uJavaDrugInfo.h"
#include "uRspPage.h"
#include "uTbDictDrug.h"

#include <QString>

#include <memory>

class IDrugDao;
class TQuery;

using TJavaDrugPage = TRspPage<std::shared_ptr<TJavaDrugInfo>>;

class IDrugService {
public:
    virtual ~IDrugService() = default;
    virtual std::unique_ptr<TTbDictDrug> queryObjectByDrugid(const QString& Drugid) = 0;
    virtual bool IsExitsDrugCode(const QString& DrugCode) = 0;
    // One page of the library, or none (no parameter, no reply, a code
    // other than "0", no data). The parameter's isUsable is set to 0.
    virtual std::unique_ptr<TJavaDrugPage> queryDrugList(TqueryDrugParam* queryDrugParam) = 0;
    virtual bool remove(const QString& Drugid) = 0;
    virtual bool save(const TTbDictDrug& DrugEntity) = 0;
    // The update, then the warning limits into stock; false when either failed.
    virtual bool update(const TTbDictDrug& DrugEntity) = 0;
    // The page's list: the signed-in institution's drugs of the catalogue's
    // types, newest first, with only the columns the page shows and uses
    // (drug_id, drug_code, drug_name, specification, drug_manufacture,
    // type_name, create_time, update_time, is_edit).
    virtual void list(TQuery* AQuery, const QString& institutionCode) = 0;
};

class TDrugService final : public IDrugService {
public:
    explicit TDrugService(const TDrugCatalogueKind& kind = TDrugCatalogueKind::Western());
    // With another data access (tests).
    TDrugService(const TDrugCatalogueKind& kind, std::unique_ptr<IDrugDao> dao);
    ~TDrugService() override;

    std::unique_ptr<TTbDictDrug> queryObjectByDrugid(const QString& Drugid) override;
    bool IsExitsDrugCode(const QString& DrugCode) override;
    std::unique_ptr<TJavaDrugPage> queryDrugList(TqueryDrugParam* queryDrugParam) override;
    bool remove(const QString& Drugid) override;
    bool save(const TTbDictDrug& DrugEntity) override;
    bool update(const TTbDictDrug& DrugEntity) override;
    void list(TQuery* AQuery, const QString& institutionCode) override;

    // The columns of list, in order.
    static const QStringList& ListColumns();

private:
    const TDrugCatalogueKind& m_kind;
    std::unique_ptr<IDrugDao> m_dao;
};
