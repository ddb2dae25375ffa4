#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// One HTTP request as the service sees it, once the server has read and
// bounded it, and the answer to it. The request's texts may point into the
// server's buffers: they are valid while the handler runs, and whoever keeps
// one beyond that makes a copy of its own.
struct HttpRequest
{
    QByteArray method;
    QByteArray path;          // without the query
    bool asksForWsdl = false; // the query is "WSDL", in any letter case
    bool hasSoapAction = false;
    QByteArray soapAction; // as sent, quotes included
    QByteArray contentType;
    QByteArray body;
    // The server can hold the request, without a thread, until the handler
    // may answer it: a handler that answers nothing yet is called again
    // later, with this false once the request may wait no longer.
    bool mayWait = false;
};

struct HttpAnswer
{
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};
