#include "platform/Crt.h"
#include "platform/FloatToStr.h"
#include "tests/support/TestMain.h"
#include "window/TextoPantalla.h"

#include <QObject>
#include <QTest>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double tiniest = std::numeric_limits<double>::denorm_min();

// The display text as the window reads it, with "," as the locale's separator.
double readDisplay(const QString &display)
{
    TFormatSettings comma;
    comma.DecimalSeparator = u',';
    return leerTextoPantalla(display, comma);
}

// Reads `text` from a heap block of exactly its size plus the terminating
// zero, so that a sanitizer build catches any read past it.
double readExact(const std::string &text)
{
    const auto block = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(block.get(), text.c_str(), text.size() + 1);
    return Crt::strtod(block.get());
}

// The same double: NaN for NaN (of either sign), otherwise the same bits, so
// that 0 and -0 differ.
bool same(double actual, double expected)
{
    if (std::isnan(expected))
        return std::isnan(actual);
    return std::bit_cast<std::uint64_t>(actual) == std::bit_cast<std::uint64_t>(expected);
}

QByteArray describe(double value)
{
    return QByteArray::number(value, 'g', 17) + " (0x"
           + QByteArray::number(std::bit_cast<quint64>(value), 16) + ")";
}

#define COMPARE_DOUBLE(actual, expected)                                                           \
    do {                                                                                           \
        const double actual_ = (actual);                                                           \
        const double expected_ = (expected);                                                       \
        QVERIFY2(same(actual_, expected_),                                                         \
                 "actual " + describe(actual_) + ", expected " + describe(expected_));             \
    } while (false)

// The value is M x 10^k in double arithmetic, the power of ten being the double
// nearest it (exact up to 10^22).
double times10(double M, int k)
{
    double power = 0;
    const std::string text = "1e" + std::to_string(k < 0 ? -k : k);
    std::from_chars(text.data(), text.data() + text.size(), power);
    return k < 0 ? M / power : M * power;
}

// The double nearest the number `text` denotes.
double nearest(const char *text)
{
    double value = 0;
    std::from_chars(text, text + std::strlen(text), value);
    return value;
}

} // namespace

class TstStrtod : public QObject
{
    Q_OBJECT

private slots:
    void displayTable_data();
    void displayTable();
    void scanner_data();
    void scanner();
    void toAnsiKeepsAsciiAndMakesNoNumberBytes();
    void localeSeparatorReadsAsTheDecimals();
    void agreesWithCorrectRoundingWhereArithmeticIsExact();
    void renderedValuesReadBackToTheSameText();
    void arbitraryBytes();
    void longTexts();
};

