#pragma once

#include "contract/RateService.h"

#include <QByteArray>
#include <QSet>
#include <QString>

// The contract the service speaks, as its WSDL (CurrencyConvertor.wsdl,
// built into the program) states it: the namespace, the SOAP action and the
// path, which are the calculator's too (contract/RateService.h), and the
// currency codes of the Currency type. The codes are read from the WSDL
// itself, so that what the service accepts and what it publishes are one
// list.
namespace ServiceContract {

inline constexpr QStringView targetNamespace = RateService::serviceNamespace;
inline constexpr QStringView soapAction = RateService::soapAction;
inline constexpr QByteArrayView path = RateService::path;

// The WSDL as built in, with the address of its one port.
QByteArray wsdl();

// The WSDL with `endpoint` as the address of its port.
QByteArray wsdlFor(const QString &endpoint);

// The codes of the Currency enumeration, in the WSDL's order.
const QStringList &currencyCodes();
bool isCurrencyCode(const QString &code);

} // namespace ServiceContract
