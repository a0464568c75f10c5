/*
 * Builds and runs the SQL behind the printed prescription: three reads sharing one WHERE clause,
 * and one write that stores a signature picture's file name. A read checks the request, collects
 * the bound values while the clause text is built, and hands both to the visit data object. The
 * prefix is part of a table name and cannot be bound, so it must match a fixed pair. A refused or
 * failed read returns false and leaves an empty result.
 */
#include "ufrmRecipePrnData.h"

#include "uGlobalVar.h"
#include "uIDataVisit.h"
#include "uILogger.h"
#include "uRunConfigEntity.h"

#include <memory>

// SignRows selects the pictures in this same order, so a change of order here must be made in its
// SELECT too.
const char* const kRecipeSignColumns[4] = {"institution_sign_img", "done_doctor_sign_img", "check_doctor_sign_img",
                                           "doctor_sign_img"};

namespace {

bool validPrefix(const QString& p)
{
    return p == QLatin1String("temp") || p == QLatin1String("tb");
}

// The conditions shared by the three reads (header alias c) and their values.
QString where(const TRecipePrnRequest& r, TSqlParams* params)
{
    QStringList marks;
    *params << r.outpatientNo;
    // One mark per number, values appended in the order of the marks. Two prescriptions and local
    // flag "1" give "c.recipe_no IN (?,?) AND c.local_flag = ?" and four values: visit, two
    // numbers, flag.
    for (const QString& n : r.recipeNos) {
        marks << QStringLiteral("?");
        *params << n;
    }
    QString sql = QStringLiteral(" WHERE c.outpatient_no = ? AND c.recipe_no IN (%1)").arg(marks.join(QLatin1Char(',')));
    if (!r.localFlag.isEmpty()) {
        sql += QStringLiteral(" AND c.local_flag = ?");
        *params << r.localFlag;
    }
    return sql;
}

// An empty prescription list would produce "IN ()", which standard SQL does not accept, so it is
// refused before a query is built.
bool usable(const TRecipePrnRequest& r, const char* operation)
{
    if (validPrefix(r.prefix) && !r.recipeNos.isEmpty())
        return true;
    Logger()->Error(QStringLiteral("TRecipePrnData.%1 refused: table prefix or prescription list not usable")
                        .arg(QLatin1String(operation)));
    return false;
}

// Replaces *out only after the query succeeded; until then the caller's empty, named set stays.
bool openSet(const QString& name, const QString& sql, const TSqlParams& params, report::TReportDataSet* out)
{
    TQuery q;
    if (!DataVisit()->ShowQuery(&q, sql, params))
        return false;
    *out = report::TReportDataSet::fromQuery(name, q.Query());
    return true;
}

} // namespace

bool TRecipePrnData::SignRows(const TRecipePrnRequest& r, QVector<TRecipeSignRow>* rows)
{
    rows->clear();
    if (!usable(r, "SignRows"))
        return false;
    TSqlParams params;
    const QString sql = QStringLiteral("SELECT c.recipe_no, c.institution_sign_img, c.done_doctor_sign_img, "
                                       "c.check_doctor_sign_img, c.doctor_sign_img, c.institution_sign_img_file, "
                                       "c.done_doctor_sign_img_file, c.check_doctor_sign_img_file, "
                                       "c.doctor_sign_img_file FROM %1_clinic_recipe_collect c "
                                       "LEFT JOIN %1_clinic_basic_info b ON c.outpatient_no = b.outpatient_no")
                            .arg(r.prefix)
        + where(r, &params) + QStringLiteral(" ORDER BY c.recipe_no");
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(sql, 0, params);
    if (!q)
        return false;
    while (q->next()) {
        TRecipeSignRow row;
        row.recipeNo = q->value(0).toString();
        // Column 0 is the number, 1 to 4 the addresses, 5 to 8 the files: i = 2 reads column 3,
        // check_doctor_sign_img, and column 7, its file.
        for (int i = 0; i < 4; ++i) {
            row.address[i] = q->value(1 + i).toString();
            row.file[i] = q->value(5 + i).toString();
        }
        rows->append(row);
    }
    return true;
}

// Filters by visit and institution only and ignores recipeNos and localFlag, so prescriptions
// outside the request get the name too. Column 1 sets done_doctor_sign_img_file; an index outside
// 0 to 3 is refused before the array is read.
bool TRecipePrnData::WriteSignFile(const TRecipePrnRequest& r, int column, const QString& fileName)
{
    if (!validPrefix(r.prefix) || column < 0 || column > 3)
        return false;
    const QString sql = QStringLiteral("UPDATE %1_clinic_recipe_collect SET %2_file = ? "
                                       "WHERE outpatient_no = ? AND institution_id = ?")
                            .arg(r.prefix, QLatin1String(kRecipeSignColumns[column]));
    TQuery q;
    return DataVisit()->ExecQuery(&q, sql, true, {fileName, r.outpatientNo, QString(RunConfig.InstitutionId)});
}

// The header join is an inner one, so a prescription without lines gives no row here, while a
// missing patient record only leaves its columns null.
bool TRecipePrnData::Lines(const TRecipePrnRequest& r, report::TReportDataSet* out)
{
    *out = report::TReportDataSet{QStringLiteral("frxDBDataset1"), {}, {}};
    if (!usable(r, "Lines"))
        return false;
    TSqlParams params;
    const QString sql = QStringLiteral("SELECT DISTINCT d.*, c.*, b.* FROM %1_clinic_recipe_detail d "
                                       "JOIN %1_clinic_recipe_collect c ON c.recipe_no = d.recipe_no "
                                       "LEFT JOIN %1_clinic_basic_info b ON b.outpatient_no = c.outpatient_no")
                            .arg(r.prefix)
        + where(r, &params) + QStringLiteral(" ORDER BY d.recipe_no, d.create_time");
    return openSet(QStringLiteral("frxDBDataset1"), sql, params, out);
}

// Both joins are left joins: a header is still returned when the visit has no patient record or
// case history.
bool TRecipePrnData::Heads(const TRecipePrnRequest& r, report::TReportDataSet* out)
{
    *out = report::TReportDataSet{QStringLiteral("frxDBDataset2"), {}, {}};
    if (!usable(r, "Heads"))
        return false;
    TSqlParams params;
    const QString sql = QStringLiteral("SELECT DISTINCT c.*, b.*, h.* FROM %1_clinic_recipe_collect c "
                                       "LEFT JOIN %1_clinic_basic_info b ON b.outpatient_no = c.outpatient_no "
                                       "LEFT JOIN %1_clinic_case_history h ON h.outpatient_no = c.outpatient_no")
                            .arg(r.prefix)
        + where(r, &params) + QStringLiteral(" ORDER BY c.recipe_no");
    return openSet(QStringLiteral("frxDBDataset2"), sql, params, out);
}
