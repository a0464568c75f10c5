#pragma once
// The checks a drug dialog runs before saving, as one table: each row is a
// check, its message and the box that gets the focus when it fails, and
// what the row copies into the drug record once it passed. The Western
// dialog feeds its 35 rows, the herbal one its 14.
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

struct TDrugCheck {
    std::function<bool()> pass;     // none: always passes (a row that only copies)
    QString message;
    QWidget* focus = nullptr;       // focused when it can take the focus
    std::function<void()> copy;     // after the check passed
};

// Runs the rows in order; the first that fails shows its message (caption
// "操作提示") and focuses its box. The index of that row, or -1 when all passed.
int RunDrugChecks(const std::vector<TDrugCheck>& checks);
