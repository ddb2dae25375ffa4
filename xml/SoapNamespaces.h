#pragma once

// The namespaces of the currency service's SOAP 1.1 contract, as the
// calculator's client writes and reads it and as the rate service answers it.
// Arrays rather than views: the client builds QStrings from them with
// QString::fromUtf16, and a QStringView converts from an array as it is.
namespace SoapNamespaces {

// The SOAP 1.1 envelope, the only envelope either side writes or reads.
inline constexpr char16_t envelope[] = u"http://schemas.xmlsoap.org/soap/envelope/";

// The service's target namespace: its operation, parameters and result.
inline constexpr char16_t service[] = u"http://www.webserviceX.NET/";

} // namespace SoapNamespaces
