#pragma once

#include "divisas/ConnectionWatch.h"
#include "divisas/HttpExchange.h"
#include "divisas/Listener.h"
#include "divisas/Result.h"

#include <QMutex>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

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
    // A request that the handler holds back (one that waits for the first
    // rates) is answered after this at the latest, or after the deadline
    // when that is shorter; the deadline counts again from then for the
    // answer to be sent.
    std::chrono::milliseconds maxHold{std::chrono::seconds(10)};
};

// HTTP/1.1 on GNU libmicrohttpd, which binds the address (or takes systemd's
// socket) and reads the requests (headers, chunked or sized bodies,
// keep-alive) within the limits above on threads of its own; the server
// refuses what libmicrohttpd would let through of the framing that a proxy
// in front could read otherwise, and calls `handler` on those threads with
// each whole request. The deadlines are kept from the main thread, which
// cuts connections that overrun them. A handler may hold a request back by
// answering nothing yet: its connection is then suspended, with no thread,
// still counted in the limits, until releaseHeld() or the hold's bound.
class HttpServer : public QObject
{
    Q_OBJECT

public:
    // Called with request.mayWait set while the request may be held back;
    // nothing is answered for it then, and it is called again later.
    using Handler = std::function<std::optional<HttpAnswer>(const HttpRequest &)>;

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

    // Asks the handler again for every request held back, and for those
    // being held back at this moment. From the main thread.
    void releaseHeld();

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
    bool answer(MHD_Connection *connection, RequestState &state);
    void forget(RequestState &state);
    void resume(const std::vector<RequestState *> &held);
    void releaseOverdue();

    HttpLimits m_limits;
    Handler m_handler;
    std::atomic<bool> m_serving{false};
    MHD_Daemon *m_daemon = nullptr;
    ConnectionWatch m_watch;
    QTimer m_deadlines;
    std::chrono::milliseconds m_maxHold;
    QMutex m_holdMutex;
    std::vector<RequestState *> m_held; // suspended, under m_holdMutex
    // releaseHeld() calls, changed under m_holdMutex.
    std::atomic<quint64> m_releases{0};
    std::atomic<bool> m_stopping{false};
};
