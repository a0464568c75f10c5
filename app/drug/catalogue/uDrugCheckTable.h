#pragma once
// The checks a drug dialog runs before saving, as one table: each row is a
// check, its message and the box that gets the focus when it fails, and
// what the row copies into the drug record once it passed. The Western
// dialog feeds its 35 rows, the herbal one its 14.
#include "uDecimal.h"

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

class QEvent;
class QLineEdit;

// Shared by the drug dialogs:
// a price as the boxes show it: two places, ".00" removed (12, 12.50);
QString DrugPriceText(const TDecimal& d);
// a decimal number greater than 0; a whole number of at least `least`;
bool IsDrugNumberAbove0(const QString& text);
bool IsDrugWholeAtLeast(const QString& text, int least);
// the keys of a price box: digits, the point, backspace, Enter and Ctrl+C
// pass; while not all is selected a second point, and a character after
// which the text would not be a money amount, are refused;
bool DrugMoneyKeyAccepted(const QString& current, bool allSelected, const QString& typed);
// the filter of a price box's events: true when the event is eaten; leaving
// the box removes a trailing point;
bool FilterDrugMoneyKey(QLineEdit* box, QEvent* event);
// the checks of the retail price (a number above 0, no eight digits in a
// row without a point, "\d{1,7}\.\d{1,2}" found in it with a point),
// the first copying the price into *price.
void AppendRetailPriceChecks(std::vector<TDrugCheck>& checks, QLineEdit* box, TDecimal* price, const QString& prefix,
                             std::function<void()> afterLast = {});
