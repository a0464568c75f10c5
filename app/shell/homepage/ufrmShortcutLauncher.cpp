/*
 * Shows the user's stored shortcuts as a grid of buttons, five to a row, and passes a click on to
 * the main window's menu by caption. The grid is rebuilt from the database at construction, on
 * init(), after the settings dialog and after a deletion. A right press first records which button
 * is meant, and the popup's delete action then works on that record. Buttons can be destroyed by
 * any rebuild, so code that may trigger one must not rely on a button pointer afterwards.
 */
#include "ufrmShortcutLauncher.h"

#include "commfun.h"
#include "uIDataVisit.h"
#include "uILogger.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"
#include "uShellSeams.h"
#include "ufrmMain.h"
#include "ufrmShortcutConfig.h"
#include "utb_sys_shortcutDao.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TfrmShortcutLauncher::TfrmShortcutLauncher(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmShortcutLauncher"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(20, 10, 20, 0);
    top->addStretch(1);
    btn_setting = new QToolButton(this);
    btn_setting->setObjectName(QStringLiteral("btn_setting"));
    btn_setting->setText(QStringLiteral("⚙"));
    btn_setting->setToolTip(QStringLiteral("快捷操作设置"));
    btn_setting->setCursor(Qt::PointingHandCursor);
    btn_setting->setAutoRaise(true);
    top->addWidget(btn_setting);
    root->addLayout(top);
    pnl_grid = new QFrame(this);
    pnl_grid->setObjectName(QStringLiteral("pnl_grid"));
    // Room for one full row with its margins. QRect::right() is left + width - 1, so the fifth
    // button ends at 1039 and the width becomes 1060; the first row ends at 79, which makes the
    // height 90.
    pnl_grid->setMinimumSize(ButtonRect(4).right() + 21, ButtonRect(0).bottom() + 11);
    root->addWidget(pnl_grid, 1);

    pm_delete = new QMenu(this);
    pm_delete->setObjectName(QStringLiteral("pm_delete"));
    QAction* del = pm_delete->addAction(QStringLiteral("删除"));
    connect(del, &QAction::triggered, this, &TfrmShortcutLauncher::DeleteClick);
    connect(btn_setting, &QToolButton::clicked, this, &TfrmShortcutLauncher::SettingClick);

    LoadShortcutButtons();
}

void TfrmShortcutLauncher::init()
{
    LoadShortcutButtons();
}

// Five columns of 180 by 70 buttons with gaps of 30 both ways. For i = 7 the column is 2 and the
// row is 1, giving x = 440 and y = 110.
QRect TfrmShortcutLauncher::ButtonRect(int i)
{
    return QRect((i % 5) * 210 + 20, (i / 5) * 100 + 10, 180, 70);
}

void TfrmShortcutLauncher::LoadShortcutButtons()
{
    QString sql = QStringLiteral(
        "SELECT s.shortcut_name, m.menu_caption, m.menu_ico_normal_index, m.menu_ico_focus_index "
        "FROM tb_sys_shortcut s LEFT JOIN tb_sys_menu m ON s.menu_id = m.menu_id WHERE s.user_id = ?");
    QVariantList params{RunConfig.NowLoginUserID};
    // In this state the grid is limited to the one entry with this caption. The condition is on
    // the joined menu table, so it also drops shortcuts without a menu row.
    if (RunConfig.InstitutionCertificationState == QLatin1String("1")) {
        sql += QStringLiteral(" AND m.menu_caption = ?");
        params << QStringLiteral("机构认证");
    }
    sql += QStringLiteral(" ORDER BY s.shortcut_order_index");
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(sql, 0, params);
    if (!q) {
        // The database did not answer: the buttons shown stay as they are.
        Logger()->Error(QStringLiteral("TfrmShortcutLauncher.LoadShortcutButtons 读取快捷操作失败，保留当前按钮"));
        return;
    }
    // The old buttons go only after the query has succeeded. Painting is held back until the new
    // ones are in place, so the half-built grid is not shown.
    pnl_grid->setUpdatesEnabled(false);
    for (QPushButton* b : pnl_grid->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
        delete b;
    int i = 0;
    while (q->next()) {
        // The leading spaces are only for looks; code that reads the caption back must trim it
        // before using it as a name.
        auto* b = new QPushButton(QStringLiteral("  ") + q->value(1).toString(), pnl_grid);
        b->setObjectName(QStringLiteral("btn_%1").arg(i));
        b->setGeometry(ButtonRect(i));
        b->setProperty("Tag", i);
        b->setProperty("imageIndex", q->value(2).toInt());
        b->setProperty("hotImageIndex", q->value(3).toInt());
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral(
            "QPushButton{background:#3A9CF6;color:white;font-size:16px;border:none;border-radius:4px;}"
            "QPushButton:hover{background:#4BB2FF;}"));
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        b->installEventFilter(this);
        connect(b, &QPushButton::clicked, this, [this, b] { ButtonClick(b); });
        connect(b, &QPushButton::customContextMenuRequested, this,
                [this, b](const QPoint& p) { pm_delete->popup(b->mapToGlobal(p)); });
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        b->show();
        ++i;
    }
    pnl_grid->setUpdatesEnabled(true);
}

// Remembers name and caption instead of a pointer, so the record stays usable if the grid is
// rebuilt before the delete action runs. The event is passed on, and the button still handles the
// press and asks for its context menu.
bool TfrmShortcutLauncher::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        if (auto* b = qobject_cast<QPushButton*>(watched)) {
            FDeleteBtnName = b->objectName();
            FDeleteBtnCaption = b->text().trimmed();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmShortcutLauncher::ButtonClick(QPushButton* button)
{
    if (IsRepeatClick())
        return;
    // The page keeps painting meanwhile: the click may end in a message box,
    // and a page that does not paint under it shows blank where it was.
    QPointer<QPushButton> guard(button);
    // Disabled for the duration of the call, so the same button cannot be clicked again while its
    // page opens. MenuClick may lead to a rebuild that deletes the button; the guard is then null
    // and enabling is skipped.
    button->setEnabled(false);
    LoadUserAuthority();
    const QString caption = button->text().trimmed();
    if (frmMain)
        frmMain->MenuClick(caption);
    if (guard)
        guard->setEnabled(true);
}

void TfrmShortcutLauncher::DeleteClick()
{
    // The button goes only with its row: when the database did not take the
    // deletion, the grid stays as it is and the user is told.
    if (Ttb_sys_shortcutDao::DeleteByShortcut_name(FDeleteBtnCaption) < 0) {
        ShowMsgBox(QStringLiteral("删除快捷操作失败，请检查数据库连接！"), QStringLiteral("操作提示"), 0, 1);
        return;
    }
    // Removed directly, so the button disappears even if the reload below cannot read the
    // database. When the reload succeeds, the remaining buttons are numbered and placed anew
    // without a gap.
    if (QPushButton* b = pnl_grid->findChild<QPushButton*>(FDeleteBtnName, Qt::FindDirectChildrenOnly))
        delete b;
    LoadShortcutButtons();
}

void TfrmShortcutLauncher::SettingClick()
{
    {
        TfrmShortcutConfig dialog;
        ExecModal(&dialog);
    }
    LoadShortcutButtons();
}
