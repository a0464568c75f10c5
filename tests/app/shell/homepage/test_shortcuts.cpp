// The home page's shortcut grid and the shortcut dialog.
#include "ShellFixture.h"
#include "ufrmMain.h"
#include "ufrmShortcutConfig.h"
#include "ufrmShortcutLauncher.h"
#include "ufrmWelcome.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Stores a shortcut of a user for the menu row of that caption.
void StoreShortcut(const QString& user, const QString& caption, int order, const QString& institution = "I1")
{
    // The menu row supplies the id, level and parent, so a shortcut matches a real entry. A
    // caption not found in tb_sys_menu inserts no row, and the demand for at least 1 reports it.
    // The values are bound in the order of the question marks, with the caption last.
    ASSERT_GE(DataVisit()->ExecuteSQL(
                  QStringLiteral("INSERT INTO tb_sys_shortcut (shortcut_id, shortcut_name, shortcut_order_index, "
                                 "menu_id, menu_level, menu_parent_id, user_id, institution_id) "
                                 "SELECT ?, menu_caption, ?, menu_id, menu_level, menu_parent_id, ?, ? "
                                 "FROM tb_sys_menu WHERE menu_caption = ?"),
                  false, false, {NewGUIDStr(), order, user, institution, caption}),
              1);
}

// name -> order of the user's stored shortcuts, in order.
QList<QPair<QString, int>> Stored(const QString& user)
{
    QList<QPair<QString, int>> rows;
    // The name is the second sort key, so that rows with equal order numbers come back in a fixed
    // sequence.
    auto q = DataVisit()->OpenQuery(QStringLiteral("SELECT shortcut_name, shortcut_order_index FROM tb_sys_shortcut "
                                                   "WHERE user_id = ? ORDER BY shortcut_order_index, shortcut_name"),
                                    0, {user});
    while (q && q->next())
        rows.append({q->value(0).toString(), q->value(1).toInt()});
    return rows;
}

// Gives "caption:order" for each row of the chosen list, so that one comparison checks both the
// sequence and the number each item carries.
QStringList Chosen(const TfrmShortcutConfig& d)
{
    QStringList names;
    for (int i = 0; i < d.lst_tree1->count(); ++i)
        names << QStringLiteral("%1:%2").arg(d.lst_tree1->item(i)->text()).arg(
                     d.lst_tree1->item(i)->data(ShortcutOrderRole).toInt());
    return names;
}

// nullptr means that the tree does not offer the caption, as happens once an entry has been
// chosen.
QTreeWidgetItem* Node(const TfrmShortcutConfig& d, const QString& caption)
{
    const auto found = d.tv1->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// 21 captions, one more than the dialog accepts: indexes 0 to 19 fill the list and index 20 is the
// one refused.
const QStringList kEntries{"门诊挂号", "医生门诊", "划价收费", "药房发药", "在线问诊", "就诊记录", "交易记录",
                           "日收入统计", "月收入统计", "年收入统计", "西成药维护", "其他费用维护", "中草药维护",
                           "实验室检查维护", "辅助检查维护", "挂号费维护", "入库管理", "出库管理", "当前库存",
                           "库存盘点", "基本信息"};

} // namespace

// Column i % 5 steps by 210 and row i / 5 by 100, from the origin (20, 10). Button 6 is column 1,
// row 1: 20 + 210 = 230 and 10 + 100 = 110. At 180 by 70 a button leaves gaps of 30 both ways.
TEST(ShortcutGrid, FivePerRow)
{
    struct Case {
        int i, left, top;
    };
    // 4 and 5 lie on either side of the row break, and 19 is the last place that twenty shortcuts
    // can take.
    for (const Case c : {Case{0, 20, 10}, Case{4, 860, 10}, Case{5, 20, 110}, Case{6, 230, 110}, Case{19, 860, 310}}) {
        EXPECT_EQ(TfrmShortcutLauncher::ButtonRect(c.i), QRect(c.left, c.top, 180, 70)) << c.i;
    }
}

