/*
 * Holds one drug record and moves data between it, the drug service, the page's list query and a
 * search table. Editing loads the record with queryObjectByDrugid, or fills it from a library
 * record with CloneJavaDrugInfo, and then Save or Update hands that same record to the service.
 * FindPageFromJava returns the fetched records under the key it also stores in the table, so a
 * picked row leads back to its record. Deleting relies on both the query's current row and the id
 * given to SetNowSelectId.
 */
#include "uDrugController.h"

#include "uILogger.h"
#include "uIDataVisit.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"
#include "utb_pss_inventoryDao.h"

#include <QStandardItemModel>

namespace {

const QString kCaption = QStringLiteral("操作提示");

using DrugText = QString TTbDictDrug::*;
using LibText = QString TJavaDrugInfo::*;

// Library members copied as they are into the drug record.
const struct {
    // Each pair names a source and a target member through member pointers, and both must be
    // QString. A field that needs conversion or depends on the catalogue kind is set in
    // CloneJavaDrugInfo instead.
    LibText from;
    DrugText to;
} kCopied[] = {
    {&TJavaDrugInfo::adaptSymptoms, &TTbDictDrug::adapt_symptoms},
    {&TJavaDrugInfo::adverseReactions, &TTbDictDrug::adverse_reactions},
    {&TJavaDrugInfo::approvalNumber, &TTbDictDrug::approval_number},
    {&TJavaDrugInfo::brand, &TTbDictDrug::brand},
    {&TJavaDrugInfo::character, &TTbDictDrug::character},
    {&TJavaDrugInfo::childUse, &TTbDictDrug::child_use},
    {&TJavaDrugInfo::componentDescription, &TTbDictDrug::component_description},
    {&TJavaDrugInfo::contraindications, &TTbDictDrug::contraindications},
    {&TJavaDrugInfo::createTime, &TTbDictDrug::create_time},
    {&TJavaDrugInfo::defaultNum, &TTbDictDrug::frequency_name},
    {&TJavaDrugInfo::defaultUsage, &TTbDictDrug::drug_method},
    {&TJavaDrugInfo::doUp, &TTbDictDrug::do_up},
    {&TJavaDrugInfo::dose, &TTbDictDrug::unit_metering},
    {&TJavaDrugInfo::doseCode, &TTbDictDrug::form_code},
    {&TJavaDrugInfo::doseName, &TTbDictDrug::form_name},
    {&TJavaDrugInfo::doseUnit, &TTbDictDrug::metering_unit},
    {&TJavaDrugInfo::drugClass, &TTbDictDrug::drug_class},
    {&TJavaDrugInfo::drugGeneralName, &TTbDictDrug::drug_alias},
    {&TJavaDrugInfo::drugName, &TTbDictDrug::drug_name},
    {&TJavaDrugInfo::drugStandardCode, &TTbDictDrug::drug_standard_code},
    {&TJavaDrugInfo::drugType, &TTbDictDrug::type_code},
    {&TJavaDrugInfo::elderlyUser, &TTbDictDrug::elderly_user},
    {&TJavaDrugInfo::englishName, &TTbDictDrug::english_name},
    {&TJavaDrugInfo::executiveStandard, &TTbDictDrug::executive_standard},
    {&TJavaDrugInfo::indications, &TTbDictDrug::indications},
    {&TJavaDrugInfo::manufacturer, &TTbDictDrug::drug_manufacture},
    {&TJavaDrugInfo::medicalInsurance, &TTbDictDrug::medical_insurance},
    {&TJavaDrugInfo::medicalInsuranceCategory, &TTbDictDrug::medical_insurance_category},
    {&TJavaDrugInfo::medicalInsuranceCode, &TTbDictDrug::medical_insurance_code},
    {&TJavaDrugInfo::otcLevel, &TTbDictDrug::otc_level},
    {&TJavaDrugInfo::overdose, &TTbDictDrug::overdose},
    {&TJavaDrugInfo::packageUnit, &TTbDictDrug::pack_name},
    {&TJavaDrugInfo::pharmacokinetics, &TTbDictDrug::pharmacokinetics},
    {&TJavaDrugInfo::pharmacologyEffect, &TTbDictDrug::pharmacology_effect},
    {&TJavaDrugInfo::pingyinGeneralCode, &TTbDictDrug::alias_py_code},
    {&TJavaDrugInfo::pinyinCode, &TTbDictDrug::py_code},
    {&TJavaDrugInfo::precautions, &TTbDictDrug::precautions},
    {&TJavaDrugInfo::pregnantLactatingUse, &TTbDictDrug::pregnant_lactating_use},
    {&TJavaDrugInfo::preparationUnit, &TTbDictDrug::preparation_unit_name},
    {&TJavaDrugInfo::singleDoseUnit, &TTbDictDrug::dose_unit},
    {&TJavaDrugInfo::storage, &TTbDictDrug::storage},
    {&TJavaDrugInfo::unitDose, &TTbDictDrug::specification},
    {&TJavaDrugInfo::updateTime, &TTbDictDrug::update_time},
    {&TJavaDrugInfo::usage, &TTbDictDrug::usage},
    {&TJavaDrugInfo::validity, &TTbDictDrug::validity},
    {&TJavaDrugInfo::wubiCode, &TTbDictDrug::wb_code},
    {&TJavaDrugInfo::wubiGeneralCode, &TTbDictDrug::alias_wb_code},
    {&TJavaDrugInfo::zqDrugCode, &TTbDictDrug::drug_code},
};

// A library number text as a decimal; -1 when it is not a number.
TDecimal numberOrMinusOne(const QString& text)
{
    // The flag separates a real zero from unreadable text: "0" stays 0, while "abc" becomes the -1
    // marker.
    bool ok = false;
    const TDecimal d = TDecimal::fromString(text, &ok);
    return ok ? d : TDecimal::fromUnits(-1);
}

// The file extension (from the last point on) within the last six
// characters of an address; empty without one.
QString extensionOf(const QString& url)
{
    // Only six characters are searched, so a point earlier in the address is not mistaken for an
    // extension: "x/photo.jpeg" leaves "o.jpeg" and yields ".jpeg", while "site.org/picture"
    // yields nothing.
    const QString tail = url.right(6);
    const int dot = tail.lastIndexOf(u'.');
    return dot < 0 ? QString() : tail.mid(dot);
}

} // namespace

