#include "platform/soap/SoapResponseReader.h"

#include "platform/soap/SoapExceptions.h"
#include "platform/soap/SoapRequestWriter.h"

using namespace Qt::StringLiterals;

namespace {
const QString envelopeNamespace = QString::fromUtf16(SOAPEnvelopeNamespace);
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
    enterEnvelope();
    enterBody();
    if (!nextChildElement())
        fail(u"La respuesta del servicio no trae ningún resultado"_s);
    if (isElement(envelopeNamespace, u"Fault"))
        throwFault();
    if (m_xml.namespaceUri() != m_nameSpace)
        fail(u"La respuesta del servicio no corresponde a la operación pedida (trae «%1»)"_s.arg(
            m_xml.name().toString()));
    QString text = readResult();
    readToEnd();
    return text;
}

void TSOAPResponseReader::enterEnvelope()
{
    while (!m_xml.atEnd()) {
        m_xml.readNext();
        if (m_xml.isDTD())
            fail(u"La respuesta del servicio trae una declaración de tipo de documento, "
                 u"que un mensaje SOAP no admite"_s);
        if (m_xml.isStartElement())
            break;
    }
    if (m_xml.hasError())
        failXml();
    if (!isElement(envelopeNamespace, u"Envelope"))
        fail(u"La respuesta del servicio no es un mensaje SOAP 1.1 (empieza por «%1»)"_s.arg(
            m_xml.qualifiedName().toString()));
}

void TSOAPResponseReader::enterBody()
{
    while (nextChildElement()) {
        if (isElement(envelopeNamespace, u"Body"))
            return;
        m_xml.skipCurrentElement();
    }
    fail(u"La respuesta del servicio no tiene cuerpo SOAP"_s);
}

void TSOAPResponseReader::throwFault()
{
    QString code, text, actor, detail;
    while (nextChildElement()) {
        if (isFaultPart(u"faultcode"))
            code = m_xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (isFaultPart(u"faultstring"))
            text = m_xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (isFaultPart(u"faultactor"))
            actor = m_xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (isFaultPart(u"detail"))
            detail = m_xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else
            m_xml.skipCurrentElement();
    }
    readToEnd();
    throw ERemotableException(code.trimmed(), text.trimmed(), actor.trimmed(), detail.trimmed());
}

QString TSOAPResponseReader::readResult()
{
    while (nextChildElement()) {
        const bool isResult =
            m_xml.name() == m_resultName
            && (m_xml.namespaceUri() == m_nameSpace || m_xml.namespaceUri().isEmpty());
        if (!isResult) {
            m_xml.skipCurrentElement();
            continue;
        }
        QString text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError())
            failXml();
        return text;
    }
    fail(u"La respuesta del servicio no trae el elemento «%1»"_s.arg(m_resultName));
}

// A truncated or otherwise broken document is refused even when the result
// came before the break.
void TSOAPResponseReader::readToEnd()
{
    while (!m_xml.atEnd())
        m_xml.readNext();
    if (m_xml.hasError())
        failXml();
}

// Moves to the next child element of the current one; false at its end.
bool TSOAPResponseReader::nextChildElement()
{
    const bool found = m_xml.readNextStartElement();
    if (m_xml.hasError())
        failXml();
    return found;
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

void TSOAPResponseReader::failXml() const
{
    fail(u"La respuesta del servicio no es un XML válido (línea %1, columna %2): %3"_s.arg(
        QString::number(m_xml.lineNumber()), QString::number(m_xml.columnNumber()),
        m_xml.errorString()));
}
