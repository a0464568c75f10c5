/*
 * Sets up a check box in the house style that takes focus from both Tab and click.
 */
#include "uGlyphCheckBox.h"

#include "CommUiStyle.h"

TGlyphCheckBox::TGlyphCheckBox(const QString& objectName, const QString& caption, QWidget* parent)
    : QCheckBox(caption, parent)
{
    setObjectName(objectName);
    setFont(HouseFont());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    SetHouseRole(this, "check");
}
