#pragma once

#include <QString>

// A SOAP 1.1 fault as the service answers it: the fault code's local name in
// the envelope's namespace (Client, Server, VersionMismatch, MustUnderstand)
// and a Spanish text for whoever reads it.
struct SoapFault
{
    QString code;
    QString text;

    static SoapFault client(const QString &text) { return {QStringLiteral("Client"), text}; }
    static SoapFault server(const QString &text) { return {QStringLiteral("Server"), text}; }

    friend bool operator==(const SoapFault &, const SoapFault &) = default;
};
