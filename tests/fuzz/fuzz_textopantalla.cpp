// The display's reading on any text and any locale separator. Besides not
// crashing, three rules the user relies on must hold for every text:
// "," and "." mark the decimals alike, a decimal mark at the end adds nothing,
// and a "-" in front of a number negates exactly that number.
//
// Input: two bytes for the locale's decimal separator (a UTF-16 unit, low
// byte first), then the display text in UTF-8; what is not valid UTF-8 turns
// into U+FFFD, as it would in any QString.

#include "tests/fuzz/FuzzCheck.h"
#include "window/TextoPantalla.h"

#include <bit>
#include <cmath>
#include <cstdint>

using namespace Qt::StringLiterals;

namespace {

// The same double, any NaN equal to any other.
bool same(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    TFormatSettings settings;
    settings.DecimalSeparator = QChar(static_cast<char16_t>(data[0] | data[1] << 8));
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 2),
                                           static_cast<qsizetype>(size - 2));

    const double value = leerTextoPantalla(text, settings);

    QString points = text;
    points.replace(u',', u'.');
    QString commas = text;
    commas.replace(u'.', u',');
    calc::fuzz::check(same(leerTextoPantalla(points, settings), value)
                          && same(leerTextoPantalla(commas, settings), value),
                      "\",\" and \".\" read differently", text, settings);

    calc::fuzz::check(same(leerTextoPantalla(text + u',', settings), value),
                      "a \",\" at the end changes the value", text, settings);

    const QChar separator = settings.DecimalSeparator;
    const bool startsANumber =
        !text.isEmpty() && (text.front().isDigit() || text.front() == u',' || text.front() == u'.')
        && separator != u'-' && separator != u'+';
    if (startsANumber) {
        calc::fuzz::check(same(leerTextoPantalla(u'-' + text, settings), -value),
                          "\"-\" in front does not negate", text, settings);
        calc::fuzz::check(same(leerTextoPantalla(u'+' + text, settings), value),
                          "\"+\" in front changes the value", text, settings);
    }
    return 0;
}
