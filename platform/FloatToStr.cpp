#include "platform/FloatToStr.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <system_error>

TFormatSettings FormatSettings;

TFormatSettings TFormatSettings::fromLocale(const QLocale &locale)
{
    const QString separator = locale.decimalPoint();
    return {separator.isEmpty() ? QChar(u'.') : separator.front()};
}

namespace {

constexpr int Precision = 15;

// The significant digits of a finite, non-zero magnitude, correctly rounded to
// 15 and without trailing zeros, and its decimal exponent E such that the
// magnitude is 0.d1d2... x 10^E.
struct Digits
{
    char text[Precision];
    int count = 0;
    int exponent = 0;
};

Digits significantDigits(double magnitude)
{
    // "d.dddddddddddddde-ddd": at most 22 characters for a double.
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                            std::chars_format::scientific, Precision - 1);
    Q_ASSERT(error == std::errc());
    (void)error;

    Digits digits;
    const char *p = buffer;
    for (; p != end && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9' && digits.count < Precision)
            digits.text[digits.count++] = *p;
    }
    // The exponent of the form d.ddd x 10^x; here, E = x + 1.
    int exponent = 0;
    bool negative = false;
    if (p != end)
        ++p; // 'e'
    if (p != end && (*p == '-' || *p == '+'))
        negative = *p++ == '-';
    for (; p != end; ++p)
        exponent = exponent * 10 + (*p - '0');
    digits.exponent = (negative ? -exponent : exponent) + 1;

    while (digits.count > 1 && digits.text[digits.count - 1] == '0')
        --digits.count;
    return digits;
}

void appendDigits(QString &text, const char *digits, int count)
{
    for (int i = 0; i < count; ++i)
        text.append(QChar(QLatin1Char(digits[i])));
}

} // namespace

QString FloatToStr(double value, const TFormatSettings &settings)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0)
        return QStringLiteral("0");

    const Digits digits = significantDigits(std::fabs(value));
    const int E = digits.exponent;
    const QChar separator = settings.DecimalSeparator;

    QString text;
    text.reserve(Precision + 8);
    if (std::signbit(value))
        text.append(u'-');

    if (E > Precision || E < -3) {
        // Scientific form: d[,ddd]E[-]x with x = |E - 1|, no "+", no padding.
        appendDigits(text, digits.text, 1);
        if (digits.count > 1) {
            text.append(separator);
            appendDigits(text, digits.text + 1, digits.count - 1);
        }
        text.append(u'E');
        text.append(QString::number(E - 1));
    } else if (E <= 0) {
        // 0,000ddd
        text.append(u'0');
        text.append(separator);
        text.append(QString(-E, u'0'));
        appendDigits(text, digits.text, digits.count);
    } else {
        // ddd000 or ddd,ddd
        const int whole = qMin(E, digits.count);
        appendDigits(text, digits.text, whole);
        if (E > digits.count)
            text.append(QString(E - digits.count, u'0'));
        if (digits.count > E) {
            text.append(separator);
            appendDigits(text, digits.text + E, digits.count - E);
        }
    }
    return text;
}
