/*
 * Builds the SOAP exceptions and their messages. Transport failures always carry status 0, status
 * failures carry their HTTP code, and a fault keeps its text as the message with code, actor and
 * detail beside it.
 */
#include "platform/soap/SoapExceptions.h"

using namespace Qt::StringLiterals;

ESOAPHTTPException::ESOAPHTTPException(const QString &message, int statusCode, bool refused)
    : Exception(message)
    , m_statusCode(statusCode)
    , m_refused(refused)
{
}

ESOAPHTTPException ESOAPHTTPException::transport(const QString &reason, const QString &url,
                                                 const QString &soapAction, bool refused)
{
    QString text = reason;
    // Trailing line breaks are dropped so the URL part stays on the same line: "Connection
    // refused\r\n" becomes "Connection refused - URL:…".
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    return ESOAPHTTPException(u"%1 - URL:%2 - SOAPAction:%3"_s.arg(text, url, soapAction), 0,
                              refused);
}

ESOAPHTTPException ESOAPHTTPException::advised(const QString &advice) const
{
    // The advice is prepended and the status code and refused flag are copied, so callers can
    // still test them after the text changes.
    return ESOAPHTTPException(advice + u"\n\n"_s + Message(), m_statusCode, m_refused);
}

ESOAPHTTPException ESOAPHTTPException::status(const QString &statusText, int statusCode,
                                              const QString &url)
{
    return ESOAPHTTPException(u"%1 (%2) - '%3'"_s.arg(statusText, QString::number(statusCode), url),
                              statusCode);
}

ERemotableException::ERemotableException(const QString &faultCode, const QString &faultString,
                                         const QString &faultActor, const QString &faultDetail)
    : Exception(faultString)
    , m_faultCode(faultCode)
    , m_faultActor(faultActor)
    , m_faultDetail(faultDetail)
{
}
