#pragma once
// Showing a picture file in an image control.
#include <QString>

class QLabel;

// Shows a JPG, PNG or BMP file (told by its first bytes) in the label; a file
// of another type leaves the label as it was; a missing file shows
// data/nopic.png of the program folder instead.
void LoadImageFile(const QString& fileName, QLabel* control);
