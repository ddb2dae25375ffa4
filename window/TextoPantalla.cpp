#include "window/TextoPantalla.h"

#include "platform/Crt.h"

#include <cmath>
#include <limits>

namespace {

// The largest double as the display shows it, with "." for the decimals.
const QByteArray &textoDelMayor()
{
    static const QByteArray texto = [] {
        TFormatSettings punto;
        punto.DecimalSeparator = u'.';
        return Crt::toAnsi(FloatToStr(std::numeric_limits<double>::max(), punto));
    }();
    return texto;
}

// Whether the number that the reading takes from `texto` (separators already
// ".") is the largest double's text: after the white space and sign that the
// reading skips, that text, and then nothing that would go on with its
// exponent. What follows ends the reading, like the "," that the decimal key
// appends to a recalled value.
bool esTextoDelMayor(QByteArrayView texto)
{
    // The C locale's white space, whatever locale the process runs in.
    while (!texto.isEmpty()
           && (texto.front() == ' ' || (texto.front() >= '\t' && texto.front() <= '\r')))
        texto = texto.sliced(1);
    if (texto.startsWith('-') || texto.startsWith('+'))
        texto = texto.sliced(1);
    const QByteArrayView mayor = textoDelMayor();
    if (!texto.startsWith(mayor))
        return false;
    const QByteArrayView resto = texto.sliced(mayor.size());
    return resto.isEmpty() || resto.front() < '0' || resto.front() > '9';
}

} // namespace

double leerTextoPantalla(const QString &texto, const TFormatSettings &settings)
{
    QString normal = texto;
    // Only a separator of the locale's own; "," and "." are read below
    // whatever the locale, and narrowing would turn any other into "?".
    if (settings.DecimalSeparator != u',' && settings.DecimalSeparator != u'.')
        normal.replace(settings.DecimalSeparator, u'.');
    QByteArray ansi = Crt::toAnsi(normal);
    ansi.replace(',', '.');

    const double valor = Crt::strtod(ansi.constData());
    if (std::isinf(valor) && esTextoDelMayor(ansi))
        return std::copysign(std::numeric_limits<double>::max(), valor);
    return valor;
}
