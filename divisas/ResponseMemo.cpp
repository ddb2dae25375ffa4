/*
 * Keeps up to eight libmicrohttpd responses in a ring. find looks for one whose status, type,
 * headers and body all match an answer. keep writes into the slot after the last one written,
 * destroying what that slot held, and the destructor gives up every response still held.
 */
#include "divisas/ResponseMemo.h"

#include <microhttpd.h>

ResponseMemo::~ResponseMemo()
{
    for (const Entry &entry : m_entries) {
        if (entry.response)
            MHD_destroy_response(entry.response);
    }
}

MHD_Response *ResponseMemo::find(const HttpAnswer &answer) const
{
    for (const Entry &entry : m_entries) {
        // The same bytes, most often the very same block of them.
        const bool sameBody = entry.body.constData() == answer.body.constData()
                                  ? entry.body.size() == answer.body.size()
                                  : entry.body == answer.body;
        if (entry.response && entry.status == answer.status
            && entry.contentType == answer.contentType && sameBody
            && entry.headers == answer.headers)
            return entry.response;
    }
    return nullptr;
}

void ResponseMemo::keep(const HttpAnswer &answer, MHD_Response *response)
{
    Entry &entry = m_entries[m_next];
    if (entry.response)
        MHD_destroy_response(entry.response);
    entry = {answer.status, answer.contentType, answer.body, answer.headers, response};
    // The index wraps after the eighth slot, so the ninth keep replaces the first.
    m_next = (m_next + 1) % m_entries.size();
}
