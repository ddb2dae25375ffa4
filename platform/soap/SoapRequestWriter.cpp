#include "platform/soap/SoapRequestWriter.h"

#include "xml/SoapNamespaces.h"

#include <QXmlStreamWriter>

using namespace Qt::StringLiterals;

QByteArray writeSOAPRequest(const QString &nameSpace, const QString &operation,
                            const QList<TSOAPArgument> &arguments)
{
    const QString envelope = QString::fromUtf16(SoapNamespaces::envelope);
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument();
    xml.writeNamespace(envelope, u"SOAP-ENV"_s);
    xml.writeStartElement(envelope, u"Envelope"_s);
    xml.writeStartElement(envelope, u"Body"_s);
    // The operation declares the service's namespace as its default one, so
    // it and its parameters are in that namespace without a prefix. Written
    // the other way round, the writer would invent a prefix.
    xml.writeStartElement(operation);
    xml.writeDefaultNamespace(nameSpace);
    for (const TSOAPArgument &argument : arguments)
        xml.writeTextElement(nameSpace, argument.name, argument.text);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}