// Texts the display can hold: display text, exactly, and the value read.
void TstStrtod::displayTable_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<double>("expected");

    QTest::newRow("0") << QStringLiteral("0") << 0.0;
    QTest::newRow("empty") << QString() << 0.0;
    QTest::newRow("0,") << QStringLiteral("0,") << 0.0;
    QTest::newRow("12,5") << QStringLiteral("12,5") << 12.5;
    QTest::newRow("12.5") << QStringLiteral("12.5") << 12.5;
    QTest::newRow("-") << QStringLiteral("-") << -0.0;
    QTest::newRow(",") << QStringLiteral(",") << 0.0;
    QTest::newRow("1,5,3") << QStringLiteral("1,5,3") << 1.5;
    QTest::newRow("1.5,3") << QStringLiteral("1.5,3") << 1.5;
    QTest::newRow("1,5E20") << QStringLiteral("1,5E20") << 1.5e20;
    QTest::newRow("1.5E20") << QStringLiteral("1.5E20") << 1.5e20;
    QTest::newRow("1E-5") << QStringLiteral("1E-5") << 1e-5;
    QTest::newRow("-1,5E-7") << QStringLiteral("-1,5E-7") << -1.5e-7;
    QTest::newRow("-1.5E-7") << QStringLiteral("-1.5E-7") << -1.5e-7;
    QTest::newRow("INF") << QStringLiteral("INF") << 0.0;
    QTest::newRow("NAN") << QStringLiteral("NAN") << 0.0;
    QTest::newRow("-INF") << QStringLiteral("-INF") << -inf;
    // The largest double is shown rounded up, just above it: that text reads
    // back as the largest double, so the next key does not see an infinity.
    // Anything larger is beyond the doubles.
    QTest::newRow("1,79769313486232E308") << QStringLiteral("1,79769313486232E308") << DBL_MAX;
    QTest::newRow("1.79769313486232E308") << QStringLiteral("1.79769313486232E308") << DBL_MAX;
    QTest::newRow("-1,79769313486232E308") << QStringLiteral("-1,79769313486232E308") << -DBL_MAX;
    // MR shows it in an entry being typed, and the decimal key appends a ",".
    QTest::newRow("1,79769313486232E308,") << QStringLiteral("1,79769313486232E308,") << DBL_MAX;
    QTest::newRow("1,79769313486232E308,5") << QStringLiteral("1,79769313486232E308,5") << DBL_MAX;
    QTest::newRow("1,79769313486232E3085") << QStringLiteral("1,79769313486232E3085") << inf;
    QTest::newRow("1,79769313486233E308") << QStringLiteral("1,79769313486233E308") << inf;
    QTest::newRow("1,797693134862320E308") << QStringLiteral("1,797693134862320E308") << inf;
    QTest::newRow("Resultado indefinido") << QStringLiteral("Resultado indefinido") << 0.0;
    QTest::newRow("No se puede dividir por cero")
        << QStringLiteral("No se puede dividir por cero") << 0.0;
    QTest::newRow("Entrada no valida") << QString::fromUtf16(u"Entrada no v\u00E1lida") << 0.0;
    QTest::newRow("12345678901234567")
        << QStringLiteral("12345678901234567") << 12345678901234560.0;

    QString digits400;
    for (int i = 0; i < 40; ++i)
        digits400 += QStringLiteral("1234567890");
    QCOMPARE(digits400.size(), 400);
    QTest::newRow("400 digits") << digits400 << inf;
    QTest::newRow("-400 digits") << u'-' + digits400 << -inf;
    QTest::newRow("400 digits after 0,")
        << QStringLiteral("0,") + digits400 << times10(1234567890123456.0, -16);
    QTest::newRow("200 digits , 200 digits")
        << digits400.left(200) + u',' + digits400.left(200) << times10(1234567890123456.0, 184);

    // Other texts the display can hold.
    QTest::newRow("rendered 0,333333333333333")
        << QStringLiteral("0,333333333333333") << 0.333333333333333;
    QTest::newRow("rendered -0,0001") << QStringLiteral("-0,0001") << -0.0001;
    QTest::newRow("rendered 1E15") << QStringLiteral("1E15") << 1e15;
    QTest::newRow("rendered 4,94065645841247E-324")
        << QStringLiteral("4,94065645841247E-324") << tiniest;
    QTest::newRow("entry 0,000") << QStringLiteral("0,000") << 0.0;
    QTest::newRow("entry -0,") << QStringLiteral("-0,") << -0.0;
    QTest::newRow("backspaced -") << QStringLiteral("-") << -0.0;
    QTest::newRow("non-breaking space before digit") << QString::fromUtf16(u"\u00A05") << 0.0;
    QTest::newRow("minus sign U+2212") << QString::fromUtf16(u"\u22125") << 0.0;
    QTest::newRow("full-width digit") << QString::fromUtf16(u"\uFF15") << 0.0;
    QTest::newRow("digit then superscript two") << QString::fromUtf16(u"5\u00B2") << 5.0;
    QTest::newRow("embedded zero character")
        << QStringLiteral("12") + QChar(0) + QStringLiteral("3") << 12.0;
}

void TstStrtod::displayTable()
{
    QFETCH(QString, display);
    QFETCH(double, expected);

    COMPARE_DOUBLE(readDisplay(display), expected);
}

