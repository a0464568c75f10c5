/*
 * Holds the SQL for the stored shortcuts of the signed-in user: find by name, insert, update and
 * delete. Finding and deleting are limited to the user and institution in RunConfig, while
 * inserting and updating take both from the entity, which the caller must fill. The callers treat
 * a negative result as failure. To save a shortcut, its id is looked up first; an id found leads
 * to an update, an empty one to an insert.
 */
#include "utb_sys_shortcutDao.h"

#include "commfun.h"
#include "uIDataVisit.h"
#include "uILogger.h"
#include "uRunConfigEntity.h"

#include <exception>

namespace {

// Number fields arrive as text. " 3 " is bound as 3, while empty or non-numeric text is bound as
// NULL rather than as 0.
QVariant IntOrNull(const QString& s)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? QVariant(v) : QVariant();
}

// An unset time is stored as NULL instead of as a text that is no date.
QVariant TimeText(const QDateTime& t)
{
    return t.isValid() ? QVariant(DateTimeToStr(t)) : QVariant();
}

} // namespace

int Ttb_sys_shortcutDao::DeleteByShortcut_name(const QString& AName)
{
    return DataVisit()->ExecuteSQL(
        QStringLiteral("DELETE FROM tb_sys_shortcut WHERE user_id = ? AND institution_id = ? AND shortcut_name = ?"),
        true, true, {RunConfig.NowLoginUserID, RunConfig.InstitutionId, AName});
}

// Of several rows with this name, the one with the lowest position is taken. A failed query also
// gives an empty string, which the caller cannot tell from "no such row".
QString Ttb_sys_shortcutDao::QueryColumnByshortcut_name(const QString& AName)
{
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT shortcut_id FROM tb_sys_shortcut WHERE user_id = ? AND institution_id = ? "
                       "AND shortcut_name = ? ORDER BY shortcut_order_index LIMIT 1"),
        0, {RunConfig.NowLoginUserID, RunConfig.InstitutionId, AName});
    if (q && q->next())
        return q->value(0).toString();
    return {};
}

int Ttb_sys_shortcutDao::Add(const Ttb_sys_shortcutEntity& AEntity)
{
    try {
        return DataVisit()->ExecuteSQL(
            QStringLiteral("INSERT INTO tb_sys_shortcut (shortcut_id, shortcut_name, shortcut_order_index, menu_id, "
                           "menu_level, menu_parent_id, user_id, create_time, create_user, institution_id) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            true, true,
            {AEntity.shortcut_id, AEntity.shortcut_name, IntOrNull(AEntity.shortcut_order_index), AEntity.menu_id,
             IntOrNull(AEntity.menu_level), AEntity.menu_parent_id, AEntity.user_id, TimeText(AEntity.create_time),
             AEntity.create_user, AEntity.institution_id});
    } catch (const std::exception& e) {
        // An exception becomes -1, so the caller's check for a negative result covers it and the
        // save loop goes on with the next row.
        Logger()->Error(QStringLiteral("function Ttb_sys_shortcutDao.Add ") + QString::fromUtf8(e.what()));
        return -1;
    }
}

// AId alone selects the row; the entity's own shortcut_id is ignored, and the creation time and
// user stay as first stored.
int Ttb_sys_shortcutDao::Update(const Ttb_sys_shortcutEntity& AEntity, const QString& AId)
{
    try {
        return DataVisit()->ExecuteSQL(
            QStringLiteral("UPDATE tb_sys_shortcut SET shortcut_name = ?, shortcut_order_index = ?, menu_id = ?, "
                           "menu_level = ?, menu_parent_id = ?, user_id = ?, update_time = ?, update_user = ?, "
                           "institution_id = ? WHERE shortcut_id = ?"),
            true, true,
            {AEntity.shortcut_name, IntOrNull(AEntity.shortcut_order_index), AEntity.menu_id,
             IntOrNull(AEntity.menu_level), AEntity.menu_parent_id, AEntity.user_id, TimeText(AEntity.update_time),
             AEntity.update_user, AEntity.institution_id, AId});
    } catch (const std::exception& e) {
        Logger()->Error(QStringLiteral("function Ttb_sys_shortcutDao.Update ") + QString::fromUtf8(e.what()));
        return -1;
    }
}
