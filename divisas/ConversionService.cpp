/*
 * Turns each HTTP request into an HTTP answer for the conversion service. answerOrWait sorts
 * requests by path and method. answerCall checks a POST's headers, looks for a ready answer in a
 * per-thread memo, parses the body and computes the rate from one snapshot of the rate table.
 * conversionRate decides which fault, Client or Server, explains a missing rate, every SOAP fault
 * leaves with status 500, and every other refusal leaves as plain text.
 */
#include "divisas/ConversionService.h"

#include "contract/EcbPublication.h"
#include "divisas/AnswerMemo.h"
#include "divisas/ConversionRequest.h"
#include "divisas/ServiceContract.h"
#include "divisas/SoapAnswer.h"

#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QByteArray xmlType = "text/xml; charset=utf-8";

HttpAnswer soapAnswer(int status, QByteArray body)
{
    return {status, xmlType, std::move(body), {}};
}

HttpAnswer faultAnswer(const SoapFault &fault)
{
    // SOAP 1.1 over HTTP: every fault travels with status 500.
    return soapAnswer(500, faultResponse(fault));
}

HttpAnswer textAnswer(int status, const QString &text)
{
    return {status, "text/plain; charset=utf-8", text.toUtf8() + '\n', {}};
}

// An HTTP date in the one form senders use, IMF-fixdate:
// "Mon, 14 Dec 2026 15:00:00 GMT". The C locale has the English names.
QByteArray httpDate(const QDateTime &instant)
{
    // Converting to UTC first keeps the literal GMT true whatever zone the instant carries.
    return QLocale::c().toString(instant.toUTC(), u"ddd, dd MMM yyyy hh:mm:ss 'GMT'").toLatin1();
}

// Why a call that needs rates gets none, as truly as the keeper knows it.
QString noRatesText(const RateKeeper::Absence &absence)
{
    // A fetch under way is reported first, then the last failure and since when, and only without
    // either the bare message.
    if (absence.fetching)
        return u"El servicio aún no tiene los cambios del BCE: los está pidiendo y tardan "
               u"demasiado en llegar. Pruebe de nuevo en unos momentos."_s;
    if (!absence.failure.isEmpty())
        return u"El servicio aún no tiene los cambios del BCE: no ha podido obtenerlos (%1); "
               u"los pide sin éxito desde las %2 UTC. Pruebe más tarde."_s.arg(
                   absence.failure,
                   absence.failingSince.toUTC().toString(u"HH:mm:ss 'del' yyyy-MM-dd"));
    return u"El servicio aún no tiene los cambios del BCE: no ha podido obtenerlos. Pruebe más "
           u"tarde."_s;
}

bool isXml(QByteArrayView contentType)
{
    // Parameters after ';' are dropped and the rest trimmed and compared without case: "Text/XML ;
    // charset=utf-8" gives "Text/XML" and is accepted, while "application/soap+xml" is not.
    const qsizetype parameters = contentType.indexOf(';');
    const QByteArrayView mediaType = parameters < 0 ? contentType : contentType.first(parameters);
    return mediaType.trimmed().compare("text/xml", Qt::CaseInsensitive) == 0;
}

bool isSoapActionOfTheCall(QByteArrayView action)
{
    // SOAP 1.1 quotes the action; some clients send it bare.
    action = action.trimmed();
    // Only a pair of quotes is removed: a lone quote has size 1 and is compared as it is.
    if (action.size() >= 2 && action.startsWith('"') && action.endsWith('"'))
        action = action.sliced(1, action.size() - 2);
    return QLatin1StringView(action) == ServiceContract::soapAction;
}

} // namespace

// The WSDL is built once here for the endpoint and served as these bytes on every request.
ConversionService::ConversionService(RateSource rates, const QString &endpoint,
                                     AbsenceSource absence)
    : m_rates(std::move(rates))
    , m_absence(std::move(absence))
    , m_wsdl(ServiceContract::wsdlFor(endpoint))
{
}

ConversionService ConversionService::refusing(const QString &endpoint, SoapFault refusal)
{
    // With no rate source; answerCall returns the refusal before it would ask for rates.
    ConversionService service({}, endpoint);
    service.m_refusal = std::move(refusal);
    return service;
}

HttpAnswer ConversionService::answer(const HttpRequest &request) const
{
    // A copy with mayWait cleared, so answerOrWait always returns an answer and the dereference
    // below holds.
    HttpRequest now = request;
    now.mayWait = false;
    return *answerOrWait(now);
}

std::optional<HttpAnswer> ConversionService::answerOrWait(const HttpRequest &request) const
{
    if (request.path != ServiceContract::path)
        return textAnswer(404, u"No existe: el servicio está en %1"_s.arg(
                                   QString::fromLatin1(ServiceContract::path)));
    // A GET or HEAD without the WSDL query falls through to the 405 answer, as does any other
    // method.
    const bool isGet = request.method == "GET" || request.method == "HEAD";
    if (isGet && request.asksForWsdl)
        return HttpAnswer{200, xmlType, m_wsdl, {}};
    if (request.method == "POST")
        return answerCall(request);

    HttpAnswer refused = textAnswer(405, u"El servicio responde a POST con un mensaje SOAP 1.1, "
                                         u"y a GET %1?WSDL con su descripción"_s.arg(
                                             QString::fromLatin1(ServiceContract::path)));
    refused.headers.append(qMakePair(QByteArray("Allow"), QByteArray("GET, HEAD, POST")));
    return refused;
}

