#pragma once

#include "xml/SoapNamespaces.h"

#include <QByteArray>
#include <QSet>
#include <QString>

// The contract the service speaks, as its WSDL (CurrencyConvertor.wsdl,
// built into the program) states it: the namespace, the SOAP action, the
// path, and the currency codes of the Currency type. The codes are read from
// the WSDL itself, so that what the service accepts and what it publishes
// are one list.
namespace ServiceContract {

inline constexpr QStringView targetNamespace = SoapNamespaces::service;
inline constexpr QStringView soapAction = u"http://www.webserviceX.NET/ConversionRate";
inline constexpr QByteArrayView path = "/CurrencyConvertor.asmx";

// The WSDL as built in, with the address of its one port.
QByteArray wsdl();

// The WSDL with `endpoint` as the address of its port.
QByteArray wsdlFor(const QString &endpoint);

// The codes of the Currency enumeration, in the WSDL's order.
const QStringList &currencyCodes();
bool isCurrencyCode(const QString &code);

} // namespace ServiceContract
