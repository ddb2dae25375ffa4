#pragma once

#include "divisas/SoapFault.h"

#include <QByteArray>
#include <QString>

#include <variant>

// The one call the service takes: ConversionRate(FromCurrency, ToCurrency),
// document/literal, as the codes' texts (not yet checked against the list).
struct ConversionRequest
{
    QString fromCurrency;
    QString toCurrency;

    friend bool operator==(const ConversionRequest &, const ConversionRequest &) = default;
};

// Reads a request body: a SOAP 1.1 envelope whose body holds ConversionRate
// in the service's namespace with FromCurrency then ToCurrency. Elements are
// matched by namespace and local name, never by prefix. A document with a
// DTD is refused before anything in it is used, so no entity is ever
// declared or expanded. Anything else the service cannot act on is a fault:
// an envelope of another SOAP version, a header the sender requires to be
// understood, a body that is not exactly this call.
std::variant<ConversionRequest, SoapFault> readConversionRequest(const QByteArray &body);
