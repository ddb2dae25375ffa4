#pragma once

#include "platform/FloatToStr.h"

#include <QString>

// The display's text read as a number: what every key that needs the value on
// the display takes from it. "," (which the decimal key writes), "." and the
// decimal separator of `settings` (which results are written with) all mark
// the decimals; a text that does not start with a number reads as 0; only the
// first 16 significant digits count. The text of the largest double, which is
// shown rounded up to 15 digits and so lies just above it, reads back as the
// largest double rather than as an infinity, also with a "," typed after it.
double leerTextoPantalla(const QString &texto, const TFormatSettings &settings = FormatSettings);
