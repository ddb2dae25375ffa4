/*
 * Pairs setting the busy cursor with restoring it; m_shown lets the destructor undo only what the
 * constructor did.
 */
#include "platform/soap/BusyCursor.h"

#include <QCursor>
#include <QGuiApplication>

TBusyCursor::TBusyCursor()
    : m_shown(qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
{
    if (m_shown)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

TBusyCursor::~TBusyCursor()
{
    if (m_shown)
        QGuiApplication::restoreOverrideCursor();
}
