#pragma once

#include <chrono>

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
    static constexpr double PTA = 166.386;

    // Requests that one lookup may send, those that the HTTP stack sends
    // again by itself included, before the service is given up.
    static constexpr int MaxRequests = 5;

    // The time one lookup, which is one press of a key, may take in all.
    static constexpr std::chrono::milliseconds PlazoPorConsulta{30'000};

    explicit Divisa(std::chrono::milliseconds plazo = PlazoPorConsulta);

    double recuperaDivisa(int div);

private:
    std::chrono::milliseconds m_plazo;
};
