/*
 * Runs a local HTTP server that answers each request with the next scripted answer, for testing a
 * SOAP client against good, faulty and misbehaving replies. `accept` hands each new socket to
 * `receive`, which buffers bytes until the headers and the full Content-Length body have arrived,
 * records the request and passes it to `answer`. `answer` takes answers from the queue in the
 * order `play` added them and either parks one for `release` or gives it to `send`. `send` can
 * wait, stay silent, drop the connection, write non-HTTP bytes or write the response whole or one
 * byte per tick. `readSoapCall` separately splits a request body into envelope, body, operation
 * and arguments, keeping an error message when the body breaks that shape.
 */
#include "tests/soap/FakeSoapServer.h"

#include <QTcpSocket>
#include <QTimer>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace calc::test {

namespace {

// Marks the end of the headers; the body starts right after these four bytes.
constexpr QByteArrayView headerEnd = "\r\n\r\n";

// With prefix "soap" the elements are written as soap:Envelope and soap:Body with xmlns:soap,
// while an empty prefix makes the envelope namespace the default one and leaves the elements
// unprefixed.
QByteArray envelope(const QByteArray &prefix, const QByteArray &bodyContent)
{
    const QByteArray p = prefix.isEmpty() ? QByteArray() : prefix + ':';
    const QByteArray xmlns = prefix.isEmpty() ? "xmlns"_ba : "xmlns:"_ba + prefix;
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<"_ba + p + "Envelope " + xmlns
           + "=\"http://schemas.xmlsoap.org/soap/envelope/\" "
             "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
             "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><"
           + p + "Body>" + bodyContent + "</" + p + "Body></" + p + "Envelope>";
}

} // namespace

ScriptedAnswer ScriptedAnswer::rate(const QByteArray &text, const QByteArray &prefix)
{
    // The response declares the service's namespace as its default one, which
    // it and its result then are in, also inside an envelope that has made its
    // own namespace the default.
    return raw(200, "OK", "text/xml; charset=utf-8",
               envelope(prefix, "<ConversionRateResponse xmlns=\"http://www.webserviceX.NET/\">"
                                "<ConversionRateResult>"
                                    + text + "</ConversionRateResult></ConversionRateResponse>"));
}

// Fault children stay unqualified; faultactor and detail are left out only for a null array, so an
// empty but non-null one still writes an empty element.
ScriptedAnswer ScriptedAnswer::fault(const QByteArray &code, const QByteArray &text,
                                     const QByteArray &actor, const QByteArray &detail,
                                     const QByteArray &prefix)
{
    const QByteArray p = prefix.isEmpty() ? QByteArray() : prefix + ':';
    QByteArray content = "<" + p + "Fault><faultcode>" + code + "</faultcode><faultstring>" + text
                         + "</faultstring>";
    if (!actor.isNull())
        content += "<faultactor>" + actor + "</faultactor>";
    if (!detail.isNull())
        content += "<detail>" + detail + "</detail>";
    content += "</" + p + "Fault>";
    return raw(500, "Internal Server Error", "text/xml; charset=utf-8", envelope(prefix, content));
}

ScriptedAnswer ScriptedAnswer::raw(int status, const QByteArray &reason,
                                   const QByteArray &contentType, const QByteArray &body)
{
    ScriptedAnswer answer;
    answer.status = status;
    answer.reason = reason;
    answer.contentType = contentType;
    answer.body = body;
    return answer;
}

ScriptedAnswer ScriptedAnswer::silence()
{
    ScriptedAnswer answer;
    answer.silent = true;
    return answer;
}

ScriptedAnswer ScriptedAnswer::dropped()
{
    ScriptedAnswer answer;
    answer.ending = Ending::drop;
    return answer;
}

ScriptedAnswer ScriptedAnswer::garbage()
{
    ScriptedAnswer answer;
    answer.ending = Ending::garbage;
    return answer;
}

// Each modifier returns a changed copy, so they chain, as in
// rate("1,5").after(wait).dripped(tick).
ScriptedAnswer ScriptedAnswer::after(std::chrono::milliseconds wait) const
{
    ScriptedAnswer answer = *this;
    answer.delay = wait;
    return answer;
}

