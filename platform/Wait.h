#pragma once

#include <QEventLoop>

// A wait of the user-interface thread for something that arrives through its
// own event loop, such as a network answer, on behalf of a caller that needs
// the result before it can return. The loop runs meanwhile, so the windows
// keep painting; what else may get in (clicks, a close) is for the windows to
// decide. A wait can be abandoned: the window does that when its user closes
// it, and the application quitting does it too.
class TWait
{
public:
    TWait();
    ~TWait();

    TWait(const TWait &) = delete;
    TWait &operator=(const TWait &) = delete;

    // The awaited thing has come, or failed: exec() returns true.
    void finish();

    // Runs the event loop until finish(), at once if it has been called
    // already. False when the wait was abandoned instead.
    [[nodiscard]] bool exec();

    // Whether this thread is in a wait now.
    static bool inProgress();

    // Abandons every wait this thread is in: each exec() returns false.
    static void abandonAll();

private:
    QEventLoop m_loop;
    bool m_finished = false;
    bool m_abandoned = false;
};
