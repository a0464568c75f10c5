/*
 * Notes the clock's reading at each key press, mouse move or mouse button press that the
 * application-wide filter sees, and counts idle time from it.
 */
#include "uInputIdleWatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

namespace {

qint64 monotonicMs()
{
    static QElapsedTimer t;
    if (!t.isValid())
        t.start();
    return t.elapsed();
}

} // namespace

TInputIdleWatch::TInputIdleWatch(QObject* parent)
    : QObject(parent)
    , Clock(monotonicMs)
{
    // A Clock replaced later needs a Touch() before IdleMs() counts rightly, since this reading
    // came from the default clock.
    m_last = Clock();
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

TInputIdleWatch::~TInputIdleWatch()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

qint64 TInputIdleWatch::IdleMs() const
{
    return Clock() - m_last;
}

void TInputIdleWatch::Touch()
{
    m_last = Clock();
}

bool TInputIdleWatch::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
        Touch();
        break;
    default:
        break;
    }
    // The event is passed on unconsumed, so its receiver still gets it.
    return QObject::eventFilter(watched, event);
}
