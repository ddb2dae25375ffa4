#include "divisas/HttpServer.h"

#include "divisas/RequestFraming.h"
#include "divisas/ResponseMemo.h"

#include <QString>
#include <QThread>

#include <microhttpd.h>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString serverFailed = u"no se pudo arrancar el servidor HTTP (libmicrohttpd)"_s;

void closeListeningSocket(MHD_socket socket)
{
#ifdef Q_OS_WIN
    ::closesocket(socket);
#else
    ::close(socket);
#endif
}

// Why the last socket call failed, read at once: whether the address is the
// fault, and the system's words for it. Winsock keeps its own error number.
struct SocketError
{
    bool addressFault = false;
    QString text;
};

SocketError lastSocketError()
{
#ifdef Q_OS_WIN
    const int error = ::WSAGetLastError();
    return {error == WSAEADDRINUSE || error == WSAEADDRNOTAVAIL || error == WSAEACCES
                || error == WSAEAFNOSUPPORT,
            qt_error_string(error)};
#else
    const int error = errno;
    return {error == EADDRINUSE || error == EADDRNOTAVAIL || error == EACCES || error == EPERM
                || error == EAFNOSUPPORT,
            QString::fromLocal8Bit(std::strerror(error))};
#endif
}

MHD_Result readHeader(void *framing, enum MHD_ValueKind, const char *name, size_t nameSize,
                      const char *value, size_t valueSize)
{
    static_cast<RequestFraming *>(framing)->addHeader(QByteArrayView(name, qsizetype(nameSize)),
                                                      QByteArrayView(value, qsizetype(valueSize)));
    return MHD_YES;
}

MHD_Result findWsdlQuery(void *found, enum MHD_ValueKind, const char *key, const char *)
{
    if (qstricmp(key, "wsdl") == 0)
        *static_cast<bool *>(found) = true;
    return MHD_YES;
}

MHD_Response *responseFor(const HttpAnswer &answer)
{
    MHD_Response *response =
        MHD_create_response_from_buffer(static_cast<size_t>(answer.body.size()),
                                        const_cast<char *>(answer.body.constData()),
                                        MHD_RESPMEM_MUST_COPY);
    if (!response)
        return nullptr;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.constData());
    for (const auto &[name, value] : answer.headers)
        MHD_add_response_header(response, name.constData(), value.constData());
    return response;
}

bool queue(MHD_Connection *connection, const HttpAnswer &answer)
{
    const auto status = static_cast<unsigned>(answer.status);
    // An answer whose bytes someone else holds too (the service keeps its
    // WSDL and its latest answers, each rate with its date) is likely to be
    // sent again, and goes through the memo. One made for this request
    // alone is made up anew.
    if (answer.body.isDetached()) {
        MHD_Response *response = responseFor(answer);
        if (!response)
            return false;
        const MHD_Result queued = MHD_queue_response(connection, status, response);
        MHD_destroy_response(response);
        return queued == MHD_YES;
    }
    thread_local ResponseMemo memo;
    MHD_Response *response = memo.find(answer);
    if (!response) {
        response = responseFor(answer);
        if (!response)
            return false;
        memo.keep(answer, response);
    }
    return MHD_queue_response(connection, status, response) == MHD_YES;
}

// An answer after which the connection is closed, whatever the client sent
// after the request.
HttpAnswer closingAnswer(int status, const QString &text)
{
    return {status, "text/plain; charset=utf-8", text.toUtf8() + '\n', {{"Connection", "close"}}};
}

HttpAnswer tooLargeAnswer(qsizetype limit)
{
    return closingAnswer(
        413, u"La petición es demasiado grande: el servicio admite cuerpos de hasta %1 bytes"_s.arg(
                 limit));
}

HttpAnswer badRequest(const QString &why)
{
    return closingAnswer(400, u"Petición HTTP mal formada: "_s + why);
}

} // namespace

