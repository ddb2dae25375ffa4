#include "divisas/HttpServer.h"

#include <QString>

#include <microhttpd.h>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {

// What is known of a request between libmicrohttpd's calls for it.
struct RequestState
{
    HttpRequest request;
    bool tooLarge = false;
    bool answered = false;
};

QByteArray header(MHD_Connection *connection, const char *name)
{
    return QByteArray(MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name));
}

MHD_Result findWsdlQuery(void *found, enum MHD_ValueKind, const char *key, const char *)
{
    if (qstricmp(key, "wsdl") == 0)
        *static_cast<bool *>(found) = true;
    return MHD_YES;
}

bool queue(MHD_Connection *connection, const HttpAnswer &answer)
{
    MHD_Response *response =
        MHD_create_response_from_buffer(static_cast<size_t>(answer.body.size()),
                                        const_cast<char *>(answer.body.constData()),
                                        MHD_RESPMEM_MUST_COPY);
    if (!response)
        return false;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.constData());
    for (const auto &[name, value] : answer.headers)
        MHD_add_response_header(response, name.constData(), value.constData());
    const MHD_Result queued =
        MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
    MHD_destroy_response(response);
    return queued == MHD_YES;
}

HttpAnswer tooLargeAnswer(qsizetype limit)
{
    const QString text =
        u"La petición es demasiado grande: el servicio admite cuerpos de hasta %1 bytes\n"_s.arg(
            limit);
    return {413, "text/plain; charset=utf-8", text.toUtf8(), {{"Connection", "close"}}};
}

void shutdownSocket(qintptr socket)
{
#ifdef Q_OS_WIN
    ::shutdown(static_cast<SOCKET>(socket), SD_BOTH);
#else
    ::shutdown(static_cast<int>(socket), SHUT_RDWR);
#endif
}

void closeSocket(qintptr socket)
{
#ifdef Q_OS_WIN
    ::closesocket(static_cast<SOCKET>(socket));
#else
    ::close(static_cast<int>(socket));
#endif
}

} // namespace

struct HttpServerCallbacks
{
    static MHD_Result request(void *server, MHD_Connection *connection, const char *url,
                              const char *method, const char *, const char *uploadData,
                              size_t *uploadSize, void **requestContext)
    {
        return static_cast<HttpServer *>(server)->answerRequest(connection, url, method, uploadData,
                                                                uploadSize, requestContext)
                   ? MHD_YES
                   : MHD_NO;
    }

    static void completed(void *server, MHD_Connection *connection, void **requestContext,
                          enum MHD_RequestTerminationCode)
    {
        static_cast<HttpServer *>(server)->requestCompleted(connection, requestContext);
    }

    static void connection(void *server, MHD_Connection *connection, void **,
                           enum MHD_ConnectionNotificationCode event)
    {
        auto *self = static_cast<HttpServer *>(server);
        if (event == MHD_CONNECTION_NOTIFY_STARTED)
            self->connectionStarted(connection);
        else
            self->connectionClosed(connection);
    }
};

HttpServer::HttpServer(HttpLimits limits, Handler handler, QObject *parent)
    : QObject(parent)
    , m_limits(limits)
    , m_handler(std::move(handler))
{
    // Often enough that no connection outlives its deadline by more than a
    // quarter of it.
    const auto sweep = std::clamp(m_limits.deadline / 4, std::chrono::milliseconds(20),
                                  std::chrono::milliseconds(1000));
    m_deadlines.setInterval(sweep);
    connect(&m_deadlines, &QTimer::timeout, this, &HttpServer::cutOverdueConnections);
}

HttpServer::~HttpServer()
{
    if (m_daemon)
        MHD_stop_daemon(m_daemon);
}

