#pragma once

#include "divisas/ConnectionWatch.h"
#include "divisas/HttpExchange.h"
#include "divisas/Listener.h"
#include "divisas/Result.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>

struct MHD_Connection;
struct MHD_Daemon;

// What one client may cost the server, sized to the one call the service
// takes (a ConversionRate request is under a kilobyte). Set before the first
// byte is read.
struct HttpLimits
{
    // Request bodies above this are refused with 413. A body being read is
    // held twice, in the connection's read buffer and whole in the request,
    // so that this and the connection's memory below make what a connection
    // that sends an unfinished request costs: about 11 KiB.
    qsizetype maxBody = qsizetype(4) * 1024;
    // The request line and headers of one connection, with its read buffer,
    // live in this much memory; a request that needs more is refused with
    // 431 (or 414 for its URL alone). About 5 KiB of headers fit.
    size_t connectionMemory = size_t(6) * 1024;
    // Beyond this no connection is taken in: the idle kept-alive ones are
    // closed to make room, and newcomers wait in the system's listen queue
    // until a place frees up.
    unsigned maxConnections = 512;
    // Connections from one address beyond this are closed as soon as they
    // are accepted, so that one client cannot take every place. The
    // calculator opens at most six.
    unsigned maxConnectionsPerAddress = 64;
    // From a new connection's start to the end of its request line and
    // headers.
    std::chrono::milliseconds headerDeadline{std::chrono::seconds(2)};
    // From a connection's start, or the end of its previous request, to the
    // last byte of the answer: a client that is idle, drips its request or
    // does not read its answer loses the connection after this.
    std::chrono::milliseconds deadline{std::chrono::seconds(10)};
};

// HTTP/1.1 on GNU libmicrohttpd, which binds the address (or takes systemd's
// socket) and reads the requests (headers, chunked or sized bodies,
// keep-alive) within the limits above on threads of its own; the server
// refuses what libmicrohttpd would let through of the framing that a proxy
// in front could read otherwise, and calls `handler` on those threads with
// each whole request. The deadlines are kept from the main thread, which
// cuts connections that overrun them.
class HttpServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<HttpAnswer(const HttpRequest &)>;

    // Why the server does not serve, in Spanish, and whether the address is
    // to blame (taken, not this machine's, not allowed).
    struct ListenFailure
    {
        bool addressFault = false;
        QString text;
    };

    explicit HttpServer(HttpLimits limits, QObject *parent = nullptr);
    ~HttpServer() override;

    // Binds `address` and listens, or serves on a socket that already
    // listens and closes it when done. Requests wait until serve() gives the
    // handler.
    Result<void, ListenFailure> listen(const ListenAddress &address);
    Result<void, ListenFailure> listen(qintptr listeningSocket);

    // The port listened on (the one the system chose for port 0).
    quint16 port() const;

    void serve(Handler handler);

    // When the server last had a connection open; now while it has one.
    std::chrono::steady_clock::time_point lastActive();

private:
    struct Connection;
    struct RequestState;

    // libmicrohttpd's callbacks, with its own signatures.
    friend struct HttpServerCallbacks;

    Result<void, ListenFailure> startDaemon(qintptr listeningSocket);
    bool startRequest(MHD_Connection *connection, const char *url, const char *method,
                      const char *version, RequestState &state);
    bool continueRequest(MHD_Connection *connection, const char *uploadData, size_t *uploadSize,
                         RequestState &state);
    RequestState *requestStarted(MHD_Connection *connection, const char *target);
    void connectionStarted(MHD_Connection *connection, void **socketContext);
    void connectionClosed(void *socketContext);
    void requestCompleted(RequestState &state);

    HttpLimits m_limits;
    Handler m_handler;
    std::atomic<bool> m_serving{false};
    MHD_Daemon *m_daemon = nullptr;
    ConnectionWatch m_watch;
    QTimer m_deadlines;
};
