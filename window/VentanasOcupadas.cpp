/*
 * Blocks user input to the whole application while an instance exists: an application-wide event
 * filter consumes every input event type, and a zero-delay timer pushes a wait cursor once an
 * event loop turns. The destructor removes the filter and pops the cursor only if it was pushed.
 */
#include "window/VentanasOcupadas.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>

namespace {

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

} // namespace

VentanasOcupadas::VentanasOcupadas()
{
    // A filter on the application object sees the events of every object, so each window is
    // covered at once.
    QCoreApplication::instance()->installEventFilter(this);
    // A zero timer fires on the first turn of an event loop, and during a
    // handler the only loop that turns is the one it waits in.
    QTimer::singleShot(0, this, &VentanasOcupadas::showBusyCursor);
}

VentanasOcupadas::~VentanasOcupadas()
{
    QCoreApplication::instance()->removeEventFilter(this);
    // Without the flag, an object destroyed before its timer fired would pop a cursor it never
    // set.
    if (m_cursorShown)
        QGuiApplication::restoreOverrideCursor();
}

bool VentanasOcupadas::eventFilter(QObject *, QEvent *event)
{
    return isUserInput(event->type());
}

void VentanasOcupadas::showBusyCursor()
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    m_cursorShown = true;
}