// The scanner on its own, on texts whose commas have already become points.
void TstStrtod::scanner_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("expected");

    const auto row = [](const char *text, double expected) {
        QTest::newRow(text) << QByteArray(text) << expected;
    };

    // 1. Leading white space (the C locale's) is skipped.
    row("  12", 12);
    row("\t\n\v\f\r-3", -3);
    row(" ", 0);
    row(" - 5", -0.0);
    // 2. Optional sign.
    row("+5", 5);
    row("-5", -5);
    row("--5", -0.0);
    row("+-5", 0);
    row("-+5", -0.0);
    // 3. INF and NAN: upper case, directly after a sign.
    row("+INF", inf);
    row("-INF", -inf);
    row("-INFINITY", -inf);
    row("+INF5", inf);
    row("+NAN", notANumber);
    row("-NAN", notANumber);
    row("INF", 0);
    row("NAN", 0);
    row(" INF", 0);
    row("- INF", -0.0);
    row("+inf", 0);
    row("-inf", -0.0);
    row("-Inf", -0.0);
    row("+nan", 0);
    row("-NaN", -0.0);
    row("-IN", -0.0);
    row("-INX", -0.0);
    row("+NA", 0);
    row("infinity", 0);
    // Nor any other form of the C library.
    row("0x1A", 0);
    row("0X10p3", 0);
    row("-0x1p-2", -0.0);
    // 4. Mantissa: digits with at most one ".".
    row(".5", 0.5);
    row("5.", 5);
    row("-.5", -0.5);
    row("1.5.3", 1.5);
    row("1..5", 1);
    row("..5", 0);
    row("00012", 12);
    row("0.000123", 0.000123);
    row("123.456", 123.456);
    row("0000.0000", 0);
    row("-0000.0000", -0.0);
    // 5. Exponent: e or E, optional sign, digits; none gives 0.
    row("1e5", 1e5);
    row("1E5", 1e5);
    row("1e+5", 1e5);
    row("1e-5", 1e-5);
    row("1e", 1);
    row("1E", 1);
    row("1e+", 1);
    row("1E-", 1);
    row("1e-x", 1);
    row("1e 5", 1);
    row("1ee5", 1);
    row("1e5.5", 1e5);
    row("1e005", 1e5);
    row("0.0001e4", 1);
    row("12.5e-1", 1.25);
    row("-1.5E-7", -1.5e-7);
    // 6. Reading stops at the first character that does not fit.
    row("1e5x", 1e5);
    row("12abc", 12);
    row("7 8", 7);
    row("3,5", 3);
    row("5\xFF", 5);
    row("\xA0"
        "5",
        0);
    // 7. No digit in the mantissa: zero, negative after "-".
    row("", 0);
    row("-", -0.0);
    row("+", 0);
    row(".", 0);
    row("-.", -0.0);
    row("e5", 0);
    row(".e5", 0);
    row("-.e5", -0.0);
    row("-E5", -0.0);
    row("abc", 0);
    row("0e99999", 0);
    row("-0e99999", -0.0);
    row("0e-99999", 0);
    // 8. Only the first 16 significant digits, truncated.
    row("12345678901234567", 12345678901234560.0);
    row("12345678901234569", 12345678901234560.0);
    row("1234567890123456.9", 1234567890123456.0);
    row("9999999999999999.9", 9999999999999999.0); // double(M) itself rounds
    row("0.00012345678901234567", times10(1234567890123456.0, -19));
    row("000000000000000000001234567890123456789", times10(1234567890123456.0, 3));
    row("123456789012345678901234567890", times10(1234567890123456.0, 14));
    row("1000000000000000000001", 1e21); // the final 1 is dropped
    row("1.0000000000000009", 1);        // the 17th digit is dropped
    row("1.000000000000001", times10(1000000000000001.0, -15));
    row("9007199254740993", 9007199254740992.0); // double(2^53 + 1), to even
    // 9. M x 10^k in double arithmetic, each power of ten a double.
    row("1e22", 1e22);
    row("1e23", 1e23);
    // Not what correct rounding gives (3.0000000000000001E23, 7.0000000000000004E23,
    // 6.7191944967313024E-20; glibc's strtod gives those): M x 10^k rounds twice.
    row("3e23", 2.9999999999999997e23);
    row("7e23", 6.9999999999999991e23);
    row("6719194496731303e-35", 6.7191944967313036e-20);
    row("5507788786802277e27", 5.5077887868022774e42);
    row("1.5e300", times10(15, 299));
    row("1e308", 1e308);
    row("1e-308", times10(1, -308));
    row("123456789e-300", times10(123456789, -300));
    row("1.797693134862315E308", times10(1797693134862315.0, 293));
    row("1e309", inf);
    row("-1e309", -inf);
    row("0.001e311", 1e308);
    row("1e400", inf);
    row("-1e400", -inf);
    row("1e99999999999999999999999999999", inf);
    row("-1e99999999999999999999999999999", -inf);
    row("1e-99999999999999999999999999999", 0);
    row("-1e-99999999999999999999999999999", -0.0);
    row("1e9223372036854775807", inf);
    row("1e-9223372036854775808", 0);
    row("1e18446744073709551616", inf);
    // Below 10^-308: correctly rounded, zero under the smallest subnormal.
    row("1e-320", 1e-320);
    row("4.94065645841247E-324", tiniest);
    row("3e-324", tiniest);
    row("9e-324", 2 * tiniest);
    row("2e-324", 0);
    row("-2e-324", -0.0);
    row("1e-400", 0);
    row("-1e-400", -0.0);
    row("2.2250738585072E-308", 2.2250738585072e-308);
    row("0.00000000000000000000000000001e-300", 0); // 1e-329
    row("123456789012345678e-340", nearest("1234567890123456e-338"));
    row("-0.000000000000000000001e-300", -nearest("1e-321"));
}

