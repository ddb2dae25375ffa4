// Prints the URL that a rate lookup's remote object gets, as the program sets
// it up at start-up; the endpoint test runs this under different environments.

#include "platform/soap/RemoteInterface.h"
#include "rates/CurrencyConvertor.h"

#include <cstdio>

int main()
{
    const auto service = NS_CurrencyConvertor::GetCurrencyConvertorSoap(false, QString(), nullptr);
    if (!service)
        return 1;
    std::fputs(RemoteObjectOf(service.get())->URL().toUtf8().constData(), stdout);
    return 0;
}
