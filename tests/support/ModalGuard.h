#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

namespace calc::test {

// Polls for modal windows and closes them, so that a test that opens one by
// mistake fails instead of hanging until the time-out. A window closed while a
// test function runs fails that test at once, with the window's text.
class ModalGuard : public QObject
{
public:
    ModalGuard();

    // "Title: text" of every modal window closed since the last call.
    QStringList take();

    // The ones closed while no test function ran, which nobody has failed yet;
    // the call forgets them.
    QStringList takeUnreported();

private:
    void check();

    QTimer m_timer;
    QStringList m_closed;
    QStringList m_unreported;
};

} // namespace calc::test