TDrugController::TDrugController(TQuery* AQuery, const QString& AinstitutionCode, const TDrugCatalogueKind& kind)
    : TDrugController(AQuery, AinstitutionCode, kind, std::make_shared<TDrugService>(kind))
{
}

TDrugController::TDrugController(const TDrugCatalogueKind& kind)
    : TDrugController(nullptr, QString(), kind)
{
}

// The kind is kept by reference and the query as a plain pointer, so both must outlive the
// controller. The record is created here, so DrugEntity() has an object to return before any drug
// is loaded.
TDrugController::TDrugController(TQuery* AQuery, const QString& AinstitutionCode, const TDrugCatalogueKind& kind,
                                 std::shared_ptr<IDrugService> service)
    : m_kind(kind)
    , FDrugService(std::move(service))
    , FQuery(AQuery)
    , FinstitutionCode(AinstitutionCode)
    , FDrugEntity(std::make_unique<TTbDictDrug>())
{
}

TDrugController::~TDrugController() = default;

QString TDrugController::DrugTypeName(const QString& code)
{
    if (code == QLatin1String("1")) return QStringLiteral("西药");
    if (code == QLatin1String("2")) return QStringLiteral("中成药");
    if (code == QLatin1String("3")) return QStringLiteral("中草药");
    if (code == QLatin1String("4")) return QStringLiteral("制剂");
    return {};
}

QString TDrugController::OtcLevelName(const QString& code)
{
    if (code == QLatin1String("1")) return QStringLiteral("甲类");
    if (code == QLatin1String("2")) return QStringLiteral("乙类");
    return {};
}

// OnListChanged fires after the query was refreshed, so a handler can read the new rows. It fires
// without a list query too, since the service then simply returns.
void TDrugController::init()
{
    FDrugService->list(FQuery, FinstitutionCode);
    if (OnListChanged)
        OnListChanged();
}

void TDrugController::LoadDictNames(QHash<QString, QString>& dict, const QString& dictType, const QStringList& codes)
{
    auto q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT dict_name, dict_code FROM tb_dict_basics WHERE dict_type = ? AND is_usable = 1 ORDER BY sort"),
        0, {dictType});
    while (q && q->next()) {
        const QString name = q->value(0).toString();
        const QString code = q->value(1).toString();
        if (!codes.isEmpty() && !codes.contains(code))
            continue;
        // Rows arrive by sort, so of two entries with the same name the one sorted first keeps its
        // code. Names already in the hash from an earlier call win over both.
        if (!dict.contains(name))
            dict.insert(name, code);
    }
}

