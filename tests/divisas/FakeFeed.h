#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <chrono>

namespace divisas::test {

// The ECB's feed played on 127.0.0.1: every GET gets the document set last,
// with the status set last, and the connection closes after the answer.
// goAway() stops listening, so that the feed is unreachable; answerAfter()
// makes it slow, or silent.
class FakeFeed : public QObject
{
    Q_OBJECT

public:
    FakeFeed();

    QUrl url() const { return m_url; }
    int requests() const { return m_requests; }

    void serve(const QByteArray &document, int status = 200);
    void goAway();
    // Each answer waits this long after its request has come; with a
    // negative delay none is sent until answerWaiting().
    void answerAfter(std::chrono::milliseconds delay) { m_delay = delay; }
    void answerWaiting();

    // A fixture file of tests/divisas/feeds.
    static QByteArray fixture(const QString &name);

    // A document in the ECB's format for `date`, with the fixture's rates
    // and `usd` for the dollar.
    static QByteArray document(QDate date, const QString &usd = QStringLiteral("1.0832"));

private:
    void answer(QTcpSocket *socket);
    void send(QTcpSocket *socket, std::chrono::milliseconds delay);

    QTcpServer m_server;
    QUrl m_url;
    QByteArray m_document;
    int m_status = 200;
    int m_requests = 0;
    std::chrono::milliseconds m_delay{0};
    QList<QPointer<QTcpSocket>> m_waiting;
};

} // namespace divisas::test
