/*
 * Runs Matematica's arithmetic through a table of rows. operacion_data adds each row either
 * through devuelve, which expects a value, or through lanza, which expects an exception. operacion
 * runs every row through aplicar, which calls the Matematica method that the Operacion names. An
 * expected exception must be of the right type and carry an empty message. An expected value must
 * match bit for bit, except that NaN only has to be some NaN. The cases cover signed zeros,
 * infinities, NaN, overflow and the negative value nearest zero.
 */
#include "arithmetic/Negocio.h"
#include "tests/support/TestMain.h"

#include <QObject>
#include <QTest>

#include <bit>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// The negative subnormal nearest zero: raiz must still refuse it.
constexpr double negativoMinimo = -std::numeric_limits<double>::denorm_min();

// With the bit pattern, since -0 prints as 0.
QByteArray texto(double valor)
{
    // Seventeen significant digits tell any two doubles apart, and the hex bits show what the
    // digits hide: -0.0 gives 0x8000000000000000 and +0.0 gives 0x0.
    return QByteArray::number(valor, 'g', 17) + " [0x"
           + QByteArray::number(std::bit_cast<quint64>(valor), 16) + ']';
}

} // namespace

class TstMatematica : public QObject
{
    Q_OBJECT

public:
    // The Matematica method that a row calls. Q_ENUM lets QTest hold it in a column and print its
    // name.
    enum class Operacion {
        sumar,
        restar,
        multiplicar,
        dividir,
        raiz,
        inversa,
        negativo,
        porcen,
        cambiaOtro,
        cambiaaEuros
    };
    Q_ENUM(Operacion)

    enum class Desenlace { valor, invalidArgument, overflowError };
    // Desenlace is a row's expected outcome: a value, or one of the two exception types that
    // operacion catches.
    Q_ENUM(Desenlace)

private slots:
    void operacion_data();
    void operacion();

private:
    static double aplicar(Operacion operacion, double a, double b);
    static void devuelve(const char *fila, Operacion operacion, double a, double b,
                         double esperado);
    static void lanza(const char *fila, Operacion operacion, double a, double b,
                      Desenlace desenlace);
};

double TstMatematica::aplicar(Operacion operacion, double a, double b)
{
    // A fresh Matematica for every row, so rows share no object.
    Matematica matematica;
    switch (operacion) {
    case Operacion::sumar:
        return matematica.sumar(a, b);
    case Operacion::restar:
        return matematica.restar(a, b);
    case Operacion::multiplicar:
        return matematica.multiplicar(a, b);
    case Operacion::dividir:
        return matematica.dividir(a, b);
    // Unary methods take only `a`.
    case Operacion::raiz:
        return matematica.raiz(a);
    case Operacion::inversa:
        return matematica.inversa(a);
    case Operacion::negativo:
        return matematica.negativo(a);
    case Operacion::porcen:
        return matematica.porcen(a, b);
    case Operacion::cambiaOtro:
        return matematica.cambiaOtro(a, b);
    case Operacion::cambiaaEuros:
        return matematica.cambiaaEuros(a, b);
    }
    // Reached only with a value outside the enum. The return after it quiets compilers that warn
    // about a missing return.
    Q_UNREACHABLE();
    return 0.0;
}

void TstMatematica::devuelve(const char *fila, Operacion operacion, double a, double b,
                             double esperado)
{
    // The values follow the column order of operacion_data: operacion, a, b, desenlace, esperado.
    QTest::newRow(fila) << operacion << a << b << Desenlace::valor << esperado;
}

void TstMatematica::lanza(const char *fila, Operacion operacion, double a, double b,
                          Desenlace desenlace)
{
    // esperado is not read for exception rows, so 0.0 fills the column.
    QTest::newRow(fila) << operacion << a << b << desenlace << 0.0;
}

