/*
 * Lets the user pick shortcuts from a two-level tree, order them in a list and save them. The
 * table fdmtbl_Shortcut is the model: each candidate carries a chosen flag and a position, and the
 * tree shows the unchosen rows while the list shows the chosen ones. Adding, removing and moving
 * change table and list together, because LargestOrder reads positions from the list while saving
 * reads the table. Chosen positions count from 1, and 0 belongs to unchosen rows.
 */
#include "ufrmShortcutConfig.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "uILogger.h"
#include "uModalHost.h"
#include "ufrmMain.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kTip = QStringLiteral("操作提示");
const QString kSelectFirst = QStringLiteral("请先选择快捷操作项目");
constexpr int IdRole = Qt::UserRole;
} // namespace

TfrmShortcutConfig::TfrmShortcutConfig(QWidget* parent) : TBorderlessDialog(parent)
{
    setObjectName(QStringLiteral("frmShortcutConfig"));
    setWindowTitle(QStringLiteral("快捷操作设置"));
    resize(620, 520);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 10);
    pnl_title = new TTitleBar(QStringLiteral("pnl_title"), this);
    pnl_title->Title()->setText(QStringLiteral("快捷操作设置"));
    connect(pnl_title->CloseButton(), &QToolButton::clicked, this, &TBorderlessDialog::CloseForm);
    root->addWidget(pnl_title);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(12, 8, 12, 0);
    tv1 = new QTreeWidget(this);
    tv1->setObjectName(QStringLiteral("tv1"));
    tv1->setHeaderHidden(true);
    body->addWidget(tv1, 1);
    auto* arrows = new QVBoxLayout;
    arrows->addStretch(1);
    btn_add = new QToolButton(this);
    btn_add->setObjectName(QStringLiteral("btn_add"));
    btn_add->setText(QStringLiteral("→"));
    btn_remove = new QToolButton(this);
    btn_remove->setObjectName(QStringLiteral("btn_remove"));
    btn_remove->setText(QStringLiteral("←"));
    arrows->addWidget(btn_add);
    arrows->addWidget(btn_remove);
    arrows->addStretch(1);
    body->addLayout(arrows);
    lst_tree1 = new QListWidget(this);
    lst_tree1->setObjectName(QStringLiteral("lst_tree1"));
    body->addWidget(lst_tree1, 1);
    root->addLayout(body, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 8, 12, 0);
    btn_up = new QPushButton(QStringLiteral("上移  "), this);
    btn_up->setObjectName(QStringLiteral("btn_up"));
    btn_down = new QPushButton(QStringLiteral("下移  "), this);
    btn_down->setObjectName(QStringLiteral("btn_down"));
    btn_save = new QPushButton(QStringLiteral("保存"), this);
    btn_save->setObjectName(QStringLiteral("btn_save"));
    btn_cancel = new QPushButton(QStringLiteral("取消"), this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    for (QPushButton* b : {btn_up, btn_down, btn_save, btn_cancel})
        SetHouseRole(b, "button");
    buttons->addWidget(btn_up);
    buttons->addWidget(btn_down);
    buttons->addStretch(1);
    buttons->addWidget(btn_save);
    buttons->addWidget(btn_cancel);
    root->addLayout(buttons);

    connect(tv1, &QTreeWidget::itemDoubleClicked, this, [this] { AddSelected(); });
    connect(btn_add, &QToolButton::clicked, this, &TfrmShortcutConfig::AddSelected);
    connect(lst_tree1, &QListWidget::itemDoubleClicked, this, [this] { RemoveSelected(); });
    connect(btn_remove, &QToolButton::clicked, this, &TfrmShortcutConfig::RemoveSelected);
    connect(btn_up, &QPushButton::clicked, this, &TfrmShortcutConfig::MoveUp);
    connect(btn_down, &QPushButton::clicked, this, &TfrmShortcutConfig::MoveDown);
    connect(btn_save, &QPushButton::clicked, this, &TfrmShortcutConfig::btn_saveClick);
    connect(btn_cancel, &QPushButton::clicked, this, &TBorderlessDialog::CloseForm);

    // One candidate per navigation row the user may see now.
    if (frmMain) {
        // The menu caption becomes the shortcut name, which is the key for stored rows. The new
        // GUID identifies the row within this dialog and becomes the stored id only if the
        // shortcut is added as a new row.
        for (const Ttb_sys_menuEntity& m : frmMain->SysMenu()) {
            TShortcutConfigRow r;
            r.shortcut_id = NewGUIDStr();
            r.shortcut_name = m.menu_caption;
            r.menu_id = m.menu_id;
            r.menu_parent_id = m.menu_parent_id;
            r.menu_level = m.menu_level.toInt();
            fdmtbl_Shortcut.append(r);
        }
    }
    // The candidates must be in the table by now, since loading only marks rows it finds there.
    // The tree is built next, so that it leaves out the rows just marked.
    FController.loadShortcut(lst_tree1, fdmtbl_Shortcut);
    LoadShortcutTree();
    fdmtbl_Shortcut.SortByOrder();
}