bool HttpServer::start(qintptr listeningSocket, QString *problem)
{
    // The deadline is ours; libmicrohttpd's own time-out, which restarts with
    // every byte, only catches the idle connections sooner.
    const auto idleSeconds = std::max<long long>(
        1, std::chrono::duration_cast<std::chrono::seconds>(m_limits.deadline).count());
    m_daemon = MHD_start_daemon(
        MHD_USE_AUTO_INTERNAL_THREAD, 0, nullptr, nullptr, &HttpServerCallbacks::request, this,
        MHD_OPTION_LISTEN_SOCKET, static_cast<MHD_socket>(listeningSocket),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, m_limits.connectionMemory, MHD_OPTION_CONNECTION_LIMIT,
        m_limits.maxConnections, MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(idleSeconds),
        MHD_OPTION_NOTIFY_COMPLETED, &HttpServerCallbacks::completed, this,
        MHD_OPTION_NOTIFY_CONNECTION, &HttpServerCallbacks::connection, this, MHD_OPTION_END);
    if (!m_daemon) {
        closeSocket(listeningSocket);
        *problem = u"no se pudo arrancar el servidor HTTP (libmicrohttpd)"_s;
        return false;
    }
    m_deadlines.start();
    return true;
}

bool HttpServer::answerRequest(MHD_Connection *connection, const char *url, const char *method,
                               const char *uploadData, size_t *uploadSize, void **requestContext)
{
    auto *state = static_cast<RequestState *>(*requestContext);
    if (!state) {
        state = new RequestState;
        *requestContext = state;
        HttpRequest &request = state->request;
        request.method = method;
        request.path = url;
        request.contentType = header(connection, MHD_HTTP_HEADER_CONTENT_TYPE);
        const char *action = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "SOAPAction");
        request.hasSoapAction = action != nullptr;
        request.soapAction = action;
        MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &findWsdlQuery,
                                  &request.asksForWsdl);

        // A declared length over the cap is refused before the body is read;
        // libmicrohttpd then closes the connection instead of reading it.
        bool sized = false;
        const qlonglong length =
            header(connection, MHD_HTTP_HEADER_CONTENT_LENGTH).toLongLong(&sized);
        if (sized && length > m_limits.maxBody) {
            state->answered = true;
            return queue(connection, tooLargeAnswer(m_limits.maxBody));
        }
        return true;
    }
    if (state->answered)
        return true;

    if (*uploadSize > 0) {
        // A body that grows past the cap (chunked, with no length to judge
        // by) is read to its end without being kept, then refused; the
        // deadline bounds how long that may take.
        const auto size = static_cast<qsizetype>(*uploadSize);
        if (!state->tooLarge && state->request.body.size() + size <= m_limits.maxBody)
            state->request.body.append(uploadData, size);
        else
            state->tooLarge = true;
        if (state->tooLarge)
            state->request.body = QByteArray();
        *uploadSize = 0;
        return true;
    }

    state->answered = true;
    if (state->tooLarge)
        return queue(connection, tooLargeAnswer(m_limits.maxBody));
    return queue(connection, m_handler(state->request));
}

void HttpServer::connectionStarted(MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (!info)
        return;
    const QMutexLocker lock(&m_mutex);
    m_connections[connection] = {static_cast<qintptr>(info->connect_fd), Clock::now(), false};
}

void HttpServer::connectionClosed(MHD_Connection *connection)
{
    // libmicrohttpd closes the socket only after this returns, so a socket
    // still listed here is never one that a new connection has reused.
    const QMutexLocker lock(&m_mutex);
    m_connections.erase(connection);
    m_lastActive = Clock::now();
}

void HttpServer::requestCompleted(MHD_Connection *connection, void **requestContext)
{
    delete static_cast<RequestState *>(*requestContext);
    *requestContext = nullptr;
    const QMutexLocker lock(&m_mutex);
    const auto found = m_connections.find(connection);
    if (found != m_connections.end())
        found->second.since = Clock::now();
}

Clock::time_point HttpServer::lastActive()
{
    const QMutexLocker lock(&m_mutex);
    return m_connections.empty() ? m_lastActive : Clock::now();
}

void HttpServer::cutOverdueConnections()
{
    const auto now = Clock::now();
    const QMutexLocker lock(&m_mutex);
    for (auto &[connection, state] : m_connections) {
        if (state.cut || now - state.since < m_limits.deadline)
            continue;
        // libmicrohttpd sees the connection end and cleans it up itself.
        shutdownSocket(state.socket);
        state.cut = true;
    }
}
