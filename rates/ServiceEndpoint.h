#pragma once

#include "contract/RateService.h"

#include <QString>

namespace NS_CurrencyConvertor {

// The binding's namespace is the contract's.
inline constexpr const auto &TargetNamespace = RateService::serviceNamespace;

// Names the environment variable that may replace the built-in endpoint.
inline constexpr char EndpointVariable[] = "CALCULADORA_DIVISAS_URL";

// The endpoint GetCurrencyConvertorSoap uses when given no address: the
// contract's built-in one, the project's own rate service on this computer,
// unless replaced, for the whole process, at start-up from the
// environment or by a test that points lookups at a local server.
QString DefaultEndpoint();
void SetDefaultEndpoint(const QString &url);

// Applies the environment variable once, at start-up: an http or https URL
// with a host becomes the default endpoint; anything else is refused with a
// message on standard error, and the default stays. Unset or empty changes
// nothing.
void UseEndpointFromEnvironment();

} // namespace NS_CurrencyConvertor