ScriptedAnswer ScriptedAnswer::dripped(std::chrono::milliseconds interval) const
{
    ScriptedAnswer answer = *this;
    answer.drip = interval;
    return answer;
}

ScriptedAnswer ScriptedAnswer::heldBack() const
{
    ScriptedAnswer answer = *this;
    answer.held = true;
    return answer;
}

FakeSoapServer::FakeSoapServer()
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeSoapServer::accept);
    // Port 0 lets the system choose a free port, which `url` reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
}

FakeSoapServer::~FakeSoapServer()
{
    m_server.close();
}

QString FakeSoapServer::url(const QString &path) const
{
    return u"http://127.0.0.1:%1%2"_s.arg(m_server.serverPort()).arg(path);
}

// Appends, so several calls queue their answers in turn; each complete request uses up one.
void FakeSoapServer::play(const QList<ScriptedAnswer> &answers)
{
    m_answers += answers;
}

void FakeSoapServer::release()
{
    // The list is emptied before sending, and sockets that are gone or no longer connected lose
    // their held answer.
    for (const auto &[socket, answer] : std::exchange(m_held, {})) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            send(socket, answer);
    }
}

void FakeSoapServer::reset()
{
    m_held.clear();
    m_answers.clear();
    m_requests.clear();
    m_protocolErrors.clear();
}

void FakeSoapServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Parenting to the server frees any sockets still open when the server goes.
        socket->setParent(this);
        m_pending.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { receive(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_pending.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeSoapServer::receive(QTcpSocket *socket)
{
    // Data can come in several readyRead chunks, so it gathers per socket until the blank line
    // after the headers appears.
    QByteArray &buffer = m_pending[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf(headerEnd);
    if (end < 0)
        return;

    RecordedRequest request;
    // Lines are split on '\n' only; the trims remove the '\r'. The request line has to be exactly
    // method, path and version.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3) {
        m_protocolErrors.append(u"bad request line: "_s + QString::fromLatin1(lines.value(0)));
        socket->abort();
        return;
    }
    request.method = requestLine[0];
    request.path = requestLine[1];
    request.version = requestLine[2];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // A colon at position 0 means no header name, so such lines are skipped; names are stored
        // lowercased.
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    bool hasLength = false;
    // A request with no Content-Length cannot be framed, so it is counted as a protocol error and
    // the connection is aborted.
    const qsizetype length = request.header("Content-Length").toLongLong(&hasLength);
    if (!hasLength) {
        m_protocolErrors.append(u"request without Content-Length"_s);
        socket->abort();
        return;
    }
    const qsizetype bodyStart = end + headerEnd.size();
    // Example: headers ending at offset 100 put the body at 104; with Content-Length 20 it waits
    // for 124 bytes. Anything past the body is dropped by the clear below.
    if (buffer.size() < bodyStart + length)
        return;
    request.body = buffer.mid(bodyStart, length);
    buffer.clear();
    m_requests.append(request);
    answer(socket, request);
}

void FakeSoapServer::answer(QTcpSocket *socket, const RecordedRequest &request)
{
    // A request arriving after the script runs out has already been recorded, and it is also
    // counted as a protocol error.
    if (m_answers.isEmpty()) {
        m_protocolErrors.append(u"no answer scripted for request %1 %2"_s.arg(
            QString::fromLatin1(request.method), QString::fromLatin1(request.path)));
        socket->abort();
        return;
    }
    ScriptedAnswer next = m_answers.takeFirst();
    // The flag is cleared so that `release` later sends this answer as it is.
    if (next.held) {
        next.held = false;
        m_held.append({socket, next});
        return;
    }
    send(socket, next);
}

void FakeSoapServer::send(QTcpSocket *socket, const ScriptedAnswer &next)
{
    // A silent answer keeps the connection open with nothing written, so only the client's own
    // timeout ends it.
    if (next.silent)
        return;
    // The delay is rescheduled with a copy whose delay is zero; the timer's context is the socket,
    // so nothing fires once the socket is gone.
    if (next.delay.count() > 0) {
        ScriptedAnswer now = next;
        now.delay = {};
        QTimer::singleShot(next.delay, socket, [this, socket, now] { send(socket, now); });
        return;
    }

    QByteArray http;
    switch (next.ending) {
    case ScriptedAnswer::Ending::drop:
        socket->disconnectFromHost();
        return;
    case ScriptedAnswer::Ending::garbage:
        http = "ESTO NO ES HTTP\r\n\r\n";
        break;
    case ScriptedAnswer::Ending::answer:
        http = "HTTP/1.1 " + QByteArray::number(next.status) + ' ' + next.reason + "\r\n";
        if (!next.contentType.isEmpty())
            http += "Content-Type: " + next.contentType + "\r\n";
        for (const auto &[name, value] : next.extraHeaders)
            http += name + ": " + value + "\r\n";
        // Without Content-Length the body is delimited only by the closing of the connection.
        if (!next.closeDelimited)
            http += "Content-Length: " + QByteArray::number(next.body.size()) + "\r\n";
        http += "Connection: close\r\n\r\n" + next.body;
        break;
    }
    // disconnectFromHost closes only after the pending bytes have been written.
    if (next.drip.count() == 0) {
        socket->write(http);
        socket->disconnectFromHost();
        return;
    }
    // One byte per tick; the timer goes with the socket when the client
    // gives up and the connection closes.
    auto *timer = new QTimer(socket);
    timer->setInterval(next.drip);
    // `sent` lives in the mutable lambda, counting the bytes already written; the socket closes
    // once the last byte has been written.
    connect(timer, &QTimer::timeout, socket, [socket, timer, http, sent = qsizetype(0)]() mutable {
        socket->write(http.mid(sent++, 1));
        if (sent == http.size()) {
            timer->stop();
            socket->disconnectFromHost();
        }
    });
    timer->start();
}

// Returns a port that was free a moment ago and is now closed, so connecting to it is normally
// refused.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

QString SoapCall::argument(const QString &name) const
{
    for (const Element &element : arguments) {
        if (element.name == name)
            return element.text;
    }
    return {};
}

SoapCall readSoapCall(const QByteArray &requestBody)
{
    SoapCall call;
    QXmlStreamReader xml(requestBody);
    // Captures the namespace, name and prefix of the element just read; the text stays empty until
    // an argument fills it.
    const auto element = [&xml] {
        return SoapCall::Element{xml.namespaceUri().toString(), xml.name().toString(),
                                 xml.prefix().toString(), QString()};
    };
    const auto nextElement = [&xml](const char *what) {
        if (!xml.readNextStartElement())
            throw u"no %1 element"_s.arg(QString::fromLatin1(what));
    };
    try {
        // Skips to the first element, taking the encoding from the XML declaration on the way.
        while (!xml.isStartElement() && !xml.atEnd()) {
            xml.readNext();
            if (xml.isStartDocument())
                call.declaredEncoding = xml.documentEncoding().toString();
        }
        call.envelope = element();
        nextElement("body");
        call.body = element();
        nextElement("operation");
        call.operation = element();
        // Set only when the operation element itself declares its namespace as the default one.
        for (const QXmlStreamNamespaceDeclaration &declaration : xml.namespaceDeclarations()) {
            if (declaration.prefix().isEmpty()
                && declaration.namespaceUri() == call.operation.nameSpace)
                call.operationDeclaresDefaultNamespace = true;
        }
        // Each child of the operation is one argument; a child that has elements inside it makes
        // the reader fail.
        while (xml.readNextStartElement()) {
            SoapCall::Element argument = element();
            argument.text = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            call.arguments.append(argument);
        }
        // After the operation closes, any further element in the body is an error.
        if (xml.readNextStartElement())
            throw u"more than one element in the body"_s;
        while (!xml.atEnd())
            xml.readNext();
    } catch (const QString &error) {
        call.error = error;
    }
    // A reader error replaces a message thrown above, since it says what broke the XML.
    if (xml.hasError())
        call.error = xml.errorString();
    return call;
}

} // namespace calc::test
