#include "platform/soap/XsDouble.h"

#include <QByteArray>
#include <QString>

#include <charconv>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The schema's decimal form, `[+-]? (digits ("." digits?)? | "." digits)
// ([eE] [+-]? digits)?`, read into where its first significant digit lies:
// `magnitude` is the power of ten of that digit's place plus one (0 for a
// first digit of 0.1 to 0.9), and `zero` whether there is no such digit.
struct DecimalForm
{
    bool valid = false;
    bool negative = false;
    bool zero = true;
    long long magnitude = 0;
};

DecimalForm readDecimal(const QByteArray &text)
{
    DecimalForm form;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        form.negative = text[i++] == '-';

    long long digitsBeforePoint = 0;
    long long placeOfFirst = 0; // digits before the point, less leading zeros after it
    bool anyDigit = false;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        anyDigit = true;
        if (!form.zero || text[i] != '0')
            ++digitsBeforePoint;
        if (text[i] != '0')
            form.zero = false;
    }
    placeOfFirst = digitsBeforePoint;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && isDigit(text[i]); ++i) {
            anyDigit = true;
            if (form.zero && text[i] == '0')
                --placeOfFirst;
            else
                form.zero = false;
        }
    }
    if (!anyDigit)
        return form;

    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        if (i == text.size() || !isDigit(text[i]))
            return form;
        // Past a million the exponent says all there is to say.
        for (; i < text.size() && isDigit(text[i]); ++i)
            exponent = std::min(exponent * 10 + (text[i] - '0'), 1'000'000LL);
        if (negativeExponent)
            exponent = -exponent;
    }
    form.valid = i == text.size();
    form.magnitude = placeOfFirst + exponent;
    return form;
}

} // namespace

std::optional<double> parseXsDouble(QStringView text)
{
    const QStringView value = text.trimmed();
    constexpr double inf = std::numeric_limits<double>::infinity();
    if (value.compare(u"NaN"_s, Qt::CaseInsensitive) == 0)
        return std::numeric_limits<double>::quiet_NaN();
    if (value.compare(u"INF"_s, Qt::CaseInsensitive) == 0
        || value.compare(u"+INF"_s, Qt::CaseInsensitive) == 0)
        return inf;
    if (value.compare(u"-INF"_s, Qt::CaseInsensitive) == 0)
        return -inf;

    // Anything outside Latin-1 is no digit or sign, and narrows to "?".
    const QByteArray latin = value.toLatin1();
    const DecimalForm form = readDecimal(latin);
    if (!form.valid)
        return std::nullopt;

    double number = 0;
    const char *begin = latin.constData() + (latin.startsWith('+') ? 1 : 0);
    const auto [end, error] = std::from_chars(begin, latin.constData() + latin.size(), number);
    if (error == std::errc() && end == latin.constData() + latin.size())
        return number;
    if (error != std::errc::result_out_of_range)
        return std::nullopt;
    const double beyond = form.magnitude > 0 ? inf : 0.0;
    return form.negative ? -beyond : beyond;
}