// What is known of the request that a connection is reading.
struct HttpServer::RequestState
{
    Connection *connection = nullptr;
    MHD_Connection *client = nullptr;
    HttpRequest request;
    const char *target = nullptr; // as received, in libmicrohttpd's buffer
    size_t targetLength = 0;
    bool badTarget = false;
    bool headersRead = false;
    bool tooLarge = false;
    bool answered = false;
    bool held = false; // suspended, in m_held
    // Set when it is first held back.
    std::optional<ConnectionWatch::Clock::time_point> holdEnds;
};

// One client connection, as the watch follows it, with the request it is
// reading.
struct HttpServer::Connection : ConnectionWatch::Connection
{
    using ConnectionWatch::Connection::Connection;

    RequestState request;
};

struct HttpServerCallbacks
{
    static HttpServer::Connection *of(MHD_Connection *connection)
    {
        const MHD_ConnectionInfo *info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info ? static_cast<HttpServer::Connection *>(info->socket_context) : nullptr;
    }

    static void *requestStarted(void *server, const char *target, MHD_Connection *connection)
    {
        return static_cast<HttpServer *>(server)->requestStarted(connection, target);
    }

    static MHD_Result request(void *server, MHD_Connection *connection, const char *url,
                              const char *method, const char *version, const char *uploadData,
                              size_t *uploadSize, void **requestContext)
    {
        auto *state = static_cast<HttpServer::RequestState *>(*requestContext);
        if (!state)
            return MHD_NO;
        auto *self = static_cast<HttpServer *>(server);
        if (!state->headersRead) {
            state->headersRead = true;
            return self->startRequest(connection, url, method, version, *state) ? MHD_YES : MHD_NO;
        }
        return self->continueRequest(connection, uploadData, uploadSize, *state) ? MHD_YES : MHD_NO;
    }

    static void completed(void *server, MHD_Connection *, void **requestContext,
                          enum MHD_RequestTerminationCode)
    {
        if (auto *state = static_cast<HttpServer::RequestState *>(*requestContext))
            static_cast<HttpServer *>(server)->requestCompleted(*state);
    }

    static void connection(void *server, MHD_Connection *connection, void **socketContext,
                           enum MHD_ConnectionNotificationCode event)
    {
        auto *self = static_cast<HttpServer *>(server);
        if (event == MHD_CONNECTION_NOTIFY_STARTED)
            self->connectionStarted(connection, socketContext);
        else
            self->connectionClosed(*socketContext);
    }
};

HttpServer::HttpServer(HttpLimits limits, QObject *parent)
    : QObject(parent)
    , m_limits(limits)
    , m_watch({limits.headerDeadline, limits.deadline, limits.maxConnections})
    , m_maxHold(std::min(limits.maxHold, limits.deadline))
{
    // Often enough that no connection outlives a deadline by more than a
    // quarter of it.
    const auto sweep = std::clamp(std::min(m_limits.headerDeadline, m_limits.deadline) / 4,
                                  std::chrono::milliseconds(20), std::chrono::milliseconds(1000));
    m_deadlines.setInterval(sweep);
    connect(&m_deadlines, &QTimer::timeout, this, [this] {
        m_watch.sweep();
        releaseOverdue();
    });
}

HttpServer::~HttpServer()
{
    // Requests still waiting for a handler that never came (the service
    // failed between listening and serving) are let go, to be closed.
    if (!m_serving.exchange(true))
        m_serving.notify_all();
    if (!m_daemon)
        return;
    // Held requests get their answer now, as far as it goes, and none is
    // held any more: libmicrohttpd must not stop with suspended connections.
    m_stopping.store(true);
    releaseHeld();
    // The listening socket may be systemd's, which its socket unit goes on
    // listening on once the service has ended: libmicrohttpd, left to stop
    // by itself, may shut it down (which ends listening for systemd too)
    // rather than only close it. Taken back first, it is closed here, which
    // leaves systemd's copy listening.
    const MHD_socket listening = MHD_quiesce_daemon(m_daemon);
    MHD_stop_daemon(m_daemon);
    if (listening != MHD_INVALID_SOCKET)
        closeListeningSocket(listening);
}