// Builds the tree from level 1 rows and, below each, the level 2 rows whose parent is that
// menu_id. Chosen rows are skipped, and a chosen level 1 row takes its whole branch out of the
// tree. Clearing deletes the old items, so no item pointer may be used after this call.
void TfrmShortcutConfig::LoadShortcutTree()
{
    tv1->clear();
    for (const TShortcutConfigRow& g : fdmtbl_Shortcut) {
        if (g.menu_level != 1 || g.menu_select_flag == 1)
            continue;
        auto* root = new QTreeWidgetItem(tv1, {g.shortcut_name});
        root->setData(0, IdRole, g.shortcut_id);
        for (const TShortcutConfigRow& e : fdmtbl_Shortcut) {
            if (e.menu_level != 2 || e.menu_select_flag == 1 || e.menu_parent_id != g.menu_id)
                continue;
            auto* child = new QTreeWidgetItem(root, {e.shortcut_name});
            child->setData(0, IdRole, e.shortcut_id);
        }
    }
    tv1->expandAll();
}

// Gives 0 for an empty list, so the first shortcut added gets position 1.
int TfrmShortcutConfig::LargestOrder() const
{
    int largest = 0;
    for (int i = 0; i < lst_tree1->count(); ++i)
        largest = std::max(largest, lst_tree1->item(i)->data(ShortcutOrderRole).toInt());
    return largest;
}

// Searches the whole table, including chosen entries. A group whose entries have all been chosen
// has no children left in the tree, yet it still counts as a group here and cannot be added
// itself.
bool TfrmShortcutConfig::IsGroupWithEntries(const TShortcutConfigRow& row) const
{
    if (row.menu_level != 1)
        return false;
    for (const TShortcutConfigRow& r : fdmtbl_Shortcut)
        if (r.menu_level == 2 && r.menu_parent_id == row.menu_id)
            return true;
    return false;
}

// Recreates the list from the chosen rows in position order. Clearing drops the selection, so the
// item named selectName is made current again, which lets the user press up or down repeatedly on
// the same entry.
void TfrmShortcutConfig::RebuildChosenList(const QString& selectName)
{
    lst_tree1->clear();
    TShortcutTable chosen;
    for (const TShortcutConfigRow& r : fdmtbl_Shortcut)
        if (r.menu_select_flag == 1)
            chosen.append(r);
    chosen.SortByOrder();
    for (const TShortcutConfigRow& r : chosen) {
        auto* item = new QListWidgetItem(r.shortcut_name, lst_tree1);
        item->setData(ShortcutOrderRole, r.shortcut_order_index);
        item->setData(IdRole, r.shortcut_id);
        if (r.shortcut_name == selectName)
            lst_tree1->setCurrentItem(item);
    }
}

void TfrmShortcutConfig::AddSelected()
{
    QTreeWidgetItem* node = tv1->currentItem();
    if (!node) {
        ShowMsgBox(kSelectFirst, kTip, 0, 0);
        return;
    }
    // Checked before anything changes: with 20 items in the list, the next one is refused and
    // table and list stay as they were.
    if (lst_tree1->count() >= MaxShortcuts) {
        ShowMsgBox(QStringLiteral("最多可以添加20个快捷操作项目"), kTip, 0, 0);
        return;
    }
    TShortcutConfigRow* row = fdmtbl_Shortcut.FindById(node->data(0, IdRole).toString());
    // Only entries that open a page can be chosen. The child count catches groups with visible
    // entries, and the table search catches those whose entries have all moved to the list.
    if (!row || node->childCount() > 0 || IsGroupWithEntries(*row))
        return;
    // The new entry goes to the end: with positions 1, 2 and 3 in the list it gets 4. Row and item
    // must receive the same number.
    const int order = LargestOrder() + 1;
    row->menu_select_flag = 1;
    row->shortcut_order_index = order;
    auto* item = new QListWidgetItem(row->shortcut_name, lst_tree1);
    item->setData(ShortcutOrderRole, order);
    item->setData(IdRole, row->shortcut_id);
    // Rebuilding takes the added entry out of the tree and deletes node, which is why this comes
    // last.
    LoadShortcutTree();
}

