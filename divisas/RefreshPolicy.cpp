#include "divisas/RefreshPolicy.h"

namespace RefreshPolicy {

namespace {

const QTime publicationTime{16, 0};

QDate lastSunday(int year, int month)
{
    QDate day(year, month, QDate(year, month, 1).daysInMonth());
    return day.addDays(-(day.dayOfWeek() % 7));
}

// Summer time runs from the last Sunday of March to the last Sunday of
// October, switching at 01:00 UTC; at 16:00 on either Sunday the new offset
// is already in force.
bool isSummerTime(QDate frankfurtDate)
{
    const int year = frankfurtDate.year();
    return frankfurtDate >= lastSunday(year, 3) && frankfurtDate < lastSunday(year, 10);
}

bool isWorkingDay(QDate date)
{
    return date.dayOfWeek() <= 5;
}

} // namespace

QDateTime publicationOn(QDate frankfurtDate)
{
    const int offsetHours = isSummerTime(frankfurtDate) ? 2 : 1;
    return QDateTime(frankfurtDate, publicationTime, Qt::UTC).addSecs(qint64(-offsetHours) * 3600);
}

QDateTime latestPublication(const QDateTime &nowUtc)
{
    // The Frankfurt date differs from the UTC date only around midnight, and
    // the publication of the next UTC date is always in the future.
    QDate day = nowUtc.toUTC().date().addDays(1);
    while (!isWorkingDay(day) || publicationOn(day) > nowUtc)
        day = day.addDays(-1);
    return publicationOn(day);
}

bool isDue(const QDateTime &nowUtc, const History &history)
{
    using namespace std::chrono;
    if (history.lastAttempt.isValid()
        && nowUtc < history.lastAttempt.addSecs(duration_cast<seconds>(retryAfter).count()))
        return false;
    if (!history.referenceDate.isValid() || !history.fetchedAt.isValid())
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

} // namespace RefreshPolicy
