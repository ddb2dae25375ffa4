/*
 * Checks FloatToStr, which renders a double as display text of at most 15 significant digits with
 * a chosen decimal separator, and TFormatSettings::fromLocale, which picks the separator from a
 * QLocale. A table gives the exact text for common values and for the extremes, each row run once
 * with "," and once with ".". Another test shows that the call without settings uses the global
 * FormatSettings. A random sweep over bit patterns compares the digits with printf's correctly
 * rounded ones, and checks that the form turns scientific when E is above 15 or below -3, E being
 * the exponent of 0.d1d2... x 10^E.
 */
#include "platform/FloatToStr.h"
#include "tests/support/TestMain.h"

#include <QLocale>
#include <QObject>
#include <QRegularExpression>
#include <QTest>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Settings that set only the separator, so the tests need not touch the global FormatSettings.
TFormatSettings withSeparator(QChar separator)
{
    TFormatSettings settings;
    settings.DecimalSeparator = separator;
    return settings;
}

// Digits and exponent of |value| to 15 significant digits, from the C
// library's printf (an implementation independent of the one under test):
// "d1...d15" without trailing zeros, and E with |value| = 0.d1d2... x 10^E.
void referenceDigits(double value, QByteArray &digits, int &E)
{
    char buffer[64];
    // "%.14e" prints one digit before the point and 14 after, which is 15 significant digits
    // rounded by the C library. fabs drops the sign, and the caller adds it back. For example,
    // 0.000123 prints as "1.23000000000000e-04".
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
    const QByteArray text(buffer);
    const qsizetype e = text.indexOf('e');
    digits.clear();
    // Only the digits before the 'e' are kept, so the point is dropped.
    for (qsizetype i = 0; i < e; ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            digits.append(text[i]);
    }
    // At least one digit survives, so that a lone "0" is not chopped away. In the example the
    // digits become "123".
    while (digits.size() > 1 && digits.endsWith('0'))
        digits.chop(1);
    // printf's exponent is for the form d1.d2..., so one is added for 0.d1d2...: "e-04" gives E =
    // -3.
    E = text.mid(e + 1).toInt() + 1;
}

} // namespace

class TstFloatToStr : public QObject
{
    Q_OBJECT

private slots:
    void rendering_data();
    void rendering();
    void defaultSettingsArgument();
    void fromLocale_data();
    void fromLocale();
    void matchesCorrectlyRoundedDigits();
};

