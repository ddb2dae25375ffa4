#include "platform/Crt.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace Crt {

QByteArray toAnsi(const QString &text)
{
    // ASCII passes unchanged; U+0080..U+00FF become the bytes 0x80..0xFF and
    // everything else "?". None of those is a byte the scanner accepts.
    return text.toLatin1();
}

namespace {

constexpr int KeptDigits = 16;
constexpr int MaxPowerOfTen = 308; // 1E309 is beyond the largest double

// Exponent digits stop counting once the exponent reaches this: it is far
// beyond any exponent that can still matter, and the exponent (at most
// 10 x ExponentCap + 9) plus the mantissa's own shift (bounded by the text's
// length) cannot overflow a 64-bit integer.
constexpr std::int64_t ExponentCap = 100'000'000'000'000'000; // 1E17

// The double nearest 10^n, n = 0..308.
const std::array<double, MaxPowerOfTen + 1> &powersOfTen()
{
    static const std::array<double, MaxPowerOfTen + 1> table = [] {
        std::array<double, MaxPowerOfTen + 1> powers{};
        for (int n = 0; n <= MaxPowerOfTen; ++n) {
            char text[8] = {'1', 'e'};
            const auto end = std::to_chars(text + 2, text + sizeof text, n).ptr;
            std::from_chars(text, end, powers[n]);
        }
        return powers;
    }();
    return table;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isSpace(char c)
{
    // The C locale's white space.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// M x 10^k correctly rounded, for k below -308 (where it is tiny or zero).
double scaledTiny(std::uint64_t M, std::int64_t k)
{
    // M < 10^16, so M x 10^k < 10^(16 + k); below 10^-324 it rounds to zero.
    if (k < -(324 + KeptDigits))
        return 0.0;
    char text[48];
    char *end = std::to_chars(text, text + sizeof text, M).ptr;
    *end++ = 'e';
    end = std::to_chars(end, text + sizeof text, k).ptr;
    double value = 0.0;
    const auto result = std::from_chars(text, end, value);
    if (result.ec != std::errc())
        return 0.0; // underflow: the only way out of range here
    return value;
}

} // namespace

double strtod(const char *text)
{
    if (text == nullptr)
        return 0.0;

    const char *p = text;
    while (isSpace(*p))
        ++p;

    bool negative = false;
    bool hasSign = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        hasSign = true;
        ++p;
    }
    const double sign = negative ? -1.0 : 1.0;

    // Short-circuit evaluation never reads past the terminating zero.
    if (hasSign && p[0] == 'I' && p[1] == 'N' && p[2] == 'F')
        return sign * std::numeric_limits<double>::infinity();
    if (hasSign && p[0] == 'N' && p[1] == 'A' && p[2] == 'N')
        return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);

    // Mantissa: M collects the first 16 significant digits; shift is the power
    // of ten by which M must be scaled to place the decimal point.
    std::uint64_t M = 0;
    int kept = 0;
    bool anyDigit = false;
    bool point = false;
    std::int64_t shift = 0; // bounded by the text's length
    for (;; ++p) {
        const char c = *p;
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (!isDigit(c))
            break;
        anyDigit = true;
        const bool significant = kept > 0 || c != '0';
        if (significant && kept < KeptDigits) {
            M = M * 10 + static_cast<std::uint64_t>(c - '0');
            ++kept;
            if (point)
                --shift;
        } else if (significant) {
            // Dropped, not rounded; before the point it still counts.
            if (!point)
                ++shift;
        } else if (point) {
            // A leading zero after the point only moves the point.
            --shift;
        }
    }
    if (!anyDigit)
        return sign * 0.0;

    // Exponent: e or E, optional sign, digits; no digit means 0.
    std::int64_t exponent = 0;
    if (*p == 'e' || *p == 'E') {
        ++p;
        bool negativeExponent = false;
        if (*p == '+' || *p == '-')
            negativeExponent = *p++ == '-';
        for (; isDigit(*p); ++p) {
            if (exponent < ExponentCap)
                exponent = exponent * 10 + (*p - '0');
        }
        if (negativeExponent)
            exponent = -exponent;
    }

    if (M == 0)
        return sign * 0.0;

    const std::int64_t k = shift + exponent;
    const auto &powers = powersOfTen();
    double magnitude;
    if (k > MaxPowerOfTen)
        magnitude = std::numeric_limits<double>::infinity(); // M >= 1
    else if (k >= 0)
        magnitude = static_cast<double>(M) * powers[static_cast<std::size_t>(k)];
    else if (k >= -MaxPowerOfTen)
        magnitude = static_cast<double>(M) / powers[static_cast<std::size_t>(-k)];
    else
        magnitude = scaledTiny(M, k);
    return sign * magnitude;
}

} // namespace Crt
