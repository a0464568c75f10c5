/*
 * Passes drug records to the data access object, fills the page's list query and fetches pages of
 * the platform's library. The catalogue kind decides which types the list holds and how long the
 * library request may take. The library search turns the JSON reply into a TJavaDrugPage; a null
 * page stands for a failed request or a refused reply, while a page with no records is still a
 * valid answer.
 */
#include "uDrugService.h"

#include "commfun.h"
#include "uIDataVisit.h"
#include "uIDrugDao.h"
#include "uRunConfigEntity.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

TDrugService::TDrugService(const TDrugCatalogueKind& kind)
    : TDrugService(kind, std::make_unique<TDrugDao>())
{
}

TDrugService::TDrugService(const TDrugCatalogueKind& kind, std::unique_ptr<IDrugDao> dao)
    : m_kind(kind)
    , m_dao(std::move(dao))
{
}

TDrugService::~TDrugService() = default;

std::unique_ptr<TTbDictDrug> TDrugService::queryObjectByDrugid(const QString& Drugid)
{
    return m_dao->queryObjectByDrugid(Drugid);
}

bool TDrugService::IsExitsDrugCode(const QString& DrugCode)
{
    return m_dao->IsExitsDrugCode(DrugCode);
}

bool TDrugService::remove(const QString& Drugid)
{
    return m_dao->remove(Drugid);
}

bool TDrugService::save(const TTbDictDrug& DrugEntity)
{
    return m_dao->save(DrugEntity);
}

// True needs both steps. False can also mean that the record was written and only the second call
// answered -1.
bool TDrugService::update(const TTbDictDrug& DrugEntity)
{
    if (!m_dao->update(DrugEntity))
        return false;
    return m_dao->UpdateWarningNumAndDays(DrugEntity.drug_id) != -1;
}

// The names go straight into the SELECT of list(). TDrugController::verify reads drug_id and
// is_edit from the result by name, so these two must stay.
const QStringList& TDrugService::ListColumns()
{
    static const QStringList c{QStringLiteral("drug_id"),          QStringLiteral("drug_code"),
                               QStringLiteral("drug_name"),        QStringLiteral("specification"),
                               QStringLiteral("drug_manufacture"), QStringLiteral("type_name"),
                               QStringLiteral("create_time"),      QStringLiteral("update_time"),
                               QStringLiteral("is_edit")};
    return c;
}

void TDrugService::list(TQuery* AQuery, const QString& institutionCode)
{
    Q_UNUSED(institutionCode); // the condition is always the signed-in institution
    if (!AQuery)
        return;
    // The values are bound by position: the institution first, then the types in the order of
    // their marks. With types "1" and "2" the condition reads IN (?, ?) and three values are
    // passed.
    TSqlParams params{QString(RunConfig.InstitutionId)};
    QStringList marks;
    for (const QString& t : m_kind.listTypes) {
        marks << QStringLiteral("?");
        params << t;
    }
    // Drugs created at the same time are ordered by drug_id, which keeps their order the same from
    // one refresh to the next.
    DataVisit()->ShowQuery(AQuery,
                           QStringLiteral("SELECT %1 FROM tb_dict_drug WHERE institution_id = ? AND type_code IN (%2) "
                                          "ORDER BY create_time DESC, drug_id")
                               .arg(ListColumns().join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                           params);
}

std::unique_ptr<TJavaDrugPage> TDrugService::queryDrugList(TqueryDrugParam* queryDrugParam)
{
    if (!queryDrugParam)
        return nullptr;
    // Set before the parameter is turned into JSON, so the request carries 0 whatever the caller
    // had put there.
    queryDrugParam->isUsable = 0;
    const QString body = queryDrugParam->ToJsonString();
    const QString reply = PostJson(QString(RunConfig.Platform_server) + QStringLiteral("/sys/drug/list"),
                                   RunConfig.Token.get(), body, m_kind.requestTimeout);
    if (reply.isEmpty())
        return nullptr;
    // Text that is not a JSON object gives an empty object here rather than an error, so the
    // checks of code and data below also have to cover a garbled reply.
    const QJsonObject root = QJsonDocument::fromJson(reply.toUtf8()).object();
    if (GetJsonValue(root, QStringLiteral("code")).compare(QLatin1String("0"), Qt::CaseInsensitive) != 0)
        return nullptr;
    if (GetJsonValue(root, QStringLiteral("data")).isEmpty())
        return nullptr;
    auto page = std::make_unique<TJavaDrugPage>();
    page->code = GetJsonValue(root, QStringLiteral("code")).toInt();
    page->msg = GetJsonValue(root, QStringLiteral("message"));
    page->okField = true;
    const QJsonObject data = root.value(QStringLiteral("data")).toObject();
    page->data.totalPage = GetJsonValue(data, QStringLiteral("totalPage")).toInt();
    page->data.totalCount = GetJsonValue(data, QStringLiteral("totalCount")).toInt();
    page->data.currPage = GetJsonValue(data, QStringLiteral("currPage")).toInt();
    page->data.pageSize = GetJsonValue(data, QStringLiteral("pageSize")).toInt();
    // A list that is absent or not an array reads as empty, so the page comes back without
    // records, which FindPageFromJava treats like no reply. The page shares ownership of its
    // records.
    for (const QJsonValue& v : data.value(QStringLiteral("list")).toArray())
        page->data.list.append(std::shared_ptr<TJavaDrugInfo>(TJavaDrugInfo::FromJson(v.toObject())));
    return page;
}
