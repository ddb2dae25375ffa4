#pragma once

#include "platform/Exception.h"

// What a SOAP call can end with. Each failure is reported once, as exactly one
// of these, and reaches the caller of the remote operation unchanged.

// The HTTP exchange itself failed: no connection, a time-out, an answer too
// large, or an HTTP status that carries no SOAP message (300 and above).
class ESOAPHTTPException : public Exception
{
public:
    // A failure below HTTP: "<reason> - URL:<url> - SOAPAction:<action>".
    // `refused`: the address was reached and nothing listens there.
    static ESOAPHTTPException transport(const QString &reason, const QString &url,
                                        const QString &soapAction, bool refused = false);
    // An HTTP status without a SOAP answer: "<status text> (<code>) - '<url>'".
    static ESOAPHTTPException status(const QString &statusText, int statusCode, const QString &url);

    // The same failure, its message preceded by `advice` for the user and a
    // blank line.
    ESOAPHTTPException advised(const QString &advice) const;

    // 0 when no HTTP answer arrived.
    int StatusCode() const noexcept { return m_statusCode; }
    bool ConnectionRefused() const noexcept { return m_refused; }

private:
    ESOAPHTTPException(const QString &message, int statusCode, bool refused = false);

    int m_statusCode;
    bool m_refused;
};

// The service answered with a SOAP fault. The message is the fault's text.
class ERemotableException : public Exception
{
public:
    ERemotableException(const QString &faultCode, const QString &faultString,
                        const QString &faultActor, const QString &faultDetail);

    const QString &FaultCode() const noexcept { return m_faultCode; }
    const QString &FaultActor() const noexcept { return m_faultActor; }
    const QString &FaultDetail() const noexcept { return m_faultDetail; }

private:
    QString m_faultCode;
    QString m_faultActor;
    QString m_faultDetail;
};

// An answer arrived but cannot be read as the operation's result: not XML,
// not a SOAP 1.1 envelope, a document type declaration, no result element,
// or a result that is not a number.
class ESOAPAnswerException : public Exception
{
public:
    using Exception::Exception;
};

// The call cannot be made as the remote object is configured: no address, a
// description location instead of one, or an interface not registered for
// document-style SOAP messages.
class ESOAPCallException : public Exception
{
public:
    using Exception::Exception;
};