TEST_F(ShellFixture, LauncherShowsTheUsersShortcutsInOrder)
{
    SetRights(AllRights());
    const QStringList six{"门诊挂号", "医生门诊", "划价收费", "药房发药", "就诊记录", "入库管理"};
    // The order number is 6 - i, so the first caption gets 6 and the last gets 1; the launcher
    // must sort by it and not by insertion.
    for (int i = 0; i < six.size(); ++i)
        StoreShortcut(QStringLiteral("U1"), six[i], six.size() - i); // stored in reverse order
    StoreShortcut(QStringLiteral("U2"), QStringLiteral("库存盘点"), 1);
    // The constructor already fills the grid, so no init() is needed for the first look.
    TfrmShortcutLauncher launcher;
    const auto buttons = launcher.pnl_grid->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 6);
    for (int i = 0; i < 6; ++i) {
        // The object name carries the position in the grid, not the stored order number, which
        // starts at 1 here.
        auto* b = launcher.pnl_grid->findChild<QPushButton*>(QStringLiteral("btn_%1").arg(i));
        ASSERT_TRUE(b) << i;
        // Because of the reversed numbers, button 0 shows six[5]. The two leading blanks are part
        // of the button's text.
        EXPECT_EQ(b->text(), QStringLiteral("  ") + six[5 - i]);
        EXPECT_EQ(b->geometry(), TfrmShortcutLauncher::ButtonRect(i));
        EXPECT_EQ(b->property("Tag").toInt(), i);
    }
    // Index 5 begins the second row, so the sixth button is back at the left edge.
    EXPECT_EQ(launcher.pnl_grid->findChild<QPushButton*>(QStringLiteral("btn_5"))->geometry().topLeft(), QPoint(20, 110));

    // Institution not certified: at most the shortcut 机构认证.
    RunConfig.InstitutionCertificationState = QStringLiteral("1");
    // init() reads the state again. findChildren would also count a button merely scheduled for
    // deletion, so the old buttons must be gone when init() returns.
    launcher.init();
    EXPECT_TRUE(launcher.pnl_grid->findChildren<QPushButton*>().isEmpty());
    StoreShortcut(QStringLiteral("U1"), QStringLiteral("机构认证"), 7);
    launcher.init();
    // All seven shortcuts are stored now, and the state "1" leaves just this one on the page.
    const auto left = launcher.pnl_grid->findChildren<QPushButton*>();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0]->text(), QStringLiteral("  机构认证"));
}

TEST_F(ShellFixture, LauncherButtonsOpenPagesAndDeleteShortcuts)
{
    SetRights(AllRights());
    // The returned pointer leads to a slot that stays null until the page is created, so *reg
    // tells whether the click opened it.
    TProbePage** reg = RegisterProbe(QStringLiteral("TfrmClincReg"));
    StoreShortcut(QStringLiteral("U1"), QStringLiteral("门诊挂号"), 1);
    StoreShortcut(QStringLiteral("U1"), QStringLiteral("当前库存"), 2);
    StoreShortcut(QStringLiteral("U2"), QStringLiteral("门诊挂号"), 1);
    TfrmMain w;
    // Entry 0 of the window list is the home tab, and its form is the launcher.
    auto* launcher = qobject_cast<TfrmShortcutLauncher*>(w.OpenWndList()[0]->Aform);
    ASSERT_TRUE(launcher);
    auto* b = launcher->pnl_grid->findChild<QPushButton*>(QStringLiteral("btn_0"));
    ASSERT_TRUE(b);
    AfterClickGuard();
    launcher->ButtonClick(b);
    // The home tab plus the page just opened.
    EXPECT_EQ(w.Pctrl_main->count(), 2);
    EXPECT_TRUE(*reg);
    EXPECT_TRUE(b->isEnabled());

    // Right button, then "删除": only this user's row of that name goes.
    QTest::mousePress(b, Qt::RightButton);
    // The right press records which button is meant, since DeleteClick() takes no argument that
    // could name it.
    EXPECT_EQ(launcher->FDeleteBtnName, QStringLiteral("btn_0"));
    EXPECT_EQ(launcher->FDeleteBtnCaption, QStringLiteral("门诊挂号"));
    launcher->DeleteClick();
    // The remaining row keeps its order 2; a deletion on the home page does not renumber.
    EXPECT_EQ(Stored(QStringLiteral("U1")), (QList<QPair<QString, int>>{{QStringLiteral("当前库存"), 2}}));
    EXPECT_EQ(Stored(QStringLiteral("U2")).size(), 1);
    ASSERT_EQ(launcher->pnl_grid->findChildren<QPushButton*>().size(), 1);
    // The grid was rebuilt, so the name btn_0 now belongs to the next shortcut. The pointer b is
    // not used from here on.
    EXPECT_EQ(launcher->pnl_grid->findChild<QPushButton*>(QStringLiteral("btn_0"))->text(), QStringLiteral("  当前库存"));

    // Selecting the home tab again rebuilds the grid.
    StoreShortcut(QStringLiteral("U1"), QStringLiteral("库存盘点"), 3);
    AfterClickGuard();
    // The opened page had become the current tab, so this is a real change; setCurrentIndex emits
    // nothing when the index stays the same.
    w.Pctrl_main->setCurrentIndex(0);
    EXPECT_EQ(launcher->pnl_grid->findChildren<QPushButton*>().size(), 2);
}

