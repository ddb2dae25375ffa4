#pragma once

#include "xml/SoapNamespaces.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamWriter>

// The UTF-8 document of a SOAP 1.1 envelope, its namespace bound to `prefix`,
// whose body holds what `writeBody(QXmlStreamWriter &)` writes. The
// calculator's requests and the service's answers are both written by it.
template <class WriteBody>
QByteArray writeSoapEnvelope(const QString &prefix, WriteBody writeBody)
{
    const QString envelope = QString::fromUtf16(SoapNamespaces::envelope);
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument();
    xml.writeNamespace(envelope, prefix);
    xml.writeStartElement(envelope, QStringLiteral("Envelope"));
    xml.writeStartElement(envelope, QStringLiteral("Body"));
    writeBody(xml);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}