void TstFloatToStr::rendering_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("expected");

    struct Row
    {
        const char *name;
        double value;
        const char *text; // with "," as the separator
    };
    // Reading volatile operands makes quotients such as 1/3 and sums such as 0.1 + 0.2 be computed
    // at run time rather than folded into constants.
    volatile double one = 1, two = 2, three = 3, oneHundred = 100, pointOne = 0.1, pointTwo = 0.2;
    const Row rows[] = {
        // Values whose display text a user sees often, and the extremes.
        {"zero", 0.0, "0"},
        {"negative zero", -0.0, "0"},
        {"15", 15.0, "15"},
        {"-9", -9.0, "-9"},
        {"0.5", 0.5, "0,5"},
        {"1/3", one / three, "0,333333333333333"},
        {"2/3", two / three, "0,666666666666667"},
        {"0.1 + 0.2", pointOne + pointTwo, "0,3"},
        {"100 x 166.386", oneHundred * 166.386, "16638,6"},
        {"999999999999999", 999999999999999.0, "999999999999999"},
        {"10^15", 1e15, "1E15"},
        {"123456789012345678", 123456789012345678.0, "1,23456789012346E17"},
        {"0.0001", 0.0001, "0,0001"},
        {"0.000123", 0.000123, "0,000123"},
        {"0.00001", 0.00001, "1E-5"},
        {"-1.5E-7", -1.5e-7, "-1,5E-7"},
        {"largest double", DBL_MAX, "1,79769313486232E308"},
        {"smallest subnormal", std::numeric_limits<double>::denorm_min(), "4,94065645841247E-324"},
        {"+inf", inf, "INF"},
        {"-inf", -inf, "-INF"},
        {"NaN", notANumber, "NAN"},
        {"-NaN", -notANumber, "NAN"},
        // 15 digits correctly rounded from the exact value
        // 0.0054945054945054944..., not from an 18-digit double scaling.
        {"1/182", one / 182.0, "0,00549450549450549"},
        // More of the form rules.
        {"-1/182", -one / 182.0, "-0,00549450549450549"},
        {"1", 1.0, "1"},
        {"-1", -1.0, "-1"},
        {"10", 10.0, "10"},
        {"100000000000000", 1e14, "100000000000000"},
        {"123.456", 123.456, "123,456"},
        {"-0.0001", -0.0001, "-0,0001"},
        {"0.001", 0.001, "0,001"},
        {"0.1", 0.1, "0,1"},
        {"12345.678", 12345.678, "12345,678"},
        {"1234567890123456 (16 digits)", 1234567890123456.0, "1,23456789012346E15"},
        {"1E16", 1e16, "1E16"},
        {"1E21", 1e21, "1E21"},
        {"-2.5E100", -2.5e100, "-2,5E100"},
        {"9.87654321E-300", 9.87654321e-300, "9,87654321E-300"},
        {"smallest normal", DBL_MIN, "2,2250738585072E-308"},
        {"-largest double", -DBL_MAX, "-1,79769313486232E308"},
        // Rounding that carries out of the first digit moves E.
        {"999999999999999.9 rounds up to 1E15", 999999999999999.9, "1E15"},
        {"9.9999999999999999E-5 rounds up to 0.0001", 0.000099999999999999999, "0,0001"},
        {"0.99999999999999999 (= 1)", 0.9999999999999999, "1"},
        {"0.0000999999999999 stays scientific", 0.0000999999999999, "9,99999999999E-5"},
        {"99999999999999.99 rounds up to 1E14", 99999999999999.99, "100000000000000"},
        // 2^53 + 2: 16 digits, so E = 16 and the scientific form.
        {"9007199254740994", 9007199254740994.0, "9,00719925474099E15"},
        {"123456789012345 (15 digits)", 123456789012345.0, "123456789012345"},
        {"12345678901234.5", 12345678901234.5, "12345678901234,5"},
        {"0.000123456789012345678", 0.000123456789012345678, "0,000123456789012346"},
    };

    // Each row is registered twice. The expected text has its "," replaced by the separator, and
    // the separator is added to the row name, as in "0.5 [.]".
    for (const QChar separator : {QChar(u','), QChar(u'.')}) {
        for (const Row &row : rows) {
            QString expected = QString::fromLatin1(row.text);
            expected.replace(u',', separator);
            QTest::addRow("%s [%c]", row.name, char(separator.unicode()))
                << row.value << separator << expected;
        }
    }
}

void TstFloatToStr::rendering()
{
    QFETCH(double, value);
    QFETCH(QChar, separator);
    QFETCH(QString, expected);

    QCOMPARE(FloatToStr(value, withSeparator(separator)), expected);
}

void TstFloatToStr::defaultSettingsArgument()
{
    // The global settings are saved and put back at the end, so that the later tests see the
    // separator they started with.
    const TFormatSettings saved = FormatSettings;
    FormatSettings.DecimalSeparator = u',';
    QCOMPARE(FloatToStr(-12.5), QStringLiteral("-12,5"));
    FormatSettings.DecimalSeparator = u'.';
    QCOMPARE(FloatToStr(-12.5), QStringLiteral("-12.5"));
    // A separator that is neither "," nor "." is written as it is.
    FormatSettings.DecimalSeparator = QChar(0x066B); // Arabic decimal separator
    QCOMPARE(FloatToStr(1.5e-7), QString::fromUtf16(u"1\u066B5E-7"));
    FormatSettings = saved;
}

