#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QDateTime>

#include <optional>

// When the ECB published the rate that an answer of the conversion service
// carries, as the service dates it: the answer's Last-Modified header, an
// HTTP date in its IMF-fixdate form ("Mon, 14 Dec 2026 15:00:00 GMT"). Read
// only when it is one and is plausible: not before 1999, when the ECB's
// reference rates began, nor more than a day after `ahora` (this machine's
// clock, which may be a little wrong itself). Anything else is no date, and
// never makes the rate unusable.
std::optional<QDateTime> leerPublicacion(QByteArrayView lastModified, const QDateTime &ahora);

// The day of a publication in Frankfurt: the date the ECB gives its rates.
QDate diaDelBce(const QDateTime &publicacion);
