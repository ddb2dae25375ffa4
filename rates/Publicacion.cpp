#include "rates/Publicacion.h"

#include "contract/EcbPublication.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace {

// IMF-fixdate in the C locale, which has the English names it needs.
const QString formatoDia = u"ddd, dd MMM yyyy"_s;
const QString formatoHora = u"hh:mm:ss"_s;
constexpr qsizetype largoFecha = 29;

} // namespace

std::optional<QDateTime> leerPublicacion(QByteArrayView lastModified, const QDateTime &ahora)
{
    // IMF-fixdate is what every HTTP sender writes. The two obsolete forms
    // that readers are also asked to take are left unread: no service of
    // this contract sends them, and a date not read only leaves a rate
    // undated.
    if (lastModified.size() != largoFecha || !lastModified.endsWith(" GMT"))
        return std::nullopt;
    const QString texto = QString::fromLatin1(lastModified);
    // The day and the time apart, so that the time is never read as a local
    // one, which a change to summer time may skip.
    const QDate dia = QLocale::c().toDate(texto.left(16), formatoDia);
    const QTime hora = QLocale::c().toTime(texto.mid(17, 8), formatoHora);
    if (!dia.isValid() || !hora.isValid())
        return std::nullopt;
    const QDateTime publicacion(dia, hora, Qt::UTC);
    // Only the one way of writing it: Qt's reading lets some others through
    // (a blank for a leading zero, say).
    const QString escrita = QLocale::c().toString(dia, formatoDia) + u' '
                            + QLocale::c().toString(hora, formatoHora) + u" GMT"_s;
    if (escrita.compare(texto, Qt::CaseInsensitive) != 0)
        return std::nullopt;

    const QDateTime primerCambio(QDate(1999, 1, 1), QTime(0, 0), Qt::UTC);
    if (publicacion < primerCambio || publicacion > ahora.addDays(1))
        return std::nullopt;
    return publicacion;
}

QDate diaDelBce(const QDateTime &publicacion)
{
    return EcbPublication::frankfurtDate(publicacion);
}
