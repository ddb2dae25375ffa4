/*
 * Builds a rate date's shown and spoken Spanish texts, and marks the rate old once it is more than
 * diasReciente days behind today.
 */
#include "window/FechaCambio.h"

#include <QLocale>

using namespace Qt::StringLiterals;

FechaCambio FechaCambio::de(QDate dia, QDate hoy)
{
    // Spanish whatever the desktop's language, as every text of the window.
    const QLocale espanol(QLocale::Spanish, QLocale::Spain);
    FechaCambio fecha{u"BCE "_s + dia.toString(u"dd/MM/yyyy"_s),
                      u"cambio del BCE del "_s + espanol.toString(dia, u"d 'de' MMMM 'de' yyyy"_s),
                      false};
    const qint64 dias = dia.daysTo(hoy);
    // A rate of the 2nd read on the 14th gives 12 days, which is above 4, so both texts gain the
    // age.
    if (dias > diasReciente) {
        fecha.texto += u" · hace %1 días"_s.arg(dias);
        fecha.hablado += u", de hace %1 días"_s.arg(dias);
        fecha.viejo = true;
    }
    return fecha;
}
