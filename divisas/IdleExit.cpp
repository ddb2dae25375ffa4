/*
 * Checks the quiet time each time a single-shot timer fires, and rearms the timer for only what is
 * left of `idle`.
 */
#include "divisas/IdleExit.h"

#include "divisas/Log.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

IdleExit::IdleExit(std::chrono::milliseconds idle, LastActive lastActive, QObject *parent)
    : QObject(parent)
    , m_idle(idle)
    , m_lastActive(std::move(lastActive))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &IdleExit::check);
    m_timer.start(m_idle);
}

void IdleExit::check()
{
    using namespace std::chrono;
    const auto quiet = duration_cast<milliseconds>(Clock::now() - m_lastActive());
    if (quiet < m_idle) {
        // With idle 60 s and 45 s quiet, it rearms for 15 s.
        m_timer.start(m_idle - quiet);
        return;
    }
    logLine(u"Sin peticiones durante %1 s: el servicio termina"_s.arg(
        duration_cast<seconds>(m_idle).count()));
    QCoreApplication::exit(0);
}
