#pragma once

#include "divisas/HttpExchange.h"

#include <array>

struct MHD_Response;

// The last answers that one server thread has sent as libmicrohttpd
// responses, which libmicrohttpd lets any number of connections send at
// once: an answer given again (the same rate for the same call, with its
// date, which the service hands out from its own memory of answers) is sent
// without being copied and made up anew. Each thread keeps its own, so that no lock is
// taken; the memo gives up its responses when it goes, and libmicrohttpd
// frees each once no connection sends it any more.
class ResponseMemo
{
public:
    ResponseMemo() = default;
    ResponseMemo(const ResponseMemo &) = delete;
    ResponseMemo &operator=(const ResponseMemo &) = delete;
    ~ResponseMemo();

    // The response sent last time for the same status, type, headers and
    // bytes, or null.
    MHD_Response *find(const HttpAnswer &answer) const;
    // Takes over `response`, made for `answer`, in place of the oldest.
    void keep(const HttpAnswer &answer, MHD_Response *response);

private:
    struct Entry
    {
        int status = 0;
        QByteArray contentType;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        MHD_Response *response = nullptr;
    };

    std::array<Entry, 8> m_entries;
    size_t m_next = 0;
};