void TstFloatToStr::fromLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QChar>("separator");

    QTest::newRow("Spanish") << QLocale(QLocale::Spanish) << QChar(u',');
    QTest::newRow("Spanish (Spain)") << QLocale(QLocale::Spanish, QLocale::Spain) << QChar(u',');
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << QChar(u',');
    QTest::newRow("C") << QLocale::c() << QChar(u'.');
    QTest::newRow("English (United States)")
        << QLocale(QLocale::English, QLocale::UnitedStates) << QChar(u'.');
}

void TstFloatToStr::fromLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QChar, separator);

    QCOMPARE(TFormatSettings::fromLocale(locale).DecimalSeparator, separator);
}

// Random finite doubles of every magnitude: the digits are the correctly
// rounded 15 of the C library's printf, and the form follows the rules.
void TstFloatToStr::matchesCorrectlyRoundedDigits()
{
    // The fixed seed makes the 20000 values the same on every run, so that a failing text can be
    // reproduced.
    std::mt19937_64 random(20240611);
    static const QRegularExpression scientific(
        QStringLiteral("^-?([1-9])(?:\\.([0-9]*[1-9]))?E(-?[1-9][0-9]*|0)$"));
    // Fixed form: an optional minus, then digits, then an optional fraction that ends in a nonzero
    // digit, so no trailing zeros and no bare point.
    static const QRegularExpression fixed(QStringLiteral("^-?[0-9]+(?:\\.[0-9]*[1-9])?$"));

    const TFormatSettings point = withSeparator(u'.');
    for (int n = 0; n < 20000; ++n) {
        // A random 64-bit pattern read as a double reaches every binary exponent, subnormals
        // included. Infinities, NaNs and both zeros are skipped below.
        const std::uint64_t bits = random();
        double value;
        static_assert(sizeof value == sizeof bits);
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value) || value == 0)
            continue;

        QByteArray digits;
        int E = 0;
        referenceDigits(value, digits, E);

        const QString text = FloatToStr(value, point);
        QString expected = value < 0 ? QStringLiteral("-") : QString();
        const QString d = QString::fromLatin1(digits);
        // The cases follow E. 1e15 has E = 16 and gives "1E15". 0.0001 has E = -3 and stays
        // "0.0001", while 0.00001 has E = -4 and gives "1E-5".
        if (E > 15 || E < -3) {
            expected += d.left(1);
            if (d.size() > 1)
                expected += u'.' + d.mid(1);
            // The written exponent is E - 1, for the form d1.d2...; for digits "15" and E = -6 the
            // result is "1.5E-7".
            expected += u'E' + QString::number(E - 1);
            // The pattern also checks the shape independently of the expected text: no trailing
            // zeros in the fraction, no leading zeros or plus sign in the exponent.
            QVERIFY2(scientific.match(text).hasMatch(), qPrintable(text));
        } else if (E <= 0) {
            // When E <= 0, the text is "0.", then -E zeros, then the digits. For 0.000123, E = -3
            // gives "0." + "000" + "123".
            expected += QStringLiteral("0.") + QString(-E, u'0') + d;
            QVERIFY2(fixed.match(text).hasMatch(), qPrintable(text));
        } else {
            // When E is from 1 to 15, the first E digits form the integer part, padded with zeros
            // when there are fewer. Digits "1" with E = 3 give "100". Digits "1234" with E = 2
            // give "12" and then ".34".
            expected += d.left(E).leftJustified(E, u'0');
            if (d.size() > E)
                expected += u'.' + d.mid(E);
            QVERIFY2(fixed.match(text).hasMatch(), qPrintable(text));
        }
        QCOMPARE(text, expected);
    }
}

CALC_TEST_MAIN(TstFloatToStr)

#include "tst_floattostr.moc"
