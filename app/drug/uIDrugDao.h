#pragma once
// IDrugDao: the data-access object of the Western and patent-medicine drug
// catalogue (tb_dict_drug and its pictures in tb_drug_img). Callers make a
// TDrugDao where they need it and release it through this interface. Every
// change is journaled and runs in a level of its own (a savepoint inside a
// transaction the caller holds open on the work connection).
#include "uTbDictDrug.h"

#include <QString>

#include <memory>

class TQuery;

class IDrugDao {
public:
    virtual ~IDrugDao() = default;
    // The drug with that identifier, of any institution, or none (an empty
    // identifier, no row, or a query that failed). Empty or NULL numbers
    // read as 0; the pictures are not read.
    virtual std::unique_ptr<TTbDictDrug> queryObjectByDrugid(const QString& Drugid) = 0;
    // True when the signed-in institution has a drug with that code.
    virtual bool IsExitsDrugCode(const QString& DrugCode) = 0;
    // Deletes the signed-in institution's drug and the pictures of its code;
    // true unless the write failed (also when nothing matched). An empty
    // identifier gives false without a statement.
    virtual bool remove(const QString& Drugid) = 0;
    // Inserts the drug under a new identifier (the record's own drug_id is
    // neither used nor changed) with the signed-in institution and the
    // current time, and its pictures, in one transaction.
    virtual bool save(const TTbDictDrug& DrugEntity) = 0;
    // Updates the signed-in institution's row of the record's drug_id; true
    // only when exactly one row matched.
    virtual bool update(const TTbDictDrug& DrugEntity) = 0;
    // Carries the drug's stock_warn and validity_warn_days into the
    // signed-in institution's stock rows of the drug; rows changed or -1.
    virtual int UpdateWarningNumAndDays(const QString& ADrugId) = 0;
    // Fills the caller's query with the signed-in institution's Western and
    // patent drugs (type "1" and "2"), newest first. institutionCode is not
    // used: the condition is always the signed-in institution.
    virtual void list(TQuery* AQuery, const QString& institutionCode) = 0;
};

class TDrugDao final : public IDrugDao {
public:
    std::unique_ptr<TTbDictDrug> queryObjectByDrugid(const QString& Drugid) override;
    bool IsExitsDrugCode(const QString& DrugCode) override;
    bool remove(const QString& Drugid) override;
    bool save(const TTbDictDrug& DrugEntity) override;
    bool update(const TTbDictDrug& DrugEntity) override;
    int UpdateWarningNumAndDays(const QString& ADrugId) override;
    void list(TQuery* AQuery, const QString& institutionCode) override;
};

// The shortest text of a four-place value, as the drug's numbers are
// written: 12.5, 3, -1, 0.
QString DrugNumberText(const TDecimal& d);