Result<void, HttpServer::ListenFailure> HttpServer::listen(const ListenAddress &address)
{
    // Bound and listening here rather than by libmicrohttpd, which tells no
    // reason when it fails to: the errno of a failed call of ours, read at
    // once, says whether the address is the fault (exit code 3).
    const auto cannotListen = [&](const SocketError &error) {
        if (!error.addressFault)
            return failure(ListenFailure{false, serverFailed});
        return failure(ListenFailure{
            true, u"no se puede escuchar en %1: %2"_s.arg(listenAddressText(address), error.text)});
    };
    sockaddr_storage storage{};
    socklen_t size = 0;
    const bool ipv6 = address.address.protocol() == QAbstractSocket::IPv6Protocol;
    if (ipv6) {
        auto *ipv6Address = reinterpret_cast<sockaddr_in6 *>(&storage);
        ipv6Address->sin6_family = AF_INET6;
        ipv6Address->sin6_port = htons(address.port);
        const Q_IPV6ADDR bytes = address.address.toIPv6Address();
        std::memcpy(&ipv6Address->sin6_addr, &bytes, sizeof(bytes));
        size = sizeof(sockaddr_in6);
    } else {
        auto *ipv4 = reinterpret_cast<sockaddr_in *>(&storage);
        ipv4->sin_family = AF_INET;
        ipv4->sin_port = htons(address.port);
        ipv4->sin_addr.s_addr = htonl(address.address.toIPv4Address());
        size = sizeof(sockaddr_in);
    }
#ifdef SOCK_CLOEXEC
    const int type = SOCK_STREAM | SOCK_CLOEXEC; // nothing the service starts inherits it
#else
    const int type = SOCK_STREAM;
#endif
    const MHD_socket listening = ::socket(storage.ss_family, type, 0);
    if (listening == MHD_INVALID_SOCKET)
        return cannotListen(lastSocketError());
    // As libmicrohttpd sets them: a restarted service takes its port back at
    // once, and [::] takes IPv4 too, as the system does by default. Windows'
    // SO_REUSEADDR would let a second service bind the port a first one
    // holds; there the port is held for this socket alone. Winsock takes the
    // option's value as characters.
    const int on = 1;
#ifdef Q_OS_WIN
    const int portOption = SO_EXCLUSIVEADDRUSE;
#else
    const int portOption = SO_REUSEADDR;
#endif
    ::setsockopt(listening, SOL_SOCKET, portOption, reinterpret_cast<const char *>(&on),
                 sizeof(on));
    if (ipv6) {
        const int off = 0;
        ::setsockopt(listening, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char *>(&off),
                     sizeof(off));
    }
    if (::bind(listening, reinterpret_cast<const sockaddr *>(&storage), size) != 0
        || ::listen(listening, SOMAXCONN) != 0) {
        const SocketError error = lastSocketError();
        closeListeningSocket(listening);
        return cannotListen(error);
    }
    Result<void, ListenFailure> started = startDaemon(listening);
    if (!started)
        closeListeningSocket(listening);
    return started;
}

Result<void, HttpServer::ListenFailure> HttpServer::listen(qintptr listeningSocket)
{
    return startDaemon(listeningSocket);
}

Result<void, HttpServer::ListenFailure> HttpServer::startDaemon(qintptr listeningSocket)
{
    // The deadlines are ours; libmicrohttpd's own time-out, which restarts
    // with every byte, only catches the idle connections sooner.
    const auto idleSeconds = std::max<long long>(
        1, std::chrono::duration_cast<std::chrono::seconds>(m_limits.deadline).count());
    // A thread for each processor, each with its share of the connections:
    // libmicrohttpd's threads then take in and answer connections side by
    // side, and no request waits for another's to be read.
    const auto threads = static_cast<unsigned>(std::max(1, QThread::idealThreadCount()));
    m_daemon =
        MHD_start_daemon(MHD_USE_AUTO_INTERNAL_THREAD | MHD_USE_ITC | MHD_ALLOW_SUSPEND_RESUME, 0,
                         nullptr, nullptr, &HttpServerCallbacks::request, this,
                         MHD_OPTION_LISTEN_SOCKET, static_cast<MHD_socket>(listeningSocket),
                         MHD_OPTION_CONNECTION_MEMORY_LIMIT, m_limits.connectionMemory,
                         MHD_OPTION_CONNECTION_LIMIT, m_limits.maxConnections,
                         MHD_OPTION_PER_IP_CONNECTION_LIMIT, m_limits.maxConnectionsPerAddress,
                         MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(idleSeconds),
                         MHD_OPTION_URI_LOG_CALLBACK, &HttpServerCallbacks::requestStarted, this,
                         MHD_OPTION_NOTIFY_COMPLETED, &HttpServerCallbacks::completed, this,
                         MHD_OPTION_NOTIFY_CONNECTION, &HttpServerCallbacks::connection, this,
                         MHD_OPTION_THREAD_POOL_SIZE, threads, MHD_OPTION_END);
    if (!m_daemon)
        return failure(ListenFailure{false, serverFailed});
    m_deadlines.start();
    return {};
}

