/*
 * Reads and writes the drug rows of tb_dict_drug, deletes and inserts the pictures kept under a
 * drug's code, and copies a drug's warning limits into its stock rows. The list from
 * TTbDictDrug::Fields() drives both writes: save and update walk it, taking the SQL name from
 * columnName and most values from valueText, so that names and bound values grow in step. The drug
 * row's institution comes from RunConfig and its times from NowText, whatever the caller's record
 * holds. Statements that belong together are joined with semicolons and sent in one ExecuteSQL
 * call.
 */
#include "uIDrugDao.h"

#include "commfun.h"
#include "uILogger.h"
#include "uRunConfigEntity.h"

using namespace visitrow;

namespace {

const QString kDrugTable = QStringLiteral("tb_dict_drug");

// Column names that are reserved words are written quoted.
QString columnName(const char* name)
{
    // The match is exact, case included. A further column whose name is a reserved word has to be
    // added here, because save and update both put the returned text straight into their
    // statements.
    static const QStringList quoted = {"usage", "character", "storage"};
    const QString n = QString::fromLatin1(name);
    return quoted.contains(n) ? u'`' + n + u'`' : n;
}

// Every value is written as text: texts as they are, integers and decimals
// in their shortest decimal form.
QVariant valueText(const TTbDictDrug& d, const TField<TTbDictDrug>& f)
{
    // f.member holds one of several pointer-to-member types. std::visit gives m its real type, and
    // the conversion is chosen at compile time. A field of a type without a branch still compiles
    // and is written as an empty text, so a new field type needs a branch of its own.
    return std::visit(
        [&](auto m) -> QVariant {
            using T = std::remove_cvref_t<decltype(d.*m)>;
            if constexpr (std::is_same_v<T, QString>) return d.*m;
            else if constexpr (std::is_same_v<T, TDecimal>) return DrugNumberText(d.*m);
            else if constexpr (std::is_same_v<T, int>) return QString::number(d.*m);
            else return QString();
        },
        f.member);
}

} // namespace

