#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One parameter of a call, already in its text form on the wire.
struct TSOAPArgument
{
    QString name;
    QString text;
};

// The UTF-8 document of a document-style SOAP 1.1 request: an envelope with
// the prefix "SOAP-ENV", and in its body the element `operation` with
// `nameSpace` declared on it as the default namespace, holding one element per
// argument, in order. Touches no network, so the bytes can be compared as sent.
QByteArray writeSOAPRequest(const QString &nameSpace, const QString &operation,
                            const QList<TSOAPArgument> &arguments);
