// The rate service's reader of ConversionRate requests on any bytes: what
// any client on the network can send it. A request is either read or refused
// with a fault that blames the sender (Client, VersionMismatch or
// MustUnderstand, never Server) and says why; anything else leaving the
// reader, a crash or a sanitizer report is a fault.

#include "divisas/ConversionRequest.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const auto read = readConversionRequest(body);
    if (const auto *fault = std::get_if<SoapFault>(&read)) {
        const bool sendersFault = fault->code == QStringLiteral("Client")
                                  || fault->code == QStringLiteral("VersionMismatch")
                                  || fault->code == QStringLiteral("MustUnderstand");
        if (!sendersFault || fault->text.isEmpty()) {
            std::fprintf(stderr, "a refused request must be the sender's fault, with a reason\n");
            std::abort();
        }
    }
    return 0;
}
