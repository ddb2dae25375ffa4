#pragma once

#include <QByteArray>
#include <QDate>
#include <QTcpServer>
#include <QUrl>

namespace divisas::test {

// The ECB's feed played on 127.0.0.1: every GET gets the document set last,
// with the status set last, and the connection closes after the answer.
// goAway() stops listening, so that the feed is unreachable.
class FakeFeed : public QObject
{
    Q_OBJECT

public:
    FakeFeed();

    QUrl url() const { return m_url; }
    int requests() const { return m_requests; }

    void serve(const QByteArray &document, int status = 200);
    void goAway();

    // A fixture file of tests/divisas/feeds.
    static QByteArray fixture(const QString &name);

    // A document in the ECB's format for `date`, with the fixture's rates
    // and `usd` for the dollar.
    static QByteArray document(QDate date, const QString &usd = QStringLiteral("1.0832"));

private:
    void answer(QTcpSocket *socket);

    QTcpServer m_server;
    QUrl m_url;
    QByteArray m_document;
    int m_status = 200;
    int m_requests = 0;
};

} // namespace divisas::test
