#pragma once

#include <QDateTime>

#include <chrono>
#include <optional>

// The currency options: the Tag that each currency key carries in the form,
// and what Divisa::recuperaDivisa is asked for.
enum class OpcionDivisa : int {
    dolar = 1,
    libra = 2,
    yen = 3,
    peseta = 4,
};

// Turns a currency option (the Tag of a currency key) into the number of units
// of that currency that one euro buys: the dollar, pound and yen asked of the
// conversion service at every call, the peseta fixed, and 1.0 for any other
// number. A failing service call passes its exception through.
class Divisa
{
public:
    // A rate, and when the ECB published it, as the service says
    // (Publicacion.h); nothing for a fixed rate or a service that does not say.
    struct Cambio
    {
        double valor = 1.0;
        std::optional<QDateTime> publicado;
    };

    static constexpr double PTA = 166.386;

    // Requests that one lookup may send, those that the HTTP stack sends
    // again by itself included, before the service is given up.
    static constexpr int MaxRequests = 5;

    // The time one lookup, which is one press of a key, may take in all.
    static constexpr std::chrono::milliseconds PlazoPorConsulta{30'000};

    explicit Divisa(std::chrono::milliseconds plazo = PlazoPorConsulta);

    double recuperaDivisa(int div);
    // The same lookup, with the rate's date.
    Cambio recuperaCambio(int div);

private:
    std::chrono::milliseconds m_plazo;
};