TEST_F(ShellFixture, DialogLoadsChoiceAndRepairsDuplicateOrders)
{
    SetRights(AllRights());
    StoreShortcut(QStringLiteral("U1"), QStringLiteral("门诊挂号"), 1);
    StoreShortcut(QStringLiteral("U1"), QStringLiteral("医生门诊"), 2);
    StoreShortcut(QStringLiteral("U1"), QStringLiteral("划价收费"), 2);
    StoreShortcut(QStringLiteral("U1"), QStringLiteral("当前库存"), 1, QStringLiteral("I2")); // other institution
    // The window is created before the dialog, whose tree offers the navigation.
    TfrmMain w;
    TfrmShortcutConfig d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("快捷操作设置"));
    const QStringList chosen = Chosen(d);
    // Three and not four: the row of institution I2 is left out although it belongs to the same
    // user.
    ASSERT_EQ(chosen.size(), 3);
    EXPECT_EQ(chosen[0], QStringLiteral("门诊挂号:1"));
    // The second of the two rows with order 2 gets the largest order plus 1.
    EXPECT_TRUE(chosen.contains(QStringLiteral("医生门诊:2")) != chosen.contains(QStringLiteral("划价收费:2")));
    // Rows with equal order may be read in either sequence, so the test does not say which one
    // moves. With != exactly one of the two has 2 and exactly one has 3, from orders 1, 2, 2 and 2
    // + 1.
    EXPECT_TRUE(chosen.contains(QStringLiteral("医生门诊:3")) != chosen.contains(QStringLiteral("划价收费:3")));
    // Chosen entries leave the tree; the rest of the navigation is offered.
    EXPECT_EQ(Node(d, QStringLiteral("门诊挂号")), nullptr);
    ASSERT_TRUE(Node(d, QStringLiteral("药房发药")));
    EXPECT_EQ(Node(d, QStringLiteral("药房发药"))->parent()->text(0), QStringLiteral("门诊就诊"));
}

TEST_F(ShellFixture, DialogAddsRemovesRenumbersAndMoves)
{
    SetRights(AllRights());
    // A group without entries can be chosen; a group with entries cannot.
    ASSERT_GE(DataVisit()->ExecuteSQL(
                  QStringLiteral("INSERT INTO tb_sys_menu (menu_id, menu_caption, menu_level, menu_order_index, "
                                 "menu_class_name) VALUES ('M99', '系统设置', 1, 900, 'TfrmWelcome')"),
                  false, false),
              0);
    // Created after the insert, so that the new menu row is there when the navigation is loaded.
    TfrmMain w;
    TfrmShortcutConfig d;
    ASSERT_TRUE(Chosen(d).isEmpty());

    // Clears the current item, so that AddSelected has nothing to take and must ask for a choice.
    d.tv1->setCurrentItem(nullptr);
    d.AddSelected();
    ASSERT_EQ(script->MessageTexts(), QStringList{QStringLiteral("请先选择快捷操作项目")});

    // This group has entries below it, so it stays out of the list.
    d.tv1->setCurrentItem(Node(d, QStringLiteral("门诊就诊")));
    d.AddSelected();
    EXPECT_TRUE(Chosen(d).isEmpty());
    d.tv1->setCurrentItem(Node(d, QStringLiteral("系统设置")));
    d.AddSelected();
    for (const QString c : {QStringLiteral("门诊挂号"), QStringLiteral("医生门诊"), QStringLiteral("划价收费")}) {
        // Each node is looked up just before use, because adding an entry takes it out of the
        // tree.
        d.tv1->setCurrentItem(Node(d, c));
        d.AddSelected();
    }
    // A new entry gets the next number after the last one, here 1 to 4 in the order of adding.
    EXPECT_EQ(Chosen(d), (QStringList{"系统设置:1", "门诊挂号:2", "医生门诊:3", "划价收费:4"}));
    EXPECT_EQ(Node(d, QStringLiteral("门诊挂号")), nullptr);

    // Removing the second renumbers the ones after it.
    d.lst_tree1->setCurrentRow(1);
    d.RemoveSelected();
    // 3 became 2 and 4 became 3, so the numbers stay without gaps; the removed entry is back in
    // the tree.
    EXPECT_EQ(Chosen(d), (QStringList{"系统设置:1", "医生门诊:2", "划价收费:3"}));
    EXPECT_TRUE(Node(d, QStringLiteral("门诊挂号")));

    // Up and down swap neighbours; the first cannot go up, the last not down.
    d.lst_tree1->setCurrentRow(0);
    d.MoveUp();
    EXPECT_EQ(Chosen(d), (QStringList{"系统设置:1", "医生门诊:2", "划价收费:3"}));
    d.lst_tree1->setCurrentRow(2);
    d.MoveDown();
    EXPECT_EQ(Chosen(d), (QStringList{"系统设置:1", "医生门诊:2", "划价收费:3"}));
    // The refused MoveDown left row 2 current, so this moves 划价收费 from 3 to 2 and its neighbour
    // from 2 to 3.
    d.MoveUp();
    EXPECT_EQ(Chosen(d), (QStringList{"系统设置:1", "划价收费:2", "医生门诊:3"}));
    // The selection follows the moved entry, so that pressing up again would move the same one.
    EXPECT_EQ(d.lst_tree1->currentItem()->text(), QStringLiteral("划价收费"));
    d.lst_tree1->setCurrentRow(0);
    d.MoveDown();
    EXPECT_EQ(Chosen(d), (QStringList{"划价收费:1", "系统设置:2", "医生门诊:3"}));

    // Drops the earlier prompt for a choice, so that the next check sees just the message of the
    // save.
    script->Messages.clear();
    d.btn_saveClick();
    EXPECT_EQ(script->MessageTexts(), QStringList{QStringLiteral("保存成功！")});
    EXPECT_EQ(Stored(QStringLiteral("U1")),
              (QList<QPair<QString, int>>{{"划价收费", 1}, {"系统设置", 2}, {"医生门诊", 3}}));
}

