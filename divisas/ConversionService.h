#pragma once

#include "divisas/HttpExchange.h"
#include "divisas/RateKeeper.h"
#include "divisas/RateTable.h"
#include "divisas/SoapFault.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// What the service answers to each request, whatever carried it:
// POST of ConversionRate to the service's path, GET of its WSDL. Safe to call
// from any thread; it reads the rates through `rates`, which must be too.
class ConversionService
{
public:
    using RateSource = std::function<std::shared_ptr<const RateTable>()>;
    // Asked when a call needs rates and `rates` has none.
    using AbsenceSource = std::function<RateKeeper::Absence()>;

    // `endpoint` is the address the WSDL gives for the service.
    ConversionService(RateSource rates, const QString &endpoint, AbsenceSource absence = {});
    // A service whose settings are wrong: every call gets `refusal`, which
    // names them; the WSDL is still given.
    static ConversionService refusing(const QString &endpoint, SoapFault refusal);

    HttpAnswer answer(const HttpRequest &request) const;
    // The answer, or none yet when the request may wait (request.mayWait)
    // and a fetch of the rates it needs is under way: the caller asks again
    // once that fetch has ended or the request can wait no longer.
    std::optional<HttpAnswer> answerOrWait(const HttpRequest &request) const;

    // Units of `to` that one unit of `from` buys, or the fault that tells why
    // there is no such rate.
    std::variant<double, SoapFault> conversionRate(const QString &from, const QString &to) const;

private:
    std::optional<HttpAnswer> answerCall(const HttpRequest &request) const;
    std::variant<double, SoapFault> conversionRate(const QString &from, const QString &to,
                                                   const RateTable *rates) const;

    RateSource m_rates;
    AbsenceSource m_absence;
    QByteArray m_wsdl;
    std::optional<SoapFault> m_refusal;
};
