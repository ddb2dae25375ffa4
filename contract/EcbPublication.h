#pragma once

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

// When the ECB publishes its euro reference rates: on working days at about
// 16:00 in Frankfurt, dated with that day. The service asks for the rates and
// dates its answers by it; the calculator tells the day of a rate from that
// date.
namespace EcbPublication {

// Frankfurt's time zone from the system's data (Europe/Berlin). Without it,
// which a minimal machine may lack, UTC+01:00 all year: an hour off in
// summer, but the same day for a publication, which comes out in the
// afternoon, hours away from either midnight.
const QTimeZone &frankfurt();

// False when the system has no data for Europe/Berlin (no tzdata), and
// frankfurt() is the fixed offset.
bool knowsFrankfurtTime();

// The publication time on `day` in Frankfurt, as a UTC instant.
QDateTime publicationOn(QDate day);

// The date in Frankfurt at `instant`.
QDate frankfurtDate(const QDateTime &instant);

} // namespace EcbPublication
