#pragma once

#include <QDate>
#include <QString>

// What the window says about the date of a live rate: small in the display's
// corner, and to screen readers after the converted amount. A rate more than
// four days old says its age: the ECB publishes none at weekends and on its
// holidays, so a younger one may well be the latest there is.
struct FechaCambio
{
    static constexpr int diasReciente = 4;

    QString texto;   // "BCE 14/12/2026", or "BCE 02/12/2026 · hace 12 días"
    QString hablado; // "cambio del BCE del 14 de diciembre de 2026", ", de hace 12 días"
    bool viejo = false;

    // `dia`: the ECB's date of the rate; `hoy`: this machine's date.
    static FechaCambio de(QDate dia, QDate hoy);
};
