#pragma once

#include <QChar>
#include <QString>

// The decimal separator the user's regional settings ask for. It is read once,
// when the application starts, and never follows later changes of the locale.
struct TFormatSettings
{
    QChar DecimalSeparator = u'.';

    // The first character of the locale's decimal separator, or "." when the
    // locale gives none (the C and POSIX locales).
    static TFormatSettings fromLocale(const class QLocale &locale);
};

// Filled by TApplication::Initialize; tests set it themselves.
extern TFormatSettings FormatSettings;

// General number format with 15 significant digits: "0" for either
// zero, "INF", "-INF", "NAN"; otherwise the 15 digits correctly rounded from
// the double's exact value, trailing zeros removed, in fixed notation from
// 1E-4 up to just below 1E15 and scientific notation ("1,5E-7", "1E15") outside
// it. No thousands separator. The digits come from the exact value rather than
// from a scaling in double precision, which would misround about 1 % of values
// (1 / 182 must show "0,00549450549450549").
QString FloatToStr(double value, const TFormatSettings &settings = FormatSettings);