QString DrugNumberText(const TDecimal& d)
{
    // The decimal point stops the loop: 10.0000 is cut to "10." and keeps the zero of the ten, and
    // the next step removes the point. 12.5000 ends as 12.5. The text must therefore carry its
    // decimal places.
    QString s = d.toString();
    while (s.endsWith(u'0')) s.chop(1);
    if (s.endsWith(u'.')) s.chop(1);
    // A small negative value shown as -0.0000 has shrunk to "-0" by now, and is written as a plain
    // zero.
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

std::unique_ptr<TTbDictDrug> TDrugDao::queryObjectByDrugid(const QString& Drugid)
{
    if (Drugid.isEmpty()) return nullptr;
    return QueryOne(QStringLiteral("SELECT * FROM tb_dict_drug WHERE drug_id = ?"), {Drugid}, TTbDictDrug::Fields());
}

bool TDrugDao::IsExitsDrugCode(const QString& DrugCode)
{
    return DataVisit()->ShowRecordCount(
               QStringLiteral("SELECT drug_id FROM tb_dict_drug WHERE drug_code = ? AND institution_id = ?"), 1,
               {DrugCode, RunConfig.InstitutionId}) > 0;
}

bool TDrugDao::remove(const QString& Drugid)
{
    if (Drugid.isEmpty()) return false;
    // The pictures are named by the drug's code, read by the server inside
    // the same statement (a replay names the same drug by its identifier).
    const QString inst = RunConfig.InstitutionId;
    // The pictures go first because their subquery needs the drug row to find the code; with the
    // row already deleted it would match nothing. The four values follow the question marks across
    // both statements.
    return DataVisit()->ExecuteSQL(
               QStringLiteral("DELETE FROM tb_drug_img WHERE institution_id = ? AND drug_code IN "
                              "(SELECT drug_code FROM tb_dict_drug WHERE drug_id = ?); "
                              "DELETE FROM tb_dict_drug WHERE drug_id = ? AND institution_id = ?"),
               true, true, {inst, Drugid, Drugid, inst}) >= 0;
}

bool TDrugDao::save(const TTbDictDrug& DrugEntity)
{
    QString sql;
    TSqlParams values;
    try {
        const QString now = NowText();
        QStringList names;
        for (const auto& f : TTbDictDrug::Fields()) {
            const QString n = QString::fromLatin1(f.name);
            // Left out of the INSERT, so a new row gets the column's default; update is what
            // writes this time.
            if (n == QLatin1String("update_time")) continue;
            names << columnName(f.name);
            if (n == QLatin1String("drug_id")) values << NewGUIDStr();
            else if (n == QLatin1String("institution_code")) values << RunConfig.InstitutionCode;
            else if (n == QLatin1String("institution_id")) values << RunConfig.InstitutionId;
            else if (n == QLatin1String("create_time")) values << now;
            else values << valueText(DrugEntity, f);
        }
        sql = QStringLiteral("INSERT INTO tb_dict_drug (%1) VALUES (%2)")
                  .arg(names.join(QStringLiteral(", ")),
                       QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
        // The pictures' time is the program's, written as a value, so that
        // the journal replays the same rows.
        for (const auto& img : DrugEntity.drugImgList) {
            // Each picture adds one statement and exactly seven values behind those of the drug,
            // so the order of appending must match the order of the statements. A null entry is
            // skipped before either is touched. The code and institution are the picture's own,
            // not copied from the drug.
            if (!img) continue;
            sql += QStringLiteral("; INSERT INTO tb_drug_img (drug_img_id, drug_code, img_url, img_path, create_time, "
                                  "create_user, institution_id) VALUES (?, ?, ?, ?, ?, ?, ?)");
            values << img->drug_img_id << img->drug_code << img->img_url << img->img_path << now << img->create_user
                   << img->institution_id;
        }
    } catch (const std::exception& ex) {
        Logger()->Error(QStringLiteral("function Ttb_dict_drugDao.Add ") + QString::fromUtf8(ex.what()));
        return false;
    }
    return DataVisit()->ExecuteSQL(sql, true, true, values) >= 0;
}

bool TDrugDao::update(const TTbDictDrug& DrugEntity)
{
    QStringList sets;
    TSqlParams values;
    for (const auto& f : TTbDictDrug::Fields()) {
        const QString n = QString::fromLatin1(f.name);
        // The identifier and the institution select the row and are never rewritten, and the
        // creation time stays as it was first stored.
        if (n == QLatin1String("drug_id") || n == QLatin1String("create_time") || n == QLatin1String("institution_id"))
            continue;
        sets << columnName(f.name) + QStringLiteral(" = ?");
        if (n == QLatin1String("institution_code")) values << RunConfig.InstitutionCode;
        else if (n == QLatin1String("update_time")) values << NowText();
        else values << valueText(DrugEntity, f);
    }
    // These two fill the question marks of the WHERE clause, so they must come after every SET
    // value.
    values << DrugEntity.drug_id << RunConfig.InstitutionId;
    return DataVisit()->ExecuteSQL(
               QStringLiteral("UPDATE tb_dict_drug SET %1 WHERE drug_id = ? AND institution_id = ?")
                   .arg(sets.join(QStringLiteral(", "))),
               true, true, values) == 1;
}

// The inner join means that a drug without a catalogue row changes no stock rows, rather than
// clearing their limits.
int TDrugDao::UpdateWarningNumAndDays(const QString& ADrugId)
{
    // The limits are read from the drug row by the server in the same
    // statement; warning days are whole days.
    return DataVisit()->ExecuteSQL(
        QStringLiteral("UPDATE tb_pss_inventory i JOIN tb_dict_drug d ON d.drug_id = i.item_id "
                       "SET i.item_warning_num = d.stock_warn, "
                       "i.item_warning_days = CAST(CAST(d.validity_warn_days AS SIGNED) AS CHAR), "
                       "i.update_time = ?, i.update_user = ? WHERE i.item_id = ? AND i.institution_id = ?"),
        true, true, {NowText(), RunConfig.NowDoctor_loginName, ADrugId, RunConfig.InstitutionId});
}

void TDrugDao::list(TQuery* AQuery, const QString& institutionCode)
{
    Q_UNUSED(institutionCode);
    // drug_id settles the order of drugs created at the same time, so repeated calls list them
    // alike.
    DataVisit()->ShowQuery(AQuery,
                           QStringLiteral("SELECT * FROM tb_dict_drug WHERE institution_id = ? AND type_code IN ('1', '2') "
                                          "ORDER BY create_time DESC, drug_id"),
                           {RunConfig.InstitutionId});
}
