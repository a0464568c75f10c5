#pragma once
// The main window's waiting panel and the form-creation hook of the shared
// helpers that need widgets.
#include <QString>

class QWidget;

// Shows (with Text, or "正在加载中，请稍候......" when it is blank) or hides
// the waiting panel `pnl_waiting` of the main window, the top-level window
// that has one. Its label `lbl_wait` is centred, as wide as the panel less
// 20, at left 10; the panel is placed at left 663, top 369 of the window.
void ShowWaiting(const QString& Text, bool Show);

// Called from form creation; does nothing.
void SetFormRound(QWidget* Form, int Width, int Height);
