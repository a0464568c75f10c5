#pragma once
// The home-page shortcuts of the signed-in user (table tb_sys_shortcut). Every
// change runs in a transaction with its change-journal row.
#include <QDateTime>
#include <QString>

class Ttb_sys_shortcutEntity {
public:
    QString shortcut_id;
    QString shortcut_name;        // the menu caption
    QString shortcut_order_index; // 1-based position
    QString menu_id;
    QString menu_level;
    QString menu_parent_id;
    QString user_id;
    QDateTime create_time;
    QString create_user;
    QDateTime update_time;
    QString update_user;
    QString institution_id;

    void Assign(const Ttb_sys_shortcutEntity& Source) { *this = Source; }
};

class Ttb_sys_shortcutDao {
public:
    // Deletes the signed-in user's rows of that name in the signed-in
    // institution; rows deleted or -1.
    static int DeleteByShortcut_name(const QString& AName);
    // shortcut_id of the signed-in user's first row of that name in the
    // signed-in institution; empty when none.
    static QString QueryColumnByshortcut_name(const QString& AName);
    // Inserts every column but the update pair; rows written or -1.
    static int Add(const Ttb_sys_shortcutEntity& AEntity);
    // Rewrites the row with that shortcut_id (not its creation pair); rows
    // matched or -1.
    static int Update(const Ttb_sys_shortcutEntity& AEntity, const QString& AId);
};
