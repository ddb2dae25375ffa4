/*
 * Checks a SOAP request body step by step with a pull reader and turns it into the two currency
 * codes or a fault. RequestReader walks the envelope in a fixed order, entering one element at a
 * time through nextChild. Any mistake stores a SoapFault and throws Failed, and
 * readConversionRequest catches that, or a StrictXml::Error from the strict reading, and returns
 * the fault instead.
 */
#include "divisas/ConversionRequest.h"

#include "divisas/ServiceContract.h"
#include "xml/SoapNamespaces.h"
#include "xml/StrictXml.h"

#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace {

class RequestReader
{
public:
    explicit RequestReader(const QByteArray &body)
        : m_xml(body)
    {
    }

    ConversionRequest read()
    {
        // The root must be a SOAP 1.1 Envelope before any child is read; Header is optional and,
        // when present, must come before Body.
        enterEnvelope();
        if (!nextChild())
            fail(u"el sobre SOAP está vacío: falta el cuerpo (Body)"_s);
        if (isEnvelopeElement(u"Header")) {
            checkHeaders();
            if (!nextChild())
                fail(u"el sobre SOAP no tiene cuerpo (Body)"_s);
        }
        if (!isEnvelopeElement(u"Body"))
            fail(
                u"se esperaba el cuerpo (Body) del sobre SOAP y llega «%1»"_s.arg(qualifiedName()));

        if (!nextChild())
            fail(u"el cuerpo del mensaje no trae ninguna operación"_s);
        if (!isServiceElement(u"ConversionRate"))
            fail(u"el servicio solo ofrece la operación ConversionRate, no «%1» (%2)"_s.arg(
                qualifiedName(), namespaceText()));
        ConversionRequest request;
        request.fromCurrency = readParameter(u"FromCurrency"_s);
        request.toCurrency = readParameter(u"ToCurrency"_s);
        // readElementText leaves the reader on ToCurrency's end tag, so each nextChild here climbs
        // one level: a start tag is an extra element inside ConversionRate, then inside Body, then
        // inside Envelope, while an end tag closes that level and lets the next check run.
        if (nextChild())
            fail(u"ConversionRate lleva un elemento de más: «%1»"_s.arg(qualifiedName()));
        if (nextChild())
            fail(u"el cuerpo del mensaje lleva más de una operación: «%1»"_s.arg(qualifiedName()));
        if (nextChild())
            fail(u"el sobre SOAP lleva un elemento tras el cuerpo: «%1»"_s.arg(qualifiedName()));
        StrictXml::readToEnd(m_xml);
        return request;
    }

    SoapFault fault() const { return m_fault; }

    static SoapFault refusal(const QString &text, const QString &code = u"Client"_s)
    {
        return {code, u"Petición no válida: "_s + text};
    }

    struct Failed
    {};

private:
    // The fault is stored before the throw, since the caller reads it back through fault() once
    // Failed is caught.
    [[noreturn]] void fail(const QString &text, const QString &code = u"Client"_s)
    {
        m_fault = refusal(text, code);
        throw Failed{};
    }

    QString qualifiedName() const { return m_xml.qualifiedName().toString(); }

    QString namespaceText() const
    {
        return m_xml.namespaceUri().isEmpty() ? u"sin espacio de nombres"_s
                                              : m_xml.namespaceUri().toString();
    }

    bool isEnvelopeElement(QStringView name) const
    {
        return m_xml.namespaceUri() == SoapNamespaces::envelope && m_xml.name() == name;
    }

    bool isServiceElement(QStringView name) const
    {
        return m_xml.namespaceUri() == ServiceContract::targetNamespace && m_xml.name() == name;
    }

    // Next child element of the current one; false at its end. Text between
    // elements must be white space, as in any SOAP envelope.
    bool nextChild()
    {
        while (!m_xml.atEnd()) {
            switch (StrictXml::readNext(m_xml)) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
                return false;
            case QXmlStreamReader::Characters:
                if (!m_xml.isWhitespace())
                    fail(u"texto fuera de lugar en la línea %1: «%2»"_s.arg(m_xml.lineNumber())
                             .arg(m_xml.text().trimmed().left(40)));
                break;
            // Other tokens, such as comments and processing instructions, are passed over.
            default:
                break;
            }
        }
        // Running out of input before the current element's end tag is handed to StrictXml::fail.
        StrictXml::fail(m_xml);
    }

    void enterEnvelope()
    {
        StrictXml::enterRoot(m_xml);
        // An Envelope with no namespace, or a root of another name, is not SOAP at all and gets a
        // Client fault; an Envelope in another namespace gets VersionMismatch.
        if (m_xml.name() != u"Envelope" || m_xml.namespaceUri().isEmpty())
            fail(u"el mensaje no es un sobre SOAP (empieza por «%1»)"_s.arg(qualifiedName()));
        if (m_xml.namespaceUri() != SoapNamespaces::envelope)
            fail(u"el servicio habla SOAP 1.1; el sobre es de %1"_s.arg(namespaceText()),
                 u"VersionMismatch"_s);
    }

    void checkHeaders()
    {
        while (nextChild()) {
            // mustUnderstand counts only as an attribute in the envelope namespace whose text is
            // exactly 1; any other header is skipped whole, children included.
            const QStringView mustUnderstand = m_xml.attributes().value(
                QString::fromUtf16(SoapNamespaces::envelope), u"mustUnderstand"_s);
            if (mustUnderstand == u"1")
                fail(u"el servicio no entiende la cabecera «%1», que se le exige entender"_s.arg(
                         qualifiedName()),
                     u"MustUnderstand"_s);
            StrictXml::skipCurrentElement(m_xml);
        }
    }

    QString readParameter(const QString &name)
    {
        if (!nextChild())
            fail(u"a ConversionRate le falta %1"_s.arg(name));
        if (!isServiceElement(name))
            fail(u"se esperaba %1 en %2 y llega «%3» (%4)"_s.arg(
                name, ServiceContract::targetNamespace.toString(), qualifiedName(),
                namespaceText()));
        // ErrorOnUnexpectedElement makes a child element inside the parameter a reader error,
        // which check takes up before the text is returned.
        QString text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        StrictXml::check(m_xml);
        return text;
    }

    QXmlStreamReader m_xml;
    SoapFault m_fault;
};

} // namespace

std::variant<ConversionRequest, SoapFault> readConversionRequest(const QByteArray &body)
{
    RequestReader reader(body);
    try {
        return reader.read();
    } catch (const RequestReader::Failed &) {
        return reader.fault();
    } catch (const StrictXml::Error &error) {
        // A strict-reading error also becomes a Client refusal with the same prefix; the text
        // passed in is the wording for a document type declaration.
        return RequestReader::refusal(
            error.text(u"el mensaje trae una declaración de tipo de documento (DTD), "
                       u"que un mensaje SOAP no admite"_s));
    }
}
