/*
 * Builds and runs the statements that read, insert, change and remove templates, each row found by
 * its template_id. The entity's Fields() tells the shared helpers which column belongs to which
 * member. The SELECT and DELETE spell the table name out, so renaming the table means changing
 * them together with kTable.
 */
#include "utb_template_infoDao.h"

using namespace visitrow;

namespace {

const QString kTable = QStringLiteral("tb_template_info");

} // namespace

std::unique_ptr<Ttb_template_infoEntity> Ttb_template_infoDao::QueryBytemplate_id(const QString& template_id)
{
    return QueryOne(QStringLiteral("SELECT * FROM tb_template_info WHERE template_id = ?"), {template_id},
                    Ttb_template_infoEntity::Fields());
}

int Ttb_template_infoDao::DeleteBytemplate_id(const QString& template_id, bool UseTrans)
{
    return DataVisit()->ExecuteSQL(QStringLiteral("DELETE FROM tb_template_info WHERE template_id = ?"), UseTrans,
                                   true, {template_id});
}

int Ttb_template_infoDao::Add(const Ttb_template_infoEntity& e, bool UseTrans)
{
    return AddRow(kTable, e, {QStringLiteral("update_time"), QStringLiteral("update_user")},
                  QStringLiteral("function Ttb_template_infoDao.Add "), UseTrans, NoAdjust);
}

// Ten of the thirteen columns are set. update_time and update_user are among them and come from
// the entity, so the caller fills both first.
int Ttb_template_infoDao::Update(const Ttb_template_infoEntity& e, const QString& Atemplate_id, bool UseTrans)
{
    return UpdateRow(kTable, e, QStringLiteral("template_id"), Atemplate_id,
                     {QStringLiteral("template_id"), QStringLiteral("create_time"), QStringLiteral("create_user")},
                     QStringLiteral("function Ttb_template_infoDao.Update "), UseTrans, NoAdjust);
}
