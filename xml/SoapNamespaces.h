#pragma once

// The namespace of the SOAP 1.1 envelope, the only envelope the calculator's
// client and the rate service write or read (the service's own namespace is
// the contract's, contract/RateService.h). An array rather than a view: the
// client builds QStrings from it with QString::fromUtf16, and a QStringView
// converts from an array as it is.
namespace SoapNamespaces {

inline constexpr char16_t envelope[] = u"http://schemas.xmlsoap.org/soap/envelope/";

} // namespace SoapNamespaces
