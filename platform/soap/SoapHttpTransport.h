#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>

// Where and how one SOAP request is posted.
struct TSOAPPost
{
    QUrl url;
    QString soapAction;                       // sent quoted in the SOAPAction header
    std::chrono::milliseconds connectTimeout; // until the request has been sent
    std::chrono::milliseconds timeout;        // without any progress, at any stage
    qint64 maxAnswerSize;                     // bytes of body
};

// An HTTP answer, whatever its status.
struct THTTPAnswer
{
    int status = 0;
    QString statusText;
    QByteArray body;
};

// Posts `body` as "text/xml; charset=utf-8" and waits for the whole answer.
// Goes straight to the host (no proxy) and follows no redirect. A failure
// below HTTP (no connection, a time-out, an answer over the size limit)
// throws ESOAPHTTPException in its transport form.
THTTPAnswer postSOAPRequest(const TSOAPPost &post, const QByteArray &body);
