#pragma once
// The home page (tab 0 "首页"): one large button per shortcut the signed-in
// user chose, each opening its menu page as the navigation does; a settings
// icon opens the shortcut dialog.
#include <QWidget>

class QFrame;
class QMenu;
class QPushButton;
class QToolButton;

class TfrmShortcutLauncher : public QWidget {
    Q_OBJECT
public:
    explicit TfrmShortcutLauncher(QWidget* parent = nullptr);

    // Rebuilds the buttons; the main window calls it when the tab is selected again.
    Q_INVOKABLE void init();

    // Button geometry of the i-th shortcut (counting from 0).
    static QRect ButtonRect(int i);

    void ButtonClick(QPushButton* button);
    void DeleteClick();         // popup item "删除"
    void SettingClick();        // the settings icon

    QFrame* pnl_grid;
    QToolButton* btn_setting;
    QMenu* pm_delete;

    QString FDeleteBtnName;
    QString FDeleteBtnCaption;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadShortcutButtons();
};
