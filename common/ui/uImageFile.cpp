/*
 * Puts a picture file into a label, with nopic.png standing in for a path that does not exist.
 */
#include "uImageFile.h"

#include "commfun.h"

#include <QFileInfo>
#include <QLabel>
#include <QPixmap>

void LoadImageFile(const QString& fileName, QLabel* control)
{
    if (!control)
        return;
    QString file = fileName;
    if (!QFileInfo::exists(file))
        file = DataFolder() + QStringLiteral("nopic.png");
    const QString type = GetImageFileType(file);
    // Naming the format makes Qt read the file as that type, whatever its suffix.
    const char* format = type == QLatin1String("JPG") ? "JPG"
                       : type == QLatin1String("PNG") ? "PNG"
                       : type == QLatin1String("BMP") ? "BMP" : nullptr;
    if (!format)
        return;
    QPixmap pm;
    if (!pm.load(file, format))
        return;
    control->setPixmap(pm);
    control->update();
}
