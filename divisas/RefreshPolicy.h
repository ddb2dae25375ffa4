#pragma once

#include <QDate>
#include <QDateTime>

#include <chrono>

// When the service asks the feed again. The ECB publishes its rates on
// working days at about 16:00 Frankfurt time; asking more often than that
// only repeats the same document, so the rates are asked for at most once
// per publication, plus once a day whatever the calendar says (a holiday, a
// clock that was wrong).
namespace RefreshPolicy {

// The Frankfurt publication time of the working day, as a UTC instant. The
// European summer-time rule is applied here rather than taken from the
// system's time-zone data, which a minimal machine may lack.
QDateTime publicationOn(QDate frankfurtDate);

// The latest publication time at or before `nowUtc` (Monday to Friday).
QDateTime latestPublication(const QDateTime &nowUtc);

// After a failed or fruitless attempt, the feed is not asked again sooner
// than this.
inline constexpr std::chrono::minutes retryAfter{10};

// How long after a publication time a copy that still carries an older date
// is taken for a late publication worth asking again for.
inline constexpr std::chrono::hours latePublicationWindow{2};

struct History
{
    QDate referenceDate;   // of the rates held; invalid when there are none
    QDateTime fetchedAt;   // when they were fetched
    QDateTime lastAttempt; // the last time the feed was asked, whatever came of it
};

bool isDue(const QDateTime &nowUtc, const History &history);

} // namespace RefreshPolicy
