#include "divisas/HttpServer.h"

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
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {

enum class Phase : unsigned char {
    Waiting, // new: its first request line and headers are not all in yet
    Reading, // a request's headers are in; it is being read or answered
    Idle,    // kept alive after a request, the next one not yet begun
};

// What the headers say of a request's framing, read in one pass over them.
struct HeaderScan
{
    int hosts = 0;
    int lengths = 0;
    bool lengthsDiffer = false;
    QByteArrayView length;
    int encodings = 0;
    QByteArrayView encoding;
    bool badName = false;
    QByteArrayView contentType;
    const char *soapAction = nullptr;
    size_t soapActionSize = 0;
};

bool isNamed(const char *key, size_t size, QByteArrayView name)
{
    // Clients write the names as the standards spell them, nearly always.
    return size == size_t(name.size())
           && (std::memcmp(key, name.data(), size) == 0 || qstrnicmp(key, name.data(), size) == 0);
}

MHD_Result scanHeader(void *scan, enum MHD_ValueKind, const char *key, size_t keySize,
                      const char *value, size_t valueSize)
{
    auto &found = *static_cast<HeaderScan *>(scan);
    const QByteArrayView text(value, qsizetype(valueSize));
    // A space or control byte in a field name would make a proxy in front
    // read another header than the one read here.
    for (size_t i = 0; i < keySize; ++i) {
        const auto byte = static_cast<unsigned char>(key[i]);
        if (byte <= ' ' || byte == 0x7f)
            found.badName = true;
    }
    if (isNamed(key, keySize, "Host")) {
        ++found.hosts;
    } else if (isNamed(key, keySize, "Content-Length")) {
        if (found.lengths++ > 0 && text.trimmed() != found.length)
            found.lengthsDiffer = true;
        found.length = text.trimmed();
    } else if (isNamed(key, keySize, "Transfer-Encoding")) {
        ++found.encodings;
        found.encoding = text.trimmed();
    } else if (isNamed(key, keySize, "Content-Type")) {
        found.contentType = text;
    } else if (isNamed(key, keySize, "SOAPAction")) {
        found.soapAction = value;
        found.soapActionSize = valueSize;
    }
    return MHD_YES;
}

MHD_Result findWsdlQuery(void *found, enum MHD_ValueKind, const char *key, const char *)
{
    if (qstricmp(key, "wsdl") == 0)
        *static_cast<bool *>(found) = true;
    return MHD_YES;
}

// A byte that has no place in a request target: control bytes and white
// space, raw or percent-encoded (an encoded NUL would cut the decoded path
// short, so that "/x%00.txt" read as "/x").
bool targetHasControlBytes(const char *target)
{
    const auto isControl = [](unsigned value) { return value < 0x20 || value == 0x7f; };
    for (const char *at = target; *at; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        if (isControl(byte) || byte == ' ')
            return true;
        if (byte == '%' && std::isxdigit(static_cast<unsigned char>(at[1]))
            && std::isxdigit(static_cast<unsigned char>(at[2]))) {
            const char hex[3] = {at[1], at[2], 0};
            if (isControl(static_cast<unsigned>(std::strtoul(hex, nullptr, 16))))
                return true;
        }
    }
    return false;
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

// The last answers that this thread has sent as libmicrohttpd responses,
// which libmicrohttpd lets any number of connections send at once: an answer
// given again (the same rate for the same call, as the service's own memory
// of answers hands out) is sent without being copied and made up anew. Each
// thread keeps its own, so that no lock is taken.
class ResponseMemo
{
public:
    ResponseMemo() = default;
    ResponseMemo(const ResponseMemo &) = delete;
    ResponseMemo &operator=(const ResponseMemo &) = delete;
    ~ResponseMemo()
    {
        for (const Entry &entry : m_entries) {
            if (entry.response)
                MHD_destroy_response(entry.response);
        }
    }

    MHD_Response *find(const HttpAnswer &answer) const
    {
        for (const Entry &entry : m_entries) {
            if (entry.response && entry.status == answer.status
                && entry.contentType == answer.contentType
                && (entry.body.constData() == answer.body.constData()
                        ? entry.body.size() == answer.body.size()
                        : entry.body == answer.body))
                return entry.response;
        }
        return nullptr;
    }

    void keep(const HttpAnswer &answer, MHD_Response *response)
    {
        Entry &entry = m_entries[m_next];
        if (entry.response)
            MHD_destroy_response(entry.response);
        entry = {answer.status, answer.contentType, answer.body, response};
        m_next = (m_next + 1) % m_entries.size();
    }

private:
    struct Entry
    {
        int status = 0;
        QByteArray contentType;
        QByteArray body;
        MHD_Response *response = nullptr;
    };

    std::array<Entry, 8> m_entries;
    size_t m_next = 0;
};

bool queue(MHD_Connection *connection, const HttpAnswer &answer)
{
    const auto status = static_cast<unsigned>(answer.status);
    // An answer whose bytes someone else holds too (the service keeps its
    // WSDL and its latest answers) is likely to be sent again, and goes
    // through the memo. One made for this request alone, or with headers of
    // its own (refusals, which close their connection), is made up anew.
    if (!answer.headers.isEmpty() || answer.body.isDetached()) {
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

// The framing rules of HTTP/1.1 that libmicrohttpd does not keep itself: a
// request that breaks one is refused before its body is read, so that no
// part of it is ever read as another request.
std::optional<QString> framingFault(const HeaderScan &scan, bool isHttp10)
{
    if (scan.badName)
        return u"un nombre de cabecera lleva espacios o caracteres de control"_s;
    if (scan.hosts > 1 || (scan.hosts == 0 && !isHttp10))
        return u"una petición HTTP/1.1 lleva exactamente una cabecera Host"_s;
    if (scan.encodings > 0 && isHttp10)
        return u"HTTP/1.0 no admite Transfer-Encoding"_s;
    if (scan.encodings > 0 && scan.lengths > 0)
        return u"lleva Content-Length y Transfer-Encoding a la vez"_s;
    if (scan.encodings > 1
        || (scan.encodings == 1 && scan.encoding.compare("chunked", Qt::CaseInsensitive) != 0))
        return u"el servicio solo admite la codificación de transferencia «chunked»"_s;
    if (scan.lengthsDiffer)
        return u"lleva varias cabeceras Content-Length distintas"_s;
    return std::nullopt;
}

void shutdownSocket(qintptr socket)
{
#ifdef Q_OS_WIN
    ::shutdown(static_cast<SOCKET>(socket), SD_BOTH);
#else
    ::shutdown(static_cast<int>(socket), SHUT_RDWR);
#endif
}

Clock::rep now()
{
    return Clock::now().time_since_epoch().count();
}

} // namespace

// What is known of the request that a connection is reading.
struct HttpServer::RequestState
{
    Connection *connection = nullptr;
    HttpRequest request;
    const char *target = nullptr; // as received, in libmicrohttpd's buffer
    size_t targetLength = 0;
    bool badTarget = false;
    bool headersRead = false;
    bool tooLarge = false;
    bool answered = false;
};

// One client connection, from libmicrohttpd's start notification to its
// close notification; the server's list of them is guarded by its mutex.
// The thread serving the connection updates `phase` and `since` without the
// lock, and the sweep reads them as they are.
struct HttpServer::Connection
{
    qintptr socket = -1;
    std::atomic<Clock::rep> since{0};
    std::atomic<Phase> phase{Phase::Waiting};
    bool cut = false;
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
{
    // Often enough that no connection outlives a deadline by more than a
    // quarter of it.
    const auto sweep = std::clamp(std::min(m_limits.headerDeadline, m_limits.deadline) / 4,
                                  std::chrono::milliseconds(20), std::chrono::milliseconds(1000));
    m_deadlines.setInterval(sweep);
    connect(&m_deadlines, &QTimer::timeout, this, &HttpServer::cutOverdueConnections);
}

HttpServer::~HttpServer()
{
    if (m_daemon)
        MHD_stop_daemon(m_daemon);
}

HttpServer::Start HttpServer::listen(const ListenAddress &address, QString *problem)
{
    sockaddr_storage storage{};
    unsigned flags = 0;
    if (address.address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *ipv6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        ipv6->sin6_family = AF_INET6;
        ipv6->sin6_port = htons(address.port);
        const Q_IPV6ADDR bytes = address.address.toIPv6Address();
        std::memcpy(&ipv6->sin6_addr, &bytes, sizeof(bytes));
        // IPv4 too on [::], as the system does by default.
        flags = MHD_USE_DUAL_STACK;
    } else {
        auto *ipv4 = reinterpret_cast<sockaddr_in *>(&storage);
        ipv4->sin_family = AF_INET;
        ipv4->sin_port = htons(address.port);
        ipv4->sin_addr.s_addr = htonl(address.address.toIPv4Address());
    }
    errno = 0;
    const Start started = startDaemon(flags, &storage, -1, problem);
    // libmicrohttpd tells no reason, but a failed bind or listen leaves
    // its errno in place: without one the failure was not the address's.
    if (started == Start::Failed && errno != 0) {
        *problem = u"no se puede escuchar en %1: %2"_s.arg(
            listenAddressText(address), QString::fromLocal8Bit(std::strerror(errno)));
        return Start::CannotListen;
    }
    return started;
}

HttpServer::Start HttpServer::listen(qintptr listeningSocket, QString *problem)
{
    return startDaemon(0, nullptr, listeningSocket, problem);
}

HttpServer::Start HttpServer::startDaemon(unsigned flags, const void *address,
                                          qintptr listeningSocket, QString *problem)
{
    // The deadlines are ours; libmicrohttpd's own time-out, which restarts
    // with every byte, only catches the idle connections sooner.
    const auto idleSeconds = std::max<long long>(
        1, std::chrono::duration_cast<std::chrono::seconds>(m_limits.deadline).count());
    // A thread for each processor, each with its share of the connections:
    // libmicrohttpd's threads then take in and answer connections side by
    // side, and no request waits for another's to be read.
    const auto threads = static_cast<unsigned>(std::max(1, QThread::idealThreadCount()));
    const MHD_OptionItem where[] = {
        address ? MHD_OptionItem{MHD_OPTION_SOCK_ADDR, 0, const_cast<void *>(address)}
                : MHD_OptionItem{MHD_OPTION_LISTEN_SOCKET, static_cast<intptr_t>(listeningSocket),
                                 nullptr},
        {MHD_OPTION_END, 0, nullptr}};
    m_daemon =
        MHD_start_daemon(flags | MHD_USE_AUTO_INTERNAL_THREAD, 0, nullptr, nullptr,
                         &HttpServerCallbacks::request, this, MHD_OPTION_ARRAY, where,
                         MHD_OPTION_CONNECTION_MEMORY_LIMIT, m_limits.connectionMemory,
                         MHD_OPTION_CONNECTION_LIMIT, m_limits.maxConnections,
                         MHD_OPTION_PER_IP_CONNECTION_LIMIT, m_limits.maxConnectionsPerAddress,
                         MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(idleSeconds),
                         MHD_OPTION_URI_LOG_CALLBACK, &HttpServerCallbacks::requestStarted, this,
                         MHD_OPTION_NOTIFY_COMPLETED, &HttpServerCallbacks::completed, this,
                         MHD_OPTION_NOTIFY_CONNECTION, &HttpServerCallbacks::connection, this,
                         MHD_OPTION_THREAD_POOL_SIZE, threads, MHD_OPTION_END);
    if (!m_daemon) {
        *problem = u"no se pudo arrancar el servidor HTTP (libmicrohttpd)"_s;
        return Start::Failed;
    }
    m_deadlines.start();
    return Start::Serving;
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
    state.target = target;
    state.targetLength = std::strlen(target);
    state.badTarget = targetHasControlBytes(target);
    return &state;
}

bool HttpServer::startRequest(MHD_Connection *connection, const char *url, const char *method,
                              const char *version, RequestState &state)
{
    state.connection->phase.store(Phase::Reading, std::memory_order_relaxed);
    // Requests that come before the handler is given (systemd may pass a
    // socket with one already waiting) wait for it.
    if (!m_serving.load(std::memory_order_acquire))
        m_serving.wait(false, std::memory_order_acquire);

    HeaderScan scan;
    MHD_get_connection_values_n(connection, MHD_HEADER_KIND, &scanHeader, &scan);
    std::optional<QString> fault = framingFault(scan, qstrcmp(version, MHD_HTTP_VERSION_1_0) == 0);
    // libmicrohttpd ends the target at the first NUL in it; a NUL in the
    // request line shows as a gap between the target as it was passed and
    // the version, which follows it in the same buffer.
    const bool hiddenBytes =
        url == state.target && version != state.target + state.targetLength + 1;
    if (!fault && (state.badTarget || hiddenBytes))
        fault = u"la dirección pedida lleva caracteres de control o espacios"_s;
    if (fault) {
        state.answered = true;
        return queue(connection, badRequest(*fault));
    }

    // A declared length over the cap is refused before the body is read;
    // libmicrohttpd then closes the connection instead of reading it.
    qlonglong length = 0;
    if (scan.lengths > 0) {
        bool sized = false;
        length = scan.length.toLongLong(&sized);
        if (sized && length > m_limits.maxBody) {
            state.answered = true;
            return queue(connection, tooLargeAnswer(m_limits.maxBody));
        }
    }

    // The request's texts stay in libmicrohttpd's buffers, which outlive the
    // handler's call.
    HttpRequest &request = state.request;
    request.method = QByteArray::fromRawData(method, qstrlen(method));
    request.path = QByteArray::fromRawData(url, qstrlen(url));
    request.contentType = QByteArray::fromRawData(scan.contentType.data(), scan.contentType.size());
    request.hasSoapAction = scan.soapAction != nullptr;
    if (scan.soapAction)
        request.soapAction =
            QByteArray::fromRawData(scan.soapAction, qsizetype(scan.soapActionSize));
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

    state.answered = true;
    if (state.tooLarge)
        return queue(connection, tooLargeAnswer(m_limits.maxBody));
    return queue(connection, m_handler(state.request));
}

void HttpServer::connectionStarted(MHD_Connection *connection, void **socketContext)
{
    const MHD_ConnectionInfo *info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    auto *client = new Connection;
    client->socket = info ? static_cast<qintptr>(info->connect_fd) : -1;
    client->since.store(now(), std::memory_order_relaxed);
    *socketContext = client;
    const QMutexLocker lock(&m_mutex);
    m_connections.insert(client);
    m_peakConnections = std::max(m_peakConnections, m_connections.size());
    makeRoom();
}

void HttpServer::connectionClosed(void *socketContext)
{
    auto *client = static_cast<Connection *>(socketContext);
    if (!client)
        return;
    {
        // libmicrohttpd closes the socket only after this returns, so a
        // socket still listed is never one that a new connection has reused.
        const QMutexLocker lock(&m_mutex);
        m_connections.erase(client);
    }
    delete client;
}

void HttpServer::requestCompleted(RequestState &state)
{
    state.request = HttpRequest{};
    state.connection->since.store(now(), std::memory_order_relaxed);
    state.connection->phase.store(Phase::Idle, std::memory_order_relaxed);
}

void HttpServer::makeRoom()
{
    // Called with the mutex held. A full service has newcomers waiting in
    // the listen queue, or soon will: the connections that idle between
    // requests give way to them, the longest idle first, a few at a time.
    if (m_connections.size() < m_limits.maxConnections)
        return;
    size_t open = 0;
    std::vector<Connection *> idle;
    for (Connection *client : m_connections) {
        if (client->cut)
            continue;
        ++open;
        if (client->phase.load(std::memory_order_relaxed) == Phase::Idle)
            idle.push_back(client);
    }
    const size_t room = std::max<size_t>(1, m_limits.maxConnections / 16);
    if (open < m_limits.maxConnections)
        return;
    const size_t cuts = std::min(idle.size(), open + room - m_limits.maxConnections);
    std::partial_sort(idle.begin(), idle.begin() + qsizetype(cuts), idle.end(),
                      [](const Connection *a, const Connection *b) {
                          return a->since.load(std::memory_order_relaxed)
                                 < b->since.load(std::memory_order_relaxed);
                      });
    for (size_t i = 0; i < cuts; ++i) {
        // libmicrohttpd sees the connection end and cleans it up itself.
        shutdownSocket(idle[i]->socket);
        idle[i]->cut = true;
    }
}

void HttpServer::cutOverdueConnections()
{
    const Clock::rep at = now();
    const auto ticks = [](std::chrono::milliseconds span) {
        return std::chrono::duration_cast<Clock::duration>(span).count();
    };
    const QMutexLocker lock(&m_mutex);
    for (Connection *client : m_connections) {
        const Clock::rep age = at - client->since.load(std::memory_order_relaxed);
        const bool overdue = age >= ticks(m_limits.deadline)
                             || (client->phase.load(std::memory_order_relaxed) == Phase::Waiting
                                 && age >= ticks(m_limits.headerDeadline));
        if (client->cut || !overdue)
            continue;
        shutdownSocket(client->socket);
        client->cut = true;
    }
    makeRoom();
    trimHeapAfterPeak();
}

void HttpServer::trimHeapAfterPeak()
{
    // glibc keeps what the connections of a peak freed in its heaps, in
    // pieces it does not give back by itself; once most of them have gone,
    // it is handed back to the system.
    const size_t open = m_connections.size();
    if (m_peakConnections < 64 || open > m_peakConnections / 4)
        return;
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    m_peakConnections = open;
}
