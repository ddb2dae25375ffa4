/*
 * Converts between Frankfurt dates and UTC instants through one zone, which frankfurt() builds on
 * its first call and which every later call shares.
 */
#include "contract/EcbPublication.h"

namespace EcbPublication {

namespace {

constexpr char berlin[] = "Europe/Berlin";
const QTime publicationTime{16, 0};

} // namespace

const QTimeZone &frankfurt()
{
    static const QTimeZone zone = [] {
        const QTimeZone named(berlin);
        return named.isValid() ? named : QTimeZone(3600);
    }();
    return zone;
}

bool knowsFrankfurtTime()
{
    // The fixed-offset fallback has a different id, so comparing ids tells which zone was built.
    return frankfurt().id() == berlin;
}

QDateTime publicationOn(QDate day)
{
    return QDateTime(day, publicationTime, frankfurt()).toUTC();
}

QDate frankfurtDate(const QDateTime &instant)
{
    return instant.toTimeZone(frankfurt()).date();
}

} // namespace EcbPublication
