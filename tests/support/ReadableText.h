#pragma once
// Whether a person can read a label: its text colours against the colour it
// is shown on, as the widgets report them (palette and rich-text colours), by
// the contrast ratio of the web's accessibility guidelines (1 to 21).
#include <QColor>
#include <QList>
#include <QString>

class QLabel;
class QWidget;

// The contrast ratio of two colours; a translucent foreground is first laid
// over the background.
double ContrastRatio(const QColor& foreground, const QColor& background);

// The colour a widget is shown on: its own fill when it paints one (an
// automatic fill or a styled background), else the nearest parent's.
QColor ShownBackground(const QWidget* w);

// The colours of the label's text: those its rich text sets, and the
// palette's text colour for the rest.
QList<QColor> ShownTextColors(const QLabel* label);

// The lowest contrast of the label's text colours against its background.
double LabelContrast(const QLabel* label);
