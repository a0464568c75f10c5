#pragma once
// A slideshow page: every 5 seconds the next PNG picture of the folder
// "image/welcome/" of the program folder, round again after the last.
#include <QWidget>

class QLabel;
class QTimer;

class TfrmWelcome : public QWidget {
    Q_OBJECT
public:
    explicit TfrmWelcome(QWidget* parent = nullptr);

    // One tick of the timer: lists the pictures afresh and shows the next one.
    void NextPicture();
    QString CurrentFile() const { return FCurrent; }

    QLabel* img_welcome;
    QTimer* tmr1;

private:
    QString FCurrent;
};