quint16 HttpServer::port() const
{
    const MHD_DaemonInfo *info =
        m_daemon ? MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT) : nullptr;
    return info ? info->port : 0;
}

void HttpServer::serve(Handler handler)
{
    m_handler = std::move(handler);
    m_serving.store(true, std::memory_order_release);
    m_serving.notify_all();
}

HttpServer::RequestState *HttpServer::requestStarted(MHD_Connection *connection, const char *target)
{
    Connection *client = HttpServerCallbacks::of(connection);
    if (!client)
        return nullptr;
    RequestState &state = client->request;
    state = RequestState{};
    state.connection = client;
    state.client = connection;
    state.target = target;
    state.targetLength = std::strlen(target);
    state.badTarget = RequestFraming::targetHasControlBytes(target);
    return &state;
}

bool HttpServer::startRequest(MHD_Connection *connection, const char *url, const char *method,
                              const char *version, RequestState &state)
{
    state.connection->headersRead();
    // Requests that come before the handler is given (systemd may pass a
    // socket with one already waiting) wait for it.
    if (!m_serving.load(std::memory_order_acquire))
        m_serving.wait(false, std::memory_order_acquire);

    RequestFraming framing;
    MHD_get_connection_values_n(connection, MHD_HEADER_KIND, &readHeader, &framing);
    std::optional<QString> fault = framing.fault(qstrcmp(version, MHD_HTTP_VERSION_1_0) == 0);
    if (!fault && state.badTarget)
        fault = u"la dirección pedida lleva caracteres de control o espacios"_s;
    // libmicrohttpd ends the target or a header's value at the first NUL in
    // it, and joins folded header lines, without a word: what it read is
    // then shorter than what came.
    const MHD_ConnectionInfo *received =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
    const size_t requestLine =
        std::strlen(method) + 1 + state.targetLength + 1 + std::strlen(version);
    if (!fault && (!received || framing.hidesBytes(requestLine, received->header_size)))
        fault = u"la petición lleva bytes NUL o cabeceras plegadas en varias líneas"_s;
    if (fault) {
        state.answered = true;
        return queue(connection, badRequest(*fault));
    }

    // A declared length over the cap is refused before the body is read;
    // libmicrohttpd then closes the connection instead of reading it.
    const qlonglong length = framing.contentLength().value_or(0);
    if (length > m_limits.maxBody) {
        state.answered = true;
        return queue(connection, tooLargeAnswer(m_limits.maxBody));
    }

    // The request's texts stay in libmicrohttpd's buffers, which outlive the
    // handler's call.
    const auto view = [](QByteArrayView text) {
        return QByteArray::fromRawData(text.data(), text.size());
    };
    HttpRequest &request = state.request;
    request.method = view(method);
    request.path = view(url);
    request.contentType = view(framing.contentType());
    request.hasSoapAction = !framing.soapAction().isNull();
    request.soapAction = view(framing.soapAction());
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &findWsdlQuery,
                              &request.asksForWsdl);
    if (length > 0)
        request.body.reserve(length);
    return true;
}

