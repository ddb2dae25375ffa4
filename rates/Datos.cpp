#include "rates/Datos.h"

#include "platform/Exception.h"
#include "rates/CurrencyConvertor.h"

using namespace Qt::StringLiterals;
using NS_CurrencyConvertor::Currency;

double Divisa::recuperaDivisa(int div)
{
    // A new remote object for every lookup, freed with `dada` on every way
    // out, exceptions included.
    const std::shared_ptr<NS_CurrencyConvertor::CurrencyConvertorSoap> dada =
        NS_CurrencyConvertor::GetCurrencyConvertorSoap(false, QString(), nullptr);
    double cambio = 0;

    Currency destino;
    switch (div) {
    case 1:
        destino = Currency::USD;
        break;
    case 2:
        destino = Currency::GBP;
        break;
    case 3:
        destino = Currency::JPY;
        break;
    case 4:
        return PTA;
    default:
        return 1.0;
    }

    // A rate of zero or below is no rate: ask again, but not for ever. NaN
    // fails the test and is returned as it came.
    for (int peticiones = 0; cambio <= 0; ++peticiones) {
        if (peticiones == MaxRequests)
            throw Exception(u"El servicio de divisas no ha dado un cambio válido: "
                            u"%1 respuestas seguidas sin un valor positivo"_s.arg(MaxRequests));
        cambio = dada->ConversionRate(Currency::EUR, destino);
    }
    return cambio;
}
