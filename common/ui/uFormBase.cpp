/*
 * Gives borderless dialogs what a window frame would otherwise provide: dragging, a title bar with
 * a close button, and a place on the screen at the first showing. TTitleBar attaches a dragger to
 * itself, which filters the bar's mouse events and moves the window around it; the close button
 * does nothing until a form connects it. TBorderlessDialog sends both of its cancel routes through
 * the virtual done(), and OnGuardedClick shields button handlers from repeated clicks.
 */
#include "uFormBase.h"

#include "uFormWait.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "uModalHost.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QToolButton>

TFormDragger* TFormDragger::Attach(QWidget* handle)
{
    // As a child of the handle the dragger is deleted with it, so callers can ignore the result.
    return new TFormDragger(handle);
}

TFormDragger::TFormDragger(QWidget* handle)
    : QObject(handle), m_handle(handle)
{
    handle->installEventFilter(this);
}

bool TFormDragger::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_handle)
        return false;
    QWidget* win = m_handle->window();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
            m_dragging = true;
            // Global coordinates, as the window moves under the cursor. Grabbed at (500, 310) with
            // the window at (400, 300), the offset is (100, 10); a cursor at (520, 330) then puts
            // the window at (420, 320).
            m_grabOffset = me->globalPosition().toPoint() - win->pos();
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (m_dragging && (me->buttons() & Qt::LeftButton)) {
            win->move(me->globalPosition().toPoint() - m_grabOffset);
            return true;
        }
        // A move without the left button means the release was not seen here; the drag ends now.
        m_dragging = false;
        break;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            m_dragging = false;
        break;
    default:
        break;
    }
    return false;
}

TTitleBar::TTitleBar(const QString& objectName, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(objectName);
    setFixedHeight(30);
    setAttribute(Qt::WA_StyledBackground, true);
    SetHouseRole(this, "titleBar");

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("lbl_title"));
    m_title->setFont(HouseFont());
    SetHouseRole(m_title, "title");

    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("btn_close"));
    m_close->setText(QStringLiteral("✕"));
    m_close->setFixedSize(33, 30);
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setAutoRaise(true);
    SetHouseRole(m_close, "closeGlyph");

    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(24, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(m_title);
    l->addStretch(1);
    l->addWidget(m_close);

    TFormDragger::Attach(this);
}

TBorderlessDialog::TBorderlessDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    InstallHouseStyle();
    setFont(HouseFont());
    setAttribute(Qt::WA_StyledBackground, true);
    // A one-pixel edge (the sheet's houseEdge rule) sets the dialog off from
    // the window behind it; the layout keeps that pixel free (showEvent).
    setProperty("houseEdge", QStringLiteral("true"));
}

void TBorderlessDialog::reject()
{
    // done() is virtual, so a derived form's closing steps run on Esc too.
    done(mrCancel);
}

void TBorderlessDialog::CloseForm()
{
    done(mrCancel);
}

void TBorderlessDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Later showings keep the place to which the user dragged the dialog.
    if (m_centred)
        return;
    m_centred = true;
    if (layout() && layout()->contentsMargins().isNull())
        layout()->setContentsMargins(1, 1, 1, 1);
    QWidget* ref = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
    // The dialog may itself be the active window by now.
    if (ref == this)
        ref = nullptr;
    QRect area;
    if (ref && ref->isVisible())
        area = ref->frameGeometry();
    else if (QScreen* s = QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    if (!area.isValid())
        return;
    QPoint at = area.center() - QPoint(width() / 2, height() / 2);
    // Centred on a window smaller than itself, a dialog would reach past the
    // screen's edges: it is kept inside the screen, its top-left corner (the
    // title) first.
    QScreen* screen = QGuiApplication::screenAt(area.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect avail = screen->availableGeometry();
        // right() is the last pixel inside, hence the + 1: on a screen from 0 to 1919 a dialog 400
        // wide starts at 1520 at most. One 2000 wide would get -80, and the outer qMax brings it
        // back to 0.
        at.setX(qMax(avail.left(), qMin(at.x(), avail.right() + 1 - width())));
        at.setY(qMax(avail.top(), qMin(at.y(), avail.bottom() + 1 - height())));
    }
    move(at);
}

void OnGuardedClick(QAbstractButton* button, QObject* context, std::function<void()> handler)
{
    // Bound to context, so the connection ends when that object is destroyed. A repeated click
    // returns before the wait object is made.
    QObject::connect(button, &QAbstractButton::clicked, context, [context, handler = std::move(handler)]() {
        if (IsRepeatClick())
            return;
        // The form is not deleted while its handler waits.
        TFormWait wait(context);
        handler();
    });
}
