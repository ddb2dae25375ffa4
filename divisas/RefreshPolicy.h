#pragma once

#include <QDate>
#include <QDateTime>

#include <chrono>

// When the service asks the feed again. The ECB publishes its rates on
// working days at about 16:00 Frankfurt time; asking more often than that
// only repeats the same document, so the rates are asked for at most once
// per publication, plus once a day whatever the calendar says (a holiday, a
// clock that was wrong). A service that has no rates at all asks much sooner:
// a press of a currency key waits for that fetch, and fails if it fails.
namespace RefreshPolicy {

// The latest publication time at or before `nowUtc` (Monday to Friday), as
// EcbPublication::publicationOn gives it.
QDateTime latestPublication(const QDateTime &nowUtc);

// With rates held, a failed or fruitless attempt holds the next one back
// this long.
inline constexpr std::chrono::minutes retryAfter{10};

// With no rates at all, the first failed attempt is followed by another this
// soon, and each further one waits twice as long as the last, up to
// retryAfter.
inline constexpr std::chrono::seconds firstRetryAfter{15};

// How long after a publication time a copy that still carries an older date
// is taken for a late publication worth asking again for.
inline constexpr std::chrono::hours latePublicationWindow{2};

struct History
{
    QDate referenceDate;          // of the rates held; invalid when there are none
    QDateTime fetchedAt;          // when they were fetched
    QDateTime lastAttempt;        // the last time the feed was asked, whatever came of it
    int failuresWithoutRates = 0; // attempts in a row that failed while there were no rates
};

// How long after the last attempt the next one may start.
std::chrono::seconds waitAfter(const History &history);

bool isDue(const QDateTime &nowUtc, const History &history);

// Whether a request that finds no rates should start a fetch: when none has
// started for firstRetryAfter, whatever the schedule above says.
bool isDueOnRequest(const QDateTime &nowUtc, const History &history);

} // namespace RefreshPolicy