// Returns false silently when there is no open list or no row, and with a message when the row
// itself forbids the action. It judges the query's current row, not FNowSelectId.
bool TDrugController::verify()
{
    if (!FQuery || !FQuery->Active() || FQuery->RecordCount() <= 0)
        return false;
    // A cursor that stands on no row is moved to the first one, so the call can change the list's
    // position.
    if (!FQuery->isValid())
        FQuery->first();
    if (FQuery->value(QStringLiteral("drug_id")).toString().isEmpty()) {
        ShowMsgBox(QStringLiteral("请选择要删除或修改的药品记录！"), kCaption, 1, 0);
        return false;
    }
    // toInt gives 0 for a null or unreadable value as well, so such a drug counts as not editable.
    if (FQuery->value(QStringLiteral("is_edit")).toInt() == 0) {
        ShowMsgBox(QStringLiteral("该药品不允许删除或修改！"), kCaption, 1, 0);
        return false;
    }
    return true;
}

// verify() looks at the query's row while the stock test and the removal use FNowSelectId, so the
// caller must have both pointing at the same drug before calling.
void TDrugController::Delete()
{
    if (!verify())
        return;
    if (ShowMsgBox(QStringLiteral("确定要删除该药品？"), kCaption, 2, 2) != mrYes)
        return;
    // Stock is looked up after the user has confirmed, just before the removal, and a drug found
    // there is left in place.
    if (Ttb_pss_inventoryDao::QueryinventoryByDrug_id(FNowSelectId)) {
        ShowMsgBox(QStringLiteral("该药品已入库存，不允许删除！"), kCaption, 1, 0);
        return;
    }
    if (FDrugService->remove(FNowSelectId))
        ShowMsgBox(QStringLiteral("删除成功！"), kCaption, 1, 0);
    else
        ShowMsgBox(QStringLiteral("删除失败！"), kCaption, 1, 0);
    // The list is reloaded whether or not the removal succeeded, so the page shows what the table
    // holds now.
    init();
}

void TDrugController::queryObjectByDrugid(const QString& Drugid)
{
    // When no drug is found the record keeps its former content, and the caller gets no sign of
    // it.
    if (auto d = FDrugService->queryObjectByDrugid(Drugid))
        FDrugEntity->Assign(d.get());
}

bool TDrugController::IsExitsDrugCode(const QString& DrugCode)
{
    return FDrugService->IsExitsDrugCode(DrugCode);
}

bool TDrugController::Save()
{
    return FDrugService->save(*FDrugEntity);
}

bool TDrugController::Update()
{
    return FDrugService->update(*FDrugEntity);
}

// Overwrites the members named here and in kCopied and leaves the others, drug_id among them, as
// they were. A record reused for a second pick therefore keeps whatever these steps do not touch.
void TDrugController::CloneJavaDrugInfo(const TJavaDrugInfo& JavaDrugInfo)
{
    TTbDictDrug& d = *FDrugEntity;
    for (const auto& c : kCopied)
        d.*c.to = JavaDrugInfo.*c.from;
    // The name comes from the type code, and the cost name builds on it, so this order matters:
    // type "1" gives "西药" and then "西药费".
    d.type_name = DrugTypeName(JavaDrugInfo.drugType);
    if (m_kind.costNameFromType)
        d.cost_name = d.type_name + QStringLiteral("费");
    d.otc_levelname = OtcLevelName(JavaDrugInfo.otcLevel);
    // A library value of -1 leaves the record's present is_prescription unchanged instead of
    // overwriting it.
    if (JavaDrugInfo.isPrescription != -1)
        d.is_prescription = QString::number(static_cast<qint64>(JavaDrugInfo.isPrescription));
    d.use_dose = numberOrMinusOne(JavaDrugInfo.singleDose);
    d.preparation_num = numberOrMinusOne(JavaDrugInfo.preparationNum);
    if (m_kind.copiesHerbFields) {
        d.production_place = JavaDrugInfo.productionPlace;
        d.special_remarks = JavaDrugInfo.specialRemarks;
    }

    // These values do not come from the library: each pick resets them, including any the user had
    // already changed in the record.
    d.is_usable = 1;
    d.is_edit = 1;
    d.ts_type = QStringLiteral("0");
    d.is_precious.clear();
    d.is_piece = 0;
    d.antibiotic_level = QStringLiteral("0");
    d.drug_use_day = TDecimal::fromUnits(-1);

    // Emptied first, otherwise a second pick would add its pictures to those of the first.
    d.drugImgList.clear();
    for (const auto& img : JavaDrugInfo.drugImgList) {
        auto p = std::make_unique<TTbDrugImg>();
        p->img_url = img->imgUrl;
        p->drug_img_id = img->drugImgId;
        p->drug_code = JavaDrugInfo.zqDrugCode;
        // The file is named after the picture's id and takes only the extension from the address:
        // id "77" with ".../a.png" becomes "77.png".
        p->img_path = img->drugImgId + extensionOf(img->imgUrl);
        p->institution_id = RunConfig.InstitutionId;
        p->create_user = RunConfig.NowDoctor_loginName;
        d.drugImgList.push_back(std::move(p));
    }
}

