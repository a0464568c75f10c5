/*
 * Saves a prescription's lines, header and charge rows as steps of one transaction that the caller
 * opens and ends, and separately checks lines against stock. The write first locks the existing
 * charge rows and stops if one is paid, then draws the numbers, then writes the lines, and finally
 * builds and writes the header and charges. Later steps rely on earlier ones: the drawn numbers go
 * into the built rows, and the lookups that choose between update and insert must see the
 * deletions already made. Writes are collected into batches, one for the lines and one for the
 * rest.
 */
#include "uRecipeWriter.h"

#include "commfun.h"
#include "uDbConnection.h"
#include "uDrugDosing.h"
#include "uIDataVisit.h"
#include "uIDrugDao.h"
#include "uILogger.h"
#include "uRunConfigEntity.h"
#include "utemp_clinic_cost_detailDao.h"
#include "utemp_clinic_recipe_collectDao.h"
#include "utemp_clinic_recipe_detailDao.h"

#include <QSet>
#include <QSqlRecord>

using namespace visitrow;

namespace {

// One marker per bound value for an IN list: 3 gives "?, ?, ?".
QString markers(qsizetype n)
{
    return QStringList(n, QStringLiteral("?")).join(QStringLiteral(", "));
}

// The values of `column` of the rows whose key is among keys, by key; false
// when the statement failed. Table and columns are the program's own.
bool columnByKey(const char* table, const char* key, const char* column, const QStringList& keys,
                 QHash<QString, QString>* out)
{
    // Cleared first, so an empty key list or a failed statement leaves no entries from an earlier
    // use.
    out->clear();
    // SQL does not accept IN (), so no keys means success with an empty map and no statement sent.
    if (keys.isEmpty()) return true;
    TSqlParams p;
    for (const QString& k : keys) p << k;
    auto q = DataVisit()->OpenQuery(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 IN (%4)")
                                        .arg(QLatin1String(key), QLatin1String(column), QLatin1String(table),
                                             markers(keys.size())),
                                    0, p);
    if (!q) return false;
    TQueryCloser closer(q.get());
    while (q->next()) out->insert(ColumnText(q->value(0)), ColumnText(q->value(1)));
    return true;
}

// Several writes sent as one journaled batch.
class TBatch {
public:
    // Statements and values are appended in step. The batch is sent as one text with one flat
    // value list, so the values must follow the order of the markers across all statements.
    void add(const QString& sql, const TSqlParams& values)
    {
        m_sql << sql;
        m_values << values;
    }
    // The builder runs before this call returns, so the lambdas passed in may capture loop
    // variables by reference.
    template <class Build>
    void add(Build build)
    {
        QString sql;
        TSqlParams values;
        build(&sql, &values);
        add(sql, values);
    }
    // Rows affected, or -1.
    int run() const
    {
        // Nothing to write counts as 0 rows, not as a failure; callers treat only a negative
        // result as an error.
        if (m_sql.isEmpty()) return 0;
        return DataVisit()->ExecuteSQL(m_sql.join(QLatin1Char(';')), false, true, m_values);
    }

private:
    QStringList m_sql;
    TSqlParams m_values;
};

} // namespace

std::unique_ptr<TDbTransaction> TRecipeWriter::BeginTransaction()
{
    QSqlDatabase db = DataVisit()->GetFnConnection();
    // The server refuses this statement inside an open transaction, so it is sent only at depth 0
    // and before the transaction object is created. A nested call keeps the isolation level of the
    // outer transaction.
    if (db.isValid() && db.isOpen() && DbTransactionDepth(db) == 0) {
        // Only the next transaction of the session; a failure leaves the
        // server's level (the locks then also cover gaps).
        int affected = 0;
        QSqlError err;
        if (!DbExec(db, QStringLiteral("SET TRANSACTION ISOLATION LEVEL READ COMMITTED"), {}, nullptr, &affected, &err,
                    false))
            Logger()->Error(QStringLiteral("TRecipeWriter.BeginTransaction ") + err.text());
    }
    return std::make_unique<TDbTransaction>();
}

