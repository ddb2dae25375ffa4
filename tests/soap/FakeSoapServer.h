#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <chrono>

class QTcpSocket;

namespace calc::test {

// One request as it reached the server. Header names are kept in lower case.
struct RecordedRequest
{
    QByteArray method;
    QByteArray path;
    QByteArray version;
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

// What the server does with the next request.
struct ScriptedAnswer
{
    // How the exchange ends, once the request has been read.
    enum class Ending {
        answer,  // the HTTP answer below, then the connection closes
        drop,    // the connection closes without a byte
        garbage, // a line that is not HTTP, then the connection closes
    };

    int status = 200;
    QByteArray reason = "OK";
    QByteArray contentType = "text/xml; charset=utf-8";
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> extraHeaders;
    bool silent = false;         // read the request, never answer
    bool closeDelimited = false; // no Content-Length: the body ends when the connection closes
    Ending ending = Ending::answer;
    std::chrono::milliseconds delay{0}; // before anything is sent
    std::chrono::milliseconds drip{0};  // if not zero: the answer goes one byte per interval
    bool held = false;                  // nothing is sent before FakeSoapServer::release()

    // This answer, `wait` after the request has been read.
    ScriptedAnswer after(std::chrono::milliseconds wait) const;
    // This answer one byte every `interval`.
    ScriptedAnswer dripped(std::chrono::milliseconds interval) const;
    // This answer once the test releases it.
    ScriptedAnswer heldBack() const;

    // A SOAP 1.1 answer whose ConversionRateResult text is `text`, written
    // with the prefix `prefix` for the envelope ("" for a default namespace).
    static ScriptedAnswer rate(const QByteArray &text, const QByteArray &prefix = "soap");
    // A SOAP 1.1 fault, sent with status 500.
    static ScriptedAnswer fault(const QByteArray &code, const QByteArray &text,
                                const QByteArray &actor, const QByteArray &detail,
                                const QByteArray &prefix = "soap");
    static ScriptedAnswer raw(int status, const QByteArray &reason, const QByteArray &contentType,
                              const QByteArray &body);
    static ScriptedAnswer silence();
    static ScriptedAnswer dropped();
    static ScriptedAnswer garbage();
};

// A scripted HTTP server for SOAP clients, on 127.0.0.1 only and an ephemeral
// port. It records every request, plays the queued answers in order and
// closes each connection after its answer. Whatever breaks the HTTP it
// expects (no Content-Length, a request with no answer left to play) is
// recorded in protocolErrors(), which a test checks as it ends. It also
// stands in for an HTTP proxy: a proxied request shows the whole URL as its
// path.
class FakeSoapServer : public QObject
{
public:
    FakeSoapServer();
    ~FakeSoapServer() override;

    bool isListening() const { return m_server.isListening(); }
    QString url(const QString &path = QStringLiteral("/CurrencyConvertor.asmx")) const;

    void play(const QList<ScriptedAnswer> &answers);
    // Sends the answers held back so far.
    void release();
    const QList<RecordedRequest> &requests() const { return m_requests; }
    const QStringList &protocolErrors() const { return m_protocolErrors; }
    // Forgets requests, answers still queued and protocol errors.
    void reset();

private:
    void accept();
    void receive(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const RecordedRequest &request);
    void send(QTcpSocket *socket, const ScriptedAnswer &next);

    QTcpServer m_server;
    QList<std::pair<QPointer<QTcpSocket>, ScriptedAnswer>> m_held;
    QHash<QTcpSocket *, QByteArray> m_pending;
    QList<ScriptedAnswer> m_answers;
    QList<RecordedRequest> m_requests;
    QStringList m_protocolErrors;
};

// A port on 127.0.0.1 where nothing listens, for refused connections.
quint16 closedPort();

// A SOAP request body as read back, by namespace and local name.
struct SoapCall
{
    struct Element
    {
        QString nameSpace;
        QString name;
        QString prefix;
        QString text;
    };

    QString error;            // empty when the body was read as a SOAP call
    QString declaredEncoding; // of the XML declaration
    Element envelope;
    Element body;
    Element operation;
    bool operationDeclaresDefaultNamespace = false;
    QList<Element> arguments;

    QString argument(const QString &name) const;
};
SoapCall readSoapCall(const QByteArray &requestBody);

} // namespace calc::test
