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

// Whether `texto` (separators already ".") is the largest double's text,
// after the white space and sign that the reading skips.
bool esTextoDelMayor(QByteArrayView texto)
{
    texto = texto.trimmed();
    if (texto.startsWith('-') || texto.startsWith('+'))
        texto = texto.sliced(1);
    return texto == textoDelMayor();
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
