#pragma once

#include "divisas/SoapFault.h"

#include <QByteArray>
#include <QString>

// The service's answers as SOAP 1.1 envelopes in UTF-8. They touch no
// network, so tests compare their bytes.

// An xsd:double as text: the shortest text that reads back as the same
// double, with "." whatever the locale, and the schema's NaN, INF, -INF.
QString xsDoubleText(double value);

QByteArray conversionRateResponse(double rate);
QByteArray faultResponse(const SoapFault &fault);
