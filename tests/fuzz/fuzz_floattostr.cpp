// The number writer on any double. What the display shows must obey its digit
// rules (at most 15 significant digits; fixed form from 1E-4 up to just below
// 1E15, scientific form outside; no "+", no leading zeros in the exponent, no
// trailing zeros), lie within half a unit of its last digit of the value, and
// read back as a value that is written as the same text again, so that a
// number that goes through the display stays what it shows.
//
// Input: eight bytes of the double (the machine's byte order), then one byte
// whose lowest bit chooses "," or "." as the decimal separator.

#include "tests/fuzz/FuzzCheck.h"
#include "window/TextoPantalla.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

struct Parsed
{
    bool ok = false;
    QString digits;   // significant digits, leading zeros dropped
    int exponent = 0; // of the first significant digit: value = 0.d1d2... x 10^(exponent + 1)
    bool scientific = false;
};

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Reads the shape of a finite, non-zero number's text without its sign.
Parsed parse(QStringView text, QChar separator)
{
    Parsed p;
    qsizetype i = 0;
    QString whole;
    QString fraction;
    while (i < text.size() && isDigit(text[i]))
        whole += text[i++];
    const bool hasSeparator = i < text.size() && text[i] == separator;
    if (hasSeparator) {
        ++i;
        while (i < text.size() && isDigit(text[i]))
            fraction += text[i++];
        // A separator is followed by digits, the last of them not a zero.
        if (fraction.isEmpty() || fraction.back() == u'0')
            return p;
    }
    if (whole.isEmpty())
        return p;
    int shown = 0;
    if (i < text.size()) {
        p.scientific = true;
        if (text[i++] != u'E')
            return p;
        bool negative = false;
        if (i < text.size() && text[i] == u'-') {
            negative = true;
            ++i;
        }
        const QStringView exponent = text.sliced(i);
        // Digits only, no leading zero, never 0.
        if (exponent.isEmpty() || exponent.front() == u'0')
            return p;
        for (const QChar c : exponent) {
            if (!isDigit(c))
                return p;
        }
        shown = exponent.toInt() * (negative ? -1 : 1);
        // The scientific form has one digit before its separator.
        if (whole.size() != 1 || whole == u"0")
            return p;
        p.digits = (whole + fraction);
        p.exponent = shown;
    } else {
        // Fixed form: no leading zero in front of other digits.
        if (whole.size() > 1 && whole.front() == u'0')
            return p;
        if (whole == u"0") {
            qsizetype zeros = 0;
            while (zeros < fraction.size() && fraction[zeros] == u'0')
                ++zeros;
            p.digits = fraction.sliced(zeros);
            p.exponent = -int(zeros) - 1;
        } else {
            p.digits = whole + fraction;
            p.exponent = int(whole.size()) - 1;
        }
        while (p.digits.size() > 1 && p.digits.back() == u'0')
            p.digits.chop(1);
    }
    p.ok = !p.digits.isEmpty() && p.digits.front() != u'0';
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < sizeof(double))
        return 0;
    double value = 0;
    std::memcpy(&value, data, sizeof value);
    TFormatSettings settings;
    settings.DecimalSeparator = size > sizeof value && (data[sizeof value] & 1) ? u'.' : u',';
    const QString text = FloatToStr(value, settings);
    using calc::fuzz::check;

    if (std::isnan(value)) {
        check(text == u"NAN", "NaN is not \"NAN\"", text, settings);
        return 0;
    }
    if (std::isinf(value)) {
        check(text == (value > 0 ? u"INF"_s : u"-INF"_s), "an infinity is not \"INF\"/\"-INF\"",
              text, settings);
        // Only a minus infinity comes back: "INF" without a sign is no number.
        check(value > 0 || leerTextoPantalla(text, settings) == value,
              "\"-INF\" does not read back", text, settings);
        return 0;
    }
    if (value == 0) {
        check(text == u"0", "zero is not \"0\"", text, settings);
        return 0;
    }

    check(text.startsWith(u'-') == std::signbit(value), "the sign is wrong", text, settings);
    const Parsed shape =
        parse(QStringView(text).sliced(std::signbit(value) ? 1 : 0), settings.DecimalSeparator);
    check(shape.ok, "not a number in the display's form", text, settings);
    check(shape.digits.size() <= 15, "more than 15 significant digits", text, settings);
    // Fixed form exactly for 1E-4 <= |value| < 1E15, as shown.
    check(shape.scientific == (shape.exponent < -4 || shape.exponent >= 15),
          "fixed and scientific form chosen wrongly", text, settings);

    // Within half a unit of the last of 15 digits of the value (with a little
    // room for the reading's own rounding of the text).
    const double back = leerTextoPantalla(text, settings);
    const long double unit = std::pow(10.0L, shape.exponent - 14);
    const long double error = std::fabs(static_cast<long double>(back) - value);
    const long double slack =
        4 * static_cast<long double>(std::fabs(std::nextafter(value, 0.0) - value));
    check(error <= unit / 2 * (1 + 1e-9L) + slack, "the text is not the value to 15 digits", text,
          settings);

    check(FloatToStr(back, settings) == text, "written, read back and written again differs", text,
          settings);
    return 0;
}
