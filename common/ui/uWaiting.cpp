/*
 * Finds the waiting panel by object name among the top-level windows, then fills, places and
 * raises it, or hides it. The first window that has the panel ends the search.
 */
#include "uWaiting.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

void ShowWaiting(const QString& Text, bool Show)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        QWidget* panel = window->findChild<QWidget*>(QStringLiteral("pnl_waiting"));
        if (!panel) continue;
        if (!Show) {
            panel->setVisible(false);
            return;
        }
        if (auto* label = panel->findChild<QLabel*>(QStringLiteral("lbl_wait"))) {
            label->setAlignment(Qt::AlignCenter);
            label->setFixedWidth(panel->width() - 20);
            label->move(10, label->y());
            label->setText(Text.trimmed().isEmpty() ? QStringLiteral("正在加载中，请稍候......") : Text);
        }
        const QPoint topLeft(663, 369);
        QWidget* parent = panel->parentWidget();
        // move() takes coordinates of the panel's parent, so the window position is converted:
        // with a parent at (0, 40) in the window, (663, 369) becomes (663, 329).
        panel->move(parent && parent != window ? parent->mapFrom(window, topLeft) : topLeft);
        panel->setVisible(true);
        panel->raise();
        return;
    }
}

void SetFormRound(QWidget*, int, int) {}
