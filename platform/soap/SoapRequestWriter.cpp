#include "platform/soap/SoapRequestWriter.h"

#include "xml/SoapEnvelope.h"

#include <QXmlStreamWriter>

using namespace Qt::StringLiterals;

QByteArray writeSOAPRequest(const QString &nameSpace, const QString &operation,
                            const QList<TSOAPArgument> &arguments)
{
    return writeSoapEnvelope(u"SOAP-ENV"_s, [&](QXmlStreamWriter &xml) {
        // The operation declares the service's namespace as its default one,
        // so it and its parameters are in that namespace without a prefix.
        // Written the other way round, the writer would invent a prefix.
        xml.writeStartElement(operation);
        xml.writeDefaultNamespace(nameSpace);
        for (const TSOAPArgument &argument : arguments)
            xml.writeTextElement(nameSpace, argument.name, argument.text);
        xml.writeEndElement();
    });
}
