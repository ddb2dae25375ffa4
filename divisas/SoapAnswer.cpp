#include "divisas/SoapAnswer.h"

#include "divisas/ServiceContract.h"
#include "xml/SoapEnvelope.h"
#include "xml/SoapNamespaces.h"

#include <QLocale>
#include <QXmlStreamWriter>

#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

QString xsDoubleText(double value)
{
    if (std::isnan(value))
        return u"NaN"_s;
    if (std::isinf(value))
        return value > 0 ? u"INF"_s : u"-INF"_s;
    // QString::number always writes the C locale's "." and no grouping.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QByteArray conversionRateResponse(double rate)
{
    // Every answer is the same envelope around its number, which has nothing
    // to escape: the envelope is written once, with a mark where the number
    // goes, and each answer is its two halves with the number between.
    static const auto [head, tail] = [] {
        const QByteArray whole = writeSoapEnvelope(u"soap"_s, [](QXmlStreamWriter &xml) {
            // The service's namespace as the default one of the response
            // element, which its result inherits.
            xml.writeStartElement(u"ConversionRateResponse"_s);
            xml.writeDefaultNamespace(ServiceContract::targetNamespace.toString());
            xml.writeTextElement(u"ConversionRateResult"_s, u"@"_s);
            xml.writeEndElement();
        });
        const qsizetype mark = whole.indexOf('@');
        return std::pair(whole.left(mark), whole.mid(mark + 1));
    }();
    const QByteArray number = xsDoubleText(rate).toLatin1();
    QByteArray answer;
    answer.reserve(head.size() + number.size() + tail.size());
    return answer.append(head).append(number).append(tail);
}

QByteArray faultResponse(const SoapFault &fault)
{
    return writeSoapEnvelope(u"soap"_s, [&fault](QXmlStreamWriter &xml) {
        const QString soap = QString::fromUtf16(SoapNamespaces::envelope);
        xml.writeStartElement(soap, u"Fault"_s);
        // The code is a qualified name whose prefix is the envelope's; the
        // other fault children are unqualified, as SOAP 1.1 has them.
        xml.writeTextElement(u"faultcode"_s, u"soap:"_s + fault.code);
        xml.writeTextElement(u"faultstring"_s, fault.text);
        xml.writeEndElement();
    });
}
