#pragma once
// The shortcut choice of the configuration dialog: one candidate row per
// navigation row the user may see now, chosen ones with their position.
#include <QList>
#include <QString>

class QListWidget;

struct TShortcutConfigRow {
    QString shortcut_id;
    QString shortcut_name;
    int shortcut_order_index = 0;
    QString menu_id;
    QString menu_parent_id;
    int menu_level = 0;
    int menu_select_flag = 0; // 1 chosen
};

// The dialog's in-memory table, kept ordered by shortcut_order_index.
class TShortcutTable : public QList<TShortcutConfigRow> {
public:
    TShortcutConfigRow* FindByName(const QString& name);
    TShortcutConfigRow* FindById(const QString& id);
    void SortByOrder();
};

// Role of a chosen-list item that holds its position (the item's detail).
inline constexpr int ShortcutOrderRole = 0x0100 + 1; // Qt::UserRole + 1

class TShortcutConfigController {
public:
    // Fills the chosen list from the user's stored shortcuts and marks them
    // chosen in the table. False when the stored rows cannot be read.
    bool loadShortcut(QListWidget* AChosen, TShortcutTable& ATable);
    // Stores the table: chosen rows are updated or added, the others are
    // deleted. False when a write failed.
    bool Save(const TShortcutTable& ATable);
};
