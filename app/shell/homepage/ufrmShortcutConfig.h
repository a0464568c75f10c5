#pragma once
// The dialog "快捷操作设置": the user picks up to 20 navigation entries for
// the home page and orders them. Nothing is written before "保存".
#include "uFormBase.h"
#include "uShortcutConfigController.h"

class QListWidget;
class QPushButton;
class QToolButton;
class QTreeWidget;

class TfrmShortcutConfig : public TBorderlessDialog {
    Q_OBJECT
public:
    explicit TfrmShortcutConfig(QWidget* parent = nullptr);

    static constexpr int MaxShortcuts = 20;

    void AddSelected();     // double-click in tv1, or its arrow
    void RemoveSelected();  // double-click in the chosen list, or its arrow
    void MoveUp();
    void MoveDown();
    void btn_saveClick();

    const TShortcutTable& Table() const { return fdmtbl_Shortcut; }

    TTitleBar* pnl_title;
    QTreeWidget* tv1;
    QListWidget* lst_tree1;
    QToolButton* btn_add;
    QToolButton* btn_remove;
    QPushButton* btn_up;
    QPushButton* btn_down;
    QPushButton* btn_save;
    QPushButton* btn_cancel;

private:
    void LoadShortcutTree();
    void RebuildChosenList(const QString& selectName);
    // Swaps the selected item with its neighbour Step places away (-1 up, 1 down).
    void MoveBy(int Step);
    int LargestOrder() const;
    bool IsGroupWithEntries(const TShortcutConfigRow& row) const;

    TShortcutTable fdmtbl_Shortcut;
    TShortcutConfigController FController;
};
