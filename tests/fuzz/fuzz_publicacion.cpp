// The reader of the date that the rate service gives its answers
// (Last-Modified), on any bytes. Besides not crashing: a date read is a UTC
// instant within the bounds the reader promises, it is exactly the text it
// was read from (letter case aside), and it falls on a Frankfurt day at most
// one day from its UTC day.

#include "rates/Publicacion.h"

#include <QLocale>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

void check(bool holds, const char *rule, QByteArrayView input)
{
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n  Last-Modified: \"%.*s\"\n", rule,
                 int(input.size()), input.data());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QDateTime ahora(QDate(2026, 12, 14), QTime(18, 30), Qt::UTC);
    const std::optional<QDateTime> publicacion = leerPublicacion(input, ahora);
    if (!publicacion)
        return 0;

    check(publicacion->isValid() && publicacion->timeSpec() == Qt::UTC, "a valid UTC instant",
          input);
    check(*publicacion >= QDateTime(QDate(1999, 1, 1), QTime(0, 0), Qt::UTC), "not before 1999",
          input);
    check(*publicacion <= ahora.addDays(1), "at most a day ahead", input);
    const QString escrita =
        QLocale::c().toString(*publicacion, u"ddd, dd MMM yyyy hh:mm:ss 'GMT'"_s);
    check(escrita.compare(QString::fromLatin1(input), Qt::CaseInsensitive) == 0,
          "written back, the same text", input);
    const qint64 dias = publicacion->date().daysTo(diaDelBce(*publicacion));
    check(dias == 0 || dias == 1, "its Frankfurt day is its UTC day or the next", input);
    return 0;
}
