#pragma once

#include "divisas/HttpExchange.h"
#include "divisas/RateTable.h"

#include <array>
#include <memory>

// The last answers to ConversionRate calls that one thread has given, by
// the request's body and the rate table they were worked out from: the same
// call, sent byte for byte again while the rates stay, gets the same answer
// without being read and written anew. Each thread keeps its own, so that no
// lock is taken. An entry holds its table, so that a new table is never
// taken for it at the same address.
class AnswerMemo
{
public:
    const HttpAnswer *find(const QByteArray &body, const RateTable *rates) const;
    void keep(const QByteArray &body, std::shared_ptr<const RateTable> rates, HttpAnswer answer);

private:
    struct Entry
    {
        QByteArray body;
        std::shared_ptr<const RateTable> rates;
        HttpAnswer answer;
    };

    std::array<Entry, 16> m_entries;
    size_t m_next = 0;
};