TEST_F(ShellFixture, DialogHoldsAtMostTwentyShortcuts)
{
    SetRights(AllRights());
    for (int i = 0; i < 20; ++i)
        StoreShortcut(QStringLiteral("U1"), kEntries[i], i + 1);
    TfrmMain w;
    TfrmShortcutConfig d;
    ASSERT_EQ(d.lst_tree1->count(), 20);
    d.tv1->setCurrentItem(Node(d, kEntries[20]));
    // Makes sure that an entry is selected; otherwise the refusal could come from the missing
    // choice and not from the limit.
    ASSERT_TRUE(d.tv1->currentItem());
    d.AddSelected();
    EXPECT_EQ(script->MessageTexts(), QStringList{QStringLiteral("最多可以添加20个快捷操作项目")});
    EXPECT_EQ(d.lst_tree1->count(), 20);
}

TEST_F(ShellFixture, SavingOneUsersChoiceLeavesTheOthers)
{
    SetRights(AllRights());
    StoreShortcut(QStringLiteral("U2"), QStringLiteral("门诊挂号"), 1);
    StoreShortcut(QStringLiteral("U2"), QStringLiteral("医生门诊"), 2);
    StoreShortcut(QStringLiteral("U1"), QStringLiteral("医生门诊"), 1);
    TfrmMain w;
    {
        // The dialog is gone at the end of this block, before the stored rows are read.
        TfrmShortcutConfig d;
        d.tv1->setCurrentItem(Node(d, QStringLiteral("门诊挂号")));
        d.AddSelected();
        d.btn_saveClick();
    }
    // The added entry went behind the one already stored, as number 2.
    EXPECT_EQ(Stored(QStringLiteral("U1")), (QList<QPair<QString, int>>{{"医生门诊", 1}, {"门诊挂号", 2}}));
    EXPECT_EQ(Stored(QStringLiteral("U2")), (QList<QPair<QString, int>>{{"门诊挂号", 1}, {"医生门诊", 2}}));
    // Every write was journaled.
    auto q = DataVisit()->OpenQuery(QStringLiteral("SELECT COUNT(*) FROM tb_data_sync WHERE ds_institution_id = 'I1'"));
    ASSERT_TRUE(q && q->next());
    // The test asks for some journal rows of this institution and does not fix how many a save
    // writes.
    EXPECT_GT(q->value(0).toInt(), 0);
}

TEST_F(ShellFixture, FailedSaveIsReported)
{
    SetRights(AllRights());
    TfrmMain w;
    TfrmShortcutConfig d;
    d.tv1->setCurrentItem(Node(d, QStringLiteral("门诊挂号")));
    d.AddSelected();
    // Dropped after the dialog has loaded its lists, so that it is the save that meets the missing
    // table.
    ASSERT_GE(DataVisit()->ExecuteSQL(QStringLiteral("DROP TABLE tb_sys_shortcut"), false, false), 0);
    d.btn_saveClick();
    EXPECT_EQ(script->MessageTexts(), QStringList{QStringLiteral("保存失败！")});
}