bool HttpServer::continueRequest(MHD_Connection *connection, const char *uploadData,
                                 size_t *uploadSize, RequestState &state)
{
    if (state.answered)
        return true;
    if (*uploadSize > 0) {
        // A body that grows past the cap (chunked, with no length to judge
        // by) is read to its end without being kept, then refused: the
        // library takes no answer while it reads a body. The deadline bounds
        // how long that may take.
        const auto size = static_cast<qsizetype>(*uploadSize);
        if (!state.tooLarge && state.request.body.size() + size <= m_limits.maxBody)
            state.request.body.append(uploadData, size);
        else
            state.tooLarge = true;
        if (state.tooLarge)
            state.request.body = QByteArray();
        *uploadSize = 0;
        return true;
    }

    if (state.tooLarge) {
        state.answered = true;
        return queue(connection, tooLargeAnswer(m_limits.maxBody));
    }
    return answer(connection, state);
}

bool HttpServer::answer(MHD_Connection *connection, RequestState &state)
{
    if (!m_handler)
        return false;
    for (;;) {
        // Without a lock: every request passes here. The count is read
        // before the handler looks for what it waits for, so that a release
        // that comes in between is seen below.
        const quint64 releases = m_releases.load(std::memory_order_acquire);
        state.request.mayWait =
            !m_stopping.load(std::memory_order_relaxed)
            && (!state.holdEnds || ConnectionWatch::Clock::now() < *state.holdEnds);
        std::optional<HttpAnswer> given = m_handler(state.request);
        if (given) {
            state.answered = true;
            return queue(connection, *given);
        }
        if (!state.request.mayWait)
            return false;
        const QMutexLocker lock(&m_holdMutex);
        // Released while the handler ran: what it waited for may have come.
        if (releases != m_releases.load(std::memory_order_relaxed))
            continue;
        if (!state.holdEnds)
            state.holdEnds = ConnectionWatch::Clock::now() + m_maxHold;
        state.held = true;
        state.connection->held();
        // Under the lock, so that a release finds it suspended.
        MHD_suspend_connection(connection);
        m_held.push_back(&state);
        return true;
    }
}

void HttpServer::releaseHeld()
{
    std::vector<RequestState *> held;
    {
        const QMutexLocker lock(&m_holdMutex);
        m_releases.fetch_add(1, std::memory_order_release);
        held.swap(m_held);
        for (RequestState *state : held)
            state->held = false;
    }
    resume(held);
}

void HttpServer::releaseOverdue()
{
    const ConnectionWatch::Clock::time_point now = ConnectionWatch::Clock::now();
    std::vector<RequestState *> overdue;
    {
        const QMutexLocker lock(&m_holdMutex);
        const auto due = std::stable_partition(m_held.begin(), m_held.end(), [now](auto *state) {
            return now < *state->holdEnds;
        });
        overdue.assign(due, m_held.end());
        m_held.erase(due, m_held.end());
        for (RequestState *state : overdue)
            state->held = false;
    }
    resume(overdue);
}

void HttpServer::resume(const std::vector<RequestState *> &held)
{
    // Suspended connections are closed only when the daemon stops, after
    // this: each is still there. Once resumed, its thread may end it at
    // once, so nothing of it is touched after.
    for (RequestState *state : held) {
        state->connection->resumed();
        MHD_resume_connection(state->client);
    }
}

void HttpServer::forget(RequestState &state)
{
    const QMutexLocker lock(&m_holdMutex);
    if (state.held) {
        std::erase(m_held, &state);
        state.held = false;
    }
}

void HttpServer::connectionStarted(MHD_Connection *connection, void **socketContext)
{
    const MHD_ConnectionInfo *info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    auto *client = new Connection(info ? static_cast<qintptr>(info->connect_fd) : -1);
    *socketContext = client;
    m_watch.add(client);
}

void HttpServer::connectionClosed(void *socketContext)
{
    auto *client = static_cast<Connection *>(socketContext);
    if (!client)
        return;
    forget(client->request);
    m_watch.remove(client);
    delete client;
}

void HttpServer::requestCompleted(RequestState &state)
{
    state.request = HttpRequest{};
    state.connection->requestDone();
}

ConnectionWatch::Clock::time_point HttpServer::lastActive()
{
    return m_watch.lastActive();
}
