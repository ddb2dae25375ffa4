// The calculator's HTTP transport module: one SOAP post over Qt Network. See
// HttpModule.h for why it is a module.
#include "platform/soap/http/HttpModule.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

enum class OwnAbort { none, connectTimeout, deadline, tooLarge };

// Thrown within the module only, and turned into its outcome at the entry.
struct Failure
{
    QString reason;
    bool refused = false;
};
struct Abandoned
{};

QString durationText(std::chrono::milliseconds duration)
{
    if (duration.count() % 1000 == 0)
        return u"%1 s"_s.arg(duration.count() / 1000);
    return u"%1 ms"_s.arg(duration.count());
}

QString tooLargeText(qint64 maxAnswerSize)
{
    return u"La respuesta del servicio supera el tamaño máximo de %1 bytes"_s.arg(maxAnswerSize);
}

// Errors that leave no usable HTTP answer, even when a status line came.
bool isTransportError(QNetworkReply::NetworkError error)
{
    return (error > QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError)
           || error == QNetworkReply::ProtocolFailure;
}

// The request body, which Qt's HTTP stack rewinds, through reset(), before
// each request that it sends again by itself. That is the one place where
// such a request can be seen before it goes out, so it is counted there, and
// refused once none is left: the stack then gives up with ContentReSendError.
// The stack may rewind more than once before it sends again; a body not read
// since the last rewind has not gone out again, and rewinding it costs
// nothing.
class RequestBody final : public QIODevice
{
public:
    RequestBody(const QByteArray &data, int &requestsLeft)
        : m_data(data)
        , m_requestsLeft(requestsLeft)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool refused() const { return m_refused; }

