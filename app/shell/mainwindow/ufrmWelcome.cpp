/*
 * Cycles through the PNG files of a folder in one scaled label. The constructor starts a repeating
 * timer whose ticks call NextPicture, and FCurrent carries the position from one tick to the next
 * as a file name. The label stays empty until the first tick.
 */
#include "ufrmWelcome.h"

#include "uRunConfigEntity.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

TfrmWelcome::TfrmWelcome(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmWelcome"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    img_welcome = new QLabel(this);
    img_welcome->setObjectName(QStringLiteral("img_welcome"));
    img_welcome->setAlignment(Qt::AlignCenter);
    img_welcome->setScaledContents(true);
    l->addWidget(img_welcome);
    tmr1 = new QTimer(this);
    tmr1->setInterval(5000);
    connect(tmr1, &QTimer::timeout, this, &TfrmWelcome::NextPicture);
    tmr1->start();
}

void TfrmWelcome::NextPicture()
{
    // A configured appPath is joined as it stands, so it must already end with a separator.
    const QString base = RunConfig.appPath.isEmpty() ? QCoreApplication::applicationDirPath() + QLatin1Char('/')
                                                     : RunConfig.appPath;
    const QDir dir(base + QStringLiteral("image/welcome"));
    const QStringList files = dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        return;
    // An empty or since deleted FCurrent gives -1, so the show starts at index 0; with three
    // files, index 2 wraps to 0.
    const int at = files.indexOf(FCurrent);
    const QString next = files.at((at + 1) % files.size());
    // Advancing before the load keeps an unreadable file from holding up the show.
    FCurrent = next;
    QPixmap picture;
    if (picture.load(dir.filePath(next)))
        img_welcome->setPixmap(picture); // a picture that cannot be read is passed over
}