TRecipeWriter::TResult TRecipeWriter::Write(TRequest& req)
{
    TResult r;
    // Works on r by reference and returns a copy, so a failed result still carries the numbers
    // drawn up to that point.
    const auto fail = [&r](const QString& why) {
        r.outcome = TOutcome::Failed;
        r.reason = why;
        Logger()->Error(QStringLiteral("TRecipeWriter.Write ") + why);
        return r;
    };
    // The working table is required only when lines are to be written; a charges-only request may
    // leave it null.
    if (!req.editor || (!req.chargesOnly && !req.editor->fdmtbl_detail))
        return fail(QStringLiteral("no prescription given"));
    TClinicRecipeEditorData& ed = *req.editor;
    const QString inst = RunConfig.InstitutionId;

    // 1. The stored prescription's charge rows, locked; a paid one refuses.
    if (!req.isNew) {
        // FOR UPDATE holds these rows until the transaction ends, so none can become paid between
        // this check and the writes below. The ordering makes concurrent saves take the row locks
        // in the same sequence.
        auto q = DataVisit()->OpenQuery(
            QStringLiteral("SELECT cost_detail_id, is_payment FROM temp_clinic_cost_detail "
                           "WHERE institution_id = ? AND recipe_no = ? ORDER BY cost_detail_id FOR UPDATE"),
            0, {inst, ed.RecipeNo});
        if (!q) return fail(QStringLiteral("the charge rows cannot be locked"));
        TQueryCloser closer(q.get());
        // A paid row returns before any counter is touched, so a refused save uses up no number.
        while (q->next())
            if (ColumnText(q->value(1)).trimmed() == QLatin1String("1")) {
                r.outcome = TOutcome::Paid;
                r.reason = QStringLiteral("charge row %1 of %2 is paid").arg(ColumnText(q->value(0)), ed.RecipeNo);
                Logger()->Info(QStringLiteral("TRecipeWriter.Write ") + r.reason);
                return r;
            }
    }

    // 2. The numbers, in the fixed order.
    if (req.isNew) {
        const QString no = GetSerialNo(QStringLiteral("CF"));
        if (no.isEmpty()) return fail(QStringLiteral("no CF number"));
        ed.RecipeNo = no;
    }
    r.recipe_no = ed.RecipeNo;
    r.receipt_no = GetSerialNo(QStringLiteral("SFD"));
    if (r.receipt_no.isEmpty()) return fail(QStringLiteral("no SFD number"));
    r.invoice_no = GetSerialNo(QStringLiteral("FP"));
    if (r.invoice_no.isEmpty()) return fail(QStringLiteral("no FP number"));
    r.clinic_no = GetSerialNo(QStringLiteral("Zq"));
    if (r.clinic_no.isEmpty()) return fail(QStringLiteral("no Zq number"));

    if (!req.chargesOnly) {
        TMemTable& table = *ed.fdmtbl_detail;

        // 3. Lines that left the prescription, with their drug's charge rows. An
        // id that was never stored has nothing to delete.
        QStringList deleteIds;
        // Blank and repeated ids are dropped: "A", "", "A" leaves just "A", so each line is
        // deleted once.
        for (const QString& id : req.deleteIds)
            if (!id.trimmed().isEmpty() && !deleteIds.contains(id)) deleteIds << id;
        QHash<QString, QString> drugOf;
        // The drug codes must be read before the deletions, because a deleted line can no longer
        // say which charge rows belong to it.
        if (!columnByKey("temp_clinic_recipe_detail", "recipe_detail_id", "drug_code", deleteIds, &drugOf))
            return fail(QStringLiteral("the deleted lines cannot be read"));
        for (const QString& id : deleteIds) {
            if (!drugOf.contains(id)) continue;
            if (Ttemp_clinic_recipe_detailDao::DeleteByrecipe_detail_id(id, false) < 0)
                return fail(QStringLiteral("line %1 cannot be deleted").arg(id));
            // Charge rows are matched by prescription, patient and drug, not by line. If another
            // line of the same drug stays, its charge row goes too; the lookup in step 5 then no
            // longer finds it and it is inserted again.
            if (!TClinicRecipeController::DeleteByCostDetailID(ed.RecipeNo, ed.PatientId, false, drugOf.value(id)))
                return fail(QStringLiteral("the charge rows of line %1 cannot be deleted").arg(id));
        }

        // 4. The lines under the stored number: changed where stored, else added.
        const int recipeNoColumn = table.FieldIndex(QStringLiteral("recipe_no"));
        // The table is stamped before the line list is built from it. Without a recipe_no column
        // this does nothing, and the number is set on the built lines below.
        for (int row = 0; row < table.RecordCount(); ++row)
            if (recipeNoColumn >= 0) table.SetValue(row, QStringLiteral("recipe_no"), ed.RecipeNo);
        std::unique_ptr<TRecipeDetailList> lines = TClinicRecipeController::GetRecipeList(table);
        if (!lines) return fail(QStringLiteral("the prescription has no line"));
        QStringList lineIds;
        for (const auto& l : *lines) {
            l->recipe_no = ed.RecipeNo;
            lineIds << l->recipe_detail_id;
        }
        QHash<QString, QString> storedLine;
        if (!columnByKey("temp_clinic_recipe_detail", "recipe_detail_id", "recipe_no", lineIds, &storedLine))
            return fail(QStringLiteral("the stored lines cannot be read"));
        TBatch lineWrites;
        for (const auto& l : *lines) {
            // A line counts as stored when its id was found with a non-blank recipe_no; a new id
            // is missing from the map, yields an empty string and is inserted.
            if (!storedLine.value(l->recipe_detail_id).trimmed().isEmpty())
                lineWrites.add([&](QString* s, TSqlParams* v) {
                    Ttemp_clinic_recipe_detailDao::UpdateStatement(*l, l->recipe_detail_id, s, v);
                });
            else
                lineWrites.add([&](QString* s, TSqlParams* v) { Ttemp_clinic_recipe_detailDao::AddStatement(*l, s, v); });
        }
        // The lines are sent now rather than with the header, so that the builders in step 5 can
        // read them back from the database.
        if (lineWrites.run() < 0) return fail(QStringLiteral("the lines cannot be written"));
    }

    // 5. Header and charge rows, built from the lines as now stored.
    std::unique_ptr<Ttemp_clinic_recipe_collectEntity> header;
    if (!req.chargesOnly) {
        // A caller's own builder takes precedence over the default; in either case a null result
        // fails the save. The charge builder below follows the same rule.
        header = req.header ? req.header(ed) : TClinicRecipeController::GetRecipeCollect(ed);
        if (!header) return fail(QStringLiteral("no header"));
    }
    std::unique_ptr<TCostDetailList> charges =
        req.charges ? req.charges(ed, r.receipt_no, r.clinic_no, r.invoice_no)
                    : TClinicRecipeController::GetCostDetail(ed, r.receipt_no, r.clinic_no, r.invoice_no);
    if (!charges) return fail(QStringLiteral("no charge rows"));
    TBatch rest;
    if (header) {
        // The header's stored outpatient_no serves as the existence test: non-blank means update,
        // otherwise insert.
        if (!Ttemp_clinic_recipe_collectDao::QueryColumnByrecipe_collect_id(header->recipe_collect_id,
                                                                            QStringLiteral("outpatient_no"))
                 .trimmed()
                 .isEmpty())
            rest.add([&](QString* s, TSqlParams* v) {
                Ttemp_clinic_recipe_collectDao::UpdateStatement(*header, header->recipe_collect_id, s, v);
            });
        else
            rest.add([&](QString* s, TSqlParams* v) { Ttemp_clinic_recipe_collectDao::AddStatement(*header, s, v); });
    }
    QHash<QString, QString> storedCharge;
    if (req.replaceCharges) {
        // The delete is queued ahead of the inserts in the same batch, otherwise it would remove
        // the new rows. storedCharge stays empty on this path, so each charge row below is
        // inserted.
        rest.add(QStringLiteral("DELETE FROM temp_clinic_cost_detail WHERE recipe_no = ? AND institution_id = ?"),
                 {ed.RecipeNo, inst});
    } else {
        QStringList chargeIds;
        for (const auto& c : *charges) chargeIds << c->cost_detail_id;
        if (!columnByKey("temp_clinic_cost_detail", "cost_detail_id", "receipt_no", chargeIds, &storedCharge))
            return fail(QStringLiteral("the stored charge rows cannot be read"));
    }
    for (const auto& c : *charges) {
        // The caller's own insert applies only to rows not yet stored; a stored charge row is
        // updated through the standard statement.
        if (!storedCharge.value(c->cost_detail_id).trimmed().isEmpty())
            rest.add([&](QString* s, TSqlParams* v) {
                Ttemp_clinic_cost_detailDao::UpdateStatement(*c, c->cost_detail_id, s, v);
            });
        else if (req.addCharge)
            rest.add([&](QString* s, TSqlParams* v) { req.addCharge(*c, s, v); });
        else
            rest.add([&](QString* s, TSqlParams* v) { Ttemp_clinic_cost_detailDao::AddStatement(*c, s, v); });
    }
    if (rest.run() < 0) return fail(QStringLiteral("the header or the charge rows cannot be written"));
    r.outcome = TOutcome::Saved;
    return r;
}