    // Sequential, so that the stack streams it and can only start it over
    // through reset().
    bool isSequential() const override { return true; }
    bool reset() override
    {
        if (m_read == 0)
            return true;
        if (m_requestsLeft <= 0) {
            m_refused = true;
            return false;
        }
        --m_requestsLeft;
        m_read = 0;
        return true;
    }
    qint64 bytesAvailable() const override { return m_data.size() - m_read; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min(maxSize, qint64(m_data.size()) - m_read);
        std::memcpy(data, m_data.constData() + m_read, size_t(count));
        m_read += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    int &m_requestsLeft;
    qint64 m_read = 0;
    bool m_refused = false;
};

bool isThisMachine(const QString &host)
{
    return host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0
           || host.endsWith(u".localhost"_s, Qt::CaseInsensitive)
           || QHostAddress(host).isLoopback();
}

// The system's proxy settings, as any program that goes online uses them: on
// Linux the http_proxy, https_proxy and no_proxy variables, on Windows the
// system's own. A service on this machine is always reached directly; no
// proxy elsewhere could reach it.
class SystemProxy final : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        if (isThisMachine(query.peerHostName()))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

QNetworkRequest soapRequest(const TSOAPPost &post, qsizetype bodySize)
{
    QNetworkRequest request(post.url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "text/xml; charset=utf-8"_ba);
    request.setHeader(QNetworkRequest::ContentLengthHeader, bodySize);
    request.setRawHeader("SOAPAction", '"' + post.soapAction.toUtf8() + '"');
    // An answer is a few hundred bytes, so compression saves nothing; an
    // answer that only shows its size once unpacked could exhaust memory.
    request.setRawHeader("Accept-Encoding", "identity"_ba);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return request;
}

THTTPAnswer exchange(const TSOAPPost &post, const QByteArray &body, IHTTPWait &wait)
{
    const QString outOfTime = u"Se ha agotado el plazo de %1 para consultar el servicio"_s.arg(
        durationText(post.allowed));
    if (post.deadline.hasExpired())
        throw Failure{outOfTime};
    if (*post.requestsLeft <= 0)
        throw Failure{u"Se ha alcanzado el límite de peticiones al servicio"_s};
    --*post.requestsLeft;

    // A manager of its own, and so a connection of its own: no connection
    // that an earlier request left open can be dropped under this one.
    QNetworkAccessManager network;
    network.setProxyFactory(new SystemProxy);
    RequestBody upload(body, *post.requestsLeft);
    const std::unique_ptr<QNetworkReply> reply(
        network.post(soapRequest(post, body.size()), &upload));

    QByteArray answer;
    OwnAbort ownAbort = OwnAbort::none;
    const auto abortFor = [&](OwnAbort why) {
        if (ownAbort == OwnAbort::none)
            ownAbort = why;
        reply->abort();
    };

    // One timer for the whole post, however the service spends the time:
    // slowly, a byte at a time, or not at all. A precise one, since a coarse
    // timer may fire a twentieth of its interval late.
    QTimer deadlineTimer;
    deadlineTimer.setSingleShot(true);
    deadlineTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadlineTimer, &QTimer::timeout, reply.get(),
                     [&] { abortFor(OwnAbort::deadline); });
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, reply.get(),
                     [&] { abortFor(OwnAbort::connectTimeout); });
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &connectTimer, &QTimer::stop);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > post.maxAnswerSize)
            abortFor(OwnAbort::tooLarge);
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        answer += reply->readAll();
        if (answer.size() > post.maxAnswerSize)
            abortFor(OwnAbort::tooLarge);
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, reply.get(), [&] { wait.finish(); });

    // Rounded up, so that the timer never fires before the deadline has passed.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(post.deadline.remainingTimeAsDuration());
    deadlineTimer.start(left);
    if (post.connectTimeout < left)
        connectTimer.start(post.connectTimeout);
    if (!wait.exec()) {
        // Nobody is left to take the answer: the window has been closed, or
        // the application is quitting.
        reply->abort();
        throw Abandoned();
    }

    switch (ownAbort) {
    case OwnAbort::connectTimeout:
        throw Failure{u"No se ha podido conectar con el servicio en %1"_s.arg(
            durationText(post.connectTimeout))};
    case OwnAbort::deadline:
        throw Failure{outOfTime};
    case OwnAbort::tooLarge:
        throw Failure{tooLargeText(post.maxAnswerSize)};
    case OwnAbort::none:
        break;
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // The stack sends again when the connection ends before a status line it
    // can read: closed, reset, or sent something that is not HTTP. Which of
    // these it was, it does not tell.
    const QString noHttp = u"El servicio no ha dado una respuesta HTTP válida: ha cortado la "
                           u"conexión sin responder o ha respondido algo que no es HTTP"_s;
    if (error == QNetworkReply::ContentReSendError && upload.refused())
        throw Failure{noHttp + u", y se ha alcanzado el límite de peticiones"_s};
    if (error == QNetworkReply::RemoteHostClosedError && !status.isValid())
        throw Failure{noHttp};
    if (error == QNetworkReply::RemoteHostClosedError && status.isValid())
        throw Failure{u"El servicio ha cortado la conexión antes de terminar la respuesta"_s};
    if (!status.isValid() || isTransportError(error))
        throw Failure{reply->errorString(), error == QNetworkReply::ConnectionRefusedError};

    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed();
    if (!encoding.isEmpty() && encoding.compare("identity", Qt::CaseInsensitive) != 0)
        throw Failure{u"El servicio ha respondido con el contenido comprimido (%1), que no se le "
                      u"ha pedido"_s.arg(QString::fromLatin1(encoding.left(40)))};
    answer += reply->readAll();
    if (answer.size() > post.maxAnswerSize)
        throw Failure{tooLargeText(post.maxAnswerSize)};
    // Repeated, the header comes joined with commas, and so reads as no date.
    return THTTPAnswer{status.toInt(),
                       reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(),
                       answer, reply->rawHeader("Last-Modified")};
}

void post(const TSOAPPost &post, const QByteArray &body, IHTTPWait &wait, THTTPPostOutcome &outcome)
{
    try {
        outcome.answer = exchange(post, body, wait);
        outcome.kind = THTTPPostOutcome::Kind::answered;
    } catch (const Failure &failure) {
        outcome.kind = THTTPPostOutcome::Kind::failed;
        outcome.failure = failure.reason;
        outcome.refused = failure.refused;
    } catch (const Abandoned &) {
        outcome.kind = THTTPPostOutcome::Kind::abandoned;
    }
}

constexpr THTTPModule module{THTTPModule::CurrentInterface, &post};

} // namespace

extern "C" Q_DECL_EXPORT const THTTPModule *calculadoraHttpModule()
{
    return &module;
}
