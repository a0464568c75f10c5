/*
 * Runs the checks of a drug dialog and judges the numbers and keystrokes typed into its boxes. A
 * dialog builds a vector of rows, partly through AppendRetailPriceChecks, and hands it to
 * RunDrugChecks, which stops at the first failing row. Rows hold lambdas that read their box when
 * the row runs, so the boxes and the target price must outlive the vector. FilterDrugMoneyKey
 * guards the same kind of text earlier, key by key.
 */
#include "uDrugCheckTable.h"

#include "commfun.h"
#include "uModalHost.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>

int RunDrugChecks(const std::vector<TDrugCheck>& checks)
{
    for (int i = 0; i < int(checks.size()); ++i) {
        const TDrugCheck& c = checks[i];
        if (c.pass && !c.pass()) {
            // The message box can let other events run and the widget may be destroyed meanwhile;
            // QPointer then turns null instead of dangling.
            QPointer<QWidget> focus(c.focus);
            ShowMsgBox(c.message, QStringLiteral("操作提示"), 1, 0);
            if (focus && focus->isEnabled() && focus->isVisibleTo(focus->window()))
                focus->setFocus();
            return i;
        }
        // Copies happen row by row, so when row 5 fails, the values of rows 0 to 4 are already in
        // the record.
        if (c.copy)
            c.copy();
    }
    return -1;
}

QString DrugPriceText(const TDecimal& d)
{
    return d.toString(2).replace(QStringLiteral(".00"), QString());
}

bool IsDrugNumberAbove0(const QString& text)
{
    bool ok = false;
    const TDecimal d = TDecimal::fromString(text, &ok);
    return ok && d > TDecimal();
}

bool IsDrugWholeAtLeast(const QString& text, int least)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok && n >= least;
}

bool DrugMoneyKeyAccepted(const QString& current, bool allSelected, const QString& typed)
{
    if (typed.size() != 1)
        return false;
    const QChar c = typed[0];
    if (c == u'.')
        return allSelected || !current.contains(u'.');
    // isDigit also accepts digits of other scripts, hence the limit to codes below 128. The
    // character is judged as if appended at the end, wherever the cursor stands.
    if (c.isDigit() && c.unicode() < 128)
        return allSelected || IsMoney(current + c);
    return false;
}

bool FilterDrugMoneyKey(QLineEdit* box, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        switch (k->key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Left:
        case Qt::Key_Right:
            return false;
        default:
            break;
        }
        if (k->matches(QKeySequence::Copy))
            return false;
        // With the whole text selected the key replaces it, so the old text must not count: "12.5"
        // fully selected still accepts a point.
        const bool all = !box->text().isEmpty() && box->selectedText() == box->text();
        return !DrugMoneyKeyAccepted(box->text(), all, k->text());
    }
    if (event->type() == QEvent::FocusOut && box->text().endsWith(u'.'))
        box->setText(box->text().chopped(1));
    return false;
}

void AppendRetailPriceChecks(std::vector<TDrugCheck>& checks, QLineEdit* box, TDecimal* price, const QString& prefix,
                             std::function<void()> afterLast)
{
    auto t = [box] { return box->text().trimmed(); };
    checks.push_back({[=] { return IsDrugNumberAbove0(t()); }, prefix + QStringLiteral("输入不正确！"), box,
                      [=] { *price = TDecimal::fromString(t()); }});
    // This row judges only texts without a point and the next only texts with one; "12345678"
    // fails here, "1234567" passes both.
    checks.push_back({[=] { return t().contains(u'.') || !t().contains(QRegularExpression(QStringLiteral("\\d{8}"))); },
                      prefix + QStringLiteral("输入不正确,不能超过八位数，请重输！"), box, {}});
    checks.push_back({[=] { return !t().contains(u'.') || t().contains(QRegularExpression(QStringLiteral("\\d{1,7}\\.\\d{1,2}"))); },
                      prefix + QStringLiteral("输入不正确，请重输！"), box, afterLast});
}
