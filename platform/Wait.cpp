#include "platform/Wait.h"

#include <QScopeGuard>

#include <algorithm>
#include <vector>

namespace {

// The waits of this thread, the innermost last.
thread_local std::vector<TWait *> waits;

} // namespace

TWait::TWait() = default;

TWait::~TWait() = default;

void TWait::finish()
{
    m_finished = true;
    m_loop.quit();
}

bool TWait::exec()
{
    if (!m_finished && !m_abandoned) {
        waits.push_back(this);
        const auto leave = qScopeGuard([this] { std::erase(waits, this); });
        m_loop.exec();
    }
    // A loop ended without finish() was ended from outside: the application
    // is quitting, and nobody is left to take the answer.
    return m_finished && !m_abandoned;
}

bool TWait::inProgress()
{
    return !waits.empty();
}

void TWait::abandonAll()
{
    for (TWait *wait : waits) {
        wait->m_abandoned = true;
        wait->m_loop.quit();
    }
}