QString TRecipeWriter::FirstShortDrug(const TMemTable& lines)
{
    for (int row = 0; row < lines.RecordCount(); ++row) {
        const QString drugId = ColumnText(lines.Value(row, QStringLiteral("drug_repertory_id")));
        const auto covered = [&](const QString& error) {
            Logger()->Error(QStringLiteral("检查库存时发生错误=") + error + QStringLiteral(",drug_repertory_id=") + drugId);
        };
        TDrugDao dao;
        std::unique_ptr<TTbDictDrug> drug = static_cast<IDrugDao&>(dao).queryObjectByDrugid(drugId);
        if (!drug) {
            covered(QStringLiteral("the drug cannot be read"));
            continue;
        }
        std::unique_ptr<TQuery> q = QueryDrugRow(drugId, 1);
        if (!q) {
            covered(QStringLiteral("the stock cannot be read"));
            continue;
        }
        // With no stock row an empty record is passed, so the drug's stock text is still rebuilt
        // before the check.
        if (q->next()) BuildStockText(*drug, q->record());
        else BuildStockText(*drug, QSqlRecord());
        // Closed here, before the next line opens its own stock query.
        DataVisit()->CloseDataSet(q.get());
        const QString count = DrugNumberText(ColumnMoney(lines.Value(row, QStringLiteral("drug_count"))));
        const QString unit = ColumnText(lines.Value(row, QStringLiteral("dispensing_unit")));
        // The search ends at the first line not covered, so later short drugs are not reported; an
        // empty result means no shortage was found.
        if (!CheckStock(count, unit, drug.get(), 1)) return drug->drug_name;
    }
    return {};
}
