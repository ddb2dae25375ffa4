#pragma once

#include "divisas/HttpExchange.h"

#include <QMutex>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <unordered_map>

struct MHD_Connection;
struct MHD_Daemon;

// What one client may cost the server. Set before the first byte is read.
struct HttpLimits
{
    // Request bodies above this are refused with 413 (a ConversionRate call
    // is well under a kilobyte).
    qsizetype maxBody = qsizetype(64) * 1024;
    // The request line and headers of one connection, with its read buffer,
    // live in this much memory; a request that needs more is refused with
    // 431 (or 414 for its URL alone).
    size_t connectionMemory = size_t(32) * 1024;
    // Beyond this no connection is taken in: newcomers wait in the system's
    // listen queue until a place frees up.
    unsigned maxConnections = 512;
    // From a connection's start, or the end of its previous request, to the
    // last byte of the answer: a client that is idle, drips its request or
    // does not read its answer loses the connection after this.
    std::chrono::milliseconds deadline{std::chrono::seconds(10)};
};

// HTTP/1.1 on GNU libmicrohttpd, which reads the requests (headers, chunked
// or sized bodies, keep-alive) within the limits above on a thread of its
// own; `handler` is called on that thread with each whole request. The
// deadline is kept from the main thread, which cuts connections that
// overrun it.
class HttpServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<HttpAnswer(const HttpRequest &)>;

    HttpServer(HttpLimits limits, Handler handler, QObject *parent = nullptr);
    ~HttpServer() override;

    // Serves on a socket that is already listening, and closes it when done.
    // False, with the reason in `problem`, when the server cannot start.
    bool start(qintptr listeningSocket, QString *problem);

    // When the server last had a connection open; now while it has one.
    std::chrono::steady_clock::time_point lastActive();

private:
    struct Connection
    {
        qintptr socket;
        std::chrono::steady_clock::time_point since;
        bool cut = false;
    };

    // libmicrohttpd's callbacks, with its own signatures.
    friend struct HttpServerCallbacks;

    bool answerRequest(MHD_Connection *connection, const char *url, const char *method,
                       const char *uploadData, size_t *uploadSize, void **requestContext);
    void connectionStarted(MHD_Connection *connection);
    void connectionClosed(MHD_Connection *connection);
    void requestCompleted(MHD_Connection *connection, void **requestContext);
    void cutOverdueConnections();

    HttpLimits m_limits;
    Handler m_handler;
    MHD_Daemon *m_daemon = nullptr;
    QTimer m_deadlines;
    QMutex m_mutex;
    std::unordered_map<MHD_Connection *, Connection> m_connections;
    std::chrono::steady_clock::time_point m_lastActive = std::chrono::steady_clock::now();
};
