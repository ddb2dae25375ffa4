// The reader of the currency service's answers on any bytes. An answer gives
// either the result's text or one of the two exceptions a caller is prepared
// for; anything else leaving the reader (which ends the process here), a crash
// or a sanitizer report is a fault.

#include "platform/soap/SoapExceptions.h"
#include "platform/soap/SoapResponseReader.h"

#include <cstdint>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray answer(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    TSOAPResponseReader reader(answer, u"http://www.webserviceX.NET/"_s, u"ConversionRateResult"_s);
    try {
        reader.result();
    } catch (const ERemotableException &) {
    } catch (const ESOAPAnswerException &) {
    }
    return 0;
}
