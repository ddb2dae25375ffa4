#include "tests/divisas/FakeFeed.h"

#include <QFile>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace divisas::test {

FakeFeed::FakeFeed()
{
    if (!m_server.listen(QHostAddress::LocalHost))
        qFatal("the fake feed cannot listen on 127.0.0.1: %s", qPrintable(m_server.errorString()));
    m_url = QUrl(
        u"http://127.0.0.1:%1/stats/eurofxref/eurofxref-daily.xml"_s.arg(m_server.serverPort()));
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        }
    });
}

void FakeFeed::serve(const QByteArray &document, int status)
{
    m_document = document;
    m_status = status;
}

void FakeFeed::goAway()
{
    m_server.close();
}

void FakeFeed::answer(QTcpSocket *socket)
{
    if (socket->property("answered").toBool())
        return;
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    if (!request.contains("\r\n\r\n"))
        return;
    if (!request.startsWith("GET /stats/eurofxref/eurofxref-daily.xml HTTP/1.1\r\n"))
        qWarning("the fake feed got an unexpected request: %s", request.left(80).constData());
    socket->setProperty("answered", true);
    ++m_requests;
    if (m_delay.count() < 0) {
        m_waiting.append(socket);
        return;
    }
    send(socket, m_delay);
}

void FakeFeed::answerWaiting()
{
    for (const QPointer<QTcpSocket> &socket : std::exchange(m_waiting, {})) {
        if (socket)
            send(socket, std::chrono::milliseconds(0));
    }
}

void FakeFeed::send(QTcpSocket *socket, std::chrono::milliseconds delay)
{
    const QByteArray head =
        "HTTP/1.1 " + QByteArray::number(m_status) + (m_status == 200 ? " OK" : " Error")
        + "\r\nContent-Type: text/xml\r\nContent-Length: " + QByteArray::number(m_document.size())
        + "\r\nConnection: close\r\n\r\n";
    const QByteArray whole = head + m_document;
    QTimer::singleShot(delay, socket, [socket, whole] {
        socket->write(whole);
        socket->disconnectFromHost();
    });
}

QByteArray FakeFeed::fixture(const QString &name)
{
    QFile file(QStringLiteral(DIVISAS_FEEDS_DIR) + u'/' + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no fixture %s", qPrintable(file.fileName()));
    return file.readAll();
}

QByteArray FakeFeed::document(QDate date, const QString &usd)
{
    QByteArray text = fixture(u"eurofxref-daily.xml"_s);
    text.replace("time='2024-05-03'", "time='" + date.toString(Qt::ISODate).toLatin1() + "'");
    text.replace("currency='USD' rate='1.0832'", "currency='USD' rate='" + usd.toLatin1() + "'");
    return text;
}

} // namespace divisas::test
