/*
 * Walks an answer with a pull parser in a fixed order. It enters the envelope root, moves past any
 * other element to Body, then takes the body's first child element. That child is either a Fault,
 * thrown as ERemotableException, or the response element whose result child's text is returned.
 * Both of these paths read the rest of the document before leaving, so malformed trailing XML
 * still fails the call. Every refusal goes through fail as ESOAPAnswerException.
 */
#include "platform/soap/SoapResponseReader.h"

#include "platform/soap/SoapExceptions.h"
#include "xml/SoapNamespaces.h"
#include "xml/StrictXml.h"

using namespace Qt::StringLiterals;

namespace {
constexpr QStringView envelopeNamespace = SoapNamespaces::envelope;
} // namespace

TSOAPResponseReader::TSOAPResponseReader(const QByteArray &answer, const QString &nameSpace,
                                         const QString &resultName)
    : m_xml(answer)
    , m_nameSpace(nameSpace)
    , m_resultName(resultName)
    , m_empty(answer.trimmed().isEmpty())
{
}

QString TSOAPResponseReader::result()
{
    if (m_empty)
        fail(u"La respuesta del servicio está vacía"_s);
    // A StrictXml::Error from any step is turned into ESOAPAnswerException through fail, so
    // malformed documents reach the caller as the same type as other unreadable answers.
    try {
        return readAnswer();
    } catch (const StrictXml::Error &error) {
        fail(error.text(u"La respuesta del servicio trae una declaración de tipo de documento, "
                        u"que un mensaje SOAP no admite"_s,
                        u"La respuesta del servicio no es un XML válido (%1): %2"_s));
    }
}

QString TSOAPResponseReader::readAnswer()
{
    enterEnvelope();
    enterBody();
    // Only Body's first child element is examined; a Fault placed after another element is not
    // recognised as one.
    if (!StrictXml::nextChildElement(m_xml))
        fail(u"La respuesta del servicio no trae ningún resultado"_s);
    if (isElement(envelopeNamespace, u"Fault"))
        throwFault();
    // Only the namespace of the response element is checked, not its local name.
    if (m_xml.namespaceUri() != m_nameSpace)
        fail(u"La respuesta del servicio no corresponde a la operación pedida (trae «%1»)"_s.arg(
            m_xml.name().toString()));
    QString text = readResult();
    StrictXml::readToEnd(m_xml);
    return text;
}

void TSOAPResponseReader::enterEnvelope()
{
    StrictXml::enterRoot(m_xml);
    if (!isElement(envelopeNamespace, u"Envelope"))
        fail(u"La respuesta del servicio no es un mensaje SOAP 1.1 (empieza por «%1»)"_s.arg(
            m_xml.qualifiedName().toString()));
}

void TSOAPResponseReader::enterBody()
{
    // Elements before Body, such as a Header, are skipped whole, children included.
    while (StrictXml::nextChildElement(m_xml)) {
        if (isElement(envelopeNamespace, u"Body"))
            return;
        StrictXml::skipCurrentElement(m_xml);
    }
    fail(u"La respuesta del servicio no tiene cuerpo SOAP"_s);
}

void TSOAPResponseReader::throwFault()
{
    // Parts may come in any order; a repeated part keeps its last value and a missing one stays
    // empty.
    QString code, text, actor, detail;
    while (StrictXml::nextChildElement(m_xml)) {
        if (isFaultPart(u"faultcode"))
            code = m_xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (isFaultPart(u"faultstring"))
            text = m_xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (isFaultPart(u"faultactor"))
            actor = m_xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (isFaultPart(u"detail"))
            detail = m_xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else
            StrictXml::skipCurrentElement(m_xml);
    }
    // The rest is read before throwing, so a fault inside a malformed document ends as
    // ESOAPAnswerException instead.
    StrictXml::readToEnd(m_xml);
    throw ERemotableException(code.trimmed(), text.trimmed(), actor.trimmed(), detail.trimmed());
}

QString TSOAPResponseReader::readResult()
{
    while (StrictXml::nextChildElement(m_xml)) {
        // With resultName "AddResult", both an unqualified AddResult and one in the interface's
        // namespace match; the same name in another namespace is skipped.
        const bool isResult =
            m_xml.name() == m_resultName
            && (m_xml.namespaceUri() == m_nameSpace || m_xml.namespaceUri().isEmpty());
        if (!isResult) {
            StrictXml::skipCurrentElement(m_xml);
            continue;
        }
        // ErrorOnUnexpectedElement makes a result with child elements a reader error; the check
        // that follows keeps that error from being lost.
        QString text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        StrictXml::check(m_xml);
        return text;
    }
    fail(u"La respuesta del servicio no trae el elemento «%1»"_s.arg(m_resultName));
}

bool TSOAPResponseReader::isElement(QStringView nameSpace, QStringView name) const
{
    return m_xml.namespaceUri() == nameSpace && m_xml.name() == name;
}

// SOAP 1.1 leaves the parts of a fault unqualified; some servers qualify them
// with the envelope's namespace all the same.
bool TSOAPResponseReader::isFaultPart(QStringView name) const
{
    return m_xml.name() == name
           && (m_xml.namespaceUri().isEmpty() || m_xml.namespaceUri() == envelopeNamespace);
}

void TSOAPResponseReader::fail(const QString &what) const
{
    throw ESOAPAnswerException(what);
}