// Unary operations take `a` and ignore `b`; porcen takes (y, x).
void TstMatematica::operacion_data()
{
    QTest::addColumn<Operacion>("operacion");
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<Desenlace>("desenlace");
    QTest::addColumn<double>("esperado");

    using enum Operacion;
    using enum Desenlace;

    // 0.1 + 0.2 rounds to 0.30000000000000004, one step above the double nearest 0.3, and the
    // bitwise check tells the two apart.
    devuelve("sumar keeps every bit of 0.1 + 0.2", sumar, 0.1, 0.2, 0.30000000000000004);
    devuelve("sumar overflow is +inf", sumar, 1e308, 1e308, inf);
    devuelve("restar subtracts the second from the first", restar, 5, 3, 2);
    devuelve("restar inf - inf is NaN", restar, inf, inf, NaN);
    devuelve("multiplicar overflow is +inf", multiplicar, 1e308, 10, inf);

    // Zero over zero, with either sign on either zero, is invalid_argument. Any other numerator
    // over zero is overflow_error, infinity and NaN included.
    lanza("dividir 0 / 0 is invalid_argument", dividir, 0.0, 0.0, invalidArgument);
    lanza("dividir -0 / 0 is invalid_argument", dividir, -0.0, 0.0, invalidArgument);
    lanza("dividir 0 / -0 is invalid_argument", dividir, 0.0, -0.0, invalidArgument);
    lanza("dividir 5 / 0 is overflow_error", dividir, 5, 0.0, overflowError);
    lanza("dividir -5 / -0 is overflow_error", dividir, -5, -0.0, overflowError);
    lanza("dividir inf / 0 is overflow_error", dividir, inf, 0.0, overflowError);
    lanza("dividir NaN / 0 is overflow_error", dividir, NaN, 0.0, overflowError);
    devuelve("dividir 1 / 3 divides the first by the second", dividir, 1, 3, 1.0 / 3.0);
    devuelve("dividir 0 / 5 is +0", dividir, 0.0, 5, 0.0);
    // Only a zero divisor throws; a NaN divisor just yields NaN.
    devuelve("dividir 5 / NaN is NaN, no error", dividir, 5, NaN, NaN);
    devuelve("dividir 1 / -inf is -0", dividir, 1, -inf, -0.0);

    // Every negative below -0 throws. -0 and NaN come back as IEEE square root gives them.
    lanza("raiz -1 is overflow_error", raiz, -1, 0, overflowError);
    lanza("raiz -inf is overflow_error", raiz, -inf, 0, overflowError);
    lanza("raiz smallest negative is overflow_error", raiz, negativoMinimo, 0, overflowError);
    devuelve("raiz -0 is -0, no error", raiz, -0.0, 0, -0.0);
    devuelve("raiz NaN is NaN, no error", raiz, NaN, 0, NaN);
    devuelve("raiz 4 is 2", raiz, 4, 0, 2);
    devuelve("raiz +inf is +inf", raiz, inf, 0, inf);

    lanza("inversa 0 is overflow_error", inversa, 0.0, 0, overflowError);
    lanza("inversa -0 is overflow_error", inversa, -0.0, 0, overflowError);
    devuelve("inversa 4 is 0.25", inversa, 4, 0, 0.25);
    devuelve("inversa -inf is -0", inversa, -inf, 0, -0.0);
    devuelve("inversa NaN is NaN, no error", inversa, NaN, 0, NaN);

    // negativo flips the sign bit even of a zero.
    devuelve("negativo 0 is -0", negativo, 0.0, 0, -0.0);
    devuelve("negativo -0 is +0", negativo, -0.0, 0, 0.0);
    devuelve("negativo -2.5 is 2.5", negativo, -2.5, 0, 2.5);
    devuelve("negativo NaN stays NaN", negativo, NaN, 0, NaN);

    // The rows read as porcen(y, x) = y * x / 100: 15 * 3 = 45, and 45 / 100 is the double nearest
    // 0.45. With 1e308 * 2 the product is already +inf before the division.
    devuelve("porcen 3 of 15 is the double nearest 0.45", porcen, 15, 3, 0.45);
    devuelve("porcen 50 of 200 is 100", porcen, 200, 50, 100);
    devuelve("porcen product overflows before dividing", porcen, 1e308, 2, inf);

    // cambiaOtro(rate, euros) multiplies and cambiaaEuros(rate, amount) divides: 16638.6 / 166.386
    // must give exactly 100.
    devuelve("cambiaOtro 100 euros at 166.386 is 16638.6", cambiaOtro, 166.386, 100, 16638.6);
    devuelve("cambiaaEuros 16638.6 at 166.386 is 100", cambiaaEuros, 166.386, 16638.6, 100);
    // There is no guard against a zero rate, unlike dividir: 5 / 0 is +inf, and 0 / 0 is NaN.
    devuelve("cambiaaEuros zero rate is +inf, no error", cambiaaEuros, 0.0, 5, inf);
    devuelve("cambiaaEuros zero rate and amount is NaN", cambiaaEuros, 0.0, 0.0, NaN);
}

// Results are compared bit for bit so that the sign of a zero and the last
// bit of a rounding count; the window's messages depend on the exception
// type alone, and the message inside must carry nothing.
void TstMatematica::operacion()
{
    QFETCH(Operacion, operacion);
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(Desenlace, desenlace);
    QFETCH(double, esperado);

    double resultado = 0.0;
    try {
        resultado = aplicar(operacion, a, b);
    } catch (const std::invalid_argument &error) {
        // An exception of the other caught type fails this compare. Any other type is not caught
        // here and escapes the test function.
        QCOMPARE(desenlace, Desenlace::invalidArgument);
        QVERIFY2(*error.what() == '\0', error.what());
        return;
    } catch (const std::overflow_error &error) {
        QCOMPARE(desenlace, Desenlace::overflowError);
        QVERIFY2(*error.what() == '\0', error.what());
        return;
    }

    // A row that expected an exception fails here and shows what came back instead.
    QVERIFY2(desenlace == Desenlace::valor, "no exception was thrown; got " + texto(resultado));
    // NaN never compares equal and may carry any payload, so any NaN passes.
    if (qIsNaN(esperado)) {
        QVERIFY2(qIsNaN(resultado), texto(resultado));
    } else {
        // Compared as integers, -0.0 and 0.0 differ, although == calls them equal.
        QVERIFY2(std::bit_cast<std::uint64_t>(resultado) == std::bit_cast<std::uint64_t>(esperado),
                 texto(resultado) + " instead of " + texto(esperado));
    }
}

CALC_TEST_MAIN(TstMatematica)
#include "tst_matematica.moc"