std::optional<HttpAnswer> ConversionService::answerCall(const HttpRequest &request) const
{
    // Checks run in this order: a refusing service answers every POST with its fault before the
    // content type or SOAPAction is looked at, and a SOAPAction header that is absent is reported
    // as «(ninguna)».
    if (m_refusal)
        return faultAnswer(*m_refusal);
    if (!isXml(request.contentType))
        return faultAnswer(SoapFault::client(
            u"Petición no válida: un mensaje SOAP 1.1 llega como text/xml, no como «%1»"_s.arg(
                QString::fromLatin1(request.contentType))));
    if (!request.hasSoapAction || !isSoapActionOfTheCall(request.soapAction))
        return faultAnswer(SoapFault::client(
            u"Petición no válida: la cabecera SOAPAction debe ser \"%1\" y es «%2»"_s.arg(
                ServiceContract::soapAction,
                request.hasSoapAction ? QString::fromLatin1(request.soapAction) : u"(ninguna)"_s)));

    // Each server thread keeps its own memo, so a lookup takes no lock; it is consulted with the
    // body and the current table before any parsing.
    thread_local AnswerMemo memo;
    // One table for the rate and its date, however the rates change meanwhile.
    std::shared_ptr<const RateTable> rates = m_rates();
    if (const HttpAnswer *known = memo.find(request.body, rates.get()))
        return *known;

    const std::variant<ConversionRequest, SoapFault> call = readConversionRequest(request.body);
    if (const SoapFault *fault = std::get_if<SoapFault>(&call))
        return faultAnswer(*fault);
    const ConversionRequest &codes = std::get<ConversionRequest>(call);
    // Rates are needed only for two different codes that are both valid; other calls go to
    // conversionRate, which answers them without the table, with 1.0 or a Client fault.
    const bool needsRates = codes.fromCurrency != codes.toCurrency
                            && ServiceContract::isCurrencyCode(codes.fromCurrency)
                            && ServiceContract::isCurrencyCode(codes.toCurrency);
    if (needsRates && (!rates || rates->perEuro.isEmpty()) && m_absence) {
        const RateKeeper::Absence absence = m_absence();
        // Only here does the request wait: when rates are being fetched and the caller allows it,
        // no answer is given yet.
        if (absence.fetching && request.mayWait)
            return std::nullopt;
        return faultAnswer(SoapFault::server(noRatesText(absence)));
    }
    const std::variant<double, SoapFault> rate =
        conversionRate(codes.fromCurrency, codes.toCurrency, rates.get());
    if (const SoapFault *fault = std::get_if<SoapFault>(&rate))
        return faultAnswer(*fault);
    HttpAnswer answer = soapAnswer(200, conversionRateResponse(std::get<double>(rate)));
    // The rate dates from the ECB's publication of the table it came from, so
    // that a client sees how old it is, also when it comes from a copy kept
    // while the feed is gone. A currency to itself comes from no table.
    if (rates && codes.fromCurrency != codes.toCurrency)
        answer.headers.append(
            qMakePair(QByteArray("Last-Modified"),
                      httpDate(EcbPublication::publicationOn(rates->referenceDate))));
    // Only successful answers built from a table are kept: faults return earlier, and without a
    // table nothing is kept.
    if (rates)
        memo.keep(request.body, std::move(rates), answer);
    return answer;
}

std::variant<double, SoapFault> ConversionService::conversionRate(const QString &from,
                                                                  const QString &to) const
{
    return conversionRate(from, to, m_rates().get());
}

std::variant<double, SoapFault> ConversionService::conversionRate(const QString &from,
                                                                  const QString &to,
                                                                  const RateTable *rates) const
{
    // Codes are checked before rates, so an invalid code gets a Client fault even when there is no
    // table; left(40) bounds how much of the sender's text is echoed.
    for (const QString &code : {from, to}) {
        if (!ServiceContract::isCurrencyCode(code))
            return SoapFault::client(
                u"«%1» no es un código de divisa del servicio"_s.arg(code.left(40)));
    }
    // Any currency buys itself one to one, with or without rates.
    if (from == to)
        return 1.0;

    if (!rates || rates->perEuro.isEmpty())
        return SoapFault::server(u"El servicio aún no tiene los cambios del BCE: no ha podido "
                                 u"obtenerlos. Pruebe más tarde."_s);
    // A code the table lacks is the sender's problem (Client), while an absent or empty table, or
    // a rate that comes out non-finite or not positive, is the service's (Server).
    for (const QString &code : {from, to}) {
        if (!rates->unitsPerEuro(code))
            return SoapFault::client(
                u"El BCE no publica el cambio de %1: no hay cambio de %2 a %3"_s.arg(code, from,
                                                                                     to));
    }
    // Both codes are known to be in the table, so rate() is dereferenced without a check.
    const double rate = *rates->rate(from, to);
    if (!std::isfinite(rate) || rate <= 0)
        return SoapFault::server(u"El cambio de %1 a %2 no se puede calcular"_s.arg(from, to));
    return rate;
}
