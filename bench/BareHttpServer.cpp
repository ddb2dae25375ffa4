// The yardstick of the rate service's benchmark: GNU libmicrohttpd with the
// service's threads and limits, answering every request with one file's
// bytes and nothing else: no parsing, no checks, no rates.
//
//   bench_bare_http [--threads N] FILE
//
// It listens on a free port of 127.0.0.1, writes the port as the first line
// of standard output, and serves until SIGTERM or SIGINT. The benchmark
// gives it the service's answer to the request it sends (and, before that,
// the ECB document that the service fetches its rates from).
//
// No Qt here: the yardstick shares nothing with what it measures beyond
// libmicrohttpd.

#include <microhttpd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <netinet/in.h>
#include <unistd.h>

namespace {

struct Answer
{
    std::string body;
};

// The body of a request is read and dropped, as a server must before it
// answers; the answer goes once the whole request is in.
MHD_Result answer(void *cls, MHD_Connection *connection, const char *, const char *, const char *,
                  const char *, size_t *uploadSize, void **requestContext)
{
    static int started;
    if (!*requestContext) {
        *requestContext = &started;
        return MHD_YES;
    }
    if (*uploadSize > 0) {
        *uploadSize = 0;
        return MHD_YES;
    }
    const auto &file = *static_cast<const Answer *>(cls);
    MHD_Response *response = MHD_create_response_from_buffer(
        file.body.size(), const_cast<char *>(file.body.data()), MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/xml; charset=utf-8");
    const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    return queued;
}

volatile std::sig_atomic_t stopping = 0;

extern "C" void onSignal(int)
{
    stopping = 1;
}

} // namespace

int main(int argc, char *argv[])
{
    unsigned threads = 1;
    const char *path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            threads = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else
            path = argv[i];
    }
    if (!path || threads == 0) {
        std::fputs("usage: bench_bare_http [--threads N] FILE\n", stderr);
        return 2;
    }
    std::ifstream in(path, std::ios::binary);
    Answer file{std::string(std::istreambuf_iterator<char>(in), {})};
    if (!in) {
        std::fprintf(stderr, "bench_bare_http: cannot read %s\n", path);
        return 1;
    }

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The service's own limits, so that only what it does beyond
    // libmicrohttpd separates the two.
    MHD_Daemon *daemon =
        MHD_start_daemon(MHD_USE_AUTO_INTERNAL_THREAD, 0, nullptr, nullptr, &answer, &file,
                         MHD_OPTION_SOCK_ADDR, &address, MHD_OPTION_THREAD_POOL_SIZE, threads,
                         MHD_OPTION_CONNECTION_MEMORY_LIMIT, size_t(6) * 1024,
                         MHD_OPTION_CONNECTION_LIMIT, 512u, MHD_OPTION_PER_IP_CONNECTION_LIMIT, 64u,
                         MHD_OPTION_CONNECTION_TIMEOUT, 10u, MHD_OPTION_END);
    if (!daemon) {
        std::fputs("bench_bare_http: libmicrohttpd did not start\n", stderr);
        return 1;
    }
    std::printf("%u\n", MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT)->port);
    std::fflush(stdout);

    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    while (!stopping)
        pause();
    MHD_stop_daemon(daemon);
    return 0;
}
