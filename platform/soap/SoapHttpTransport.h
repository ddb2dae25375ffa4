#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QUrl>

#include <chrono>

// Where and how one SOAP request is posted.
struct TSOAPPost
{
    QUrl url;
    QString soapAction;                       // sent quoted in the SOAPAction header
    QDeadlineTimer deadline;                  // the post ends by then, whatever the service does
    std::chrono::milliseconds allowed;        // the time that deadline was set to, for the message
    std::chrono::milliseconds connectTimeout; // to reach the service and send the request
    qint64 maxAnswerSize;                     // bytes of body
    int *requestsLeft; // taken as requests go out, the HTTP stack's own re-sends included
};

// An HTTP answer, whatever its status.
struct THTTPAnswer
{
    int status = 0;
    QString statusText;
    QByteArray body;
    QByteArray lastModified; // the Last-Modified header as sent; empty without one
};

// Posts `body` as "text/xml; charset=utf-8" and waits for the whole answer in
// a TWait, through the HTTP module, which the first post loads. Qt's HTTP
// stack sends the request again by itself when a proxy asks for credentials,
// or when the connection ends before an answer it can read; every such
// request counts against `requestsLeft`, and none goes out once that is
// spent. Uses the system's proxy settings, except for a service on this
// machine; follows no redirect; asks for the answer uncompressed. A failure
// below HTTP (no connection, the deadline, an answer over the size limit or
// not HTTP at all, no request left, no module to load) throws
// ESOAPHTTPException in its transport form; an abandoned wait throws EAbort.
THTTPAnswer postSOAPRequest(const TSOAPPost &post, const QByteArray &body);

// The HTTP module to load instead of the installed one: a build tree's, for
// programs that are never installed, such as the tests.
void setHttpTransportModule(const QString &path);
