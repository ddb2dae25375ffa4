#pragma once

#include <QMutex>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <unordered_set>

// The HTTP server's open connections and the deadlines and room it keeps
// for them: a sweep from the main thread cuts the connections that overrun a
// deadline, and a service with every place taken cuts the ones that idle
// between requests. A cut is a shutdown of the socket, which libmicrohttpd
// sees and cleans up after itself.
class ConnectionWatch
{
public:
    using Clock = std::chrono::steady_clock;

    struct Limits
    {
        // From a new connection's start to the end of its request line and
        // headers.
        std::chrono::milliseconds headerDeadline;
        // From a connection's start, or the end of its previous request, to
        // the last byte of the answer.
        std::chrono::milliseconds deadline;
        unsigned maxConnections;
    };

    enum class Phase : unsigned char {
        Waiting, // new: its first request line and headers are not all in yet
        Reading, // a request's headers are in; it is being read or answered
        Idle,    // kept alive after a request, the next one not yet begun
        Held,    // its request is held back by the server, which bounds the wait
    };

    // One connection, from libmicrohttpd's start notification to its close
    // notification. The thread that serves it moves it on without a lock;
    // the sweep reads where it stands as it is.
    class Connection
    {
    public:
        explicit Connection(qintptr socket);

        void headersRead() { m_phase.store(Phase::Reading, std::memory_order_relaxed); }
        void requestDone();
        void held() { m_phase.store(Phase::Held, std::memory_order_relaxed); }
        // Back from being held: the answer gets a whole deadline to be sent.
        void resumed();

    private:
        friend class ConnectionWatch;

        qintptr m_socket;
        std::atomic<Clock::rep> m_since;
        std::atomic<Phase> m_phase{Phase::Waiting};
        bool m_cut = false; // under the watch's lock
    };

    explicit ConnectionWatch(Limits limits);

    // From the server's threads. libmicrohttpd closes a socket only after
    // its connection has left, so a socket still here is never one that a
    // new connection has reused.
    void add(Connection *connection);
    void remove(Connection *connection);

    // From the main thread, often enough for the deadlines.
    void sweep();

    // When the last connection closed; now while one is open.
    Clock::time_point lastActive();

private:
    void makeRoom();
    void trimHeapAfterPeak();
    void cut(Connection *connection);

    Limits m_limits;
    QMutex m_mutex;
    std::unordered_set<Connection *> m_connections;
    size_t m_peak = 0;
    Clock::time_point m_lastActive = Clock::now();
};
