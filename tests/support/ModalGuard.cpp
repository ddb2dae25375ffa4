/*
 * Closes modal windows that a test opened by mistake and records what they said. A 50 ms timer
 * started in the constructor polls for the active modal widget; check() describes it, closes it,
 * and either fails the running test at once or, between test functions, keeps the text for
 * takeUnreported(). take() returns every text closed since its last call, reported or not.
 */
#include "tests/support/ModalGuard.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace calc::test {

namespace {

// What the user would have read: the title, then the message of a message box
// or the captions of any other dialog.
QString describe(const QWidget *modal)
{
    QStringList texts;
    if (const auto *box = qobject_cast<const QMessageBox *>(modal)) {
        texts.append(box->text());
        texts.append(box->informativeText());
    } else {
        const auto labels = modal->findChildren<const QLabel *>();
        for (const QLabel *label : labels)
            texts.append(label->text());
    }
    // Dropping empty texts keeps a missing informative text from leaving a dangling separator.
    texts.removeAll(QString());
    return u"%1: %2"_s.arg(modal->windowTitle(), texts.join(u" / "));
}

} // namespace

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

QStringList ModalGuard::takeUnreported()
{
    return std::exchange(m_unreported, {});
}

void ModalGuard::check()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    const QString text = describe(modal);
    modal->close();
    m_closed.append(text);
    // Outside a test function there is nothing to fail, so the text waits for takeUnreported().
    if (QTest::currentTestFunction()) {
        QTest::qFail(qPrintable(u"a modal window opened: «%1»"_s.arg(text)), __FILE__, __LINE__);
    } else {
        m_unreported.append(text);
    }
}

} // namespace calc::test
