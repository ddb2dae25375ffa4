#include "divisas/RefreshPolicy.h"

#include "contract/EcbPublication.h"

#include <algorithm>

namespace RefreshPolicy {

namespace {

bool isWorkingDay(QDate date)
{
    return date.dayOfWeek() <= 5;
}

bool hasRates(const History &history)
{
    return history.referenceDate.isValid() && history.fetchedAt.isValid();
}

} // namespace

QDateTime latestPublication(const QDateTime &nowUtc)
{
    // The Frankfurt date differs from the UTC date only around midnight, and
    // the publication of the next UTC date is always in the future.
    QDate day = nowUtc.toUTC().date().addDays(1);
    while (!isWorkingDay(day) || EcbPublication::publicationOn(day) > nowUtc)
        day = day.addDays(-1);
    return EcbPublication::publicationOn(day);
}

std::chrono::seconds waitAfter(const History &history)
{
    using namespace std::chrono;
    if (hasRates(history))
        return retryAfter;
    // 15 s, 30 s, 60 s, ... : the exponent stops growing well before the cap
    // could overflow.
    const int doublings = std::clamp(history.failuresWithoutRates - 1, 0, 16);
    return std::min<seconds>(firstRetryAfter * (1 << doublings), retryAfter);
}

bool isDue(const QDateTime &nowUtc, const History &history)
{
    using namespace std::chrono;
    if (history.lastAttempt.isValid()
        && nowUtc < history.lastAttempt.addSecs(waitAfter(history).count()))
        return false;
    if (!hasRates(history))
        return true;

    const QDateTime published = latestPublication(nowUtc);
    if (history.fetchedAt < published)
        return true;
    if (nowUtc >= history.fetchedAt.addDays(1))
        return true;
    // Asked after the publication time but given the day before's rates: the
    // publication is late (or it is a holiday, and this stops soon).
    const QDate publishedDay = published.date();
    return history.referenceDate < publishedDay
           && nowUtc < published.addSecs(duration_cast<seconds>(latePublicationWindow).count());
}

bool isDueOnRequest(const QDateTime &nowUtc, const History &history)
{
    if (hasRates(history))
        return false;
    return !history.lastAttempt.isValid()
           || nowUtc >= history.lastAttempt.addSecs(firstRetryAfter.count());
}

} // namespace RefreshPolicy
