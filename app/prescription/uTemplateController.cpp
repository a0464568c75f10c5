/*
 * Stores templates in tb_template_info and reads back the ones a user may see. Writes go through
 * the DAO and are reduced to a bool; the name check and the list run their own SQL with bound
 * parameters. The methods are static and share no state, and the writes do not check names, so a
 * caller that wants distinct names must ask ExistTemplateName first.
 */
#include "uTemplateController.h"

#include "uIDataVisit.h"
#include "uRunConfigEntity.h"
#include "utb_template_infoDao.h"

using namespace visitrow;

bool TTemplateController::AddTemplate(const Ttb_template_infoEntity& entity)
{
    return Ttb_template_infoDao::Add(entity, true) >= 0;
}

bool TTemplateController::UpdateTemplate(const QString& template_id, const Ttb_template_infoEntity& entity)
{
    // A template deleted meanwhile matches no row: not saved.
    return Ttb_template_infoDao::Update(entity, template_id, true) > 0;
}

// A result of 0 counts as success here, unlike in UpdateTemplate, so a template that is already
// gone is no error.
bool TTemplateController::DeleteTemplate(const QString& template_id)
{
    return Ttb_template_infoDao::DeleteBytemplate_id(template_id, true) >= 0;
}

bool TTemplateController::ExistTemplateName(const QString& template_name, const QString& template_id,
                                            int template_type)
{
    const QString id = template_id.trimmed();
    const QString type = QString::number(template_type);
    if (!id.isEmpty())
        return DataVisit()->ShowRecordCount(
                   QStringLiteral("SELECT template_id FROM tb_template_info WHERE template_name = ? AND "
                                  "template_type = ? AND template_id <> ? LIMIT 1"),
                   0, {template_name, type, id}) > 0;
    return DataVisit()->ShowRecordCount(QStringLiteral("SELECT template_id FROM tb_template_info WHERE "
                                                       "template_name = ? AND template_type = ? LIMIT 1"),
                                        0, {template_name, type}) > 0;
}

bool TTemplateController::loadTemplateList(std::vector<Ttb_template_infoEntity>& list, int template_type)
{
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT * FROM tb_template_info WHERE template_type = ? AND institution_id = ? AND "
                       "((user_id = ? AND template_property = '2') OR template_property = '1') "
                       "ORDER BY create_time DESC"),
        1, {QString::number(template_type), RunConfig.InstitutionId, RunConfig.NowLoginUserID});
    if (!q) return false;
    // Declared after q, so it is destroyed first and still finds the query alive.
    TQueryCloser closer(q.get());
    // Rows gather here and move to list at the end, so a read that throws leaves list unchanged.
    std::vector<Ttb_template_infoEntity> rows;
    const auto& fields = Ttb_template_infoEntity::Fields();
    const std::vector<int> at = ColumnIndexes(*q, NamesOf(fields));
    while (q->next()) rows.push_back(std::move(*ReadRow(*q, fields, at)));
    list = std::move(rows);
    return true;
}
