#include "tests/support/ModalGuard.h"

#include <QApplication>
#include <QWidget>

namespace calc::test {

ModalGuard::ModalGuard()
{
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, &ModalGuard::check);
    m_timer.start();
}

QStringList ModalGuard::take()
{
    return std::exchange(m_closed, {});
}

void ModalGuard::check()
{
    if (QWidget *modal = QApplication::activeModalWidget()) {
        m_closed.append(modal->windowTitle());
        modal->close();
    }
}

} // namespace calc::test
