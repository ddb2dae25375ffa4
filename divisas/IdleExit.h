#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

// Ends the event loop, with exit code 0 and a line in the log, once nothing
// has come for `idle`: a service started by systemd's socket need not stay
// once nobody asks, since the socket starts it again at the next request.
// It wakes once per `idle` or so, never more often.
class IdleExit : public QObject
{
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;
    // When the last request or connection was seen; now while one is open.
    using LastActive = std::function<Clock::time_point()>;

    IdleExit(std::chrono::milliseconds idle, LastActive lastActive, QObject *parent = nullptr);

private:
    void check();

    std::chrono::milliseconds m_idle;
    LastActive m_lastActive;
    QTimer m_timer;
};
