/*
 * Works out how well a label's text stands out from what lies behind it. LabelContrast() takes one
 * background from the chain of parent widgets and the text colours from the label, and keeps the
 * worst ratio. The ratios come from the luminance of opaque colours, so translucent ones are
 * blended first.
 */
#include "ReadableText.h"

#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>
#include <cmath>

namespace {

// Undoes the sRGB curve, so that the luminance weights apply to linear light: 0.5 becomes about
// 0.214.
double channel(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c)
{
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QColor over(const QColor& fg, const QColor& bg)
{
    const double a = fg.alphaF();
    return QColor::fromRgbF(float(fg.redF() * a + bg.redF() * (1 - a)), float(fg.greenF() * a + bg.greenF() * (1 - a)),
                            float(fg.blueF() * a + bg.blueF() * (1 - a)));
}

} // namespace

double ContrastRatio(const QColor& foreground, const QColor& background)
{
    const QColor bg = background.alpha() == 255 ? background : over(background, Qt::white);
    const double a = luminance(over(foreground, bg));
    const double b = luminance(bg);
    // White on black gives 1.05 / 0.05 = 21 and equal colours give 1; the lighter one goes on top
    // whichever is the text.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor ShownBackground(const QWidget* w)
{
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        // Applies a pending style sheet, which can change the palette, even when the widget was
        // never shown.
        const_cast<QWidget*>(p)->ensurePolished();
        if (p->autoFillBackground() || p->testAttribute(Qt::WA_StyledBackground) || p->isWindow()) {
            const QColor c = p->palette().color(p->backgroundRole());
            // A fully transparent fill lets the parent show through, so the search goes on
            // upwards.
            if (c.alpha() > 0)
                return c;
        }
    }
    return Qt::white;
}

QList<QColor> ShownTextColors(const QLabel* label)
{
    const_cast<QLabel*>(label)->ensurePolished();
    const QColor plain = label->palette().color(label->foregroundRole());
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (!rich)
        return {plain};
    QTextDocument doc;
    doc.setHtml(label->text());
    QList<QColor> colours;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid() || f.text().trimmed().isEmpty())
                continue;
            const QBrush fg = f.charFormat().foreground();
            // A run of text without its own colour has no brush and takes the palette's.
            colours << (fg.style() == Qt::NoBrush ? plain : fg.color());
        }
    if (colours.isEmpty())
        colours << plain;
    return colours;
}

double LabelContrast(const QLabel* label)
{
    const QColor bg = ShownBackground(label);
    double lowest = 21;
    for (const QColor& c : ShownTextColors(label))
        lowest = std::min(lowest, ContrastRatio(c, bg));
    return lowest;
}
