#pragma once
// TDrugController: the view model of a drug catalogue. One belongs to the
// list page and is shared with the add and edit dialogs the page opens;
// another, made without a list, belongs to each cloud search dialog. It
// keeps the drug being edited, refreshes the page's list, guards deleting
// and editing, copies a drug picked from the cloud library into the drug
// record and fetches pages of the library into a search dialog's table.
#include "uDrugCatalogueKind.h"
#include "uDrugService.h"
#include "uJavaDrugInfo.h"
#include "uTbDictDrug.h"

#include <QString>

#include <QHash>

#include <functional>
#include <map>
#include <memory>

class QStandardItemModel;
class TQuery;

// Library records of a search by the whole part of their id, owned.
using TJavaDrugDict = std::map<qint64, std::unique_ptr<TJavaDrugInfo>>;

class TDrugController {
public:
    // The list page's view model: its list query and institution code.
    TDrugController(TQuery* AQuery, const QString& AinstitutionCode,
                    const TDrugCatalogueKind& kind = TDrugCatalogueKind::Western());
    // A search dialog's: no list.
    explicit TDrugController(const TDrugCatalogueKind& kind = TDrugCatalogueKind::Western());
    // With another service (tests).
    TDrugController(TQuery* AQuery, const QString& AinstitutionCode, const TDrugCatalogueKind& kind,
                    std::shared_ptr<IDrugService> service);
    virtual ~TDrugController();
    TDrugController(const TDrugController&) = delete;
    TDrugController& operator=(const TDrugController&) = delete;

    TTbDictDrug* DrugEntity() const { return FDrugEntity.get(); }
    QString NowSelectId() const { return FNowSelectId; }
    void SetNowSelectId(const QString& id) { FNowSelectId = id; }
    const TDrugCatalogueKind& Kind() const { return m_kind; }
    TQuery* Query() const { return FQuery; }

    // Refreshes the page's list (then OnListChanged).
    void init();
    std::function<void()> OnListChanged;
    // May the list's current row be changed or deleted (messages for a row
    // without id and for a drug that may not be edited).
    bool verify();
    // Deletes the selected drug after the question, unless it has stock.
    void Delete();
    void queryObjectByDrugid(const QString& Drugid);
    bool IsExitsDrugCode(const QString& DrugCode);
    bool Save();
    bool Update();
    // Copies a picked library record into the drug record.
    void CloneJavaDrugInfo(const TJavaDrugInfo& JavaDrugInfo);
    // Fetches one page of the library (the parameter's page, 1 for 0) and
    // appends its rows to the search table; the page's records by key, or
    // none when none came. maxPageCount gets the platform's page count.
    std::unique_ptr<TJavaDrugDict> FindPageFromJava(QStandardItemModel* AQuery, TqueryDrugParam* queryDrugParam,
                                                    int& maxPageCount);
    static void FreeDictionary(std::unique_ptr<TJavaDrugDict>& Dict);

    // The drug-type table ("1" 西药 ... "4" 制剂, else "") and the OTC table
    // ("1" 甲类, "2" 乙类, else "").
    static QString DrugTypeName(const QString& code);
    static QString OtcLevelName(const QString& code);
    // Adds the usable names of one dictionary of tb_dict_basics, in the
    // order of sort, with their codes (only the given codes when any are
    // given); a name already there keeps its code.
    static void LoadDictNames(QHash<QString, QString>& dict, const QString& dictType, const QStringList& codes = {});
    // The columns of a search table, in order.
    static const QStringList& SearchColumns();
    // An empty search table with its columns.
    static void PrepareSearchTable(QStandardItemModel* table);

private:
    const TDrugCatalogueKind& m_kind;
    std::shared_ptr<IDrugService> FDrugService;
    TQuery* FQuery = nullptr;
    QString FinstitutionCode;
    std::unique_ptr<TTbDictDrug> FDrugEntity;
    QString FNowSelectId;
};
