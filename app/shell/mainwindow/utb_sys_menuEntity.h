#pragma once
// One row of tb_sys_menu (the navigation of the main window), and one open
// page of the main window.
#include <QPointer>
#include <QString>
#include <QWidget>

class Ttb_sys_menuEntity {
public:
    QString menu_id;
    QString menu_caption;        // also the right that guards the entry
    QString menu_level;          // "1" group, "2" entry of a group
    QString menu_parent_id;
    QString menu_order_index;
    QString menu_is_visable;     // "1" shown
    QString menu_class_name;     // registered page class
    QString menu_tag;            // the page's mode (its Tag)
    QString menu_ico_normal_index;
    QString menu_ico_focus_index;
    QString menu_offline_mode;   // "1" offered offline
    QString menu_not_certificate;
    int menu_select_flag = 0;

    void Assign(const Ttb_sys_menuEntity& Source) { *this = Source; }
};

class TWndPropertyEntity {
public:
    int TabIndex = 0;            // the tab's index when it was opened
    QString PageControlName;     // "page_" + index + "_" + class name
    QString AClassName;
    QString CaptionName;         // the menu caption
    bool ShowCloseBtn = false;
    QPointer<QWidget> Aform;     // the docked form; owned by its tab page

    void Assign(const TWndPropertyEntity& Source) { *this = Source; }
};
