#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpSocket>
#include <QUrl>

namespace divisas::test {

// An HTTP/1.1 client that writes exactly the bytes it is given, so that a
// test can play a client that misbehaves, and reads the answers back one by
// one (status, headers, a body sized by Content-Length).
class RawHttp : public QObject
{
    Q_OBJECT

public:
    struct Answer
    {
        int status = 0;
        QByteArray headers;
        QByteArray body;
    };

    explicit RawHttp(const QUrl &service, const QHostAddress &from = QHostAddress());

    void connectToService();
    void send(const QByteArray &bytes);
    QTcpSocket &socket() { return m_socket; }
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    bool wasClosed() const { return m_closed; }

    bool hasAnswer() const { return !m_answers.isEmpty(); }
    // The next whole answer, if one has arrived.
    std::optional<Answer> takeAnswer();

    // A POST of ConversionRate to the service's path, with `extraHeaders`
    // (each ending in CRLF) before the blank line.
    static QByteArray conversionRate(const QString &from, const QString &to,
                                     const QByteArray &extraHeaders = QByteArray());
    static QByteArray post(const QByteArray &body, const QByteArray &extraHeaders = QByteArray());

signals:
    void answered();
    void closed();

private:
    void read();

    QUrl m_service;
    QHostAddress m_from;
    QTcpSocket m_socket;
    QByteArray m_buffer;
    QList<Answer> m_answers;
    bool m_closed = false;
};

} // namespace divisas::test