TEST(Welcome, ShowsThePicturesInTurn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("image/welcome")));
    for (const char* n : {"a.png", "b.png"}) {
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::red);
        ASSERT_TRUE(img.save(dir.filePath(QStringLiteral("image/welcome/") + QLatin1String(n))));
    }
    // The path ends in a slash and is set before the window is made, which looks for image/welcome
    // below it.
    RunConfig.appPath = dir.path() + QLatin1Char('/');
    TfrmWelcome w;
    EXPECT_EQ(w.tmr1->interval(), 5000);
    // The test steps by hand and does not wait for the five second timer.
    w.NextPicture();
    EXPECT_EQ(w.CurrentFile(), QStringLiteral("a.png"));
    EXPECT_FALSE(w.img_welcome->pixmap().isNull());
    w.NextPicture();
    EXPECT_EQ(w.CurrentFile(), QStringLiteral("b.png"));
    // After the last picture the sequence starts again with the first.
    w.NextPicture();
    EXPECT_EQ(w.CurrentFile(), QStringLiteral("a.png"));
    // This test has no fixture to clear RunConfig, and the temporary directory goes away with it.
    RunConfig.appPath.clear();
}

// With the database gone, every database check says that the database
// failed, with the failure icon, and the home page keeps the buttons it shows.
TEST_F(ShellFixture, DatabaseGoneIsNamedAndTheHomePageKeepsItsButtons)
{
    SetRights(AllRights());
    TProbePage** reg = RegisterProbe(QStringLiteral("TfrmClincReg"));
    StoreShortcut(QStringLiteral("U1"), QStringLiteral("门诊挂号"), 1);
    StoreShortcut(QStringLiteral("U1"), QStringLiteral("当前库存"), 2);
    TfrmMain w;
    // isVisible() is false for children of a window that was never shown, so the button states
    // below need this.
    w.show();
    auto* launcher = qobject_cast<TfrmShortcutLauncher*>(w.OpenWndList()[0]->Aform);
    ASSERT_TRUE(launcher);
    // Gives text, visible and enabled for each of the first two buttons. A missing button is
    // skipped, which shortens the list and makes the comparison fail.
    auto buttonTexts = [launcher] {
        QStringList texts;
        for (int i = 0; i < 2; ++i)
            if (auto* b = launcher->pnl_grid->findChild<QPushButton*>(QStringLiteral("btn_%1").arg(i)))
                texts << QStringLiteral("%1|%2|%3").arg(b->text().trimmed()).arg(b->isVisible()).arg(b->isEnabled());
        return texts;
    };
    const QStringList shown{QStringLiteral("门诊挂号|1|1"), QStringLiteral("当前库存|1|1")};
    ASSERT_EQ(buttonTexts(), shown);

    // Comes after the window has loaded its rights and shortcuts, so that the failures start with
    // the actions below.
    KillDatabase();
    const QString down = QStringLiteral("数据库连接中断，请检查！");
    // The list is cleared after each check, so that an old box cannot satisfy the next one. The
    // check for an empty list returns from the lambda before last() is called.
    auto lastIs = [this](const QString& text) {
        ASSERT_FALSE(script->Messages.isEmpty());
        EXPECT_EQ(script->Messages.last().Msg, text);
        EXPECT_EQ(script->Messages.last().Icon, 1) << text.toStdString(); // the failure icon
        script->Messages.clear();
    };

    // A shortcut button, a menu entry and the settings button.
    AfterClickGuard();
    launcher->ButtonClick(launcher->pnl_grid->findChild<QPushButton*>(QStringLiteral("btn_0")));
    lastIs(down);
    // No page was created, and the count below shows that no empty tab was left behind.
    EXPECT_FALSE(*reg);
    EXPECT_EQ(w.Pctrl_main->count(), 1);
    EXPECT_FALSE(w.MenuClick(QStringLiteral("当前库存")));
    lastIs(down);
    AfterClickGuard();
    w.btn_configClick();
    lastIs(down);

    // The home tab chosen again, and a deletion the database cannot take:
    // the buttons stay as they were.
    launcher->init();
    // A failed read must not be taken for an empty set of shortcuts, which would clear the grid.
    EXPECT_EQ(buttonTexts(), shown);
    QTest::mousePress(launcher->pnl_grid->findChild<QPushButton*>(QStringLiteral("btn_1")), Qt::RightButton);
    launcher->DeleteClick();
    // The deletion has a message of its own, unlike the three actions above.
    lastIs(QStringLiteral("删除快捷操作失败，请检查数据库连接！"));
    EXPECT_EQ(buttonTexts(), shown);
}