void TstStrtod::scanner()
{
    QFETCH(QByteArray, text);
    QFETCH(double, expected);

    COMPARE_DOUBLE(readExact(text.toStdString()), expected);
}

// Narrowing: ASCII passes unchanged, and no other UTF-16 code unit becomes a
// byte that the scanner would take for part of a number.
void TstStrtod::toAnsiKeepsAsciiAndMakesNoNumberBytes()
{
    QString ascii;
    for (char16_t c = 1; c < 0x80; ++c)
        ascii.append(QChar(c));
    QByteArray expected;
    for (char c = 1; c > 0; ++c)
        expected.append(c);
    QCOMPARE(Crt::toAnsi(ascii), expected);

    const QByteArray numberBytes("0123456789+-.,eEINFA \t\n\v\f\r");
    for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
        const QByteArray narrowed = Crt::toAnsi(QString(QChar(char16_t(c))));
        QCOMPARE(narrowed.size(), 1);
        QVERIFY2(!numberBytes.contains(narrowed[0]),
                 qPrintable(QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0'))));
    }
    // A character outside the BMP (a surrogate pair) neither.
    const QByteArray pair = Crt::toAnsi(QString::fromUtf16(u"\U0001D7CF"));
    for (const char byte : pair)
        QVERIFY(!numberBytes.contains(byte));
}

// Whatever the locale's separator, a rendered result reads back with its
// fractional part, and "," and "." still read as the decimals beside it.
void TstStrtod::localeSeparatorReadsAsTheDecimals()
{
    TFormatSettings arabic;
    arabic.DecimalSeparator = QChar(0x066B);
    COMPARE_DOUBLE(leerTextoPantalla(FloatToStr(-12.75, arabic), arabic), -12.75);
    COMPARE_DOUBLE(leerTextoPantalla(QStringLiteral("12,5"), arabic), 12.5);
    COMPARE_DOUBLE(leerTextoPantalla(QStringLiteral("12.5"), arabic), 12.5);
    // Another locale's separator is not a decimal point.
    COMPARE_DOUBLE(readDisplay(FloatToStr(-12.75, arabic)), -12.0);

    TFormatSettings comma;
    comma.DecimalSeparator = u',';
    TFormatSettings point;
    point.DecimalSeparator = u'.';
    COMPARE_DOUBLE(readDisplay(FloatToStr(1.5, comma)), 1.5);
    COMPARE_DOUBLE(readDisplay(FloatToStr(1.5, point)), 1.5);
    // A result written and read back keeps 15 significant digits.
    volatile double three = 3;
    COMPARE_DOUBLE(readDisplay(FloatToStr(1 / three, comma)), 0.333333333333333);
}

// Up to 15 significant digits and |k| <= 22, M and 10^|k| are exact doubles,
// so the one multiplication or division rounds correctly: the value must be the
// correctly rounded one of std::from_chars.
void TstStrtod::agreesWithCorrectRoundingWhereArithmeticIsExact()
{
    std::mt19937_64 random(1182);
    const auto below = [&random](int n) { return int(random() % std::uint64_t(n)); };
    const char *const spaces[] = {"", " ", "\t", "  \n"};
    const char *const tails[] = {"", "x", ",5", "..5", "e", "E+", " 7", "INF"};

    for (int n = 0; n < 20000; ++n) {
        const int whole = below(9);
        const int fraction = std::max(below(16 - whole), whole == 0 ? 1 : 0);
        std::string number = below(3) == 0 ? "-" : "";
        number.append(std::size_t(below(4)), '0'); // leading zeros do not count
        for (int i = 0; i < whole; ++i)
            number += char('0' + below(10));
        if (fraction > 0 || below(2))
            number += '.';
        for (int i = 0; i < fraction; ++i)
            number += char('0' + below(10));
        if (below(4) != 0) {
            const int k = below(45) - 22;
            const int exponent = k + fraction;
            number += below(2) ? 'e' : 'E';
            if (exponent >= 0 && below(2))
                number += '+';
            number += std::to_string(exponent);
        }

        double expected = 0;
        const auto parsed = std::from_chars(number.data(), number.data() + number.size(), expected);
        QVERIFY2(parsed.ec == std::errc() && parsed.ptr == number.data() + number.size(),
                 number.c_str());

        const std::string text = spaces[below(4)] + number + tails[below(8)];
        const double actual = readExact(text);
        QVERIFY2(same(actual, expected),
                 (QByteArray(text.c_str()) + ": " + describe(actual) + " vs " + describe(expected))
                     .constData());
    }
}

// A rendered number reads back to a value that renders the same, for both
// separators (away from the subnormals, where the display loses digits).
void TstStrtod::renderedValuesReadBackToTheSameText()
{
    std::mt19937_64 random(366);
    std::uniform_real_distribution<double> exponent(-300, 300);
    std::uniform_real_distribution<double> mantissa(1, 10);
    TFormatSettings comma;
    comma.DecimalSeparator = u',';
    TFormatSettings point;
    point.DecimalSeparator = u'.';
    TFormatSettings arabic;
    arabic.DecimalSeparator = QChar(0x066B);

    // The largest doubles are written rounded up, beyond the doubles.
    for (const double value : {DBL_MAX, -DBL_MAX, 1.7976931348623151e308}) {
        for (const TFormatSettings &settings : {comma, point, arabic}) {
            const QString text = FloatToStr(value, settings);
            QCOMPARE(FloatToStr(leerTextoPantalla(text, settings), settings), text);
        }
    }

    for (int n = 0; n < 20000; ++n) {
        double value = mantissa(random) * std::pow(10.0, std::floor(exponent(random)));
        if (n % 2)
            value = -value;
        if (n % 5 == 0)
            value = std::round(value); // also integers and small values
        for (const TFormatSettings &settings : {comma, point, arabic}) {
            const QString text = FloatToStr(value, settings);
            const double back = leerTextoPantalla(text, settings);
            QCOMPARE(FloatToStr(back, settings), text);
        }
    }
}

// Arbitrary bytes: the scanner stays inside the text (a sanitizer build checks
// the exact-size blocks), and the sign of the result is the sign it read.
void TstStrtod::arbitraryBytes()
{
    std::mt19937_64 random(20);
    const std::string alphabet = "0123456789.eE+-INFA \t,xX";
    for (int n = 0; n < 50000; ++n) {
        std::string text;
        const int length = int(random() % 24);
        for (int i = 0; i < length; ++i) {
            const std::uint64_t pick = random();
            char c = (pick & 3) == 0 ? char(1 + (pick >> 8) % 255)
                                     : alphabet[(pick >> 8) % alphabet.size()];
            text += c;
        }
        const double value = readExact(text);

        std::size_t first = 0;
        while (first < text.size() && std::strchr(" \t\n\v\f\r", text[first]) != nullptr)
            ++first;
        const bool minus = first < text.size() && text[first] == '-';
        const bool signedNan = first + 3 < text.size() && (text[first] == '+' || minus)
                               && text.compare(first + 1, 3, "NAN") == 0;
        if (std::isnan(value)) {
            QVERIFY2(signedNan, text.c_str());
        } else {
            QVERIFY2(!signedNan, text.c_str());
            QVERIFY2(std::signbit(value) == minus, text.c_str());
        }
        COMPARE_DOUBLE(readExact(text + "\x01junk"), value);
    }
}

// Texts far longer than any display: the place of the point is still counted
// exactly, and a huge exponent is clamped without overflow.
void TstStrtod::longTexts()
{
    const std::string zeros(1'000'000, '0');
    const std::string nines(1'000'000, '9');
    COMPARE_DOUBLE(readExact(nines), inf);
    COMPARE_DOUBLE(readExact("-" + nines + "e-999990"), -times10(9999999999999999.0, -6));
    COMPARE_DOUBLE(readExact("0." + zeros + "1"), 0.0);
    COMPARE_DOUBLE(readExact("0." + zeros + "1e1000010"), 1e9);
    COMPARE_DOUBLE(readExact("0." + zeros + "1e99999999999999999999"), inf);
    COMPARE_DOUBLE(readExact(zeros + "1e-" + nines), 0.0);
    COMPARE_DOUBLE(readExact("1e" + nines), inf);
    COMPARE_DOUBLE(readExact("-" + zeros + "e" + nines), -0.0);
    COMPARE_DOUBLE(readExact(std::string(1'000'000, ' ') + "-INF"), -inf);
}

CALC_TEST_MAIN(TstStrtod)

#include "tst_strtod.moc"
