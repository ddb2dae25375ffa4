#pragma once

#include "divisas/HttpExchange.h"
#include "divisas/RateTable.h"
#include "divisas/SoapFault.h"

#include <QString>

#include <functional>
#include <memory>

// What the service answers to each request, whatever carried it:
// POST of ConversionRate to the service's path, GET of its WSDL. Safe to call
// from any thread; it reads the rates through `rates`, which must be too.
class ConversionService
{
public:
    using RateSource = std::function<std::shared_ptr<const RateTable>()>;

    // `endpoint` is the address the WSDL gives for the service.
    ConversionService(RateSource rates, const QString &endpoint);

    HttpAnswer answer(const HttpRequest &request) const;

    // Units of `to` that one unit of `from` buys, or the fault that tells why
    // there is no such rate.
    std::variant<double, SoapFault> conversionRate(const QString &from, const QString &to) const;

private:
    HttpAnswer answerCall(const HttpRequest &request) const;
    std::variant<double, SoapFault> conversionRate(const QString &from, const QString &to,
                                                   const RateTable *rates) const;

    RateSource m_rates;
    QByteArray m_wsdl;
};