// Takes the current entry out of the list, resets its table row to unchosen and closes the gap in
// the positions, after which the tree offers the entry again.
void TfrmShortcutConfig::RemoveSelected()
{
    QListWidgetItem* item = lst_tree1->currentItem();
    if (!item) {
        ShowMsgBox(kSelectFirst, kTip, 0, 0);
        return;
    }
    // Name and position are copied first because the item is deleted below; deleting it also takes
    // it out of the list widget. The row is found by name, since items created by loadShortcut
    // carry no id.
    const QString name = item->text();
    const int order = item->data(ShortcutOrderRole).toInt();
    delete item;
    if (TShortcutConfigRow* row = fdmtbl_Shortcut.FindByName(name)) {
        row->menu_select_flag = 0;
        row->shortcut_order_index = 0;
    }
    // Closes the gap: removing position 2 from 1, 2, 3, 4 turns 3 into 2 and 4 into 3. The loop
    // after this one does the same to the list items, which keeps both sides equal without a
    // rebuild and leaves the other items in place.
    for (TShortcutConfigRow& r : fdmtbl_Shortcut)
        if (r.menu_select_flag == 1 && r.shortcut_order_index > order)
            --r.shortcut_order_index;
    for (int i = 0; i < lst_tree1->count(); ++i) {
        const int o = lst_tree1->item(i)->data(ShortcutOrderRole).toInt();
        if (o > order)
            lst_tree1->item(i)->setData(ShortcutOrderRole, o - 1);
    }
    LoadShortcutTree();
}

void TfrmShortcutConfig::MoveUp()
{
    MoveBy(-1);
}

void TfrmShortcutConfig::MoveDown()
{
    MoveBy(1);
}

// Exchanges positions in the table and then rebuilds the list from it. Moving the entry at 3 up
// gives a = 3 and b = 2: the row at 2 gets 3, and the selected row gets 2.
void TfrmShortcutConfig::MoveBy(int Step)
{
    QListWidgetItem* item = lst_tree1->currentItem();
    if (!item) {
        ShowMsgBox(kSelectFirst, kTip, 0, 0);
        return;
    }
    const QString name = item->text();
    TShortcutConfigRow* selected = fdmtbl_Shortcut.FindByName(name);
    const int a = item->data(ShortcutOrderRole).toInt();
    const int b = a + Step;
    // Position 1 cannot move up and the last one cannot move down; such a request ends silently,
    // as does one for a list item without a table row.
    if (!selected || b < 1 || b > LargestOrder())
        return;
    const QString log = Step < 0 ? QStringLiteral("up %d -> %d") : QStringLiteral("down %d -> %d");
    // The neighbour must be found before the selected row takes position b, as two rows would
    // share b afterwards. If no row holds b, the selected one simply moves there.
    for (TShortcutConfigRow& r : fdmtbl_Shortcut)
        if (r.menu_select_flag == 1 && r.shortcut_order_index == b && &r != selected) {
            r.shortcut_order_index = a;
            Logger()->DebugFmt(log, {b, a});
            break;
        }
    selected->shortcut_order_index = b;
    Logger()->DebugFmt(log, {a, b});
    RebuildChosenList(name);
}

// This is where the table reaches the database; closing by the other buttons drops the changes
// with the dialog. The form closes after either message, so a failed save does not leave the
// choice open for another try.
void TfrmShortcutConfig::btn_saveClick()
{
    const bool ok = FController.Save(fdmtbl_Shortcut);
    ShowMsgBox(ok ? QStringLiteral("保存成功！") : QStringLiteral("保存失败！"), kTip, 0, 0);
    CloseForm();
}
