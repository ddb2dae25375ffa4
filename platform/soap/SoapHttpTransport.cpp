#include "platform/soap/SoapHttpTransport.h"

#include "platform/soap/BusyCursor.h"
#include "platform/soap/SoapExceptions.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

enum class OwnAbort { none, connectTimeout, tooLarge };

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

QNetworkRequest soapRequest(const TSOAPPost &post)
{
    QNetworkRequest request(post.url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "text/xml; charset=utf-8"_ba);
    request.setRawHeader("SOAPAction", '"' + post.soapAction.toUtf8() + '"');
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(static_cast<int>(post.timeout.count()));
    return request;
}

} // namespace

THTTPAnswer postSOAPRequest(const TSOAPPost &post, const QByteArray &body)
{
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);

    TBusyCursor busy;
    std::unique_ptr<QNetworkReply> reply(network.post(soapRequest(post), body));
    QByteArray answer;
    OwnAbort ownAbort = OwnAbort::none;
    const auto abortFor = [&](OwnAbort why) {
        ownAbort = why;
        reply->abort();
    };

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

    // The call is synchronous for its caller, a click handler, so no other
    // click may start while it runs; but the window must not look hung for up
    // to the time-out. A local loop that leaves user input queued keeps the
    // window painting while the busy cursor says why it does not react.
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connectTimer.start(post.connectTimeout);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    const QString url = post.url.toString();
    switch (ownAbort) {
    case OwnAbort::connectTimeout:
        throw ESOAPHTTPException::transport(u"No se ha podido conectar con el servicio en %1"_s.arg(
                                                durationText(post.connectTimeout)),
                                            url, post.soapAction);
    case OwnAbort::tooLarge:
        throw ESOAPHTTPException::transport(tooLargeText(post.maxAnswerSize), url, post.soapAction);
    case OwnAbort::none:
        break;
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
        throw ESOAPHTTPException::transport(
            u"El servicio no ha respondido en %1"_s.arg(durationText(post.timeout)), url,
            post.soapAction);
    if (!status.isValid() || isTransportError(error))
        throw ESOAPHTTPException::transport(reply->errorString(), url, post.soapAction);

    answer += reply->readAll();
    if (answer.size() > post.maxAnswerSize)
        throw ESOAPHTTPException::transport(tooLargeText(post.maxAnswerSize), url, post.soapAction);
    return THTTPAnswer{status.toInt(),
                       reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(),
                       answer};
}
