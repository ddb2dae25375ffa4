#pragma once

// The calculator's arithmetic, apart from the window: plain values in, a value
// out, nothing kept between calls (the member `x` is never read or set). The
// three operations with a forbidden input report it as a standard exception
// with an empty message; the caller picks the words the user sees from the
// exception's type alone.
class Matematica
{
public:
    // Scoped, so that `div` stays clear of the C library's div().
    enum class operacion { suma, resta, div, multi, igual, nada, otro };

    double sumar(double operador1, double operador2);
    double restar(double operador1, double operador2);
    double multiplicar(double operador1, double operador2);
    // 0 / 0 throws std::invalid_argument; any other dividend over a zero
    // divisor (of either sign) throws std::overflow_error. A NaN divisor is
    // not zero and gives NaN.
    double dividir(double operador1, double operador2);
    // Throws std::overflow_error below zero; -0 and NaN pass.
    double raiz(double operador);
    // Throws std::overflow_error for either zero.
    double inversa(double operador);
    // Flips the sign bit, so that 0 becomes -0 and back.
    double negativo(double operador);
    // `x` percent of `y`: the product first, then / 100.
    double porcen(double y, double x);
    // `cambio` is how many units of the other currency one euro buys; a zero
    // `cambio` is not guarded against and gives an infinity.
    double cambiaOtro(double cambio, double cantidad);
    double cambiaaEuros(double cambio, double cantidad);

private:
    [[maybe_unused]] operacion x = operacion::otro;
};
