/*
 * Keeps the process-wide default address of the rate service in one function-local string, seeded
 * from the contract's built-in address; DefaultEndpoint and SetDefaultEndpoint read and write that
 * one string, and UseEndpointFromEnvironment may replace it at start-up.
 */
#include "rates/ServiceEndpoint.h"

#include <QUrl>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace NS_CurrencyConvertor {

namespace {

// Function-local so that it is ready for the start-up registration, whatever
// the order of static initialisation.
QString &defaultEndpoint()
{
    static QString endpoint = RateService::builtInAddress();
    return endpoint;
}

} // namespace

QString DefaultEndpoint()
{
    return defaultEndpoint();
}

void SetDefaultEndpoint(const QString &url)
{
    defaultEndpoint() = url;
}

void UseEndpointFromEnvironment()
{
    const QString value = qEnvironmentVariable(EndpointVariable);
    if (value.isEmpty())
        return;
    // StrictMode parsing turns a malformed value into an invalid URL instead of letting Qt repair
    // it, so such a value is refused.
    if (RateService::isServiceUrl(QUrl(value, QUrl::StrictMode))) {
        SetDefaultEndpoint(value);
        return;
    }
    const QString warning =
        u"Calculadora: la variable %1 no contiene una URL http o https válida («%2»); "
        u"se usa el servicio de divisas predeterminado, %3\n"_s.arg(
            QString::fromLatin1(EndpointVariable), value, DefaultEndpoint());
    // The warning names the address still in force, including any SetDefaultEndpoint made earlier.
    std::fputs(warning.toLocal8Bit().constData(), stderr);
}

} // namespace NS_CurrencyConvertor
