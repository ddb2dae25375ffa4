#include "divisas/ConnectionWatch.h"

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <vector>

namespace {

ConnectionWatch::Clock::rep now()
{
    return ConnectionWatch::Clock::now().time_since_epoch().count();
}

ConnectionWatch::Clock::rep ticks(std::chrono::milliseconds span)
{
    return std::chrono::duration_cast<ConnectionWatch::Clock::duration>(span).count();
}

} // namespace

ConnectionWatch::Connection::Connection(qintptr socket)
    : m_socket(socket)
    , m_since(now())
{
}

void ConnectionWatch::Connection::requestDone()
{
    m_since.store(now(), std::memory_order_relaxed);
    m_phase.store(Phase::Idle, std::memory_order_relaxed);
}

void ConnectionWatch::Connection::resumed()
{
    m_since.store(now(), std::memory_order_relaxed);
    m_phase.store(Phase::Reading, std::memory_order_relaxed);
}

ConnectionWatch::ConnectionWatch(Limits limits)
    : m_limits(limits)
{
}

void ConnectionWatch::add(Connection *connection)
{
    const QMutexLocker lock(&m_mutex);
    m_connections.insert(connection);
    m_peak = std::max(m_peak, m_connections.size());
    makeRoom();
}

void ConnectionWatch::remove(Connection *connection)
{
    const QMutexLocker lock(&m_mutex);
    m_connections.erase(connection);
    m_lastActive = Clock::now();
}

ConnectionWatch::Clock::time_point ConnectionWatch::lastActive()
{
    const QMutexLocker lock(&m_mutex);
    return m_connections.empty() ? m_lastActive : Clock::now();
}

void ConnectionWatch::sweep()
{
    const Clock::rep at = now();
    const QMutexLocker lock(&m_mutex);
    for (Connection *connection : m_connections) {
        const Phase phase = connection->m_phase.load(std::memory_order_relaxed);
        if (phase == Phase::Held)
            continue;
        const Clock::rep age = at - connection->m_since.load(std::memory_order_relaxed);
        const bool overdue = age >= ticks(m_limits.deadline)
                             || (phase == Phase::Waiting && age >= ticks(m_limits.headerDeadline));
        if (overdue && !connection->m_cut)
            cut(connection);
    }
    makeRoom();
    trimHeapAfterPeak();
}

void ConnectionWatch::makeRoom()
{
    // With the lock held. A full service has newcomers waiting in the listen
    // queue, or soon will: the connections that idle between requests give
    // way to them, the longest idle first, a sixteenth of the places at a
    // time.
    if (m_connections.size() < m_limits.maxConnections)
        return;
    size_t open = 0;
    std::vector<Connection *> idle;
    for (Connection *connection : m_connections) {
        if (connection->m_cut)
            continue;
        ++open;
        if (connection->m_phase.load(std::memory_order_relaxed) == Phase::Idle)
            idle.push_back(connection);
    }
    if (open < m_limits.maxConnections)
        return;
    const size_t room = std::max<size_t>(1, m_limits.maxConnections / 16);
    const size_t cuts = std::min(idle.size(), open + room - m_limits.maxConnections);
    std::partial_sort(idle.begin(), idle.begin() + qsizetype(cuts), idle.end(),
                      [](const Connection *a, const Connection *b) {
                          return a->m_since.load(std::memory_order_relaxed)
                                 < b->m_since.load(std::memory_order_relaxed);
                      });
    for (size_t i = 0; i < cuts; ++i)
        cut(idle[i]);
}

void ConnectionWatch::trimHeapAfterPeak()
{
    // glibc keeps what the connections of a peak freed in its heaps, in
    // pieces it does not give back by itself; once most of them have gone,
    // it is handed back to the system.
    const size_t open = m_connections.size();
    if (m_peak < 64 || open > m_peak / 4)
        return;
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    m_peak = open;
}

void ConnectionWatch::cut(Connection *connection)
{
#ifdef Q_OS_WIN
    ::shutdown(static_cast<SOCKET>(connection->m_socket), SD_BOTH);
#else
    ::shutdown(static_cast<int>(connection->m_socket), SHUT_RDWR);
#endif
    connection->m_cut = true;
}
