#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

namespace calc::test {

// Polls for modal windows and closes them, so that a test that opens one by
// mistake fails instead of hanging until the time-out.
class ModalGuard : public QObject
{
public:
    ModalGuard();

    QStringList take();

private:
    void check();

    QTimer m_timer;
    QStringList m_closed;
};

} // namespace calc::test