// The order is binding: FindPageFromJava builds its row values by position, so a column added or
// moved here must change there too.
const QStringList& TDrugController::SearchColumns()
{
    static const QStringList c{QStringLiteral("id"),          QStringLiteral("zqDrugCode"),
                               QStringLiteral("drugName"),    QStringLiteral("drugGeneralName"),
                               QStringLiteral("approvalNumber"), QStringLiteral("manufacturer"),
                               QStringLiteral("unitDose"),    QStringLiteral("drugType"),
                               QStringLiteral("otcLevel")};
    return c;
}

void TDrugController::PrepareSearchTable(QStandardItemModel* table)
{
    // clear() would also drop header labels, so it runs only when the column count is wrong;
    // otherwise just the rows go and the headers stay.
    if (table->columnCount() != SearchColumns().size()) {
        table->clear();
        table->setColumnCount(SearchColumns().size());
    }
    table->removeRows(0, table->rowCount());
}

// Writes the page, types, usable flag and page size into the caller's parameter before sending it.
// Without a parameter, a reply or records it returns null and leaves maxPageCount as it was.
std::unique_ptr<TJavaDrugDict> TDrugController::FindPageFromJava(QStandardItemModel* AQuery,
                                                                 TqueryDrugParam* queryDrugParam, int& maxPageCount)
{
    if (!queryDrugParam)
        return nullptr;
    int page = static_cast<int>(queryDrugParam->page);
    // Page 0, the state of a parameter with no page chosen, is sent as page 1, and the caller
    // finds the corrected number in the parameter afterwards.
    if (page == 0)
        page = 1;
    queryDrugParam->page = page;
    queryDrugParam->drugType = m_kind.libraryTypes;
    queryDrugParam->isUsable = 0;
    queryDrugParam->limit = 16;
    std::unique_ptr<TJavaDrugDict> dict;
    const auto reply = FDrugService->queryDrugList(queryDrugParam);
    if (reply && !reply->data.list.isEmpty()) {
        maxPageCount = reply->data.totalPage;
        dict = std::make_unique<TJavaDrugDict>();
        for (const auto& rec : reply->data.list) {
            const qint64 key = rec->Key();
            // The map gets its own copy of each record, because the reply and its list are
            // released when this function ends. Should a key occur twice, the later record
            // replaces the earlier one.
            if (m_kind.logsEachRecord)
                Logger()->DebugFmt(QStringLiteral("JavaDrugInfo.id=%d"), {key});
            (*dict)[key] = rec->Clone();
            if (AQuery) {
                // Only a table with the wrong columns is prepared here, which also empties it. In
                // a matching table the rows are added below those present, so a caller wanting
                // just the new page empties it first.
                if (AQuery->columnCount() != SearchColumns().size())
                    PrepareSearchTable(AQuery);
                const QStringList values{QString::number(key),     rec->zqDrugCode,    rec->drugName,
                                         rec->drugGeneralName,     rec->approvalNumber, rec->manufacturer,
                                         rec->unitDose,            DrugTypeName(rec->drugType),
                                         OtcLevelName(rec->otcLevel)};
                QList<QStandardItem*> row;
                // The items are handed over to the table by appendRow, which then deletes them.
                // Texts are cut to 255 characters for display only; the record in the map stays
                // whole.
                for (const QString& v : values)
                    row << new QStandardItem(v.left(255));
                // The key is kept as a number beside its text, so the picked row can be looked up
                // in the returned map without parsing.
                row[0]->setData(key, Qt::UserRole);
                AQuery->appendRow(row);
            }
        }
    }
    return dict;
}

// Takes the pointer by reference, so the caller's own variable is null afterwards and a second
// call does nothing.
void TDrugController::FreeDictionary(std::unique_ptr<TJavaDrugDict>& Dict)
{
    if (Dict)
        Dict->clear();
    Dict.reset();
}
