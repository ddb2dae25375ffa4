#include "tests/divisas/SoapPost.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace divisas::test {

namespace {

// Owned by the application, so that it goes before Qt's network layer does.
QNetworkAccessManager &network()
{
    static auto *manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

QByteArray waitFor(QNetworkReply *reply, int *status)
{
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished() && !finished.wait(30'000))
        qWarning("no answer from %s within 30 s", qPrintable(reply->url().toString()));
    *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

} // namespace

QByteArray conversionRateEnvelope(const QString &from, const QString &to)
{
    return uR"(<?xml version="1.0" encoding="utf-8"?>
<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/">
  <SOAP-ENV:Body>
    <ConversionRate xmlns="http://www.webserviceX.NET/">
      <FromCurrency>%1</FromCurrency>
      <ToCurrency>%2</ToCurrency>
    </ConversionRate>
  </SOAP-ENV:Body>
</SOAP-ENV:Envelope>
)"_s.arg(from, to)
        .toUtf8();
}

Headers soapHeaders()
{
    return {{"Content-Type", "text/xml; charset=utf-8"},
            {"SOAPAction", "\"http://www.webserviceX.NET/ConversionRate\""}};
}

SoapReply post(const QUrl &url, const QByteArray &body, const Headers &headers)
{
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    SoapReply reply;
    QNetworkReply *answer = network().post(request, body);
    reply.body = waitFor(answer, &reply.status);
    // Deleted later, by the event loop: still there now.
    reply.lastModified = answer->rawHeader("Last-Modified");

    QXmlStreamReader xml(reply.body);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"ConversionRateResult")
            reply.result = xml.readElementText();
        else if (xml.name() == u"faultcode")
            reply.faultCode = xml.readElementText();
        else if (xml.name() == u"faultstring")
            reply.faultString = xml.readElementText();
    }
    return reply;
}

SoapReply conversionRate(const QUrl &url, const QString &from, const QString &to)
{
    return post(url, conversionRateEnvelope(from, to));
}

QByteArray get(const QUrl &url, int *status)
{
    return waitFor(network().get(QNetworkRequest(url)), status);
}

} // namespace divisas::test
