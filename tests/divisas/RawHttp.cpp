#include "tests/divisas/RawHttp.h"

#include "tests/divisas/SoapPost.h"

namespace divisas::test {

RawHttp::RawHttp(const QUrl &service, const QHostAddress &from)
    : m_service(service)
    , m_from(from)
{
    connect(&m_socket, &QTcpSocket::readyRead, this, &RawHttp::read);
    connect(&m_socket, &QTcpSocket::disconnected, this, [this] {
        m_closed = true;
        emit closed();
    });
}

void RawHttp::connectToService()
{
    m_closed = false;
    m_buffer.clear();
    if (!m_from.isNull())
        m_socket.bind(m_from);
    m_socket.connectToHost(m_service.host(), static_cast<quint16>(m_service.port()));
}

void RawHttp::send(const QByteArray &bytes)
{
    m_socket.write(bytes);
}

std::optional<RawHttp::Answer> RawHttp::takeAnswer()
{
    if (m_answers.isEmpty())
        return std::nullopt;
    return m_answers.takeFirst();
}

QByteArray RawHttp::conversionRate(const QString &from, const QString &to,
                                   const QByteArray &extraHeaders)
{
    return post(conversionRateEnvelope(from, to), extraHeaders);
}

QByteArray RawHttp::post(const QByteArray &body, const QByteArray &extraHeaders)
{
    return "POST /CurrencyConvertor.asmx HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: text/xml; charset=utf-8\r\n"
           "SOAPAction: \"http://www.webserviceX.NET/ConversionRate\"\r\n"
           "Content-Length: "
           + QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

void RawHttp::read()
{
    m_buffer += m_socket.readAll();
    for (;;) {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Answer answer;
        answer.headers = m_buffer.left(end + 2);
        answer.status = answer.headers.split(' ').value(1).toInt();
        qsizetype length = 0;
        for (const QByteArray &line : answer.headers.split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (m_buffer.size() < end + 4 + length)
            return;
        answer.body = m_buffer.mid(end + 4, length);
        m_buffer.remove(0, end + 4 + length);
        m_answers.append(answer);
        emit answered();
    }
}

} // namespace divisas::test
