/*
 * Moves the shortcut choice between the database and the dialog's in-memory table. Loading reads
 * the stored rows of the signed-in user and institution, fills the chosen list and marks the table
 * rows with the same name; saving walks the table and writes, updates or deletes one stored row
 * per entry. Names link the stored rows to the table, so the table must hold its candidates before
 * loading starts.
 */
#include "uShortcutConfigController.h"

#include "commfun.h"
#include "uIDataVisit.h"
#include "uILogger.h"
#include "uRunConfigEntity.h"
#include "utb_sys_shortcutDao.h"

#include <QListWidget>

#include <algorithm>
#include <exception>

// Returns the first match, or nullptr. The pointer goes into the list's own storage, so it must
// not be kept across an append or a sort.
TShortcutConfigRow* TShortcutTable::FindByName(const QString& name)
{
    for (auto& r : *this)
        if (r.shortcut_name == name)
            return &r;
    return nullptr;
}

TShortcutConfigRow* TShortcutTable::FindById(const QString& id)
{
    for (auto& r : *this)
        if (r.shortcut_id == id)
            return &r;
    return nullptr;
}

// The stable sort leaves rows with equal positions in their former order; unchosen rows, which
// have position 0, therefore stay in navigation order ahead of the chosen ones.
void TShortcutTable::SortByOrder()
{
    std::stable_sort(begin(), end(), [](const TShortcutConfigRow& a, const TShortcutConfigRow& b) {
        return a.shortcut_order_index < b.shortcut_order_index;
    });
}

bool TShortcutConfigController::loadShortcut(QListWidget* AChosen, TShortcutTable& ATable)
{
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT shortcut_name, shortcut_order_index FROM tb_sys_shortcut "
                       "WHERE institution_id = ? AND user_id = ? ORDER BY shortcut_order_index"),
        0, {RunConfig.InstitutionId, RunConfig.NowLoginUserID});
    if (!q)
        return false;
    // With no stored rows the list is left untouched and the result is still true; only a failed
    // query gives false.
    if (q->RecordCount() > 0) {
        AChosen->clear();
        while (q->next()) {
            const QString name = q->value(0).toString();
            int order = q->value(1).toString().trimmed().toInt();
            int largest = 0;
            bool taken = false;
            for (int i = 0; i < AChosen->count(); ++i) {
                const int o = AChosen->item(i)->data(ShortcutOrderRole).toInt();
                largest = std::max(largest, o);
                taken = taken || o == order;
            }
            // Positions must be unique for moving and removing to work. Stored positions 1, 1, 2
            // load as 1, 2, 3: the second row finds 1 taken and gets 1 + 1, then the third finds 2
            // taken and gets 2 + 1.
            if (taken)
                order = largest + 1;
            auto* item = new QListWidgetItem(name, AChosen);
            item->setData(ShortcutOrderRole, order);
            if (TShortcutConfigRow* r = ATable.FindByName(name)) {
                r->menu_select_flag = 1;
                r->shortcut_order_index = order;
            }
        }
    }
    return true;
}

// Works on a sorted copy, so the caller's table keeps its order. An exception is logged and turned
// into false.
bool TShortcutConfigController::Save(const TShortcutTable& ATable)
{
    try {
        TShortcutTable rows = ATable;
        rows.SortByOrder();
        bool ok = true;
        for (const TShortcutConfigRow& r : rows) {
            if (r.menu_select_flag == 1) {
                Ttb_sys_shortcutEntity e;
                e.shortcut_id = r.shortcut_id;
                e.shortcut_name = r.shortcut_name;
                e.shortcut_order_index = QString::number(r.shortcut_order_index);
                e.menu_id = r.menu_id;
                e.menu_level = QString::number(r.menu_level);
                e.menu_parent_id = r.menu_parent_id;
                e.user_id = RunConfig.NowLoginUserID;
                e.create_time = QDateTime::currentDateTime();
                e.create_user = RunConfig.NowDoctor_loginName;
                e.institution_id = RunConfig.InstitutionId;
                const QString existing = Ttb_sys_shortcutDao::QueryColumnByshortcut_name(r.shortcut_name);
                if (!existing.isEmpty()) {
                    e.update_time = QDateTime::currentDateTime();
                    e.update_user = RunConfig.NowDoctor_loginName;
                    // The write stands left of && so that it still runs after an earlier row has
                    // failed; one failure makes the final result false without stopping the loop.
                    // The stored row keeps its own id, because existing selects it and the new
                    // shortcut_id is not written.
                    ok = Ttb_sys_shortcutDao::Update(e, existing) >= 0 && ok;
                } else {
                    ok = Ttb_sys_shortcutDao::Add(e) >= 0 && ok;
                }
            } else {
                ok = Ttb_sys_shortcutDao::DeleteByShortcut_name(r.shortcut_name) >= 0 && ok;
            }
        }
        return ok;
    } catch (const std::exception& e) {
        Logger()->Error(QStringLiteral("TShortcutConfigController.Save error=") + QString::fromUtf8(e.what()));
        return false;
    }
}
