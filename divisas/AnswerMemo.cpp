#include "divisas/AnswerMemo.h"

const HttpAnswer *AnswerMemo::find(const QByteArray &body, const RateTable *rates) const
{
    // Entries not yet kept hold no table.
    if (!rates)
        return nullptr;
    for (const Entry &entry : m_entries) {
        if (entry.rates.get() == rates && entry.body == body)
            return &entry.answer;
    }
    return nullptr;
}

void AnswerMemo::keep(const QByteArray &body, std::shared_ptr<const RateTable> rates,
                      HttpAnswer answer)
{
    // A copy of its own: the server's body may point into its buffers.
    m_entries[m_next] = {QByteArray(body.constData(), body.size()), std::move(rates),
                         std::move(answer)};
    m_next = (m_next + 1) % m_entries.size();
}
