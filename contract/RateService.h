#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <algorithm>
#include <array>
#include <iterator>

// What the calculator and its rate service, calculadora-divisas, must agree
// on to find and understand each other. Both take it from here, so that a
// change to it is one edit that both programs follow.
namespace RateService {

// Fixed, unprivileged and outside the range the system hands out for
// outgoing connections, so that the calculator's built-in address and the
// systemd socket can name it. The socket unit takes it from this line, which
// contract/CMakeLists.txt reads as it stands.
inline constexpr quint16 port = 27183;

// Where the service answers its call, and gives its description (?WSDL).
inline constexpr QByteArrayView path = "/CurrencyConvertor.asmx";

// The service's target namespace: its operation, parameters and result. It
// began as that of a public service, and stays whoever answers it. An array
// rather than a view: the calculator builds QStrings from it with
// QString::fromUtf16, and a QStringView converts from an array as it is.
inline constexpr char16_t serviceNamespace[] = u"http://www.webserviceX.NET/";

// The one operation.
inline constexpr char16_t operation[] = u"ConversionRate";

namespace detail {
// The namespace and the operation's name joined at compile time, so that the
// action is a constant like its parts rather than a third spelling of them.
inline constexpr auto soapAction = [] {
    std::array<char16_t, std::size(serviceNamespace) + std::size(operation) - 1> text{};
    auto end = std::copy_n(serviceNamespace, std::size(serviceNamespace) - 1, text.begin());
    std::copy_n(operation, std::size(operation) - 1, end);
    return text;
}();
} // namespace detail

// The SOAP action of the operation: its namespace followed by its name.
inline constexpr QStringView soapAction(detail::soapAction.data(),
                                        qsizetype(detail::soapAction.size() - 1));

// The service on this computer, http://127.0.0.1:<port><path>, where the
// package's systemd socket (or a start by hand) has it listen.
QString builtInAddress();

// Whether `url` can be the address of a service, the calculator's or the
// ECB's: http or https, with a host.
bool isServiceUrl(const QUrl &url);

} // namespace RateService
