// The main window's waiting panel.
#include "uWaiting.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

// Builds a window with a panel and a label under fixed object names, as ShowWaiting is handed
// neither, then shows the panel with a given text, with a blank one that falls back to the
// default, and hides it.
TEST(Helpers, ShowWaitingShowsAndHidesTheMainWindowPanel)
{
    QWidget main;
    main.resize(1400, 900);
    auto* panel = new QWidget(&main);
    panel->setObjectName(QStringLiteral("pnl_waiting"));
    panel->resize(300, 60);
    panel->hide();
    auto* label = new QLabel(panel);
    label->setObjectName(QStringLiteral("lbl_wait"));
    label->setGeometry(0, 20, 50, 20);
    main.show();

    ShowWaiting(QStringLiteral("正在抢单，请稍候......"), true);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->pos(), QPoint(663, 369));
    EXPECT_EQ(label->text(), QStringLiteral("正在抢单，请稍候......"));
    // The label spans the panel less 10 on each side: 300 - 20 = 280.
    EXPECT_EQ(label->geometry(), QRect(10, 20, 280, 20));
    EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);

    ShowWaiting(QStringLiteral("  "), true);
    EXPECT_EQ(label->text(), QStringLiteral("正在加载中，请稍候......"));

    ShowWaiting(QString(), false);
    EXPECT_FALSE(panel->isVisible());
}
