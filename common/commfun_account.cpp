// Rights of the signed-in user, notice messages and the user's account fields.
#include "commfun.h"

#include "uIDataVisit.h"
#include "uILogger.h"
#include "uRunConfigEntity.h"
#include "uTableColumns.h"

#include <QDateTime>

namespace {

// Local time as text, in the shared formats behind DateTimeToStr. Rights and messages are stamped
// with it, so a change to those formats also changes what is written to the database.
QString nowText()
{
    return DateTimeToStr(QDateTime::currentDateTime());
}

} // namespace

// Fills the map that HasAuthority reads. NowLoginUserID must be set beforehand, since it selects
// the rows.
void LoadUserAuthority()
{
    // Cleared before the query, so a failed load leaves the user with no rights instead of those
    // loaded earlier.
    RunConfig.authority.clear();
    auto q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT DISTINCT authority_name FROM tb_sys_authority WHERE user_id = ?"), 0,
        {RunConfig.NowLoginUserID});
    if (!q)
        return;
    while (q->next())
        RunConfig.authority.insert(q->value(0).toString(), true);
    DataVisit()->CloseDataSet(q.get());
}

// Answers from the loaded map without touching the database; a name that was not loaded gives
// false. GrantAuthority and RevokeAuthority write only to the table, so their changes show here
// after the next LoadUserAuthority.
bool HasAuthority(const QString& AuthorityName, const QString& /*LoginName*/)
{
    return RunConfig.authority.value(AuthorityName, false);
}

// Returns true only when a row was written, so false covers a failed query as well as a right
// already in place. The lookup ignores the institution: a row held under institution A while B is
// current is moved to B by the UPDATE, and a second call then finds B and returns false.
bool GrantAuthority(const QString& AuthorityName, const QString& UserId)
{
    const QString institution = RunConfig.InstitutionId;
    auto q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT authority_id, institution_id FROM tb_sys_authority "
                       "WHERE user_id = ? AND authority_name = ? LIMIT 1"),
        0, {UserId, AuthorityName});
    if (!q)
        return false;
    // The fields are copied out here because the data set is closed before the decision is made.
    const bool found = q->next();
    const QString authorityId = found ? q->value(0).toString() : QString();
    const QString rowInstitution = found ? q->value(1).toString() : QString();
    DataVisit()->CloseDataSet(q.get());

    if (found) {
        if (institution.trimmed().isEmpty() || institution == rowInstitution)
            return false;
        return DataVisit()->ExecuteSQL(
                   QStringLiteral("UPDATE tb_sys_authority SET institution_id = ?, update_time = ? WHERE authority_id = ?"),
                   true, true, {institution, nowText(), authorityId})
            > 0;
    }
    return DataVisit()->ExecuteSQL(
               QStringLiteral("REPLACE INTO tb_sys_authority (authority_id, user_id, authority_name, create_time, "
                              "institution_id) VALUES (?, ?, ?, ?, ?)"),
               true, true, {GetRandomStr(40, false), UserId, AuthorityName, nowText(), institution})
        > 0;
}

// Removes the right together with the shortcut of the same name, so no shortcut is left for a
// right that is gone. Both deletes are limited to the current institution, and the six values bind
// in order across the two statements.
bool RevokeAuthority(const QString& AuthorityName, const QString& UserId)
{
    const QString institution = RunConfig.InstitutionId;
    return DataVisit()->ExecuteSQL(
               QStringLiteral("DELETE FROM tb_sys_authority WHERE institution_id = ? AND user_id = ? AND authority_name = ?;"
                              "DELETE FROM tb_sys_shortcut WHERE institution_id = ? AND user_id = ? AND shortcut_name = ?"),
               true, true, {institution, UserId, AuthorityName, institution, UserId, AuthorityName})
        > 0;
}

bool AddMessage(const TNewMessage& m)
{
    // Also called on worker threads (the broker receiver): the signed-in
    // texts as published.
    const TRunConfigSnapshot signedIn = RunConfig.Snapshot();
    // Eleven columns take ten bound values, because msg_state is the literal 0; keep the list in
    // step with the placeholders when adding a column.
    return DataVisit()->ExecuteSQL(
               QStringLiteral("INSERT INTO tb_messages (msg_id, msg_type, msg_title, msg_content, msg_time, msg_state, "
                              "institution_code, institution_id, msg_from, msg_order_no, msg_doctor) "
                              "VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?)"),
               true, true,
               {GetRandomStr(40, false), m.msg_type, m.msg_title, m.msg_content, nowText(), signedIn.InstitutionCode,
                signedIn.InstitutionId, m.msg_from, m.msg_order_no, signedIn.NowDoctor_loginName})
        > 0;
}

QString GetOperatorField(const QString& ColumnName)
{
    // A column name cannot be bound as a parameter and is pasted into the SQL below, so it must be
    // a known column before the statement is built.
    if (!IsTableColumn(QStringLiteral("tb_dict_operator"), ColumnName)) {
        Logger()->ErrorFmt(QStringLiteral("commfun.GetOperatorField: %s is not a column of tb_dict_operator"),
                           {ColumnName});
        return QString();
    }
    auto q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT `%1` FROM tb_dict_operator WHERE user_id = ? LIMIT 1").arg(ColumnName), 0,
        {RunConfig.NowLoginUserID});
    if (!q)
        return QString();
    QString v;
    if (q->next() && !q->value(0).isNull())
        v = q->value(0).toString().trimmed();
    DataVisit()->CloseDataSet(q.get());
    // No row, NULL and blank all read as "N". An empty result therefore means the column was
    // refused or the query failed.
    return v.isEmpty() ? QStringLiteral("N") : v;
}

bool UpdateOperatorField(const QString& ColumnName, const QString& Value)
{
    if (!IsTableColumn(QStringLiteral("tb_dict_operator"), ColumnName)) {
        Logger()->ErrorFmt(QStringLiteral("commfun.UpdateOperatorField: %s is not a column of tb_dict_operator"),
                           {ColumnName});
        return false;
    }
    // Here too the column name is pasted in after the check above, while the value and user id are
    // bound.
    return DataVisit()->ExecuteSQL(
               QStringLiteral("UPDATE tb_dict_operator SET `%1` = ? WHERE user_id = ?").arg(ColumnName), true, true,
               {Value, RunConfig.NowLoginUserID})
        > 0;
}
