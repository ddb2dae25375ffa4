/*
 * Times the display's number text in both directions with Qt Test's benchmark loop. initTestCase
 * builds the shared data once: the values, then texts written from them with a point separator,
 * then a few hand-written texts. floatToStr and roundTrip walk the values, and strtod walks the
 * texts. Each benchmark sums a count from its results, and checks that count after the loop.
 */
#include "platform/Crt.h"
#include "platform/FloatToStr.h"
#include "tests/support/TestMain.h"
#include "window/TextoPantalla.h"

#include <QByteArrayList>
#include <QObject>
#include <QTest>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

// The display's number text in both directions, over a fixed set of
// values that covers the fixed and scientific forms and the special values.
class BenchNumberText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void floatToStr();
    void strtod();
    void roundTrip();

private:
    std::vector<double> m_values;
    QByteArrayList m_texts;
    TFormatSettings m_comma;
};

void BenchNumberText::initTestCase()
{
    // Dividing through a volatile makes the two quotients below be computed at run time instead of
    // being folded into constants.
    volatile double one = 1;
    m_values = {0.0,
                15.0,
                -9.0,
                0.5,
                one / 3,
                one / 182,
                16638.6,
                999999999999999.0,
                1e15,
                1.2345678901234568e17,
                0.0001,
                0.000123,
                1e-5,
                -1.5e-7,
                DBL_MAX,
                std::numeric_limits<double>::denorm_min(),
                123.456,
                -2.5e100,
                std::numeric_limits<double>::infinity()};
    // The separator that every benchmarked call writes and reads with.
    m_comma.DecimalSeparator = u',';

    TFormatSettings point;
    point.DecimalSeparator = u'.';
    // These texts use a point separator, not m_comma, and pass through Crt::toAnsi to give the
    // bytes that Crt::strtod reads.
    for (const double value : m_values)
        m_texts.append(Crt::toAnsi(FloatToStr(value, point)));
    // Hand-written texts join the ones FloatToStr produced, and one of them is not a number.
    m_texts.append("12345678901234567890");
    m_texts.append("  -INF");
    m_texts.append("1.79769313486232E308");
    m_texts.append("4.94065645841247E-324");
    m_texts.append("Resultado indefinido");
}

void BenchNumberText::floatToStr()
{
    // The summed length keeps each result in use, and the check below fails only if every call
    // gave empty text.
    qsizetype length = 0;
    QBENCHMARK {
        for (const double value : m_values)
            length += FloatToStr(value, m_comma).size();
    }
    QVERIFY(length > 0);
}

void BenchNumberText::strtod()
{
    // The count needs at least one finite parse over all iterations to pass.
    int finite = 0;
    QBENCHMARK {
        for (const QByteArray &text : std::as_const(m_texts))
            finite += std::isfinite(Crt::strtod(text.constData())) ? 1 : 0;
    }
    QVERIFY(finite > 0);
}

// Display text to number and back, as a key handler does.
void BenchNumberText::roundTrip()
{
    qsizetype length = 0;
    QBENCHMARK {
        for (const double value : m_values) {
            // Reads back with the same separator it was written with, so the text parses as the
            // number it shows.
            const double back = leerTextoPantalla(FloatToStr(value, m_comma), m_comma);
            length += FloatToStr(back, m_comma).size();
        }
    }
    QVERIFY(length > 0);
}

CALC_TEST_MAIN(BenchNumberText)

#include "bench_numbertext.moc"
