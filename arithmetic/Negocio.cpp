#include "arithmetic/Negocio.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>

// The messages stay empty: the window tells the failures apart by type and
// writes its own Spanish text.

double Matematica::sumar(double operador1, double operador2)
{
    return operador1 + operador2;
}

double Matematica::restar(double operador1, double operador2)
{
    return operador1 - operador2;
}

double Matematica::multiplicar(double operador1, double operador2)
{
    return operador1 * operador2;
}

double Matematica::dividir(double operador1, double operador2)
{
    if (operador2 == 0.0) {
        if (operador1 == 0.0)
            throw std::invalid_argument("");
        throw std::overflow_error("");
    }
    return operador1 / operador2;
}

double Matematica::raiz(double operador)
{
    if (operador < 0.0)
        throw std::overflow_error("");
    return std::sqrt(operador);
}

double Matematica::inversa(double operador)
{
    if (operador == 0.0)
        throw std::overflow_error("");
    return 1.0 / operador;
}

double Matematica::negativo(double operador)
{
    // 0 - x would leave +0 as +0; the sign key must turn it into -0.
    constexpr std::uint64_t signo = std::uint64_t{1} << 63;
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(operador) ^ signo);
}

// The header's `y` and `x`, renamed here because `x` would shadow the member.
double Matematica::porcen(double base, double porcentaje)
{
    // Product first: dividing first differs in the last bit (3 % of 15 would
    // come out as 0.44999999999999996).
    return (porcentaje * base) / 100.0;
}

double Matematica::cambiaOtro(double cambio, double cantidad)
{
    return cambio * cantidad;
}

double Matematica::cambiaaEuros(double cambio, double cantidad)
{
    // No guard on the rate: a zero rate gives an infinity, not an error.
    return cantidad / cambio;
}
